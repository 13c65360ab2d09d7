// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileidentity.h"

#include <QByteArray>
#include <QList>

namespace
{

constexpr quint64 MsdosMagic = 0x4d44;     // FAT12/16/32, vfat, msdos
constexpr quint64 ExfatMagic = 0x2011BAB0; // the kernel's exFAT
constexpr quint64 FuseMagic = 0x65735546; // every FUSE file system: fusefat, exfat-fuse, ntfs-3g…
constexpr quint64 CifsMagic = 0xFF534D42;
constexpr quint64 Smb2Magic = 0xFE534D42;
constexpr quint64 SmbMagic = 0x517B;
constexpr quint64 NfsMagic = 0x6969;

constexpr qint64 Second = 1000000000;

bool hasOption(QByteArrayView options, QByteArrayView wanted)
{
    for (const QByteArray &option : options.toByteArray().split(',')) {
        if (option == wanted)
            return true;
    }
    return false;
}

} // namespace

FileSystemRules fileSystemRules(quint64 fileSystemType, QByteArrayView superOptions)
{
    switch (fileSystemType) {
    case MsdosMagic:
        return {false, 2 * Second}; // FAT keeps modification times to two seconds
    case ExfatMagic:
        return {false, Second / 100};
    case FuseMagic:
        // Which file system is behind it is the server's business: FAT's
        // two seconds is the coarsest a card has.
        return {false, 2 * Second};
    case CifsMagic:
    case Smb2Magic:
        // The server's own numbers last, where the mount uses them; Linux
        // turns them off by itself for servers that have none, and says so.
        return {!hasOption(superOptions, "noserverino"), Second / 10000000};
    case SmbMagic:
        return {false, Second};
    case NfsMagic:
        return {false, 1};
    default:
        return {true, 1};
    }
}

bool isSameFile(const FileIdentity &seen, const FileIdentity &now, const FileSystemRules &rules)
{
    if (seen.kind != now.kind || seen.device != now.device)
        return false;
    if (rules.lastingInodes)
        return seen.inode == now.inode;
    if (seen.size < 0 || seen.modifiedNs < 0)
        return false; // never seen whole: nothing to tell it by
    const qint64 apart = seen.modifiedNs - now.modifiedNs;
    return seen.size == now.size && apart < rules.timeResolutionNs &&
           -apart < rules.timeResolutionNs;
}
