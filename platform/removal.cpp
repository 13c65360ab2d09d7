// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal.h"

#include "shotnote.h"

#include "basename.h"
#include "displayname.h"
#include "orphans.h"
#include "posixfiles.h"
#include "removalplan.h"
#include "shootrules.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <ctime>
#include <exception>
#include <memory>
#include <system_error>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

// The entries of a folder as it lists them now, against what the scan saw.
// An unchanged folder lists its names in the same order again, so an entry
// is first looked for at its old place, and only then by name.
class EntriesNow
{
public:
    EntriesNow(int folderFd, const FolderSnapshot &scanned)
        : m_scanned(scanned), m_now(listFolder(folderFd, scanned.path))
    {
    }

    // The folder as it lists now, which where the RAW files share the JPG
    // folder also tells its pictures.
    const FolderSnapshot &listing() const { return m_now; }

    // Gone, Changed (another file under its name), or None.
    Problem problemOf(qsizetype entry)
    {
        const std::optional<quint64> inode = inodeOf(entry);
        if (!inode)
            return Problem::Gone;
        return *inode == m_scanned.inodes[entry] ? Problem::None : Problem::Changed;
    }

private:
    std::optional<quint64> inodeOf(qsizetype entry)
    {
        if (entry < m_now.names.size() && m_now.names.at(entry) == m_scanned.names.at(entry))
            return m_now.inodes[entry];
        if (!m_inodeByName) {
            m_inodeByName = std::make_unique<QHash<QByteArrayView, quint64>>();
            m_inodeByName->reserve(m_now.names.size());
            for (qsizetype i = 0; i < m_now.names.size(); ++i)
                m_inodeByName->insert(m_now.names.at(i), m_now.inodes[i]);
        }
        const auto found = m_inodeByName->constFind(m_scanned.names.at(entry));
        return found == m_inodeByName->constEnd() ? std::nullopt : std::optional(found.value());
    }

    const FolderSnapshot m_scanned; // shares the scan's lists, copies none
    const FolderSnapshot m_now;
    std::unique_ptr<QHash<QByteArrayView, quint64>> m_inodeByName; // made on first need
};

// The file `name` of the folder open as `folderFd` as lstat sees it: 0, or
// the errno. Held in `held` until what is read of it after, where inode
// numbers do not last (see lookHeld); elsewhere a number says the file.
int statHeld(int folderFd, const QByteArray &name, const FileSystemRules &rules, struct stat *st,
             UniqueFd *held)
{
    if (!rules.lastingInodes)
        return lookHeld(folderFd, name.constData(), st, held);
    return fstatat(folderFd, name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// One look at the file `name` of the scanned RAW folder open as `folderFd`,
// changing nothing. `seen` is what the looks behind the list found under
// that name, where they looked. `held` keeps the file looked at for what is
// read of it next (see statHeld).
FileLook lookAt(int folderFd, const ShootScan &scan, const QByteArray &name, const FileLook *seen,
                UniqueFd *held)
{
    FileLook look;
    struct stat st;
    if (const int error = statHeld(folderFd, name, scan.raw.rules, &st, held); error != 0) {
        look.error = error;
        return look;
    }
    const FileIdentity identity = identityOf(st);
    // Where inode numbers last, the scan's listing tells a file from its
    // replacement. On a card only its size and time do: a listed file is
    // held to what the looks behind the list found under its name (one
    // that was not a file then is not the one listed); a sidecar or a typed
    // line's file to what this look sees, which the user then agrees to.
    const FolderSnapshot &scanned = scan.raw;
    if (!scanned.rules.lastingInodes && seen &&
        (seen->error != 0 || seen->problem != Problem::None ||
         !isSameFile(seen->identity, identity, scanned.rules))) {
        look.problem = Problem::Changed;
        return look;
    }
    struct stat target;
    if (S_ISDIR(st.st_mode) ||
        (S_ISLNK(st.st_mode) && fstatat(folderFd, name.constData(), &target, 0) == 0 &&
         S_ISDIR(target.st_mode))) {
        look.problem = Problem::Folder;
        return look;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        look.problem = Problem::NotAFile;
        return look;
    }
    look.identity = identity;
    return look;
}

// `work(k)` for k in [0, count), on two threads where the count is large;
// each k its own. Stops early where `stop` becomes true.
template <typename Work>
void forEachShared(qsizetype count, Work work, const std::atomic<bool> *stop = nullptr)
{
    auto part = [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) {
            if (stop && (k & 1023) == 0 && stop->load(std::memory_order_relaxed))
                return;
            work(k);
        }
    };
    const qsizetype half = count / 2;
    if (half < 20000) {
        part(0, count);
        return;
    }
    // Neither half may end the program: what one throws is thrown here,
    // after both have ended.
    std::exception_ptr otherError;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                part(half, count);
            } catch (...) {
                otherError = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        part(0, count); // no second thread to be had
        return;
    }
    try {
        part(0, half);
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (otherError)
        std::rethrow_exception(otherError);
}

} // namespace

