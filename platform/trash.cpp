// SPDX-License-Identifier: GPL-3.0-or-later
#include "trash.h"

#include "posixfiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

// The mount an object is on. Two folders of one device can still be two mounts
// (a bind mount), and a rename between them fails: the mount decides.
bool mountOf(int dirFd, const char *path, int flags, quint64 *mount)
{
    struct statx st;
    if (statx(dirFd, path, flags, STATX_MNT_ID, &st) != 0)
        return false;
    if (st.stx_mask & STATX_MNT_ID)
        *mount = st.stx_mnt_id;
    else // an old kernel: the device is the best there is
        *mount = (quint64(1) << 63) | (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    return true;
}

bool mountOf(const QByteArray &path, quint64 *mount)
{
    return mountOf(AT_FDCWD, path.constData(), 0, mount);
}

Failure failed(Problem problem, int error, const QByteArray &path)
{
    Failure failure{problem, error, path, -1};
    if (error == EACCES || error == EPERM) {
        struct stat st;
        if (lstat(path.constData(), &st) == 0)
            failure.owner = st.st_uid;
    }
    return failure;
}

// Whether a folder could be made in `parent`, asked without making it.
int cannotCreateIn(const QByteArray &parent)
{
    struct statvfs vfs;
    if (statvfs(parent.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
        return EROFS;
    if (access(parent.constData(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

// A folder that is ours and no link: 0, or the errno that says why not.
int checkOwnFolder(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != getuid())
        return EPERM;
    return 0;
}

QByteArray deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return QByteArray(text);
}

// Where an open folder is now: renamed while the user was asked, its files
// must be restored to where they really were.
QByteArray currentPath(int folderFd, const QByteArray &fallback)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0 || target[0] != '/')
        return fallback;
    const QByteArray path(target, n);
    return path.endsWith(" (deleted)") ? fallback : path;
}

// The name a file takes in the trash: its own, unless its record's name
// ("NAME.trashinfo", with room for a number) would pass the 255 bytes a name
// may have. Then the start of the name and its extension; Path= keeps the
// whole name, so a restore brings it back as it was.
QByteArray trashNameFor(const QByteArray &name)
{
    constexpr qsizetype Limit = 255 - qsizetype(sizeof ".trashinfo" - 1) - 7; // ".100000"
    if (name.size() <= Limit)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QByteArray();
    qsizetype keep = Limit - extension.size();
    // Never cut a character in two.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.left(keep) + extension;
}

} // namespace

struct TrashRequest::Can {
    QByteArray path;
    UniqueFd filesFd;
    UniqueFd infoFd;
    // The number to try first for a trash name this request has given out
    // already, past its first: long names cut to one start would otherwise
    // try every number before theirs, file after file.
    std::map<QByteArray, int> nextAttempt;
};

namespace
{

// A path with the links of its existing part resolved: a home that is itself
// a link (HOME=/home/u where /home/u -> /data/u) must not read as "not a
// folder" where the trash is made. The rest is made later as real folders.
QByteArray resolvedAsFarAsItExists(const QByteArray &path)
{
    QByteArray existing = path;
    QByteArray rest;
    char resolved[PATH_MAX];
    while (!realpath(existing.constData(), resolved)) {
        if (errno != ENOENT || existing == "/" || !existing.startsWith('/'))
            return path;
        const qsizetype slash = existing.lastIndexOf('/');
        rest = existing.mid(slash + 1) + (rest.isEmpty() ? QByteArray() : '/' + rest);
        existing = slash == 0 ? QByteArray("/") : existing.left(slash);
    }
    return rest.isEmpty() ? QByteArray(resolved) : joinedPath(QByteArray(resolved), rest);
}

} // namespace

QByteArray homeTrashPath()
{
    // The data home as far as it exists, links resolved once here; the trash
    // folder itself and what is below it are still never taken through a link.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.startsWith('/'))
        return joinedPath(resolvedAsFarAsItExists(dataHome), "Trash");
    // A start without HOME still belongs to a user, whose home a file manager knows.
    const QByteArray home = homeFolder();
    return joinedPath(resolvedAsFarAsItExists(
                          joinedPath(home.isEmpty() ? QByteArray("/") : home, ".local/share")),
                      "Trash");
}

QByteArray percentEncodePath(const QByteArray &path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~' ||
                           b == '/';
        if (plain) {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xF]);
        }
    }
    return out;
}

