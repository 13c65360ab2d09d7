// SPDX-License-Identifier: GPL-3.0-or-later
#include "shotorigin.h"

#include <QtEndian>

#include <optional>

namespace
{

struct Verdict {
    const char *key;
    const char *value;
    ShotOrigin origin;
};

// Canon's CameraSettings, RecordMode. RAW alone: 6 on EOS 70D and 6D files,
// 12 on an EOS R6 file; with a JPG or HEIF: 7 on EOS 6D, 5DS R and 5D Mark IV
// files, 15 on an EOS R5 HEIF. 13 (CR3+JPEG) is the CR3 cameras' own menu
// setting beside those. 1 (JPEG), 14 (HIF) and the movie modes are no RAW files.
constexpr Verdict Canon[] = {
    {"Canon.RecordMode", "6", ShotOrigin::RawOnly},
    {"Canon.RecordMode", "12", ShotOrigin::RawOnly},
    {"Canon.RecordMode", "7", ShotOrigin::WithJpg},
    {"Canon.RecordMode", "13", ShotOrigin::WithJpg},
    {"Canon.RecordMode", "15", ShotOrigin::WithJpg},
};

// Sony's Quality (0x0102): 6 "RAW + JPEG" on ILCE-6000 files and on an
// ILCE-1 HEIF (its JPEG/HEIF setting); 0 "RAW", 7 "Compressed RAW" and 8
// "Compressed RAW + JPEG" are the camera's file format settings beside it.
constexpr Verdict Sony[] = {
    {"Sony.Quality", "0", ShotOrigin::RawOnly},
    {"Sony.Quality", "7", ShotOrigin::RawOnly},
    {"Sony.Quality", "6", ShotOrigin::WithJpg},
    {"Sony.Quality", "8", ShotOrigin::WithJpg},
};

// The other makers' notes do not tell, as far as real files show: Nikon's
// NEFs say Quality "RAW" (Z 6, D750, D810, D850) whatever went beside them;
// Pentax writes Quality 4 "RAW" into its JPGs too (an *ist DL's); Panasonic's
// "Raw" (7), Olympus' and Fujifilm's qualities were not seen on a RAW+JPG
// pair; Leica, Hasselblad and other DNGs carry no such value. Their files
// stay Unknown, and are handled as any RAW file without its JPG.
struct Maker {
    const char *makePrefix;
    const Verdict *begin;
    const Verdict *end;
};
constexpr Maker Makers[] = {
    {"Canon", std::begin(Canon), std::end(Canon)},
    {"SONY", std::begin(Sony), std::end(Sony)},
};

// The file's bytes as the note's reader asks for them, within the file and a
// budget: a hostile file cannot make it read more than a few stretches.
class Source
{
public:
    Source(const ReadAt &read, qint64 size) : m_read(read), m_size(size) {}

    QByteArray bytes(qint64 at, qint64 length)
    {
        if (at < 0 || length <= 0 || length > m_size || at > m_size - length)
            return {};
        if (m_budget < length)
            return {};
        m_budget -= length;
        QByteArray got = m_read(at, length);
        if (got.size() < length) {
            m_failed = true;
            return {};
        }
        got.truncate(length);
        return got;
    }
    bool failed() const { return m_failed; }

private:
    const ReadAt &m_read;
    const qint64 m_size;
    qint64 m_budget = 1 << 20;
    bool m_failed = false;
};

struct Tiff {
    qint64 base = 0; // where offsets count from
    bool little = true;
    quint32 firstIfd = 0;

