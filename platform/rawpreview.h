// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <functional>

// What a RAW file shows of itself: the JPEG preview the camera wrote into it
// (its raw data is never decoded), upright as the camera was held, and what
// a tooltip tells of it.
struct RawPreview {
    QImage picture;   // fitted into the box asked for; null: no preview that can be read
    qint64 size = -1; // the file's bytes; -1: not a file that could be opened
    // The capture time as the camera wrote it ("2026:12:01 10:20:30"), or empty.
    QByteArray captured;
    qint64 bytesRead = -1; // of the file, to find the preview
    bool stopped = false;  // no longer wanted: read no further, and no picture
};

// Reads the preview of the file at `path` (bytes) and fits it into `box`,
// keeping its proportions. Only the file's directories and the preview's own
// bytes are read. Anything but a regular file (a folder, a FIFO, a device) is
// not opened for reading at all, nor a file over 512 MB; a damaged or
// hostile file, or one that cannot be read whole, gives no picture.
// `stillWanted` is asked before each stretch is read: false stops there.
RawPreview readRawPreview(const QByteArray &path, QSize box,
                          const std::function<bool()> &stillWanted = {});

// The same of a file's bytes in memory.
RawPreview readRawPreview(QByteArrayView data, QSize box);
