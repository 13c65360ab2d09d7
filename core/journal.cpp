// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal.h"

#include <QHash>

namespace
{

// The exact first line of a journal. journalHeader writes it and parseJournal compares it byte for
// byte, so changing this text makes journals already on disk read as invalid.
constexpr QByteArrayView Magic = "vantorel-removal 1";

// Takes both letter cases, though journalField writes capitals, because Path= values from trash
// records pass through here too. -1 marks a character that is no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool toNumber(QByteArrayView field, qint64 *value)
{
    bool ok = false;
    *value = field.toLongLong(&ok);
    return ok;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// Device and inode numbers can exceed the signed range; going through number() would print the
// upper half as negatives, which toULongLong in parseJournal would not read back.
QByteArray unsignedNumber(quint64 value)
{
    return QByteArray::number(value);
}

} // namespace

// Escaping the blank and the line break lets parseJournal split lines and fields without any
// quoting. "a b" becomes "a%20b", and byte 0xE9 becomes "%E9".
QByteArray journalField(QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    // An empty field would leave two blanks in a row and be taken for damage, so it gets a mark of
    // its own.
    if (bytes.isEmpty())
        return QByteArrayLiteral("%"); // a lone % is no encoded byte
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || b == '%') {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xF]);
        } else {
            out.append(c);
        }
    }
    return out;
}

// Strict: a '%' without two hex digits after it fails the whole text, and `bytes` then holds only
// the part decoded so far. Use the result only when this returns true.
bool fromPercentEncoded(QByteArrayView text, QByteArray *bytes)
{
    bytes->clear();
    bytes->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes->append(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while "%4"
        // stops here.
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        bytes->append(char(high * 16 + low));
        i += 2;
    }
    return true;
}

bool fromJournalField(QByteArrayView field, QByteArray *bytes)
{
    // Must come before the general decoding, which would reject a lone '%' as a cut escape.
    if (field == "%") {
        bytes->clear();
        return true;
    }
    if (field.isEmpty())
        return false;
    return fromPercentEncoded(field, bytes);
}

// Two lines: the magic and the place record. The latter has eight fields counting the word
// "place", the number parseJournal demands, so both must change together.
QByteArray journalHeader(const JournalPlace &place)
{
    return Magic.toByteArray() + "\nplace " + (place.home ? "1 " : "0 ") +
           journalField(place.trashDir) + ' ' + journalField(place.topdir) + ' ' +
           journalField(place.volume) + ' ' + journalField(place.label) + ' ' +
           (place.rules.lastingInodes ? "1 " : "0 ") + number(place.rules.timeResolutionNs) + '\n';
}

// Twelve fields counting "go", in the order parseJournal reads them. The kind is stored as its
// enum number, so renumbering EntryKind would change the meaning of old journals. pathValue is
// already percent-encoded and is encoded once more: "%20" is written "%2520" and comes back as
// "%20".
QByteArray goingRecord(const JournalEntry &entry)
{
    const FileIdentity &id = entry.identity;
    return "go " + number(entry.seq) + ' ' + number(entry.of) + ' ' + number(int(id.kind)) + ' ' +
           unsignedNumber(id.device) + ' ' + unsignedNumber(id.inode) + ' ' + number(id.size) +
           ' ' + number(id.modifiedNs) + ' ' + number(id.changedNs) + ' ' +
           journalField(entry.trashName) + ' ' + journalField(entry.pathValue) + ' ' +
           journalField(entry.date) + '\n';
}

QByteArray movedRecord(int seq)
{
    return "moved " + number(seq) + '\n';
}

QByteArray stayedRecord(int seq)
{
    return "stayed " + number(seq) + '\n';
}

QByteArray endedRecord()
{
    return QByteArrayLiteral("ended\n");
}

QByteArray backRecord(int seq)
{
    return "back " + number(seq) + '\n';
}

QByteArray leftRecord(int seq)
{
    return "left " + number(seq) + '\n';
}

QByteArray undoneRecord()
{
    return QByteArrayLiteral("undone\n");
}

// pathValue goes in as it stands; encoding it again would break the byte-for-byte match with the
// record in the trash.
QByteArray trashInfoOf(const JournalEntry &entry)
{
    return "[Trash Info]\nPath=" + entry.pathValue + "\nDeletionDate=" + entry.date + '\n';
}

bool Journal::undoable() const
{
    if (undone)
        return false;
    for (const JournalEntry &entry : entries) {
        // Going counts as undoable too: the file may have moved just before the removal was cut
        // short, with no "moved" line written.
        if (entry.state != JournalEntry::State::Stayed && !entry.back && !entry.left)
            return true;
    }
    return false;
}

