// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>

// Whether the camera wrote a JPG beside a RAW file, as its maker note says.
enum class ShotOrigin : quint8 {
    Unknown, // no note, or one that does not tell: handled as any RAW file
    WithJpg, // the camera wrote a JPG (or HEIF) too
    RawOnly, // the camera was set to RAW alone: there never was a JPG
};

// One value of a maker note that tells how a picture was recorded, as the
// file holds it: a number in decimal, a text without its padding.
struct NoteValue {
    QByteArray key; // "Canon.RecordMode", "Sony.Quality", …
    QByteArray value;
    bool operator==(const NoteValue &) const = default;
};

struct ShotNote {
    QByteArray make; // Exif's Make, without its padding
    QList<NoteValue> values;
};

// What the note's values say. Only values checked against real files, or
// documented by the maker's own settings, count as RAW only; everything else
// is Unknown.
ShotOrigin shotOrigin(const ShotNote &note);

// Reads a RAW file's maker note through `read(offset, length)`, which gives
// the file's bytes from there (fewer at its end, none where it cannot).
// Only the structures on the way to the note are asked for: a few kilobytes
// of a TIFF-based RAW (CR2, NEF, ARW, PEF, DNG, ORF, RW2) or of a CR3's
// metadata boxes, never the image data. A damaged or hostile file gives an
// empty note; `failed` is set where a read came back short inside the file.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;
ShotNote readShotNote(const ReadAt &read, qint64 fileSize, bool *failed = nullptr);
