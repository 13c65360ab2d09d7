// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors.h"

#include <QByteArray>
#include <QList>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>

// Moving files to the trash that Linux file managers and trash-cli show and
// restore (the freedesktop.org trash layout). Files are only ever renamed into
// a trash on their own mount: never copied, never deleted for good.

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash; the home folder comes from
// the password database where HOME is unset or empty.
QByteArray homeTrashPath();

// Every byte outside A-Za-z0-9-._~/ as %XX.
QByteArray percentEncodePath(const QByteArray &path);

// "IMG_2.CR2", attempt 2 -> "IMG_2.2.CR2": the number goes before the extension.
QByteArray numberedTrashName(const QByteArray &name, int attempt);

// Renames without ever replacing: where the file system does not know the
// no-replace flag, the name is looked at first. 0, or -1 with errno.
int renameWithoutReplacing(int fromDir, const char *from, int toDir, const char *to);

// Where the files of one mount go, as found before anything is changed.
struct TrashPlace {
    bool usable = false;
    bool home = false;   // the home trash; else the trash of the volume at `topdir`
    QByteArray trashDir; // the folder holding files/ and info/
    QByteArray topdir;   // the volume's top folder; empty for the home trash
    bool shared = false; // the volume's $topdir/.Trash/$uid, not $topdir/.Trash-$uid
    Failure failure;     // why it cannot be used
};

// A file about to go into the trash under `trashName`: its record, whose
// Path= and DeletionDate= these are, is made next, then the file is moved.
struct TrashEntryPlan {
    const TrashPlace &place;
    const QByteArray &trashName;
    const QByteArray &pathValue;
    const QByteArray &date;
};

struct TrashOutcome {
    bool moved = false;
    Failure failure;
    QByteArray trashedName; // the name under files/ and info/
};

// One removal request. Finding a mount's trash changes nothing; its folders
// are made and opened on the first move into it, and once for the request,
// however many files go there.
class TrashRequest
{
public:
    explicit TrashRequest(QByteArray homeTrash = homeTrashPath());
    ~TrashRequest();
    TrashRequest(const TrashRequest &) = delete;
    TrashRequest &operator=(const TrashRequest &) = delete;

    // The trash for the files of an open folder, whose full path without
    // links is `canonicalFolder`. Nothing is created or written.
    TrashPlace locate(int folderFd, const QByteArray &canonicalFolder);

    // Moves the entry `name` of that folder (the link itself, for a link).
    TrashOutcome move(const TrashPlace &place, int folderFd, const QByteArray &canonicalFolder,
                      const QByteArray &name);

    // Told of each name tried, before its record is made: a journal that
    // knows it can tidy up after a crash at any moment. A file's first name
    // is tried at once (in the usual case it is free); a later one the
    // trash holds already is passed over untold.
    void setAboutToMove(std::function<void(const TrashEntryPlan &)> aboutToMove)
    {
        m_aboutToMove = std::move(aboutToMove);
    }

private:
    struct Can;
    Can *open(const TrashPlace &place, dev_t device, Failure *failure);
    TrashPlace findVolumeTrash(const QByteArray &canonicalFolder, quint64 mount);

    QByteArray m_homeTrash;
    std::map<quint64, TrashPlace> m_places;            // by mount
    std::map<QByteArray, std::unique_ptr<Can>> m_cans; // by trash folder
    std::map<QByteArray, Failure> m_canFailures;       // by trash folder
    std::function<void(const TrashEntryPlan &)> m_aboutToMove;
};