RemovalRequest::RemovalRequest(const ShootScan &scan, QByteArray homeTrash)
    : m_scan(scan), m_homeTrash(homeTrash), m_trash(std::move(homeTrash))
{
}

RemovalRequest::~RemovalRequest() = default;

void RemovalRequest::plan(const LineList &lines)
{
    const qsizetype from = m_items.size();
    const RemovalPlanner planner(m_scan.raw.names, m_scan.raw.kinds, m_scan.pendingLines,
                                 m_scan.pendingEntries);
    const QList<LinePlan> plans = planner.plan(lines);
    m_planned.append({from, lines});
    m_items.reserve(from + lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        RemovalItem &item = m_items.emplace_back();
        const LinePlan &plan = plans[i];
        item.failure.problem = problemOf(plan.fate);
        if (plan.entry >= 0) {
            item.entry = qint32(plan.entry);
            if (plan.fate == LineFate::Repeated)
                item.sameAs = qint32(from + plan.firstLine);
        }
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
            item.entry = qint32(entry);
            item.sidecarOf = qint32(itemOf[r]);
            item.shared = shared.contains(entry);
            m_sidecars[itemOf[r]].append(m_items.size());
            m_items.append(std::move(item));
        }
    }
    check(from);
    checkTwins(from);
    shareFates();
    // What the looks told is in the items now.
    m_looks.reset();
}

void RemovalRequest::checkTwins(qsizetype from)
{
    QList<qsizetype> files, entries;
    for (qsizetype i = from; i < m_items.size(); ++i) {
        if (toMove(m_items[i]) && m_items[i].sidecarOf < 0) {
            files.append(i);
            entries.append(m_items[i].entry);
        }
    }
    std::optional<NameList> listedNow = std::exchange(m_picturesNow, std::nullopt);
    if (files.isEmpty())
        return;
    NameList pictures;
    try {
        pictures =
            listedNow ? *std::move(listedNow) : listFiles(m_scan.jpgPath, twinPictureMask(), true);
    } catch (const PlatformError &error) {
        // Without the whole JPG folder no file can be shown to have lost its
        // twin: none goes, sidecars with them.
        return failFrom(from, error.failure());
    }
    const QList<bool> twinned = haveTwins(pictures, m_scan.raw.names, entries);
    QList<bool> listed; // per entry: listed by the scan, made on first need
    for (qsizetype f = 0; f < files.size(); ++f) {
        RemovalItem &item = m_items[files[f]];
        if (!twinned[f])
            continue;
        if (listed.isEmpty()) {
            listed.resize(m_scan.raw.names.size(), false);
            for (const qsizetype entry : m_scan.pendingEntries)
                listed[entry] = true;
        }
        // Listed for want of a twin, and the twin is back (restored from the
        // trash, or another card with the same names): it stays. A typed
        // line's file may go, once the user has been told.
        if (listed[item.entry])
            item.failure = Failure{Problem::TwinBack, 0, {}, -1};
        else
            item.twinPresent = true;
    }
}

