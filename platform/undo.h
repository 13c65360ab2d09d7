// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors.h"
#include "journal.h"
#include "posixfiles.h"

#include <QByteArray>
#include <QList>

// The removals of the last while, written down per user so that they can be
// undone, from the window, even after a restart; and what tidies the trash
// after a removal that was cut short.

// $XDG_STATE_HOME/Vantorel, or ~/.local/state/Vantorel.
QByteArray journalFolder();

// How many removals are kept for undoing.
constexpr int KeptRemovals = 20;

// The journal of one removal, written as it goes: a crash at any moment
// leaves it readable. Nothing is written before the first file goes; a
// removal that moved nothing leaves nothing behind. While it is written,
// it is locked: no tidy-up or undo elsewhere takes it for one cut short.
class RemovalJournal
{
public:
    explicit RemovalJournal(QByteArray folder) : m_folder(std::move(folder)) {}
    ~RemovalJournal() { end(); }
    RemovalJournal(const RemovalJournal &) = delete;
    RemovalJournal &operator=(const RemovalJournal &) = delete;

    // Before the file's trash record is made (again, under another name).
    void going(const JournalPlace &place, const JournalEntry &entry);
    void moved(int seq)
    {
        m_anyMoved = true;
        write(movedRecord(seq));
    }
    void stayed(int seq) { write(stayedRecord(seq)); }
    // The removal is over: the journal is kept with the last ones, or goes
    // where nothing moved.
    void end();

    // Why the journal could not be written (the removal then goes on: its
    // files are in the trash all the same, but it cannot be undone here).
    const Failure &failure() const { return m_failure; }

private:
    bool begin(const JournalPlace &place);
    void write(const QByteArray &record);

    QByteArray m_folder;
    QByteArray m_path;
    UniqueFd m_fd;
    Failure m_failure;
    bool m_begun = false;
    bool m_anyMoved = false;
};

// Removals cut short: every file the journal says was about to move is looked
// for. One in the trash is written down as moved; of one that is not, the
// trash record made for it is removed, where it is byte for byte the one
// written for it and no file of that name is in the trash. No other record is
// ever touched. A journal of a trash not reachable now (a card not in) is
// left for later. `trashDir`: only the journals of that trash.
void tidyInterrupted(const QByteArray &folder, const QByteArray &trashDir = {});

// Undoing.
enum class UndoFate {
    Back,          // restored to its own name, its trash record removed
    NameTaken,     // another file has its name now: it stays in the trash
    WithItsFile,   // a sidecar of a file whose name is taken: it stays with it
    NotInTrash,    // no longer in the trash (emptied, or restored otherwise)
    FolderNotMade, // its folder is gone and cannot be made again on its volume
    NotBack,       // the move back failed (error)
};

struct UndoneFile {
    QByteArray path; // where it was, and goes back to
    UndoFate fate = UndoFate::Back;
    int error = 0;
    bool sidecar = false;
};

struct UndoReport {
    enum class Outcome {
        Nothing,       // no removal to undo
        Undone,        // `files` says what came back and what did not
        CardAbsent,    // the volume is not mounted where it was: nothing changed
        OtherCard,     // another volume is there: nothing changed
        JournalFailed, // the journal cannot be read or written (failure)
        Busy,          // the latest removal is still being written or undone
    };
    Outcome outcome = Outcome::Nothing;
    QByteArray label;  // of the removal's volume (a card)
    QByteArray topdir; // where that volume was mounted
    QList<UndoneFile> files;
    Failure failure;
    bool more = false; // an earlier removal can be undone next
};

// Undoes the latest removal not undone yet; a removal cut short is tidied
// first. Nothing is ever overwritten: each file goes back by a rename that
// fails where its name is taken.
UndoReport undoLastRemoval(const QByteArray &folder);

// Whether some removal can be undone.
bool hasUndoableRemoval(const QByteArray &folder);

// The label of the volume mounted at `topdir`, else the folder's own name.
QByteArray volumeLabelAt(const QByteArray &topdir);