    quint16 u16(const QByteArray &b, qsizetype at) const
    {
        const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }
    quint32 u32(const QByteArray &b, qsizetype at) const
    {
        const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
};

struct Entry {
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray inPlace; // the entry's four value bytes
};

constexpr quint16 Ascii = 2, Short = 3, Long = 4, Undefined = 7;

std::optional<Tiff> tiffAt(Source &source, qint64 base)
{
    const QByteArray head = source.bytes(base, 8);
    if (head.size() < 8)
        return std::nullopt;
    Tiff tiff;
    tiff.base = base;
    if (head.startsWith("II"))
        tiff.little = true;
    else if (head.startsWith("MM"))
        tiff.little = false;
    else
        return std::nullopt;
    // 42, or Olympus' "RO"/"RS" and Panasonic's 0x55, all TIFF otherwise.
    const quint16 magic = tiff.u16(head, 2);
    if (magic != 42 && magic != 0x4f52 && magic != 0x5352 && magic != 0x55)
        return std::nullopt;
    tiff.firstIfd = tiff.u32(head, 4);
    return tiff;
}

// The entries of the directory at `at` (from the file's start).
QList<Entry> entriesAt(Source &source, const Tiff &tiff, qint64 at)
{
    const QByteArray countBytes = source.bytes(at, 2);
    if (countBytes.size() < 2)
        return {};
    const quint16 count = tiff.u16(countBytes, 0);
    if (count == 0 || count > 1000)
        return {};
    const QByteArray table = source.bytes(at + 2, qint64(count) * 12);
    if (table.isEmpty())
        return {};
    QList<Entry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        Entry entry;
        entry.tag = tiff.u16(table, i * 12);
        entry.type = tiff.u16(table, i * 12 + 2);
        entry.count = tiff.u32(table, i * 12 + 4);
        entry.inPlace = table.mid(i * 12 + 8, 4);
        entries.append(entry);
    }
    return entries;
}

const Entry *find(const QList<Entry> &entries, quint16 tag)
{
    for (const Entry &entry : entries) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

qint64 unitSize(quint16 type)
{
    switch (type) {
    case Ascii:
    case Undefined:
    case 1: // BYTE
        return 1;
    case Short:
        return 2;
    case Long:
    case 13: // IFD
        return 4;
    default:
        return 0;
    }
}

// An entry's value bytes, in place or where its offset points; none for a
// kind this reader has no use for, or more than `most` bytes.
QByteArray valueOf(Source &source, const Tiff &tiff, const Entry &entry, qint64 most)
{
    const qint64 length = unitSize(entry.type) * qint64(entry.count);
    if (length <= 0 || length > most)
        return {};
    if (length <= 4)
        return entry.inPlace.left(length);
    return source.bytes(tiff.base + tiff.u32(entry.inPlace, 0), length);
}

std::optional<quint32> numberOf(const Tiff &tiff, const Entry &entry)
{
    if (entry.count != 1)
        return std::nullopt;
    if (entry.type == Short)
        return tiff.u16(entry.inPlace, 0);
    if (entry.type == Long)
        return tiff.u32(entry.inPlace, 0);
    return std::nullopt;
}

QByteArray textOf(const QByteArray &value)
{
    const qsizetype end = value.indexOf('\0');
    return (end < 0 ? value : value.left(end)).trimmed();
}

QByteArray makeOf(Source &source, const Tiff &tiff, const QList<Entry> &ifd0)
{
    const Entry *make = find(ifd0, 0x010f);
    return make && make->type == Ascii ? textOf(valueOf(source, tiff, *make, 256)) : QByteArray();
}

// Canon's maker note directory: CameraSettings (0x0001) is an array of
// shorts whose tenth is the record mode.
void readCanon(Source &source, const Tiff &tiff, qint64 at, QList<NoteValue> &values)
{
    const QList<Entry> entries = entriesAt(source, tiff, at);
    const Entry *settings = find(entries, 0x0001);
    if (!settings || settings->type != Short || settings->count <= 9)
        return;
    const QByteArray array = valueOf(source, tiff, *settings, 4096);
    if (array.size() < 20)
        return;
    values.append({"Canon.RecordMode", QByteArray::number(tiff.u16(array, 18))});
}

void readSony(Source &source, const Tiff &tiff, qint64 at, QList<NoteValue> &values)
{
    // "SONY DSC " or "SONY CAM " and three zeros before the directory, or
    // the directory at once; its offsets count from the file's TIFF header.
    const QByteArray head = source.bytes(at, 12);
    if (head.startsWith("SONY DSC ") || head.startsWith("SONY CAM "))
        at += 12;
    const QList<Entry> entries = entriesAt(source, tiff, at);
    if (const Entry *quality = find(entries, 0x0102)) {
        if (const std::optional<quint32> number = numberOf(tiff, *quality))
            values.append({"Sony.Quality", QByteArray::number(*number)});
    }
}

ShotNote readTiffNote(Source &source, const Tiff &tiff)
{
    ShotNote note;
    const QList<Entry> ifd0 = entriesAt(source, tiff, tiff.base + tiff.firstIfd);
    note.make = makeOf(source, tiff, ifd0);
    const Entry *exifPointer = find(ifd0, 0x8769);
    const std::optional<quint32> exifAt = exifPointer ? numberOf(tiff, *exifPointer) : std::nullopt;
    if (!exifAt)
        return note;
    const QList<Entry> exif = entriesAt(source, tiff, tiff.base + *exifAt);
    const Entry *makerNote = find(exif, 0x927c);
    if (!makerNote || makerNote->count < 14 || unitSize(makerNote->type) != 1)
        return note;
    const qint64 at = tiff.base + tiff.u32(makerNote->inPlace, 0);
    if (note.make.startsWith("Canon"))
        readCanon(source, tiff, at, note.values);
    else if (note.make.startsWith("SONY"))
        readSony(source, tiff, at, note.values);
    return note;
}

struct Box {
    QByteArray type;
    qint64 start = 0;   // of its content
    qint64 end = 0;     // past its last byte
    QByteArray leading; // its content's first 16 bytes, for a uuid box
};

// The boxes of an ISO media file between `from` and `to`, until `wanted`
// is met (nothing past it is read).
QList<Box> boxesIn(Source &source, qint64 from, qint64 to, const QByteArray &wanted)
{
    QList<Box> boxes;
    qint64 at = from;
    while (at + 8 <= to && boxes.size() < 64) {
        const QByteArray head = source.bytes(at, 8);
        if (head.size() < 8)
            break;
        qint64 size = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        if (size == 1) {
            const QByteArray large = source.bytes(at + 8, 8);
            if (large.size() < 8)
                break;
            size = qint64(qFromBigEndian<quint64>(large.constData()) & 0x7fffffffffffffffULL);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < header || size > to - at)
            break;
        Box box{head.mid(4, 4), at + header, at + size, {}};
        if (box.type == "uuid")
            box.leading = source.bytes(box.start, 16);
        boxes.append(box);
        if (box.type == wanted)
            break;
        at += size;
    }
    return boxes;
}

const Box *findBox(const QList<Box> &boxes, const QByteArray &type)
{
    for (const Box &box : boxes) {
        if (box.type == type)
            return &box;
    }
    return nullptr;
}

// Canon's CR3: the moov box holds Canon's own uuid box, whose CMT1 box is
// a TIFF with the Make and whose CMT3 box is a TIFF of the maker note.
ShotNote readCr3Note(Source &source, qint64 fileSize)
{
    // Nothing static to destroy at exit: a detached look may still be reading.
    constexpr char CanonUuid[] = "\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48";
    ShotNote note;
    const QList<Box> top = boxesIn(source, 0, fileSize, "moov");
    const Box *moov = findBox(top, "moov");
    if (!moov)
        return note;
    const QList<Box> inMoov = boxesIn(source, moov->start, moov->end, "uuid");
    const Box *canon = nullptr;
    for (const Box &box : inMoov) {
        if (box.type == "uuid" && box.leading == QByteArrayView(CanonUuid, 16))
            canon = &box;
    }
    if (!canon)
        return note;
    const QList<Box> inCanon = boxesIn(source, canon->start + 16, canon->end, "CMT3");
    if (const Box *cmt1 = findBox(inCanon, "CMT1")) {
        if (const std::optional<Tiff> tiff = tiffAt(source, cmt1->start))
            note.make =
                makeOf(source, *tiff, entriesAt(source, *tiff, tiff->base + tiff->firstIfd));
    }
    const Box *cmt3 = findBox(inCanon, "CMT3");
    if (!cmt3 || !note.make.startsWith("Canon"))
        return note;
    if (const std::optional<Tiff> tiff = tiffAt(source, cmt3->start))
        readCanon(source, *tiff, tiff->base + tiff->firstIfd, note.values);
    return note;
}

} // namespace

ShotOrigin shotOrigin(const ShotNote &note)
{
    for (const Maker &maker : Makers) {
        if (!note.make.startsWith(maker.makePrefix))
            continue;
        for (const NoteValue &value : note.values) {
            for (const Verdict *verdict = maker.begin; verdict != maker.end; ++verdict) {
                if (value.key == verdict->key && value.value == verdict->value)
                    return verdict->origin;
            }
        }
    }
    return ShotOrigin::Unknown;
}

ShotNote readShotNote(const ReadAt &read, qint64 fileSize, bool *failed)
{
    Source source(read, fileSize);
    ShotNote note;
    const QByteArray head = source.bytes(0, 12);
    if (head.size() == 12 && head.mid(4, 8) == QByteArrayView("ftypcrx ", 8)) {
        note = readCr3Note(source, fileSize);
    } else if (const std::optional<Tiff> tiff = tiffAt(source, 0)) {
        note = readTiffNote(source, *tiff);
    }
    if (failed)
        *failed = source.failed();
    if (source.failed())
        note = {};
    return note;
}