void RemovalRequest::failFrom(qsizetype from, const Failure &failure)
{
    for (qsizetype i = from; i < m_items.size(); ++i) {
        if (toMove(m_items[i]))
            m_items[i].failure = failure;
    }
}

// A line naming a file an earlier line named shares that line's fate. A
// file that stays is reported by its path, made only for those.
void RemovalRequest::shareFates()
{
    for (RemovalItem &item : m_items) {
        if (item.failure.problem != Problem::None && item.failure.path.isEmpty() && item.entry >= 0)
            item.failure.path = joinedPath(m_scan.raw.path, nameOf(item));
        if (item.sameAs < 0)
            continue;
        const RemovalItem &first = m_items[item.sameAs];
        item.moved = first.moved;
        item.failure = first.failure;
    }
}

// Opens the RAW folder for the checks and moves, once: it must be the one
// the scan read. Problem::None where it is, else why no file can go.
Failure RemovalRequest::openFolder()
{
    const FolderSnapshot &scanned = m_scan.raw;
    const QByteArray &folder = scanned.path;
    const bool lasting = scanned.rules.lastingInodes;
    m_folderFd.reset(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folderFd.isOpen()) {
        const int error = errno;
        const Problem problem = !isMounted(scanned.mountId) ? Problem::VolumeGone
                                : error == ENOENT           ? Problem::Changed
                                                            : Problem::RawFolderUnreadable;
        return Failure{problem, error, folder, -1};
    }
    struct stat st;
    char resolved[PATH_MAX];
    struct stat canonical;
    if (fstat(m_folderFd.get(), &st) != 0 || !realpath(folder.constData(), resolved) ||
        stat(resolved, &canonical) != 0) {
        const int error = errno;
        m_folderFd.reset();
        return Failure{Problem::RawFolderUnreadable, error, folder, -1};
    }
    // The folder read at the click must be the one the scan read: the
    // same mount at the same place, and where numbers last the same
    // folder. Another card at the same place is another mount. A card's
    // own RAW folder that changed since is not trusted; where the RAW
    // files share the JPG folder, culling JPGs changes it, so there the
    // files alone tell.
    const quint64 mountNow = mountIdOf(m_folderFd.get());
    // Linux hands a new mount the lowest free id and device number, so
    // another card in the same reader can look like the scanned one by both.
    if (!scanned.volume.isEmpty() &&
        volumeIdentityOf(m_folderFd.get(), mountNow) != scanned.volume) {
        m_folderFd.reset();
        return Failure{Problem::OtherVolume, 0, folder, -1};
    }
    if (scanned.mountId != 0 && mountNow != scanned.mountId) {
        m_folderFd.reset();
        return Failure{Problem::VolumeGone, 0, folder, -1};
    }
    const bool same = quint64(st.st_dev) == scanned.device &&
                      (lasting ? quint64(st.st_ino) == scanned.inode
                               : m_scan.rawBesideJpg || modifiedNs(st) == scanned.modified) &&
                      canonical.st_dev == st.st_dev && canonical.st_ino == st.st_ino;
    if (!same) {
        m_folderFd.reset();
        return Failure{Problem::Changed, 0, folder, -1};
    }
    m_canonicalFolder = resolved;
    if (isInsideTrash(m_canonicalFolder, m_homeTrash)) {
        m_folderFd.reset();
        return Failure{Problem::InsideTrash, 0, m_canonicalFolder, -1};
    }
    m_place = m_trash.locate(m_folderFd.get(), m_canonicalFolder);
    return {};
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
        failFrom(from, Failure{problem, error, path, -1});
    };
    const FolderSnapshot &scanned = m_scan.raw;
    const QByteArray &folder = scanned.path;
    const bool lasting = scanned.rules.lastingInodes;
    if (!m_folderFd.isOpen()) {
        const Failure failure = openFolder();
        if (failure.problem != Problem::None)
            return failFrom(from, failure);
    }

    // Looks still going behind the list are waited for, not stopped: they
    // read what the plan would read again, and on a card they are what the
    // listed files were. A look counts while the folder has not changed
    // since; each other file is looked at now.
    if (m_looks)
        m_looks->waitEnded();
    struct stat folderNow;
    const ListedLooks *const looks =
        m_looks && fstat(m_folderFd.get(), &folderNow) == 0 ? m_looks->valid(folderNow) : nullptr;
    RemovalItem *const items = m_items.data();
    std::optional<EntriesNow> now;
    QList<qsizetype> toLook;
    try {
        for (qsizetype i = from; i < m_items.size(); ++i) {
            RemovalItem &item = items[i];
            if (!toMove(item))
                continue;
            if (const FileLook *look = looks ? looks->at(item.entry) : nullptr) {
                take(item, *look);
                continue;
            }
            if (lasting) {
                if (!now)
                    now.emplace(m_folderFd.get(), scanned);
                const Problem problem = now->problemOf(item.entry);
                if (problem != Problem::None) {
                    item.failure.problem = problem;
                    continue;
                }
            }
            toLook.append(i);
        }
    } catch (const PlatformError &error) {
        // The folder as it lists now is read whole or not at all.
        return failAll(error.failure().problem, error.failure().error, folder);
    }
    // Read just now, the same folder is not read again for the twins.
    if (now && m_scan.rawBesideJpg && now->listing().opened)
        m_picturesNow = filesOf(now->listing(), twinPictureMask());
    now.reset();

    // One look at each file, which on a large list is most of the time:
    // shared between two threads there, each item its own.
    forEachShared(toLook.size(), [&](qsizetype k) {
        RemovalItem &item = items[toLook[k]];
        const FileLook *seen = m_looks ? m_looks->lookedAt(item.entry) : nullptr;
        UniqueFd held;
        FileLook look = lookAt(m_folderFd.get(), m_scan, nameOf(item), seen, &held);
        look.origin = originOf(item, look);
        take(item, look);
    });
}

