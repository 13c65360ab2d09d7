// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fileidentity.h"
#include "namelist.h"
#include "removalplan.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Folders are read as bytes, and names are kept as the file system gives
// them. Where a function takes or gives a path as text, it is the text
// displayName() shows, and nameFromDisplay() turns it back into exactly the
// bytes it stands for: the file controls speak text, the scan bytes.
//
// Folder enumeration of one folder (never its subfolders). "." and ".." are
// skipped, hidden files are listed, and an entry counts as a folder when it is
// one or is a link to one. A missing or unreadable folder lists nothing.

// The files (not folders) of a folder that a mask finds: '*' and '?' matched
// ignoring case against the name as shown. Masks may stand apart by ';'
// ("*.JPG;*.HIF"). In the order the folder yields them. A read that fails
// part-way throws PlatformError (ListingFailed); `whole`: so does a folder
// that cannot be opened, which otherwise lists nothing.
NameList listFiles(const QByteArray &folder, const QString &masks, bool whole = false);
// The same from a search pattern of text: a folder, a '/', and the masks, made
// by plain joining: "//*.JPG" lists the root.
NameList listFilesByPattern(const QString &pattern);

// The names of the folder's subfolders as shown, sorted in folder order.
QStringList listSubfolders(const QString &folder);

// What the file controls show of a folder, from one read of it: its
// subfolders as listSubfolders() gives them and its files as listFiles()
// does. A folder that cannot be opened throws PlatformError
// (FolderNotOpened), a read that fails part-way too (ListingFailed).
struct FolderContents {
    QStringList subfolders;
    NameList files;
};
FolderContents listFolderContents(const QString &folder, const QString &masks);

// The RAW folder of a JPG folder: its subfolder "RAW", or else the subfolder
// named "raw" in any letter case (the first in folder order). Where there is
// none but the JPG folder holds files of `fileType` itself, as a camera's
// DCIM/100CANON does, the JPG folder. Else the path of "RAW" (which then
// lists nothing).
QByteArray rawFolderOf(const QByteArray &jpgFolder, const QString &fileType = QString());
// The same from the JPG folder's listing (listFolder), which it reads no
// more: only "RAW" itself is asked of the file system, and only where the
// listing holds an entry of that name in some letter case.
struct FolderSnapshot;
QByteArray rawFolderIn(const FolderSnapshot &jpgListing, const QString &fileType);
// The same of a folder as shown.
QString resolveRawFolder(const QString &jpgFolder, const QString &fileType = QString());

// Joins a folder and a name without doubling the separator at the root.
QString joinPath(const QString &folder, const QString &name);

// One folder as read at one moment: every entry, with what identifies it, so
// that a later step can tell whether a name still stands for the same file.
// Where inode numbers last, the listing's numbers tell a file from its
// replacement for free. Where they do not (see fileidentity.h), only a
// file's size and time do: those are never read here, as on a card they
// would cost a look at every entry.
struct FolderSnapshot {
    QByteArray path;     // as it was opened
    bool opened = false; // false: missing or unreadable, and nothing is listed
    quint64 device = 0;  // of the folder itself
    quint64 inode = 0;
    quint64 mountId = 0; // the mount it was read on (statx's STATX_MNT_ID; 0: unknown)
    qint64 modified = 0; // the folder's modification time, in nanoseconds
    QByteArray volume;   // which volume it was read on (volumeIdentityOf)
    FileSystemRules rules;
    NameList names;         // every entry, in the order read
    QList<quint64> inodes;  // per entry, as the folder reported it
    QList<EntryKind> kinds; // per entry
};
// The rules of the file system a folder is on, open as `fd` on mount
// `mountId`. `trustInodes` false treats it as a card, whatever it is.
FileSystemRules fileSystemRulesOf(int fd, quint64 mountId, bool trustInodes = true);
// The mount a file or folder is on, 0 where the kernel cannot say.
quint64 mountIdOf(int fd);
// The type of the mount a folder open as `fd` is on, as the mount table
// names it ("ext4", "fuse.fusefat"…); empty where the kernel cannot say.
// Read from the table, asking no file system.
QByteArray mountTypeOf(int fd);
// What tells the volume under mount `mountId` from another put in its place:
// its file-system UUID as /dev/disk/by-uuid names it, else the serial in its
// boot sector where the device or image can be read, else its kind, source
// and size. Empty where the mount is not in the table.
QByteArray volumeIdentityOf(int fd, quint64 mountId);
// Whether a mount of that id is still in the mount table (read as a file,
// asking no file system).
bool isMounted(quint64 mountId);
// `trustInodes` false: tell files apart as on a card, whatever the file system.
FolderSnapshot readFolder(const QByteArray &path, bool trustInodes = true);
// The same of a folder already open; `dirFd` stays open and is not moved.
FolderSnapshot readFolder(int dirFd, const QByteArray &path, bool trustInodes = true);
// One read of a folder already open: its entries, their kinds and the
// folder's own numbers, but not yet its mount, rules or volume. A read that
// fails part-way throws PlatformError (ListingFailed).
FolderSnapshot listFolder(int dirFd, const QByteArray &path);
// Adds those to a listing of the folder open as `dirFd`, reading it no more.
void identifyFolder(FolderSnapshot &snapshot, int dirFd, bool trustInodes = true);
// The files (not folders, nor links to them) of a listing that the masks
// find, as listFiles() would have listed them, in the order read.
NameList filesOf(const FolderSnapshot &listing, const QString &masks);
