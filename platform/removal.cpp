// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal.h"

#include "basename.h"
#include "displayname.h"
#include "orphans.h"
#include "posixfiles.h"
#include "removalplan.h"
#include "shootrules.h"

#include <QHash>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

Problem problemOf(LineFate fate)
{
    switch (fate) {
    case LineFate::Move:
    case LineFate::Repeated:
        return Problem::None;
    case LineFate::Blank:
    case LineFate::Refused:
        return Problem::Refused;
    case LineFate::NotFound:
        return Problem::NotFound;
    case LineFate::Ambiguous:
        return Problem::Ambiguous;
    case LineFate::Folder:
        return Problem::Folder;
    case LineFate::NotAFile:
        return Problem::NotAFile;
    }
    return Problem::Refused;
}

// A folder of a trash holds files already trashed: moving them again would
// part them from their records.
bool isInsideTrash(const QByteArray &canonicalFolder, const QByteArray &homeTrash)
{
    for (const QByteArray &part : canonicalFolder.split('/')) {
        if (part == ".Trash" || part.startsWith(".Trash-"))
            return true;
    }
    char home[PATH_MAX];
    if (!realpath(homeTrash.constData(), home))
        return false;
    const QByteArray trash(home);
    return canonicalFolder == trash || canonicalFolder.startsWith(trash + '/');
}

} // namespace

RemovalRequest::RemovalRequest(const ShootScan &scan, QByteArray homeTrash)
    : m_scan(scan), m_homeTrash(homeTrash), m_trash(std::move(homeTrash))
{
}

RemovalRequest::~RemovalRequest()
{
    if (m_folderFd >= 0)
        close(m_folderFd);
}

void RemovalRequest::refuseOutside(const QString &path)
{
    RemovalItem item;
    item.line = path;
    item.failure.problem = Problem::OutsideRawFolder;
    m_items.append(item);
}

void RemovalRequest::plan(const QStringList &lines)
{
    const qsizetype from = m_items.size();
    const RemovalPlanner planner(m_scan.raw.names, m_scan.raw.kinds, m_scan.pendingLines,
                                 m_scan.pendingEntries);
    const QList<LinePlan> plans = planner.plan(lines);
    m_items.reserve(from + lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        RemovalItem item;
        item.line = lines[i];
        const LinePlan &plan = plans[i];
        item.failure.problem = problemOf(plan.fate);
        if (plan.entry >= 0) {
            item.entry = plan.entry;
            item.name = nameFromDisplay(m_scan.raw.names.at(plan.entry));
            if (plan.fate == LineFate::Repeated)
                item.sameAs = from + plan.firstLine;
        }
        m_items.append(item);
    }

    // Sidecars of the files that go, as items of their own after the lines.
    QList<qsizetype> removed, itemOf;
    for (qsizetype i = from; i < m_items.size(); ++i) {
        if (m_items[i].entry >= 0 && m_items[i].sameAs < 0 &&
            m_items[i].failure.problem == Problem::None) {
            removed.append(m_items[i].entry);
            itemOf.append(i);
        }
    }
    QList<bool> isFile;
    isFile.reserve(m_scan.raw.kinds.size());
    for (const EntryKind kind : m_scan.raw.kinds)
        isFile.append(kind != EntryKind::Folder && kind != EntryKind::Other);
    QSet<qsizetype> shared;
    const QList<QList<qsizetype>> sidecars = sidecarsOf(m_scan.raw.names, isFile, removed, &shared);
    for (qsizetype r = 0; r < removed.size(); ++r) {
        for (const qsizetype entry : sidecars[r]) {
            RemovalItem item;
            item.line = m_scan.raw.names.at(entry).toString();
            item.entry = entry;
            item.name = nameFromDisplay(item.line);
            item.sidecarOf = itemOf[r];
            item.shared = shared.contains(entry);
            m_sidecars[itemOf[r]].append(m_items.size());
            m_items.append(std::move(item));
        }
    }
    check(from);
    checkTwins(from);
    shareFates();
}

