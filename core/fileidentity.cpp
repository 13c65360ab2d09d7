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

bool readsFoldersAtOnce(QByteArrayView mountType)
{
    // "fuse", "fuseblk" (ntfs-3g, exfat-fuse) and "fuse.<server>".
    return !mountType.isEmpty() && !mountType.startsWith("fuse");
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

bool isSameVersion(const FileIdentity &seen, const FileIdentity &now)
{
    return seen.size >= 0 && seen.modifiedNs >= 0 && seen == now;
}

namespace
{

quint32 littleEndian32(QByteArrayView bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

QByteArray hex(quint32 value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

QByteArray fatSerial(quint32 value)
{
    return hex(value >> 16, 4) + '-' + hex(value & 0xFFFF, 4);
}

} // namespace

QByteArray volumeSerial(QByteArrayView sector)
{
    if (sector.size() < 512 || quint8(sector[510]) != 0x55 || quint8(sector[511]) != 0xAA)
        return {};
    const QByteArrayView name = sector.sliced(3, 8);
    if (name == "EXFAT   ")
        return fatSerial(littleEndian32(sector, 100));
    if (name == "NTFS    ")
        return hex(littleEndian32(sector, 0x4C), 8) + hex(littleEndian32(sector, 0x48), 8);
    // FAT: a BIOS parameter block with a sector size, and the extended boot
    // signature (0x29) where FAT12/16 or FAT32 put it. FAT32 has no 16-bit
    // FAT size.
    const quint16 bytesPerSector = quint16(quint8(sector[11]) | quint8(sector[12]) << 8);
    if (bytesPerSector < 512 || (bytesPerSector & (bytesPerSector - 1)) != 0)
        return {};
    const bool fat32 = sector[0x16] == 0 && sector[0x17] == 0;
    const qsizetype signature = fat32 ? 0x42 : 0x26;
    if (quint8(sector[signature]) != 0x29)
        return {};
    const quint32 serial = littleEndian32(sector, signature + 1);
    return serial == 0 ? QByteArray() : fatSerial(serial);
}
