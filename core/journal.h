// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fileidentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// What a removal writes down as it goes, so that it can be undone later and
// a removal cut short (a crash, kill -9, power loss) can be tidied up. The
// text is one record per line; a line is only ever appended, and one that
// was cut short (no line break at its end) is no record. Names and paths are
// bytes, written with every byte outside printable ASCII, the blank and '%'
// as %XX.

// Where the files of one removal went.
struct JournalPlace {
    bool home = false;   // the home trash; else the trash of the volume at `topdir`
    QByteArray trashDir; // holding files/ and info/
    QByteArray topdir;   // the volume's top folder; empty for the home trash
    QByteArray volume;   // what tells the volume from another put in its place
    QByteArray label;    // the volume's name as the user knows it (a card's label)
    FileSystemRules rules;
    bool operator==(const JournalPlace &) const = default;
};

// One file of a removal, as the journal tells it.
struct JournalEntry {
    enum class State {
        Going, // about to move: its trash record may be there, the file may not
        Moved, // in the trash
        Stayed // not moved; no record of it is left in the trash
    };
    int seq = -1;
    int of = -1; // a sidecar of that entry's file; -1: a file the user listed
    FileIdentity identity;
    QByteArray trashName; // its name under files/, and with ".trashinfo" under info/
    QByteArray pathValue; // Path= as its record says it, percent-encoded
    QByteArray date;      // DeletionDate= as its record says it
    State state = State::Going;
    bool back = false; // restored by an undo
    bool left = false; // an undo left it in the trash
    bool operator==(const JournalEntry &) const = default;
};

struct Journal {
    bool valid = false; // the text began as a journal does
    JournalPlace place;
    QList<JournalEntry> entries; // by the order they were first written
    bool ended = false;          // the removal ended, or was tidied up after it was cut short
    bool undone = false;         // an undo went through it
    // Whether an undo has anything to bring back from it.
    bool undoable() const;
};

Journal parseJournal(QByteArrayView text);

// The records, each a whole line.
QByteArray journalHeader(const JournalPlace &place);
QByteArray goingRecord(const JournalEntry &entry);
QByteArray movedRecord(int seq);
QByteArray stayedRecord(int seq);
QByteArray endedRecord();
QByteArray backRecord(int seq);
QByteArray leftRecord(int seq);
QByteArray undoneRecord();

// The trash record a file's entry was written with, byte for byte.
QByteArray trashInfoOf(const JournalEntry &entry);

// A field as the journal writes it, and back; false where the text is no field.
QByteArray journalField(QByteArrayView bytes);
bool fromJournalField(QByteArrayView field, QByteArray *bytes);
// Path= of a trash record, decoded; false where it is not percent-encoded text.
bool fromPercentEncoded(QByteArrayView text, QByteArray *bytes);