void RemovalRequest::checkTwins(qsizetype from)
{
    QList<qsizetype> files;
    NameList names;
    for (qsizetype i = from; i < m_items.size(); ++i) {
        if (toMove(m_items[i]) && m_items[i].sidecarOf < 0) {
            files.append(i);
            names.append(m_scan.raw.names.at(m_items[i].entry));
        }
    }
    if (files.isEmpty())
        return;
    const NameList pictures = listFilesByPattern(joinPath(m_scan.jpgFolder, twinPictureMask()));
    QList<qsizetype> orphans;
    findOrphans(pictures, names, m_scan.fileType, &orphans);
    QList<bool> stillOrphan(files.size(), false);
    for (const qsizetype f : orphans)
        stillOrphan[f] = true;
    QList<bool> listed(m_scan.raw.names.size(), false);
    for (const qsizetype entry : m_scan.pendingEntries)
        listed[entry] = true;
    for (qsizetype f = 0; f < files.size(); ++f) {
        RemovalItem &item = m_items[files[f]];
        if (stillOrphan[f])
            continue;
        // Listed for want of a twin, and the twin is back (restored from the
        // trash, or another card with the same names): it stays. A typed
        // line's file may go, once the user has been told.
        if (listed[item.entry])
            item.failure = Failure{Problem::TwinBack, 0, {}, -1};
        else
            item.twinPresent = true;
    }
}

// A line naming a file an earlier line named shares that line's fate. A
// file that stays is reported by its path, made only for those.
void RemovalRequest::shareFates()
{
    for (RemovalItem &item : m_items) {
        if (item.failure.problem != Problem::None && item.failure.path.isEmpty() && item.entry >= 0)
            item.failure.path = joinedPath(m_scan.raw.path, item.name);
        if (item.sameAs < 0)
            continue;
        const RemovalItem &first = m_items[item.sameAs];
        item.moved = first.moved;
        item.failure = first.failure;
    }
}