QByteArray numberedTrashName(const QByteArray &name, int attempt)
{
    if (attempt <= 1)
        return name;
    const QByteArray number = '.' + QByteArray::number(attempt);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Moves without ever replacing: where the file system does not know the
// no-replace flag, the info file already reserves the name, and a file left
// in files/ without one is looked for first.
int renameWithoutReplacing(int fromDir, const char *from, int toDir, const char *to)
{
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(fromDir, from, toDir, to);
}

TrashRequest::TrashRequest(QByteArray homeTrash) : m_homeTrash(std::move(homeTrash)) {}

TrashRequest::~TrashRequest() = default;

TrashPlace TrashRequest::locate(int folderFd, const QByteArray &canonicalFolder)
{
    quint64 mount = 0;
    if (!mountOf(folderFd, "", AT_EMPTY_PATH, &mount)) {
        TrashPlace unreadable;
        unreadable.failure = failed(Problem::RawFolderUnreadable, errno, canonicalFolder);
        return unreadable;
    }
    if (const auto it = m_places.find(mount); it != m_places.end())
        return it->second;

    // The home trash serves the mount it is (or would be made) on.
    QByteArray existing = m_homeTrash;
    struct stat st {
    };
    // A trash path given whole ends at "/"; one that is not ends at ".".
    while (lstat(existing.constData(), &st) != 0 && existing != "/" && existing != ".")
        existing = parentPath(existing);
    quint64 homeMount = 0;
    const bool homeKnown = mountOf(existing, &homeMount);
    if (!homeKnown || homeMount != mount)
        return m_places.emplace(mount, findVolumeTrash(canonicalFolder, mount)).first->second;

    TrashPlace place;
    place.home = true;
    place.trashDir = m_homeTrash;
    if (existing == m_homeTrash) {
        // There already: it and its files/ and info/ must be real folders.
        int error = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        QByteArray at = m_homeTrash;
        for (const char *sub : {"files", "info"}) {
            if (error)
                break;
            at = joinedPath(m_homeTrash, sub);
            if (lstat(at.constData(), &st) == 0)
                error = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
            else if (errno == ENOENT)
                error = cannotCreateIn(m_homeTrash);
            else
                error = errno;
        }
        if (error)
            place.failure = failed(Problem::HomeTrashUnusable, error, at);
    } else if (!S_ISDIR(st.st_mode)) {
        place.failure = failed(Problem::HomeTrashUnusable, ENOTDIR, existing);
    } else if (const int error = cannotCreateIn(existing)) {
        place.failure = failed(Problem::HomeTrashUnusable, error, existing);
    }
    place.usable = place.failure.problem == Problem::None;
    return m_places.emplace(mount, place).first->second;
}

TrashPlace TrashRequest::findVolumeTrash(const QByteArray &canonicalFolder, quint64 mount)
{
    // The volume's top folder: walk up while the mount stays the same.
    QByteArray topdir = canonicalFolder;
    while (topdir != "/") {
        const QByteArray up = parentPath(topdir);
        quint64 upMount = 0;
        if (!mountOf(up, &upMount) || upMount != mount)
            break;
        topdir = up;
    }
    TrashPlace place;
    place.topdir = topdir;
    const QByteArray uid = QByteArray::number(getuid());
    struct stat st;

    // $topdir/.Trash/$uid, where .Trash is a real folder with the sticky bit.
    const QByteArray shared = joinedPath(topdir, ".Trash");
    if (lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = joinedPath(shared, uid);
        int error = 0;
        if (lstat(mine.constData(), &st) == 0)
            error = checkOwnFolder(st);
        else
            error = errno == ENOENT ? cannotCreateIn(shared) : errno;
        if (!error) {
            place.usable = true;
            place.shared = true;
            place.trashDir = mine;
            return place;
        }
    }
    // Else $topdir/.Trash-$uid, ours and no link.
    const QByteArray own = joinedPath(topdir, ".Trash-" + uid);
    int error = 0;
    QByteArray at = own;
    if (lstat(own.constData(), &st) == 0) {
        error = checkOwnFolder(st);
    } else if (errno == ENOENT) {
        error = cannotCreateIn(topdir);
        at = topdir;
    } else {
        error = errno;
    }
    if (error) {
        place.failure = failed(Problem::NoVolumeTrash, error, at);
        return place;
    }
    place.usable = true;
    place.trashDir = own;
    return place;
}

namespace
{

// Opens (making its last folder where missing) the volume trash a place
// names, one name at a time from the volume's top folder, never through a
// link, and checks each folder on what was opened: the trash found before
// the confirmation may have been swapped since, for a link to a folder
// elsewhere on the volume or on another. Then nothing is made or moved
// there. The trash folder, or none with the errno and the path it failed at.
UniqueFd openVolumeTrash(const TrashPlace &place, dev_t device, int *error, QByteArray *at)
{
    const QByteArray uid = QByteArray::number(getuid());
    auto fail = [&](int code, const QByteArray &path) {
        *error = code;
        *at = path;
        return UniqueFd();
    };
    struct stat st;
    const UniqueFd top(::open(place.topdir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        return fail(errno, place.topdir);
    if (fstat(top.get(), &st) != 0)
        return fail(errno, place.topdir);
    if (st.st_dev != device)
        return fail(EXDEV, place.topdir);
    int parent = top.get();
    UniqueFd shared;
    QByteArray name = ".Trash-" + uid;
    QByteArray path = joinedPath(place.topdir, name);
    if (place.shared) {
        const QByteArray sharedPath = joinedPath(place.topdir, ".Trash");
        shared.reset(openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!shared.isOpen())
            return fail(errno, sharedPath);
        if (fstat(shared.get(), &st) != 0)
            return fail(errno, sharedPath);
        if (st.st_dev != device || !(st.st_mode & S_ISVTX))
            return fail(EPERM, sharedPath);
        parent = shared.get();
        name = uid;
        path = joinedPath(sharedPath, uid);
    }
    if (mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return fail(errno, path);
    UniqueFd trash(
        openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!trash.isOpen())
        return fail(errno, path);
    if (fstat(trash.get(), &st) != 0)
        return fail(errno, path);
    if (st.st_dev != device)
        return fail(EXDEV, path);
    if (const int error = checkOwnFolder(st))
        return fail(error, path);
    return trash;
}

} // namespace

TrashRequest::Can *TrashRequest::open(const TrashPlace &place, dev_t device, Failure *failure)
{
    if (const auto it = m_cans.find(place.trashDir); it != m_cans.end())
        return it->second.get();
    if (const auto it = m_canFailures.find(place.trashDir); it != m_canFailures.end()) {
        *failure = it->second;
        return nullptr;
    }
    const Problem problem = place.home ? Problem::HomeTrashUnusable : Problem::NoVolumeTrash;
    auto fail = [&](int error, const QByteArray &path) -> Can * {
        *failure = failed(problem, error, path);
        m_canFailures.emplace(place.trashDir, *failure);
        return nullptr;
    };

    // Made only now, after the user said yes: private, and never through a link.
    QByteArray at;
    UniqueFd trashFd;
    if (place.home) {
        if (const int error = makePrivateFolders(place.trashDir, &at))
            return fail(error, at);
        trashFd.reset(
            ::open(place.trashDir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!trashFd.isOpen())
            return fail(errno, place.trashDir);
    } else {
        int error = 0;
        trashFd = openVolumeTrash(place, device, &error, &at);
        if (!trashFd.isOpen())
            return fail(error, at);
    }
    auto can = std::make_unique<Can>();
    can->path = place.trashDir;
    for (const char *sub : {"files", "info"}) {
        if (mkdirat(trashFd.get(), sub, 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            return fail(error, joinedPath(place.trashDir, sub));
        }
        UniqueFd fd(openat(trashFd.get(), sub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.isOpen()) {
            const int error = errno;
            return fail(error, joinedPath(place.trashDir, sub));
        }
        (sub[0] == 'f' ? can->filesFd : can->infoFd) = std::move(fd);
    }
    return m_cans.emplace(place.trashDir, std::move(can)).first->second.get();
}

TrashOutcome TrashRequest::move(const TrashPlace &place, int folderFd,
                                const QByteArray &canonicalFolder, const QByteArray &name)
{
    TrashOutcome outcome;
    if (!place.usable) {
        outcome.failure = place.failure;
        return outcome;
    }
    struct stat folder;
    if (fstat(folderFd, &folder) != 0) {
        outcome.failure = failed(Problem::NotMoved, errno, canonicalFolder);
        return outcome;
    }
    Can *can = open(place, folder.st_dev, &outcome.failure);
    if (!can)
        return outcome;

    const QByteArray folderNow = currentPath(folderFd, canonicalFolder);
    QByteArray original = joinedPath(folderNow, name);
    if (!place.home &&
        !original.startsWith(place.topdir == "/" ? QByteArray("/") : place.topdir + '/'))
        original = joinedPath(canonicalFolder, name);
    if (!place.home) {
        // Relative to the volume's top folder, so the volume may be mounted elsewhere later.
        original = original.mid(place.topdir == "/" ? 1 : place.topdir.size() + 1);
    }
    const QByteArray pathValue = percentEncodePath(original);
    const QByteArray date = deletionDate();
    const QByteArray info = "[Trash Info]\nPath=" + pathValue + "\nDeletionDate=" + date + '\n';

    const QByteArray trashName = trashNameFor(name);
    const auto given = can->nextAttempt.find(trashName);
    const int first = given == can->nextAttempt.end() ? 1 : given->second;
    for (int attempt = first; attempt <= 100000; ++attempt) {
        const QByteArray candidate = numberedTrashName(trashName, attempt);
        const QByteArray infoName = candidate + ".trashinfo";
        // A name the trash holds already is passed over before the journal
        // is told of it: a record for every name tried would grow with the
        // trash. The exclusive create below still decides.
        struct stat taken;
        if (attempt > first &&
            fstatat(can->infoFd.get(), infoName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (m_aboutToMove)
            m_aboutToMove(TrashEntryPlan{place, candidate, pathValue, date});
        const QByteArray infoPath = joinedPath(joinedPath(can->path, "info"), infoName);
        UniqueFd fd(openat(can->infoFd.get(), infoName.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            outcome.failure = failed(Problem::InfoNotWritten, errno, infoPath);
            return outcome;
        }
        // The record must be whole before the file goes: a trash entry
        // without it is one no file manager can restore.
        bool written = writeAll(fd.get(), info);
        int error = written ? 0 : errno;
        if (fd.close() != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            unlinkat(can->infoFd.get(), infoName.constData(), 0);
            outcome.failure = failed(Problem::InfoNotWritten, error, infoPath);
            return outcome;
        }
        if (renameWithoutReplacing(folderFd, name.constData(), can->filesFd.get(),
                                   candidate.constData()) == 0) {
            outcome.moved = true;
            outcome.trashedName = candidate;
            if (attempt > 1 || trashName != name)
                can->nextAttempt[trashName] = attempt + 1;
            return outcome;
        }
        const int moveError = errno;
        unlinkat(can->infoFd.get(), infoName.constData(), 0);
        if (moveError == EEXIST)
            continue;
        outcome.failure = failed(moveError == ENOENT ? Problem::Gone : Problem::NotMoved, moveError,
                                 joinedPath(canonicalFolder, name));
        return outcome;
    }
    outcome.failure = failed(Problem::TooManyNames, 0, name);
    return outcome;
}
