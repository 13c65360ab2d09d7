// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawfixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace
{

enum Type : quint16 {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    Undefined = 7,
    SRational = 10,
};

// Only the numbers matter to the file: serialise() sorts by them, so the order here and the order
// of the add calls are free.
enum Tag : quint16 {
    NewSubfileType = 0x00fe,
    ImageWidth = 0x0100,
    ImageLength = 0x0101,
    BitsPerSample = 0x0102,
    Compression = 0x0103,
    PhotometricInterpretation = 0x0106,
    Make = 0x010f,
    Model = 0x0110,
    StripOffsets = 0x0111,
    Orientation = 0x0112,
    SamplesPerPixel = 0x0115,
    RowsPerStrip = 0x0116,
    StripByteCounts = 0x0117,
    PlanarConfiguration = 0x011c,
    SubIfds = 0x014a,
    JpegInterchangeFormat = 0x0201,
    JpegInterchangeFormatLength = 0x0202,
    CfaRepeatPatternDim = 0x828d,
    CfaPattern = 0x828e,
    ExifIfd = 0x8769,
    ExifVersion = 0x9000,
    DateTimeOriginal = 0x9003,
    DngVersion = 0xc612,
    DngBackwardVersion = 0xc613,
    UniqueCameraModel = 0xc614,
    WhiteLevel = 0xc61d,
    ColorMatrix1 = 0xc621,
    AsShotNeutral = 0xc628,
    CalibrationIlluminant1 = 0xc65a,
};

// Values for several different tags share this enum, so equal numbers are no clash: 6 is a
// compression as OldJpeg and a colour space as YCbCr.
enum : quint16 {
    Uncompressed = 1,
    OldJpeg = 6,
    Jpeg = 7,
    YCbCr = 6,
    Cfa = 32803,
    Chunky = 1,
    D65 = 21,
};

enum : quint8 {
    Red = 0,
    Green = 1,
    Blue = 2,
};

enum : quint32 {
    MainImage = 0,
    ReducedResolution = 1,
};

// At two bytes a sample, a row takes 512 bytes, so padTo grows a file in steps of 512. The 16 rows
// of minRawHeight make 8192 bytes, the least raw data a fixture gets.
constexpr quint32 rawWidth = 256;
constexpr quint32 minRawHeight = 16;
// Real sensors give 12 or 14 bits; the white level has to say which.
constexpr quint16 rawWhiteLevel = 0x0fff;

// Writes the low byte first whatever the host's byte order, so 0x0102 becomes 02 01.
void appendShort(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLong(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

struct Entry {
    quint16 tag;
    quint16 type;
    // Counts items of the type, not bytes: three shorts have count 3 and a value of 6 bytes.
    quint32 count;
    QByteArray value; // little-endian, exactly count items
};

// One IFD whose size is known before the offsets it points at are, so that
// the whole file can be laid out in one pass and the pointers filled in after.
class Ifd
{
public:
    // Nothing checks that count, type and value agree or that the tag is new; the caller has to
    // see to both. A tag added twice is written twice.
    void add(quint16 tag, quint16 type, quint32 count, const QByteArray &value)
    {
        entries.push_back({tag, type, count, value});
    }

    void addShorts(quint16 tag, std::initializer_list<quint16> values)
    {
        QByteArray value;
        for (quint16 v : values)
            appendShort(value, v);
        add(tag, Short, quint32(values.size()), value);
    }

    void addLong(quint16 tag, quint32 value)
    {
        QByteArray bytes;
        appendLong(bytes, value);
        add(tag, Long, 1, bytes);
    }

    // The closing NUL belongs to the value and to its count: "Fixture" goes in with count 8, a
    // time of 19 characters with count 20.
    void addAscii(quint16 tag, const QByteArray &text)
    {
        add(tag, Ascii, quint32(text.size() + 1), text + '\0');
    }

    void addBytes(quint16 tag, std::initializer_list<quint8> values)
    {
        QByteArray value;
        for (quint8 v : values)
            value.append(char(v));
        add(tag, Byte, quint32(values.size()), value);
    }

    // The numbers come flat, numerator before denominator, so their count must be even: the 18
    // numbers of ColorMatrix1 make 9 rationals in 72 bytes. Negative numbers keep their two's
    // complement bits.
    void addRationals(quint16 tag, quint16 type, std::initializer_list<qint32> pairs)
    {
        QByteArray value;
        for (qint32 v : pairs)
            appendLong(value, quint32(v));
        add(tag, type, quint32(pairs.size() / 2), value);
    }

    // Replaces only the value, leaving type and count, so the tag must have been added with
    // addLong. Four bytes then replace four and size() stays the same, which lets offsets be set
    // after the layout is computed. A tag that was not added is passed over silently.
    void setLong(quint16 tag, quint32 value)
    {
        for (Entry &entry : entries) {
            if (entry.tag == tag) {
                entry.value.clear();
                appendLong(entry.value, value);
            }
        }
    }

    // Must agree byte for byte with what serialise() returns, since the callers place everything
    // after an IFD by this number. It adds the entry count (2), 12 per entry, the next-IFD offset
    // (4) and each value over 4 bytes, rounded up to even. An Exif IFD with a version and a
    // 20-byte time takes 2 + 24 + 4 + 20 = 50.
    quint32 size() const
    {
        quint32 total = 2 + 12 * quint32(entries.size()) + 4;
        for (const Entry &entry : entries) {
            if (entry.value.size() > 4)
                total += quint32(entry.value.size() + (entry.value.size() & 1));
        }
        return total;
    }

    // Readers look tags up by binary search, so they go out sorted whatever
    // the order they were added in.
    QByteArray serialise(quint32 at) const
    {
        // A copy is sorted, so the method stays const and the entries keep the order they were
        // added in.
        std::vector<Entry> sorted = entries;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
        QByteArray out;
        QByteArray outOfLine;
        // Offsets count from the same origin as at, which must be where the caller really puts the
        // IFD. With at 8 and two entries, the long values start at 8 + 2 + 24 + 4 = 38.
        quint32 dataAt = at + 2 + 12 * quint32(sorted.size()) + 4;
        appendShort(out, quint16(sorted.size()));
        for (const Entry &entry : sorted) {
            appendShort(out, entry.tag);
            appendShort(out, entry.type);
            appendLong(out, entry.count);
            // A value of up to 4 bytes sits in the entry itself, from the left and filled up with
            // zeros: the short 8 becomes 08 00 00 00. A longer one leaves its offset there
            // instead.
            if (entry.value.size() <= 4) {
                out.append(entry.value);
                out.append(4 - entry.value.size(), '\0');
            } else {
                // The offset is taken before the value is appended, so it names the value's first
                // byte.
                appendLong(out, dataAt + quint32(outOfLine.size()));
                outOfLine.append(entry.value);
                // TIFF wants every value to start on a word boundary.
                if (outOfLine.size() & 1)
                    outOfLine.append('\0');
            }
        }
        // A next-IFD offset of zero ends the chain; other IFDs are reached only through pointer
        // tags such as ExifIfd.
        appendLong(out, 0);
        return out + outOfLine;
    }

private:
    std::vector<Entry> entries;
};

// Sensor-like noise rather than zeros, so that nothing on the way can get
// away with reading a sparse or compressible file.
QByteArray rawStrip(quint32 height)
{
    // Leaving the bytes uninitialised is fine because the loop below writes each of them: the size
    // is even and every step fills two.
    QByteArray strip(qsizetype(rawWidth) * height * 2, Qt::Uninitialized);
    char *out = strip.data();
    // A fixed seed gives the same bytes on every run for a given height. It must not be zero, as
    // shifts and xors would then yield zeros for ever.
    quint32 state = 0x2545f491;
    for (qsizetype i = 0; i < strip.size(); i += 2) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The mask keeps the low 12 bits, so no sample exceeds the WhiteLevel written in the IFD.
        qToLittleEndian(quint16(state & rawWhiteLevel), out + i);
    }
    return strip;
}

} // namespace

QByteArray fixturePreviewJpeg(const RawFixture &fixture)
{
    QImage image(fixture.previewSize, QImage::Format_RGB32);
    image.fill(fixture.colour);
    if (fixture.markCorner) {
        // The painter lives only in this block, so it has finished with the image before the image
        // is saved. For the default 160 x 120 preview it fills 80 x 60 pixels.
        QPainter painter(&image);
        painter.fillRect(0, 0, image.width() / 2, image.height() / 2, fixture.cornerColour);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy even at this quality, so decoded pixels can differ slightly from the fixture's
    // colours.
    image.save(&buffer, "JPEG", 95);
    return jpeg;
}

// Works in three steps: the IFDs are built with zeros for unknown offsets, their sizes fix where
// each part goes, and setLong() fills the offsets in before anything is serialised. The parts are
// then appended in the order the offsets were computed: header, IFD0, Exif IFD, raw IFD, JPEG, raw
// strip.
QByteArray makeRawWithPreview(const RawFixture &fixture)
{
    const QByteArray jpeg = fixturePreviewJpeg(fixture);
    const quint32 previewWidth = quint32(fixture.previewSize.width());
    const quint32 previewHeight = quint32(fixture.previewSize.height());

    const bool asStrip = fixture.storage == RawFixture::Storage::Strip;
    Ifd ifd0;
    ifd0.addLong(NewSubfileType, ReducedResolution);
    ifd0.addLong(ImageWidth, previewWidth);
    ifd0.addLong(ImageLength, previewHeight);
    ifd0.addShorts(BitsPerSample, {8, 8, 8});
    ifd0.addShorts(Compression, {asStrip ? Jpeg : OldJpeg});
    ifd0.addShorts(PhotometricInterpretation, {YCbCr});
    ifd0.addAscii(Make, "Vantorel");
    ifd0.addAscii(Model, "Fixture");
    if (fixture.orientation != 0)
        ifd0.addShorts(Orientation, {quint16(fixture.orientation)});
    ifd0.addShorts(SamplesPerPixel, {3});
    ifd0.addShorts(PlanarConfiguration, {Chunky});
    ifd0.addLong(SubIfds, 0);
    // The branches add three entries or two, so IFD0's size depends on the storage and may be
    // asked for only after this point.
    if (asStrip) {
        ifd0.addLong(StripOffsets, 0);
        ifd0.addLong(RowsPerStrip, previewHeight);
        ifd0.addLong(StripByteCounts, quint32(jpeg.size()));
    } else {
        ifd0.addLong(JpegInterchangeFormat, 0);
        ifd0.addLong(JpegInterchangeFormatLength, quint32(jpeg.size()));
    }
    ifd0.addLong(ExifIfd, 0);
    ifd0.addBytes(DngVersion, {1, 4, 0, 0});
    ifd0.addBytes(DngBackwardVersion, {1, 1, 0, 0});
    ifd0.addAscii(UniqueCameraModel, "Vantorel Fixture");
    // An identity matrix: a DNG reader refuses a colour raw without one, and
    // the fixture's raw colours mean nothing anyway.
    ifd0.addRationals(ColorMatrix1, SRational,
                      {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1});
    ifd0.addRationals(AsShotNeutral, Rational, {1, 1, 1, 1, 1, 1});
    ifd0.addShorts(CalibrationIlluminant1, {D65});

    Ifd exif;
    // The four characters go in without a NUL, as Undefined. addAscii() would make them five
    // bytes, which no longer fit in the entry.
    exif.add(ExifVersion, Undefined, 4, "0231");
    if (!fixture.dateTimeOriginal.isEmpty())
        exif.addAscii(DateTimeOriginal, fixture.dateTimeOriginal);

    // The header takes 8 bytes: two for the byte order, two for the magic number and four for the
    // offset of IFD0.
    const quint32 ifd0At = 8;
    const quint32 exifAt = ifd0At + ifd0.size();
    const quint32 rawIfdAt = exifAt + exif.size();

    // The offsets and the height are filled in once the layout is known; the
    // IFD's size does not depend on them.
    Ifd raw;
    raw.addLong(NewSubfileType, MainImage);
    raw.addLong(ImageWidth, rawWidth);
    raw.addLong(ImageLength, 0);
    raw.addShorts(BitsPerSample, {16});
    raw.addShorts(Compression, {Uncompressed});
    raw.addShorts(PhotometricInterpretation, {Cfa});
    raw.addLong(StripOffsets, 0);
    raw.addShorts(SamplesPerPixel, {1});
    raw.addLong(RowsPerStrip, 0);
    raw.addLong(StripByteCounts, 0);
    raw.addShorts(PlanarConfiguration, {Chunky});
    raw.addShorts(CfaRepeatPatternDim, {2, 2});
    raw.addBytes(CfaPattern, {Red, Green, Green, Blue});
    raw.addShorts(WhiteLevel, {rawWhiteLevel});

    const quint32 jpegAt = rawIfdAt + raw.size();
    // Rounds up to an even offset: a JPEG of 1001 bytes at 600 ends at 1601, and the strip starts
    // at 1602.
    const quint32 rawAt = (jpegAt + quint32(jpeg.size()) + 1) & ~1u;
    const quint64 rowBytes = quint64(rawWidth) * 2;
    // Compared before subtracting, because the difference is unsigned and would wrap round to a
    // huge size when padTo lies before the strip.
    const quint64 wanted = fixture.padTo > qint64(rawAt) ? quint64(fixture.padTo) - rawAt : 0;
    // Rounds up to whole rows, so the file may come out longer than padTo but not shorter: 10000
    // wanted bytes need 20 rows, which is 10240 bytes.
    const quint32 rawHeight = std::max(minRawHeight, quint32((wanted + rowBytes - 1) / rowBytes));
    const QByteArray rawData = rawStrip(rawHeight);

    // The tag has to be the one that the branch above added for this storage; setLong() would
    // ignore the other and leave the offset zero.
    ifd0.setLong(asStrip ? StripOffsets : JpegInterchangeFormat, jpegAt);
    ifd0.setLong(SubIfds, rawIfdAt);
    ifd0.setLong(ExifIfd, exifAt);
    raw.setLong(ImageLength, rawHeight);
    raw.setLong(StripOffsets, rawAt);
    raw.setLong(RowsPerStrip, rawHeight);
    raw.setLong(StripByteCounts, quint32(rawData.size()));

    QByteArray out;
    out.reserve(qsizetype(rawAt) + rawData.size());
    // The length is given because the literal holds a NUL that belongs to the magic number;
    // without it the append would stop there.
    out.append("II*\0", 4);
    appendLong(out, ifd0At);
    out.append(ifd0.serialise(ifd0At));
    out.append(exif.serialise(exifAt));
    out.append(raw.serialise(rawIfdAt));
    out.append(jpeg);
    // Adds the one byte that rounding rawAt may have left open, or nothing.
    out.append(qsizetype(rawAt) - out.size(), '\0');
    out.append(rawData);
    return out;
}

namespace
{

// A little-endian TIFF block of the Exif a camera writes: IFD0 with Make,
// Model and Orientation, and an Exif IFD with DateTimeOriginal.
QByteArray exifTiff(const RawFixture &fixture, const QByteArray &make)
{
    // The offsets count from the start of this block, not of the file around it, so the block can
    // be placed anywhere, as jpegWithExif() does.
    Ifd ifd0;
    ifd0.addAscii(Make, make);
    ifd0.addAscii(Model, "Fixture");
    if (fixture.orientation != 0)
        ifd0.addShorts(Orientation, {quint16(fixture.orientation)});
    ifd0.addLong(ExifIfd, 0);
    Ifd exif;
    exif.add(ExifVersion, Undefined, 4, "0231");
    if (!fixture.dateTimeOriginal.isEmpty())
        exif.addAscii(DateTimeOriginal, fixture.dateTimeOriginal);
    const quint32 exifAt = 8 + ifd0.size();
    ifd0.setLong(ExifIfd, exifAt);
    QByteArray out("II*\0", 4);
    appendLong(out, 8);
    return out + ifd0.serialise(8) + exif.serialise(exifAt);
}

// The fixture's JPEG with that Exif in an APP1 segment after its SOI, as
// cameras write their embedded JPEGs.
QByteArray jpegWithExif(const RawFixture &fixture, const QByteArray &make)
{
    const QByteArray jpeg = fixturePreviewJpeg(fixture);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exifTiff(fixture, make);
    QByteArray segment("\xFF\xE1", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker: a payload
    // of 200 bytes gives 202, written 00 CA. Sixteen bits limit the payload to 65533 bytes.
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff));
    // The first two bytes are the SOI marker, which has to stay in front; the rest of the
    // encoder's output follows the new segment unchanged.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

void appendBigLong(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Takes the offset at which the data will start and returns enough whole rows to bring the file to
// padTo, or 16 rows when padTo is already reached. The caller must append the result exactly at
// that offset.
QByteArray sensorData(qint64 padTo, qint64 at)
{
    const quint64 rowBytes = quint64(rawWidth) * 2;
    const quint64 wanted = padTo > at ? quint64(padTo - at) : 0;
    return rawStrip(std::max(minRawHeight, quint32((wanted + rowBytes - 1) / rowBytes)));
}

QByteArray makeRaf(const RawFixture &fixture)
{
    const QByteArray jpeg = jpegWithExif(fixture, "FUJIFILM");
    // The fixed fields must add up to 84 bytes, where the offsets begin: 28 here, 32 for the name,
    // 4 for the version and 20 zeros. The six offsets and lengths then end at 108, and zeros fill
    // the gap up to the JPEG at 160.
    QByteArray out("FUJIFILMCCD-RAW 0201FF383501");
    QByteArray name("X-T3");
    name.resize(32, '\0');
    out += name + "0100" + QByteArray(20, '\0');
    const quint32 jpegAt = 160;
    // Rounds up to a multiple of 16: a JPEG of 5000 bytes ends at 5160, so the data starts at
    // 5168.
    const quint32 cfaAt = (jpegAt + quint32(jpeg.size()) + 15) & ~15u;
    const QByteArray cfa = sensorData(fixture.padTo, cfaAt);
    appendBigLong(out, jpegAt);
    appendBigLong(out, quint32(jpeg.size()));
    appendBigLong(out, cfaAt); // the CFA header: here, the data's first bytes
    appendBigLong(out, 16);
    appendBigLong(out, cfaAt); // older cameras: a bare bit stream, not a TIFF
    appendBigLong(out, quint32(cfa.size()));
    out.append(qsizetype(jpegAt) - out.size(), '\0');
    out += jpeg;
    out.append(qsizetype(cfaAt) - out.size(), '\0');
    return out + cfa;
}

QByteArray makeRw2(const RawFixture &fixture)
{
    const QByteArray jpeg = jpegWithExif(fixture, "Panasonic");
    // Orientation and capture time are not repeated in this IFD; they are found only in the Exif
    // inside the embedded JPEG.
    Ifd ifd0;
    ifd0.add(0x0001, Undefined, 4, "0310");                  // PanasonicRawVersion
    ifd0.addShorts(0x0002, {quint16(rawWidth)});             // SensorWidth
    ifd0.addShorts(0x0003, {minRawHeight});                  // SensorHeight
    // The whole JPEG is an ordinary value, so size() counts it and serialise() places it after the
    // entries. No separate offset has to be worked out.
    ifd0.add(0x002e, Undefined, quint32(jpeg.size()), jpeg); // JpgFromRaw
    ifd0.addLong(0x0118, 0);                                 // RawDataOffset
    // Can be computed while the tag still holds zero, as setting a long does not change the IFD's
    // size.
    const quint32 rawAt = (8 + ifd0.size() + 15) & ~15u;
    ifd0.setLong(0x0118, rawAt);
    // The letter U is 0x55 and stands where a plain TIFF has its 42.
    QByteArray out("IIU\0", 4);
    appendLong(out, 8);
    out += ifd0.serialise(8);
    out.append(qsizetype(rawAt) - out.size(), '\0');
    return out + sensorData(fixture.padTo, rawAt);
}

QByteArray makeOrf(const RawFixture &fixture)
{
    const QByteArray jpeg = fixturePreviewJpeg(fixture);
    // The maker note, its offsets counted from its own first byte.
    auto makerNote = [&](quint32 previewStart) {
        // Everything in the note counts from its own first byte, previewStart included. The head
        // is 12 bytes and the first IFD, whose two values fit in their entries, takes 30, so the
        // settings start at 42.
        Ifd settings;
        settings.add(0x0000, Undefined, 4, "0100"); // CameraSettingsVersion
        settings.addLong(0x0100, 1);                // PreviewImageValid
        settings.addLong(0x0101, previewStart);     // PreviewImageStart
        settings.addLong(0x0102, quint32(jpeg.size()));
        Ifd note;
        note.add(0x0000, Undefined, 4, "0100"); // MakerNoteVersion
        note.addLong(0x2020, 0);                // CameraSettings
        const quint32 settingsAt = 12 + note.size();
        note.setLong(0x2020, settingsAt);
        return QByteArray("OLYMPUS\0II\3\0", 12) + note.serialise(12) +
               settings.serialise(settingsAt);
    };
    // A trial run with a start of zero measures the note. Its length does not depend on that
    // number, so the real one comes out equally long: 12 + 30 + 54 = 96 bytes.
    const quint32 noteSize = quint32(makerNote(0).size());

    Ifd ifd0;
    ifd0.addLong(ImageWidth, rawWidth);
    ifd0.addLong(ImageLength, minRawHeight);
    ifd0.addShorts(BitsPerSample, {16});
    ifd0.addShorts(Compression, {Uncompressed});
    ifd0.addAscii(Make, "OLYMPUS CORPORATION");
    ifd0.addAscii(Model, "E-M5");
    ifd0.addLong(StripOffsets, 0);
    if (fixture.orientation != 0)
        ifd0.addShorts(Orientation, {quint16(fixture.orientation)});
    ifd0.addLong(StripByteCounts, 0);
    ifd0.addLong(ExifIfd, 0);
    const quint32 exifAt = 8 + ifd0.size();
    // The Exif IFD's values out of line, in tag order: the time (20 bytes),
    // then the maker note.
    Ifd exif;
    exif.add(ExifVersion, Undefined, 4, "0231");
    // Unlike the other containers, this one writes a time even when the fixture has none, because
    // noteAt below relies on 20 bytes of time ahead of the note.
    exif.addAscii(DateTimeOriginal, fixture.dateTimeOriginal.isEmpty()
                                        ? QByteArray("0000:00:00 00:00:00")
                                        : fixture.dateTimeOriginal);
    // Zeros of the note's length are enough for size(); the note itself needs jpegAt, which
    // depends on that size.
    exif.add(0x927c, Undefined, noteSize, QByteArray(qsizetype(noteSize), '\0'));
    // Counts past the entry count, three entries, the next-IFD offset and the time, 62 bytes in
    // all. The version stays inside its entry and adds nothing. This must follow any change to the
    // Exif entries.
    const quint32 noteAt = exifAt + 2 + 12 * 3 + 4 + 20;
    const quint32 jpegAt = exifAt + exif.size();
    // Turns the JPEG's file offset into one from the note's start. As the JPEG follows the note
    // directly, that is the note's own length, 96.
    const QByteArray note = makerNote(jpegAt - noteAt);
    // Built anew because setLong() can replace only longs. Its entries must match those of exif in
    // number and length, or jpegAt no longer holds.
    Ifd exifFilled;
    exifFilled.add(ExifVersion, Undefined, 4, "0231");
    exifFilled.addAscii(DateTimeOriginal, fixture.dateTimeOriginal.isEmpty()
                                              ? QByteArray("0000:00:00 00:00:00")
                                              : fixture.dateTimeOriginal);
    exifFilled.add(0x927c, Undefined, noteSize, note);
    const quint32 rawAt = (jpegAt + quint32(jpeg.size()) + 15) & ~15u;
    const QByteArray raw = sensorData(fixture.padTo, rawAt);
    ifd0.setLong(StripOffsets, rawAt);
    ifd0.setLong(StripByteCounts, quint32(raw.size()));
    ifd0.setLong(ExifIfd, exifAt);
    QByteArray out("IIRO", 4);
    appendLong(out, 8);
    out += ifd0.serialise(8) + exifFilled.serialise(exifAt);
    // Catches a noteAt that misses the note, for instance when a longer dateTimeOriginal pushes it
    // back. The caller then gets an empty array.
    if (out.mid(noteAt, 8) != QByteArray("OLYMPUS\0", 8))
        return {}; // the layout above went wrong: no file rather than a wrong one
    out += jpeg;
    out.append(qsizetype(rawAt) - out.size(), '\0');
    return out + raw;
}

} // namespace

QByteArray makeVendorRaw(RawContainer container, const RawFixture &fixture)
{
    switch (container) {
    case RawContainer::Raf:
        return makeRaf(fixture);
    case RawContainer::Rw2:
        return makeRw2(fixture);
    case RawContainer::Orf:
        return makeOrf(fixture);
    }
    // Reached only with a value that is none of the enumerators; like a failed layout, it gives an
    // empty array.
    return {};
}
