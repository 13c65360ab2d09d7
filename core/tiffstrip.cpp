// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiffstrip.h"

#include <QtEndian>

#include <optional>

namespace
{

// Pulls the JPEG out of a TIFF whose first directory describes it as a single strip, and returns
// it as a stream of its own. The reader checks the header, which also sets the byte order, so
// readHeader() must succeed before numbers are read. Its number reads give nothing outside the
// data, and jpegInsideTiff() turns such a gap into an empty result. That function gathers the few
// directory entries it needs, checks them together, then copies the strip, with the shared JPEG
// tables put in if they are stored apart.
class TiffReader
{
public:
    explicit TiffReader(QByteArrayView data) : m_data(data) {}

    bool readHeader()
    {
        if (m_data.size() < 8)
            return false;
        if (m_data.startsWith("II*\0"))
            m_little = true;
        else if (m_data.startsWith(QByteArrayView("MM\0*", 4)))
            m_little = false;
        else
            return false;
        return true;
    }

    std::optional<quint32> u32(qint64 at) const
    {
        // Offsets are 64-bit, so adding to one near the 32-bit limit cannot wrap around and pass
        // this test.
        if (at < 0 || at + 4 > m_data.size())
            return std::nullopt;
        const uchar *p = reinterpret_cast<const uchar *>(m_data.data()) + at;
        return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }

    std::optional<quint16> u16(qint64 at) const
    {
        if (at < 0 || at + 2 > m_data.size())
            return std::nullopt;
        const uchar *p = reinterpret_cast<const uchar *>(m_data.data()) + at;
        return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }

    QByteArrayView data() const { return m_data; }

private:
    QByteArrayView m_data;
    bool m_little = true;
};

// A count of 0, the default, stands for a tag the directory does not have; the checks on tables
// and tiles rely on it.
struct Entry {
    quint16 type = 0;
    quint32 count = 0;
    qint64 valueAt = -1; // where the value is: in the entry, or at its offset
};

constexpr quint16 Short = 3, Long = 4, Undefined = 7;

} // namespace

QByteArray jpegInsideTiff(QByteArrayView tiff)
{
    TiffReader reader(tiff);
    if (!reader.readHeader())
        return {};
    const std::optional<quint32> ifd = reader.u32(4);
    const std::optional<quint16> entries = ifd ? reader.u16(*ifd) : std::nullopt;
    if (!entries)
        return {};
    Entry compression, offsets, counts, tables, tileOffsets;
    for (quint16 i = 0; i < *entries; ++i) {
        // A directory is a two-byte count followed by 12-byte entries: with the directory at 8,
        // the first entry is at 10 and the second at 22.
        const qint64 at = qint64(*ifd) + 2 + 12 * qint64(i);
        const std::optional<quint16> tag = reader.u16(at), type = reader.u16(at + 2);
        const std::optional<quint32> count = reader.u32(at + 4);
        if (!tag || !type || !count)
            return {};
        // Other types are reckoned at one byte per item, which is right for Undefined, the type
        // the JPEG tables must have.
        const qint64 width = *type == Short ? 2 : *type == Long ? 4 : 1;
        Entry entry{*type, *count, at + 8};
        // Up to four bytes sit in the entry itself; anything larger is at an offset. One Long
        // stays in place, two Longs (8 bytes) do not.
        if (width * qint64(*count) > 4) {
            const std::optional<quint32> offset = reader.u32(at + 8);
            if (!offset)
                return {};
            entry.valueAt = *offset;
        }
        switch (*tag) {
        case 0x0103:
            compression = entry;
            break;
        case 0x0111:
            offsets = entry;
            break;
        case 0x0117:
            counts = entry;
            break;
        case 0x015b:
            tables = entry;
            break;
        case 0x0144:
            tileOffsets = entry;
            break;
        default:
            break;
        }
    }
    // Accepts a single Short or Long only, so an image split into several strips ends with an
    // empty result.
    auto number = [&](const Entry &entry) -> std::optional<quint32> {
        if (entry.count != 1)
            return std::nullopt;
        if (entry.type == Short) {
            const std::optional<quint16> value = reader.u16(entry.valueAt);
            return value ? std::optional<quint32>(*value) : std::nullopt;
        }
        return entry.type == Long ? reader.u32(entry.valueAt) : std::nullopt;
    };
    const std::optional<quint32> kind = number(compression);
    const std::optional<quint32> start = number(offsets), length = number(counts);
    // 6 and 7 are TIFF's two JPEG compressions. The sum is made in 64 bits, and sliced() below
    // needs the strip to lie inside the data.
    if (!kind || (*kind != 6 && *kind != 7) || !start || !length || tileOffsets.count != 0 ||
        qint64(*start) + qint64(*length) > tiff.size())
        return {};
    QByteArrayView strip = tiff.sliced(*start, *length);
    if (!strip.startsWith("\xFF\xD8"))
        return {};
    if (tables.count == 0)
        return strip.toByteArray();
    // Tables apart: "SOI tables EOI" and "SOI scan EOI" make "SOI tables scan EOI".
    if (tables.type != Undefined || tables.valueAt + qint64(tables.count) > tiff.size() ||
        tables.count < 4)
        return {};
    const QByteArrayView table = tiff.sliced(tables.valueAt, tables.count);
    if (!table.startsWith("\xFF\xD8") || !table.endsWith("\xFF\xD9"))
        return {};
    // Drops the end marker of the tables and the start marker of the strip: tables of 574 bytes
    // and a strip of 1000 give 572 + 998 = 1570.
    return table.first(table.size() - 2).toByteArray() + strip.sliced(2).toByteArray();
}
