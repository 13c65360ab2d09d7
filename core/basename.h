// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A file name on Linux has only one separator, '/'. The ':' and '\' of other
// systems are ordinary characters here; treating them as separators would cut
// "a:b.CR2" down to "b" and point the removal at a different file.

// The name without its extension, as a view into `fileName`: "a.b.CR2" ->
// "a.b", ".CR2" -> "", "name." -> "name".
QStringView baseNameView(QStringView fileName);
QByteArrayView baseNameView(QByteArrayView fileName);

// The extension without its dot ("CR2"), empty when there is none. A trailing
// dot gives an empty extension, so "name." and "name" share base and extension.
QStringView extensionView(QStringView fileName);
QByteArrayView extensionView(QByteArrayView fileName);