Journal parseJournal(QByteArrayView text)
{
    Journal journal;
    // Maps seq to a position in the list, not to a pointer, since appending may move the entries
    // in memory.
    QHash<int, qsizetype> bySeq;
    qsizetype at = 0;
    bool first = true;
    while (at < text.size()) {
        const qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            break; // cut short as it was written: no record
        const QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (first) {
            // Returns with `valid` still false and nothing read. A first line without its line
            // break ends the same way, through the break above.
            if (line != Magic)
                return journal;
            first = false;
            journal.valid = true;
            continue;
        }
        const QList<QByteArray> fields = line.toByteArray().split(' ');
        const QByteArray &kind = fields.first();
        qint64 seq = -1;
        // Finds the entry a two-field record refers to, or null for a bad number or a seq with no
        // earlier "go". The pointer holds only until entries is next appended to.
        auto entryOf = [&]() -> JournalEntry * {
            if (fields.size() != 2 || !toNumber(fields[1], &seq))
                return nullptr;
            const auto found = bySeq.constFind(int(seq));
            return found == bySeq.constEnd() ? nullptr : &journal.entries[found.value()];
        };
        if (kind == "place" && fields.size() == 8) {
            // Filled aside and assigned only once every field has decoded, so a damaged record
            // never leaves a half-set place.
            JournalPlace place;
            place.home = fields[1] == "1";
            qint64 resolution = 0;
            if (fromJournalField(fields[2], &place.trashDir) &&
                fromJournalField(fields[3], &place.topdir) &&
                fromJournalField(fields[4], &place.volume) &&
                fromJournalField(fields[5], &place.label) && toNumber(fields[7], &resolution)) {
                place.rules.lastingInodes = fields[6] == "1";
                place.rules.timeResolutionNs = resolution;
                journal.place = place;
            }
        } else if (kind == "go" && fields.size() == 12) {
            JournalEntry entry;
            // In order: seq, of, kind, device, inode, size, modified time, changed time. values[i]
            // comes from fields[i + 1], as fields[0] is the word "go".
            qint64 values[8] = {};
            bool ok = true;
            for (int i = 0; i < 8 && ok; ++i) {
                // Device and inode numbers take all 64 bits.
                if (i == 3 || i == 4)
                    values[i] = qint64(fields[i + 1].toULongLong(&ok));
                else
                    ok = toNumber(fields[i + 1], &values[i]);
            }
            // The kind is checked before it is cast to the enum. A bad record is skipped and
            // reading goes on with the next line.
            if (!ok || values[2] < 0 || values[2] > qint64(EntryKind::Other))
                continue;
            entry.seq = int(values[0]);
            entry.of = int(values[1]);
            entry.identity.kind = EntryKind(values[2]);
            // Casting back undoes the signed storage: an inode of 2^64 - 1 was held as -1 and
            // returns unchanged.
            entry.identity.device = quint64(values[3]);
            entry.identity.inode = quint64(values[4]);
            entry.identity.size = values[5];
            entry.identity.modifiedNs = values[6];
            entry.identity.changedNs = values[7];
            if (!fromJournalField(fields[9], &entry.trashName) ||
                !fromJournalField(fields[10], &entry.pathValue) ||
                !fromJournalField(fields[11], &entry.date) || entry.trashName.isEmpty())
                continue;
            // Another name tried for the same file replaces the one before.
            if (const auto found = bySeq.constFind(entry.seq); found != bySeq.constEnd()) {
                // The entry keeps its place in the order but starts afresh: after "go 3", "stayed
                // 3" and another "go 3" it is Going again.
                journal.entries[found.value()] = entry;
            } else {
                // The size before the append is the index the new entry will get, so this has to
                // come first.
                bySeq.insert(entry.seq, journal.entries.size());
                journal.entries.append(entry);
            }
        } else if (kind == "moved" || kind == "stayed" || kind == "back" || kind == "left") {
            JournalEntry *entry = entryOf();
            if (!entry)
                continue;
            // Of "moved" and "stayed" the later line wins. "back" and "left" set flags of their
            // own, so the state from the removal stays readable after an undo.
            if (kind == "moved")
                entry->state = JournalEntry::State::Moved;
            else if (kind == "stayed")
                entry->state = JournalEntry::State::Stayed;
            else if (kind == "back")
                entry->back = true;
            else
                entry->left = true;
        } else if (line == "ended") {
            journal.ended = true;
        } else if (line == "undone") {
            journal.undone = true;
        }
    }
    return journal;
}