// Looks at each file to move, without changing anything: it must still be
// the one the scan saw, in the folder the scan read.
void RemovalRequest::check(qsizetype from)
{
    bool any = false;
    for (qsizetype i = from; i < m_items.size() && !any; ++i)
        any = toMove(m_items[i]);
    if (!any)
        return;

    auto failAll = [&](Problem problem, int error, const QByteArray &path) {
        for (qsizetype i = from; i < m_items.size(); ++i) {
            if (toMove(m_items[i]))
                m_items[i].failure = Failure{problem, error, path, -1};
        }
    };
    const FolderSnapshot &scanned = m_scan.raw;
    const QByteArray &folder = scanned.path;
    const bool lasting = scanned.rules.lastingInodes;
    if (m_folderFd < 0) {
        m_folderFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0) {
            const int error = errno;
            const Problem problem = !isMounted(scanned.mountId) ? Problem::VolumeGone
                                    : error == ENOENT           ? Problem::Changed
                                                                : Problem::RawFolderUnreadable;
            return failAll(problem, error, folder);
        }
        struct stat st;
        char resolved[PATH_MAX];
        struct stat canonical;
        if (fstat(m_folderFd, &st) != 0 || !realpath(folder.constData(), resolved) ||
            stat(resolved, &canonical) != 0) {
            const int error = errno;
            close(m_folderFd);
            m_folderFd = -1;
            return failAll(Problem::RawFolderUnreadable, error, folder);
        }
        // The folder read at the click must be the one the scan read: the
        // same mount at the same place, and where numbers last the same
        // folder. Another card at the same place is another mount. A card's
        // own RAW folder that changed since is not trusted; where the RAW
        // files share the JPG folder, culling JPGs changes it, so there the
        // files alone tell.
        const quint64 mountNow = mountIdOf(m_folderFd);
        // Linux hands a new mount the lowest free id and device number, so
        // another card in the same reader can look like the scanned one by both.
        if (!scanned.volume.isEmpty() && volumeIdentityOf(m_folderFd, mountNow) != scanned.volume) {
            close(m_folderFd);
            m_folderFd = -1;
            return failAll(Problem::OtherVolume, 0, folder);
        }
        if (scanned.mountId != 0 && mountNow != scanned.mountId) {
            close(m_folderFd);
            m_folderFd = -1;
            return failAll(Problem::VolumeGone, 0, folder);
        }
        const bool same = quint64(st.st_dev) == scanned.device &&
                          (lasting ? quint64(st.st_ino) == scanned.inode
                                   : m_scan.rawBesideJpg || modifiedNs(st) == scanned.modified) &&
                          canonical.st_dev == st.st_dev && canonical.st_ino == st.st_ino;
        if (!same) {
            close(m_folderFd);
            m_folderFd = -1;
            return failAll(Problem::Changed, 0, folder);
        }
        m_canonicalFolder = resolved;
        if (isInsideTrash(m_canonicalFolder, m_homeTrash)) {
            close(m_folderFd);
            m_folderFd = -1;
            return failAll(Problem::InsideTrash, 0, m_canonicalFolder);
        }
        m_place = m_trash.locate(m_folderFd, m_canonicalFolder);
    }

    // Each entry as the folder lists it now, against what the scan saw. An
    // unchanged folder lists its names in the same order again, so an entry
    // is first looked for at its old place, and only then by name.
    FolderSnapshot now;
    std::unique_ptr<QHash<QStringView, quint64>> inodeByName; // made on first need
    auto inodeNow = [&](qsizetype entry) -> std::optional<quint64> {
        if (entry < now.names.size() && now.names.at(entry) == scanned.names.at(entry))
            return now.inodes[entry];
        if (!inodeByName) {
            inodeByName = std::make_unique<QHash<QStringView, quint64>>();
            inodeByName->reserve(now.names.size());
            for (qsizetype i = 0; i < now.names.size(); ++i)
                inodeByName->insert(now.names.at(i), now.inodes[i]);
        }
        const auto found = inodeByName->constFind(scanned.names.at(entry));
        return found == inodeByName->constEnd() ? std::nullopt : std::optional(found.value());
    };
    if (lasting)
        now = readFolder(m_folderFd, folder);
    RemovalItem *const items = m_items.data();
    QList<qsizetype> toLook;
    for (qsizetype i = from; i < m_items.size(); ++i) {
        RemovalItem &item = items[i];
        if (!toMove(item))
            continue;
        if (lasting) {
            const std::optional<quint64> inode = inodeNow(item.entry);
            if (!inode) {
                item.failure.problem = Problem::Gone;
                continue;
            }
            if (*inode != scanned.inodes[item.entry]) {
                item.failure.problem = Problem::Changed;
                continue;
            }
        }
        toLook.append(i);
    }

    // One look at each file, which on a large list is most of the time:
    // shared between two threads there, each item its own.
    auto look = [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) {
            RemovalItem &item = items[toLook[k]];
            struct stat st;
            if (fstatat(m_folderFd, item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                item.failure = lookFailed(errno, joinedPath(m_scan.raw.path, item.name));
                continue;
            }
            const FileIdentity identity = identityOf(st);
            // A file the scan listed is held to what the scan saw; a sidecar or a
            // typed line's file to what this look sees, which the user then agrees to.
            const auto seen = scanned.seen.constFind(item.entry);
            if (!lasting && seen != scanned.seen.constEnd() &&
                !isSameFile(seen.value(), identity, scanned.rules)) {
                item.failure.problem = Problem::Changed;
                continue;
            }
            struct stat target;
            if (S_ISDIR(st.st_mode) ||
                (S_ISLNK(st.st_mode) &&
                 fstatat(m_folderFd, item.name.constData(), &target, 0) == 0 &&
                 S_ISDIR(target.st_mode))) {
                item.failure.problem = Problem::Folder;
                continue;
            }
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                item.failure.problem = Problem::NotAFile;
                continue;
            }
            item.size = st.st_size;
            item.checked = identity;
            if (!m_place.usable)
                item.failure = m_place.failure;
        }
    };
    const qsizetype half = toLook.size() / 2;
    if (half < 20000) {
        look(0, toLook.size());
    } else {
        std::thread other(look, half, toLook.size());
        look(0, half);
        other.join();
    }
}

