// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

// What a RAW file shows of itself: the JPEG preview the camera wrote into it
// (its raw data is never decoded), upright as the camera was held, and what
// a tooltip tells of it.
struct RawPreview {
    QImage picture;   // fitted into the box asked for; null: no preview that can be read
    qint64 size = -1; // the file's bytes; -1: not a file that could be opened
    // The capture time as the camera wrote it ("2026:12:01 10:20:30"), or empty.
    QByteArray captured;
};

// Reads the preview of the file at `path` (bytes) and fits it into `box`,
// keeping its proportions. Anything but a regular file (a folder, a FIFO, a
// device) is not opened for reading at all, nor a file over 512 MB; a
// damaged or hostile file gives no picture.
RawPreview readRawPreview(const QByteArray &path, QSize box);
// The same, reading the file into `buffer`, which is kept from one call to
// the next (release it when the calls stop coming).
RawPreview readRawPreview(const QByteArray &path, QSize box, QByteArray *buffer);

// The same of a file's bytes in memory.
RawPreview readRawPreview(QByteArrayView data, QSize box);