void RemovalRequest::take(RemovalItem &item, const FileLook &look) const
{
    if (look.error != 0) {
        item.failure = lookFailed(look.error, joinedPath(m_scan.raw.path, nameOf(item)));
        return;
    }
    if (look.problem != Problem::None) {
        item.failure.problem = look.problem;
        return;
    }
    item.checked = look.identity;
    item.rawOnly = look.origin == ShotOrigin::RawOnly;
    if (!m_place.usable)
        item.failure = m_place.failure;
}

ShotOrigin RemovalRequest::originOf(const RemovalItem &item, const FileLook &look) const
{
    if (item.sidecarOf >= 0 || look.error != 0 || look.problem != Problem::None)
        return ShotOrigin::Unknown;
    if (m_looks) {
        if (const std::optional<ShotOrigin> noted = m_looks->noteAt(item.entry, look.identity))
            return *noted;
    }
    bool unreadable = false;
    const ShotOrigin origin =
        readShotOrigin(m_folderFd.get(), nameOf(item), look.identity, nullptr, &unreadable);
    // A note that cannot be read now leaves what the looks read of the same
    // file (shown apart in the list, it stays apart).
    if (unreadable && m_looks && m_looks->noteAt(item.entry, {}, true) == ShotOrigin::RawOnly)
        return ShotOrigin::RawOnly;
    return origin;
}

void RemovalRequest::keepRawOnly()
{
    m_keepRawOnly = true;
    for (RemovalItem &item : m_items) {
        if (item.rawOnly && toMove(item) && item.sidecarOf < 0)
            item.failure = Failure{Problem::ShotRawOnly, 0, {}, -1};
    }
    // A line naming a kept file again shares its fate.
    shareFates();
}

QByteArray RemovalRequest::nameOf(const RemovalItem &item) const
{
    // Made where needed, never kept: a million names would double the scan's.
    return item.entry >= 0 ? m_scan.raw.names.at(item.entry).toByteArray() : QByteArray();
}

QString RemovalRequest::lineOf(qsizetype item) const
{
    // Each plan() put its lines first, then their sidecars.
    for (const auto &[firstItem, lines] : m_planned) {
        if (item >= firstItem && item < firstItem + lines.size())
            return lines.at(item - firstItem).toString();
    }
    return m_items[item].entry >= 0 ? m_scan.raw.names.shown(m_items[item].entry) : QString();
}

