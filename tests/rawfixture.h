// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// The bytes of a small DNG that carries a JPEG preview, written by the tests
// themselves so that no camera file has to be shipped with them.
//
// IFD0 is the preview (NewSubfileType 1), with the Make, Model, Orientation
// and DNG tags and a pointer to an Exif IFD holding DateTimeOriginal. Its
// SubIFDs tag points at the raw image: an uncompressed 16-bit Bayer strip that
// sits last in the file, so that padTo only ever grows the raw data and never
// moves the preview.
struct RawFixture {
    enum class Storage {
        // Compression 6 with JPEGInterchangeFormat, as most cameras write it;
        // Exiv2 offers it as an image/jpeg preview.
        InterchangeFormat,
        // One JPEG strip under Compression 7, as Adobe's converter writes it;
        // Exiv2 0.27 offers it only as an image/tiff preview wrapped around
        // the JPEG strip.
        Strip,
    };

    QColor colour = Qt::red;
    // As stored, before Orientation is applied.
    QSize previewSize{160, 120};
    // 1..8; 0 leaves the tag out.
    int orientation = 1;
    // Empty: no DateTimeOriginal.
    QByteArray dateTimeOriginal = "2026:12:01 10:20:30";
    // The file comes out at least this long, below 4 GB, by growing the raw
    // image; the preview stays where it is.
    qint64 padTo = 0;
    // A second colour over the top-left quarter of the stored preview, so that
    // a test can tell a rotation from a mirroring.
    bool markCorner = false;
    QColor cornerColour = Qt::blue;
    Storage storage = Storage::InterchangeFormat;
};

// The JPEG that makeRawWithPreview() embeds, for comparing against.
QByteArray fixturePreviewJpeg(const RawFixture &fixture);

QByteArray makeRawWithPreview(const RawFixture &fixture);

// Other cameras' own containers, each with the fixture's preview where that
// maker puts it, the orientation and capture time in the Exif the maker
// writes, and sensor-like data after (grown by padTo):
enum class RawContainer {
    // Fujifilm RAF: a big-endian header whose offsets at byte 84 lead to a
    // whole JPEG (its APP1 holding the Exif), then the CFA data.
    Raf,
    // Panasonic RW2: a TIFF with magic 0x55 whose IFD0 holds the whole JPEG,
    // Exif and all, in tag 0x002E (JpgFromRaw).
    Rw2,
    // Olympus ORF: a TIFF with magic "RO" whose Exif maker note ("OLYMPUS",
    // offsets from its own start) has a CameraSettings IFD (0x2020) with
    // PreviewImageStart and PreviewImageLength.
    Orf,
};
QByteArray makeVendorRaw(RawContainer container, const RawFixture &fixture);