Failure RemovalRequest::lookFailed(int error, const QByteArray &path) const
{
    // A pulled card answers with ENOENT, EIO, ENODEV or ENOTCONN (FUSE):
    // the mount table says which it was.
    const Problem problem = !isMounted(m_scan.raw.mountId) ? Problem::VolumeGone
                            : error == ENOENT              ? Problem::Gone
                                                           : Problem::NotMoved;
    return Failure{problem, error, path, -1};
}

RemovalSummary RemovalRequest::summary() const
{
    RemovalSummary summary;
    for (const RemovalItem &item : m_items) {
        if (!goes(item))
            continue;
        ++(item.sidecarOf < 0 ? summary.fileCount : summary.sidecarCount);
        summary.withTwin += item.twinPresent ? 1 : 0;
        summary.totalBytes += item.size;
    }
    summary.noTwinPictures = m_scan.jpgNames.isEmpty() && !m_scan.pendingLines.isEmpty();
    if (summary.fileCount > 0)
        summary.destinations.append(
            TrashDestination{m_place.home, m_place.trashDir, m_place.topdir});
    return summary;
}

bool RemovalRequest::moveOne(RemovalItem &item)
{
    // The last look: a file swapped since the check is not the one agreed to.
    struct stat st;
    if (fstatat(m_folderFd, item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        item.failure = lookFailed(errno, joinedPath(m_scan.raw.path, item.name));
        return false;
    }
    if (!isSameFile(item.checked, identityOf(st), m_scan.raw.rules) ||
        (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))) {
        item.failure.problem = Problem::Changed;
        return false;
    }
    const TrashOutcome outcome = m_trash.move(m_place, m_folderFd, m_canonicalFolder, item.name);
    item.moved = outcome.moved;
    if (!outcome.moved)
        item.failure = outcome.failure;
    return item.moved;
}

bool RemovalRequest::execute(const std::function<bool(int, int)> &progress)
{
    // The confirmation may have stood open for a while.
    checkTwins(0);
    const int total = summary().fileCount;
    int done = 0;
    bool stopped = false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!toMove(m_items[i]) || m_items[i].sidecarOf >= 0)
            continue;
        if (!progress(done, total)) {
            stopped = true;
            break;
        }
        ++done;
        if (!moveOne(m_items[i]))
            continue;
        // Its sidecars go with it; one that cannot does not undo the file.
        for (const qsizetype sidecar : m_sidecars.value(i)) {
            if (toMove(m_items[sidecar]) && !m_items[sidecar].shared)
                moveOne(m_items[sidecar]);
        }
    }
    moveSharedSidecars();
    if (!stopped)
        progress(total, total);
    shareFates();
    return !stopped;
}

// "NAME.xmp" may belong to any file of that name: it goes only when every
// such file has gone, those of this request included, as the folder shows now.
void RemovalRequest::moveSharedSidecars()
{
    QList<qsizetype> waiting;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].shared && toMove(m_items[i]) && m_items[m_items[i].sidecarOf].moved)
            waiting.append(i);
    }
    if (waiting.isEmpty())
        return;
    const FolderSnapshot now = readFolder(m_folderFd, m_scan.raw.path);
    QHash<QString, int> baseCount;
    for (qsizetype i = 0; i < now.names.size(); ++i)
        ++baseCount[baseNameView(now.names.at(i)).toString()];
    for (const qsizetype i : waiting) {
        const QString base = baseNameView(m_items[i].line).toString();
        // The sidecar itself is the one entry of that name allowed.
        if (baseCount.value(base) <= 1)
            moveOne(m_items[i]);
    }
}

int RemovalRequest::movedCount() const
{
    int moved = 0;
    for (const RemovalItem &item : m_items)
        moved += item.moved && item.sameAs < 0 && item.sidecarOf < 0 ? 1 : 0;
    return moved;
}