Failure RemovalRequest::lookFailed(int error, const QByteArray &path) const
{
    // A pulled card answers with ENOENT, EIO, ENODEV or ENOTCONN (FUSE):
    // the mount table says which it was. A FUSE card whose server died stays
    // in the table, but answers nothing any more.
    const Problem problem = !isMounted(m_scan.raw.mountId) || error == ENOTCONN
                                ? Problem::VolumeGone
                            : error == ENOENT ? Problem::Gone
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
        summary.totalBytes += item.checked.size;
        const bool rawOnly = item.sidecarOf < 0 ? item.rawOnly : m_items[item.sidecarOf].rawOnly;
        if (rawOnly)
            ++(item.sidecarOf < 0 ? summary.rawOnlyCount : summary.rawOnlySidecarCount);
        summary.rawOnlyBytes += rawOnly ? item.checked.size : 0;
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
    const QByteArray name = nameOf(item);
    UniqueFd held;
    if (const int error = statHeld(m_folderFd.get(), name, m_scan.raw.rules, &st, &held);
        error != 0) {
        item.failure = lookFailed(error, joinedPath(m_scan.raw.path, name));
        return false;
    }
    if (!isSameFile(item.checked, identityOf(st), m_scan.raw.rules) ||
        (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))) {
        item.failure.problem = Problem::Changed;
        return false;
    }
    // Written to in place since it was checked (a copy over it keeps its
    // inode): how it was shot is read again where that decides its fate.
    if (m_keepRawOnly && item.sidecarOf < 0 && !isSameVersion(item.checked, identityOf(st))) {
        bool unreadable = false;
        const ShotOrigin origin =
            readShotOrigin(m_folderFd.get(), name, identityOf(st), nullptr, &unreadable);
        if (unreadable) {
            item.failure.problem = Problem::Changed;
            return false;
        }
        if (origin == ShotOrigin::RawOnly) {
            item.rawOnly = true;
            item.failure = Failure{Problem::ShotRawOnly, 0, {}, -1};
            return false;
        }
    }
    // Nothing needs it past the last look: the move goes by its name.
    held.reset();
    if (m_journal) {
        m_going.seq = qint32(&item - m_items.data());
        m_going.of = item.sidecarOf;
        m_going.identity = identityOf(st);
        m_goingWritten = false;
    }
    const TrashOutcome outcome = m_trash.move(m_place, m_folderFd.get(), m_canonicalFolder, name);
    if (m_goingWritten) {
        if (outcome.moved)
            m_journal->moved(m_going.seq);
        else
            m_journal->stayed(m_going.seq);
    }
    item.moved = outcome.moved;
    if (!outcome.moved) {
        item.failure = outcome.failure;
        if (outcome.failure.error == ENOTCONN || !isMounted(m_scan.raw.mountId))
            item.failure.problem = Problem::VolumeGone;
    }
    return item.moved;
}

