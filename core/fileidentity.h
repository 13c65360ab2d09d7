// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "removalplan.h"

#include <QByteArrayView>
#include <QtGlobal>

// Whether a name still stands for the file seen under it earlier.
//
// Where a file system keeps a file's inode number for as long as the file
// exists (ext4, XFS, btrfs, tmpfs…), the number says it. FAT and exFAT have
// no inode numbers: the kernel, and every FUSE file system, make them up
// whenever a file is read into memory, so under memory pressure the same
// file comes back with another one. So do CIFS mounts without server inode
// numbers and NFS (a client that forgot a file may be handed another
// number). There a file is the same when its kind, size and modification
// time are, the time to the resolution the file system keeps.

struct FileSystemRules {
    bool lastingInodes = true;
    qint64 timeResolutionNs = 1; // times closer than this are the same time
    bool operator==(const FileSystemRules &) const = default;
};

// The rules of a file system, by statfs's f_type and the mount's super options
// (the last field of /proc/self/mountinfo).
FileSystemRules fileSystemRules(quint64 fileSystemType, QByteArrayView superOptions = {});

// Whether a second folder may be read while a first is, on a mount of this
// type (as the mount table names it). Not through FUSE: a server may answer
// one request at a time, so that the second read only holds up the first,
// and asking it for a name that is not there costs a walk of the folder.
bool readsFoldersAtOnce(QByteArrayView mountType);

// What a file was when it was looked at. The scan's snapshot, the removal's
// checks and the preview's cache all keep this and ask the two questions below.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = -1;
    EntryKind kind = EntryKind::Unknown;
    qint64 changedNs =
        -1; // the inode's change time: a rewrite that set the old time back shows here
    bool operator==(const FileIdentity &) const = default;
};

// Whether `now` is still the file seen, by the rules of its file system.
bool isSameFile(const FileIdentity &seen, const FileIdentity &now, const FileSystemRules &rules);

// Whether `now` is the very version seen: the same file by every mark and
// untouched since, so that what was read from it then still holds (a
// preview). Stricter than isSameFile on every file system: where a card
// makes up a new inode number, it only asks for one read more.
bool isSameVersion(const FileIdentity &seen, const FileIdentity &now);

// The serial number a FAT12/16/32, exFAT or NTFS volume carries in its boot
// sector (its first 512 bytes), written as blkid and /dev/disk/by-uuid write
// it ("1234-ABCD", or 16 hex digits for NTFS); empty when the sector is not
// one of those or carries no serial. Two cards that hold the same files
// (a backup made with cp -a) still differ here.
QByteArray volumeSerial(QByteArrayView bootSector);
