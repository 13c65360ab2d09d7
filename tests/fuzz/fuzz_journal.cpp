// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of removals: any text is read without harm, any field's bytes
// come back as they went, and a journal read, written again and read once
// more is the same journal.
#include "journal.h"

#include <cstdlib>

namespace
{

QByteArray written(const Journal &journal)
{
    QByteArray text = journalHeader(journal.place);
    for (const JournalEntry &entry : journal.entries) {
        text += goingRecord(entry);
        if (entry.state == JournalEntry::State::Moved)
            text += movedRecord(entry.seq);
        else if (entry.state == JournalEntry::State::Stayed)
            text += stayedRecord(entry.seq);
        if (entry.back)
            text += backRecord(entry.seq);
        if (entry.left)
            text += leftRecord(entry.seq);
    }
    if (journal.ended)
        text += endedRecord();
    if (journal.undone)
        text += undoneRecord();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray back;
    if (!fromJournalField(journalField(bytes), &back) || back != bytes)
        std::abort();
    if (journalField(bytes).contains(' ') || journalField(bytes).contains('\n'))
        std::abort();

    const Journal journal = parseJournal(bytes);
    if (!journal.valid)
        return 0;
    // Entries of another seq written again after its own records would read
    // as one entry: compare only journals whose entries' seqs differ.
    for (qsizetype i = 0; i < journal.entries.size(); ++i) {
        for (qsizetype j = i + 1; j < journal.entries.size(); ++j) {
            if (journal.entries[i].seq == journal.entries[j].seq)
                std::abort(); // one entry per seq, whatever the text
        }
    }
    const Journal again = parseJournal(written(journal));
    if (!again.valid || !(again.place == journal.place) || again.entries != journal.entries ||
        again.ended != journal.ended || again.undone != journal.undone)
        std::abort();
    return 0;
}