// The confirmation may have stood open for a while: the card may have been
// pulled, or another put in its place, since the click.
Failure RemovalRequest::volumeNow() const
{
    // Another card where the scanned one was is told as such; the same card
    // mounted anew is still a card pulled since: the folder open since the
    // click is on the old mount, and nothing is moved through it.
    const QByteArray &folder = m_scan.raw.path;
    const UniqueFd there(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int error = there.isOpen() ? 0 : errno;
    const quint64 mountThere = there.isOpen() ? mountIdOf(there.get()) : 0;
    if (mountThere != 0 && !m_scan.raw.volume.isEmpty() &&
        volumeIdentityOf(there.get(), mountThere) != m_scan.raw.volume)
        return Failure{Problem::OtherVolume, 0, folder, -1};
    if (!isMounted(m_scan.raw.mountId) || error == ENOTCONN || error == ENODEV ||
        (mountThere != 0 && mountThere != mountIdOf(m_folderFd.get())))
        return Failure{Problem::VolumeGone, error, folder, -1};
    // A folder renamed or moved away on the same card: the folder open since
    // the click still says where its files are, and each file is looked at again.
    return {};
}

bool RemovalRequest::execute(const std::function<bool(int, int)> &progress)
{
    if (m_folderFd.isOpen()) {
        if (const Failure failure = volumeNow(); failure.problem != Problem::None)
            failFrom(0, failure);
    }
    checkTwins(0);
    const int total = summary().fileCount;
    if (!m_journalFolder.isEmpty() && m_place.usable && total > 0)
        startJournal();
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
        if (!moveOne(m_items[i])) {
            // A card gone is gone for every file after it: none is tried,
            // each is told why. A call into a dead FUSE server may hang.
            if (m_items[i].failure.problem == Problem::VolumeGone)
                failFrom(i + 1, m_items[i].failure);
            continue;
        }
        // Its sidecars go with it; one that cannot does not undo the file.
        for (const qsizetype sidecar : m_sidecars.value(i)) {
            if (toMove(m_items[sidecar]) && !m_items[sidecar].shared)
                moveOne(m_items[sidecar]);
        }
    }
    moveSharedSidecars();
    if (m_journal)
        m_journal->end();
    if (!stopped)
        progress(total, total);
    shareFates();
    return !stopped;
}

