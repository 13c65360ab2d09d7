// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Real cameras' maker notes in the tests' own RAW files.

// `raw` (a TIFF-based RAW, as makeRawWithPreview writes) with the Make,
// Model and maker note of the camera file at `source` (an .exv, a JPG or a
// HEIF), written into its Exif by Exiv2 as a camera's RAW holds them.
// Empty where Exiv2 could not.
QByteArray carryMakerNote(const QByteArray &raw, const QString &source);

// A Canon CR3 with the record mode of its CameraSettings set to `mode`
// (12: CR3 alone, 13: CR3+JPEG). Empty where the file has no such note.
QByteArray withCanonRecordMode(QByteArray cr3, quint16 mode);
