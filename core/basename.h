// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// A file name on Linux has only one separator, '/'. The ':' and '\' of other
// systems are ordinary characters here; treating them as separators would cut
// "a:b.CR2" down to "b" and point the removal at a different file.

// The name without its extension: "a.b.CR2" -> "a.b", ".CR2" -> "", "name." -> "name".
QString ExtractFileNameNoExt(const QString &FileString);

// The same rule without copying: a view into `fileName`.
QStringView baseNameView(QStringView fileName);

// The extension without its dot ("CR2"), empty when there is none. A trailing
// dot gives an empty extension, so "name." and "name" share base and extension.
QStringView extensionView(QStringView fileName);