void RemovalRequest::startJournal()
{
    // A removal into this trash cut short before is tidied up first: its
    // records would otherwise stand for files that are not there.
    tidyInterrupted(m_journalFolder, m_place.trashDir);
    m_journal = std::make_unique<RemovalJournal>(m_journalFolder);
    m_journalPlace.home = m_place.home;
    m_journalPlace.trashDir = m_place.trashDir;
    m_journalPlace.topdir = m_place.topdir;
    m_journalPlace.volume = m_scan.raw.volume;
    m_journalPlace.label = m_place.home ? QByteArray() : volumeLabelAt(m_place.topdir);
    m_journalPlace.rules = m_scan.raw.rules;
    m_trash.setAboutToMove([this](const TrashEntryPlan &plan) {
        m_going.trashName = plan.trashName;
        m_going.pathValue = plan.pathValue;
        m_going.date = plan.date;
        m_journal->going(m_journalPlace, m_going);
        m_goingWritten = true;
    });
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
    FolderSnapshot now;
    Failure unread;
    try {
        now = readFolder(m_folderFd.get(), m_scan.raw.path);
        if (!now.opened)
            unread = Failure{Problem::RawFolderUnreadable, errno, m_scan.raw.path, -1};
    } catch (const PlatformError &error) {
        unread = error.failure();
    }
    if (unread.problem != Problem::None) {
        // A listing missing or partial could miss the file the sidecar belongs to.
        for (const qsizetype i : waiting)
            m_items[i].failure = unread;
        return;
    }
    QHash<QByteArrayView, int> baseCount;
    for (qsizetype i = 0; i < now.names.size(); ++i)
        ++baseCount[baseNameView(now.names.at(i))];
    for (const qsizetype i : waiting) {
        const QByteArrayView base = baseNameView(m_scan.raw.names.at(m_items[i].entry));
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

ListedLooks::ListedLooks(std::shared_ptr<const ShootScan> scan) : m_scan(std::move(scan)) {}

void ListedLooks::stop()
{
    m_stop.store(true, std::memory_order_relaxed);
}

bool ListedLooks::waitEnded(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_endLock);
    return m_end.wait_for(guard, timeout, [this] { return m_ended; });
}

void ListedLooks::waitEnded() const
{
    std::unique_lock guard(m_endLock);
    m_end.wait(guard, [this] { return m_ended; });
}

void ListedLooks::run()
{
    const auto ended = qScopeGuard([this] {
        std::lock_guard guard(m_endLock);
        m_ended = true;
        m_end.notify_all();
    });
    // On a thread of its own, nothing may escape: a look that fails is no
    // look, and the click looks for itself.
    try {
        look();
    } catch (...) {
    }
}

void ListedLooks::look()
{
    const ShootScan &scan = *m_scan;
    const FolderSnapshot &scanned = scan.raw;
    if (!scanned.opened || scan.pendingEntries.isEmpty())
        return;
    const UniqueFd folder(open(scanned.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return;
    const int fd = folder.get();
    struct stat before;
    if (fstat(fd, &before) != 0 || quint64(before.st_dev) != scanned.device ||
        (scanned.rules.lastingInodes && quint64(before.st_ino) != scanned.inode))
        return;
    // A change to the folder shows as a new modification time, except one made
    // within the time's resolution of the time read here: the looks at a
    // folder changed that recently are left to the click. How each file was
    // shot is read all the same: it holds for the version read.
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    const qint64 nowNs = qint64(clock.tv_sec) * 1000000000 + clock.tv_nsec;
    const qint64 resolution = std::max<qint64>(scanned.rules.timeResolutionNs, 1000000000);
    const bool settled = nowNs - modifiedNs(before) >= 2 * resolution;

    const QList<qsizetype> &entries = scan.pendingEntries;
    QList<qint32> lineOfEntry(scanned.names.size(), -1);
    QList<FileLook> looks(entries.size());
    QList<qsizetype> toLook;
    toLook.reserve(entries.size());
    std::optional<EntriesNow> now;
    if (scanned.rules.lastingInodes && settled)
        now.emplace(fd, scanned); // a folder read part-way throws: nothing is taken
    for (qsizetype line = 0; line < entries.size(); ++line) {
        if (m_stop.load(std::memory_order_relaxed))
            return;
        lineOfEntry[entries[line]] = qint32(line);
        looks[line].problem = now ? now->problemOf(entries[line]) : Problem::None;
        if (looks[line].problem == Problem::None)
            toLook.append(line);
    }
    now.reset();
    std::atomic<qint64> noteBytes{0};
    forEachShared(
        toLook.size(),
        [&](qsizetype k) {
            const qsizetype line = toLook[k];
            const qsizetype entry = entries[line];
            const QByteArray name = scanned.names.at(entry).toByteArray();
            FileLook &look = looks[line];
            UniqueFd held;
            look = lookAt(fd, scan, name, nullptr, &held);
            if (look.error == 0 && look.problem == Problem::None) {
                qint64 read = 0;
                look.origin = readShotOrigin(fd, name, look.identity, &read);
                noteBytes.fetch_add(read, std::memory_order_relaxed);
            }
        },
        &m_stop);
    if (m_stop.load(std::memory_order_relaxed))
        return;
    m_noteBytes = noteBytes.load();
    m_notes = std::move(looks);
    m_lineOfEntry = std::move(lineOfEntry);
    m_noted.store(true, std::memory_order_release);
    struct stat after;
    if (!settled || fstat(fd, &after) != 0 || modifiedNs(after) != modifiedNs(before))
        return;
    m_folderModified = modifiedNs(before);
    m_done.store(true, std::memory_order_release);
}

std::optional<ShotOrigin> ListedLooks::noteAt(qsizetype entry, const FileIdentity &now,
                                              bool anyVersion) const
{
    const FileLook *look = lookedAt(entry);
    if (!look || look->error != 0 || look->problem != Problem::None ||
        (!anyVersion && !isSameVersion(look->identity, now)))
        return std::nullopt;
    return look->origin;
}

const ListedLooks *ListedLooks::valid(const struct stat &folder) const
{
    if (!m_done.load(std::memory_order_acquire))
        return nullptr;
    const FolderSnapshot &scanned = m_scan->raw;
    if (quint64(folder.st_dev) != scanned.device ||
        (scanned.rules.lastingInodes && quint64(folder.st_ino) != scanned.inode) ||
        modifiedNs(folder) != m_folderModified)
        return nullptr;
    return this;
}

const FileLook *ListedLooks::lookedAt(qsizetype entry) const
{
    if (!noted() || entry < 0 || entry >= m_lineOfEntry.size() || m_lineOfEntry[entry] < 0)
        return nullptr;
    return &m_notes[m_lineOfEntry[entry]];
}

const FileLook *ListedLooks::at(qsizetype entry) const
{
    return m_done.load(std::memory_order_acquire) ? lookedAt(entry) : nullptr;
}
