// SPDX-License-Identifier: GPL-3.0-or-later
#include "shootscan.h"

#include "displayname.h"
#include "fileidentity.h"
#include "orphans.h"
#include "posixfiles.h"
#include "shootrules.h"
#include "wildcard.h"

#include <QFile>

#include <fcntl.h>
#include <future>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace
{

// The subfolder "RAW" of the folder open as `jpgFd`, read on a thread of its
// own; nothing where it cannot be opened. Waited for by whoever holds it.
std::future<std::optional<FolderSnapshot>> readRawAhead(int jpgFd, const QByteArray &path,
                                                        bool trustInodes)
{
    try {
        return std::async(
            std::launch::async, [jpgFd, path, trustInodes]() -> std::optional<FolderSnapshot> {
                const UniqueFd fd(openat(jpgFd, "RAW", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!fd.isOpen())
                    return std::nullopt;
                return readFolder(fd.get(), path, trustInodes);
            });
    } catch (const std::system_error &) {
        return {}; // no thread to be had: read in turn
    }
}

} // namespace

ShootScan scanShoot(const QString &jpgFolder, const QString &fileType, bool trustInodes)
{
    ShootScan scan;
    scan.jpgFolder = jpgFolder;
    // The folder as shown becomes bytes here, once; names stay bytes
    // throughout, and the window turns into text only the lines it shows.
    scan.jpgPath = nameFromDisplay(jpgFolder);
    scan.fileType = fileType;
    // Each folder is read once: the JPG folder's one listing tells its
    // pictures and where the RAW folder is, and where the RAW files share it,
    // is the RAW folder's listing too. A card read four times over is slow.
    const UniqueFd jpgFd(open(scan.jpgPath.isEmpty() ? "/" : scan.jpgPath.constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Off FUSE the subfolder "RAW" is read while the JPG folder is, where
    // there is one: the two listings then take the longer one's time, not
    // both. Which folder is the RAW folder is still for the JPG folder's
    // listing to say; a folder read ahead that it does not name is dropped,
    // its failure with it. Declared after `jpgFd`, which it reads from.
    const QByteArray subfolderPath = joinedPath(scan.jpgPath, "RAW");
    std::future<std::optional<FolderSnapshot>> rawAhead;
    if (jpgFd.isOpen() && readsFoldersAtOnce(mountTypeOf(jpgFd.get())))
        rawAhead = readRawAhead(jpgFd.get(), subfolderPath, trustInodes);
    FolderSnapshot jpgListing;
    jpgListing.path = scan.jpgPath;
    if (jpgFd.isOpen())
        jpgListing = listFolder(jpgFd.get(), scan.jpgPath);
    const QByteArray rawPath = rawFolderIn(jpgListing, fileType);
    scan.rawBesideJpg = rawPath == scan.jpgPath;
    scan.rawFolder = scan.rawBesideJpg ? jpgFolder : displayName(rawPath);
    scan.jpgNames = filesOf(jpgListing, twinPictureMask());
    std::optional<FolderSnapshot> readAhead;
    if (!scan.rawBesideJpg && rawPath == subfolderPath && rawAhead.valid())
        readAhead = rawAhead.get(); // a read that failed part-way throws here
    UniqueFd rawSubfolder;
    if (!scan.rawBesideJpg && !readAhead)
        rawSubfolder.reset(open(rawPath.isEmpty() ? "/" : rawPath.constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int rawFd = scan.rawBesideJpg ? jpgFd.get() : rawSubfolder.get();
    if (readAhead) {
        scan.raw = std::move(*readAhead);
    } else if (rawFd < 0) {
        scan.raw.path = rawPath;
    } else if (scan.rawBesideJpg) {
        scan.raw = std::move(jpgListing);
        identifyFolder(scan.raw, rawFd, trustInodes);
    } else {
        scan.raw = readFolder(rawFd, rawPath, trustInodes);
    }

    // The type's files: what "*.TYPE" finds, less folders and what is no file.
    const WildcardMask mask(QStringLiteral("*.") + fileType);
    QList<qsizetype> rawEntries;
    scan.rawNames.reserve(scan.raw.names.size(), scan.raw.names.bytes().size());
    rawEntries.reserve(scan.raw.names.size());
    for (qsizetype i = 0; i < scan.raw.names.size(); ++i) {
        const EntryKind kind = scan.raw.kinds[i];
        if (kind == EntryKind::Folder || kind == EntryKind::Other)
            continue;
        const QByteArrayView name = scan.raw.names.at(i);
        if (!mask.matches(name))
            continue;
        scan.rawNames.append(name);
        rawEntries.append(i);
    }

    PendingList pending = pendingList(scan.jpgNames, scan.rawNames, fileType, &scan.raw.names);
    scan.pendingLines = std::move(pending.lines);
    scan.pendingEntries.reserve(pending.rawIndexes.size());
    for (const qsizetype raw : pending.rawIndexes)
        scan.pendingEntries.append(rawEntries[raw]);
    // No file is looked at one by one here: through FUSE each look at a
    // card's file walks its folder, and a scan that looked at each listed
    // file took forty times a listing cold. The looks behind the list take
    // what each file is, as soon as the list is shown.
    if (scan.rawNames.isEmpty())
        scan.otherTypes = otherRawTypes(scan.raw.names, fileType);
    return scan;
}
