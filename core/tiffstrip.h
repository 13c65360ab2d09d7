// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The JPEG stream inside a small TIFF whose first image is one JPEG strip
// (Compression 7, as DNG converters write a preview, or 6): the strip as it
// is, or, where the strip leaves its tables to the JPEGTables tag, the two
// joined into one stream. Empty for anything else: another compression,
// several strips or tiles, offsets outside the data.
QByteArray jpegInsideTiff(QByteArrayView tiff);
