// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderlisting.h"

#include "displayname.h"
#include "errors.h"
#include "largebuffer.h"
#include "posixfiles.h"
#include "volumes.h"
#include "wildcard.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// readdir tells the end of a folder from a read that failed only by errno. A
// card or share that fails half-way through must not pass for a folder with
// fewer files: its missing JPGs would make their RAW files look culled.
const dirent *nextEntry(DIR *dir, const QByteArray &folder)
{
    errno = 0;
    const dirent *entry = readdir(dir);
    if (!entry && errno != 0)
        throw PlatformError(Failure{Problem::ListingFailed, errno, folder, -1});
    return entry;
}

// d_type tells the kind without a stat; only unknown kinds and links need one.
bool entryIsFolder(int dirFd, const dirent *entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st;
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// How many entries and characters a folder's listing will hold, guessed from
// the folder's size: on ext4, XFS, btrfs and tmpfs that is about its entries'
// bytes, at least 12 per entry. Where it says nothing, the lists grow as they go.
struct ListingSize {
    qsizetype entries = 0;
    qsizetype chars = 0;
};
ListingSize expectedListing(int dirFd)
{
    struct stat st;
    if (fstat(dirFd, &st) != 0 || st.st_size <= 0)
        return {};
    // A bound for folders whose size means something else: address space only, never touched.
    const qint64 bytes = qMin<qint64>(st.st_size, qint64(64) << 20);
    return {qsizetype(bytes / 12), qsizetype(bytes)};
}

void prepareNames(NameList &names, const ListingSize &size)
{
    names.reserve(size.entries, size.chars);
    adviseHugePages(names.bytes());
    adviseHugePages(names.ends());
}

} // namespace

namespace
{

// `few`: the names kept are a few of the folder's (its subfolders), so that
// no buffer is sized for the whole folder. `whole`: a folder that cannot be
// opened is a failure too, not an empty one.
template <typename Keep>
NameList listNames(const QByteArray &folder, Keep keep, bool few = false, bool whole = false)
{
    NameList names;
    const QByteArray path = folder.isEmpty() ? QByteArray("/") : folder;
    const UniqueDir dir(opendir(path.constData()));
    if (!dir) {
        if (whole)
            throw PlatformError(Failure{Problem::ListingFailed, errno, path, -1});
        return names;
    }
    const int fd = dirfd(dir.get());
    if (!few)
        prepareNames(names, expectedListing(fd));
    while (const dirent *entry = nextEntry(dir.get(), path)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (few && entry->d_type != DT_DIR && entry->d_type != DT_LNK &&
            entry->d_type != DT_UNKNOWN)
            continue;
        // Kept as the bytes the folder gave, straight into the list's buffer.
        names.appendToPending(QByteArrayView(entry->d_name, qsizetype(strlen(entry->d_name))));
        if (keep(names.pendingName(), fd, entry))
            names.keepPending();
        else
            names.dropPending();
    }
    return names;
}

NameList listSubfolderNames(const QByteArray &folder)
{
    return listNames(
        folder,
        [](QByteArrayView, int fd, const dirent *entry) { return entryIsFolder(fd, entry); }, true);
}

} // namespace

NameList listFiles(const QByteArray &folder, const QString &masks, bool whole)
{
    const WildcardMasks list(masks);
    return listNames(
        folder,
        [&](QByteArrayView name, int fd, const dirent *entry) {
            return list.matches(name) && !entryIsFolder(fd, entry);
        },
        false, whole);
}

NameList listFilesByPattern(const QString &pattern)
{
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = slash <= 0 ? QStringLiteral("/") : pattern.left(slash);
    return listFiles(nameFromDisplay(folder), slash < 0 ? pattern : pattern.mid(slash + 1));
}

QStringList listSubfolders(const QString &folder)
{
    const NameList names = listSubfolderNames(nameFromDisplay(folder));
    QStringList shown;
    shown.reserve(names.size());
    for (const qsizetype i : folderOrder(names))
        shown.append(names.shown(i));
    return shown;
}

FolderContents listFolderContents(const QString &folder, const QString &masks)
{
    const WildcardMasks list(masks);
    const QByteArray bytes = nameFromDisplay(folder);
    const QByteArray path = bytes.isEmpty() ? QByteArray("/") : bytes;
    const UniqueDir dir(opendir(path.constData()));
    if (!dir)
        throw PlatformError(Failure{Problem::FolderNotOpened, errno, path, -1});
    const int fd = dirfd(dir.get());
    FolderContents contents;
    // The files are most of a shoot folder; its subfolders are a few.
    prepareNames(contents.files, expectedListing(fd));
    NameList subfolders;
    while (const dirent *entry = nextEntry(dir.get(), path)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const QByteArrayView name(entry->d_name, qsizetype(strlen(entry->d_name)));
        if (entryIsFolder(fd, entry)) {
            subfolders.append(name);
            continue;
        }
        contents.files.appendToPending(name);
        if (list.matches(contents.files.pendingName()))
            contents.files.keepPending();
        else
            contents.files.dropPending();
    }
    contents.subfolders.reserve(subfolders.size());
    for (const qsizetype i : folderOrder(subfolders))
        contents.subfolders.append(subfolders.shown(i));
    return contents;
}

QByteArray rawFolderOf(const QByteArray &jpgFolder, const QString &fileType)
{
    const QByteArray exact = joinedPath(jpgFolder, "RAW");
    struct stat st;
    if (stat(exact.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return exact;
    const UniqueFd fd(open(jpgFolder.isEmpty() ? "/" : jpgFolder.constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen())
        return exact;
    return rawFolderIn(listFolder(fd.get(), jpgFolder), fileType);
}

namespace
{

// `visit(name)` for each entry that is a file the masks find, as listFiles
// takes them (whatever is not a folder, nor a link to one), while it says go on.
template <typename Visit>
void forEachFileOf(const FolderSnapshot &listing, const QString &masks, Visit visit)
{
    const WildcardMasks list(masks);
    for (qsizetype i = 0; i < listing.names.size(); ++i) {
        if (listing.kinds[i] == EntryKind::Folder)
            continue;
        const QByteArrayView name = listing.names.at(i);
        if (list.matches(name) && !visit(name))
            return;
    }
}

// Whether the listing holds such a file at all: asked of a camera folder
// with thousands of them, the first is enough.
bool anyFileOf(const FolderSnapshot &listing, const QString &masks)
{
    bool any = false;
    forEachFileOf(listing, masks, [&](QByteArrayView) {
        any = true;
        return false;
    });
    return any;
}

} // namespace

QByteArray rawFolderIn(const FolderSnapshot &jpgListing, const QString &fileType)
{
    const QByteArray &jpgFolder = jpgListing.path;
    const QByteArray exact = joinedPath(jpgFolder, "RAW");
    const NameList &names = jpgListing.names;
    qsizetype chosen = -1;
    bool anyRaw = false; // an entry "raw" in any case, folder or not
    QString chosenShown;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArrayView name = names.at(i);
        if (name.size() != 3 || qstrnicmp(name.data(), "raw", 3) != 0)
            continue;
        anyRaw = true;
        if (jpgListing.kinds[i] != EntryKind::Folder)
            continue;
        const QString shown = names.shown(i);
        if (chosen < 0 || lessIgnoringCaseThenExact(shown, chosenShown)) {
            chosen = i;
            chosenShown = shown;
        }
    }
    // Asked of the file system, not the listing: on a card that ignores
    // letter case "RAW" is found under any case, and is shown as asked. A
    // folder listed with no such entry has none under any case, and is not
    // asked: through FUSE a name that is not there costs a walk of the
    // whole folder.
    struct stat st;
    if ((anyRaw || !jpgListing.opened) && stat(exact.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return exact;
    if (chosen >= 0)
        return joinedPath(jpgFolder, names.at(chosen).toByteArray());
    if (!fileType.isEmpty() && anyFileOf(jpgListing, QStringLiteral("*.") + fileType))
        return jpgFolder;
    return exact;
}

NameList filesOf(const FolderSnapshot &listing, const QString &masks)
{
    NameList files;
    forEachFileOf(listing, masks, [&](QByteArrayView name) {
        files.append(name);
        return true;
    });
    return files;
}

QString resolveRawFolder(const QString &jpgFolder, const QString &fileType)
{
    return displayName(rawFolderOf(nameFromDisplay(jpgFolder), fileType));
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

namespace
{

EntryKind kindOf(int dirFd, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Unknown;
    return entryKindOf(st);
}

// The line of a mount in the mount table, or nothing.
QByteArray mountInfoLine(const QByteArray &table, quint64 mountId)
{
    const QByteArray id = QByteArray::number(mountId) + ' ';
    for (const QByteArray &line : table.split('\n')) {
        if (line.startsWith(id))
            return line;
    }
    return {};
}

// The serial in the boot sector of a block device or image the caller may
// read; empty otherwise. Never waits on a card that is gone: a device that
// cannot be opened at once says nothing.
QByteArray serialOfSource(const QByteArray &source, dev_t device)
{
    if (!source.startsWith('/'))
        return {};
    const UniqueFd file(open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen())
        return {};
    const int fd = file.get();
    struct stat st;
    QByteArray sector(512, '\0');
    // A block device must be the mount's own; an image file only where the
    // kernel has no device for the mount (FUSE on an image).
    const bool ours = fstat(fd, &st) == 0 &&
                      ((S_ISBLK(st.st_mode) && (major(device) == 0 || st.st_rdev == device)) ||
                       (S_ISREG(st.st_mode) && major(device) == 0));
    const bool read = ours && pread(fd, sector.data(), sector.size(), 0) == sector.size();
    return read ? volumeSerial(sector) : QByteArray();
}

// The name /dev/disk/by-uuid gives the block device, read from the links
// alone (udev keeps them; without udev there are none).
QByteArray uuidOfDevice(dev_t device)
{
    const char *const folder = "/dev/disk/by-uuid";
    const UniqueDir dir(opendir(folder));
    if (!dir)
        return {};
    // A list that fails part-way names no device, as an end does: the serial
    // or source then tells the volume, which at worst refuses the scanned card
    // as another one, never takes another card for it.
    while (const dirent *entry = readdir(dir.get())) {
        struct stat st;
        if (!isDotOrDotDot(entry->d_name) &&
            fstatat(dirfd(dir.get()), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device)
            return entry->d_name;
    }
    return {};
}

// A mount's line of the mount table, in the fields used here; `found` false
// where the kernel gave no mount id or the mount is gone.
struct MountLine {
    bool found = false;
    dev_t device = 0;
    QByteArray type;
    QByteArray source;
    QByteArray superOptions;
};

MountLine mountLineOf(quint64 mountId)
{
    // id parent major:minor root mount-point options [optional…] - type source super-options
    const QList<QByteArray> fields = mountInfoLine(readMountTable(), mountId).split(' ');
    const qsizetype dash = fields.indexOf("-");
    MountLine mount;
    if (fields.size() < 3 || dash < 0 || dash + 3 >= fields.size())
        return mount;
    const QList<QByteArray> numbers = fields[2].split(':');
    mount.found = true;
    mount.device =
        numbers.size() == 2 ? makedev(numbers[0].toUInt(), numbers[1].toUInt()) : dev_t(0);
    mount.type = fields[dash + 1];
    mount.source = unescapeMountField(fields[dash + 2]);
    mount.superOptions = fields[dash + 3];
    return mount;
}

FileSystemRules rulesOf(int fd, const MountLine &mount, bool trustInodes)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return {false, 2000000000}; // unknown: as strict as a card
    FileSystemRules rules = fileSystemRules(quint64(fs.f_type), mount.superOptions);
    rules.lastingInodes = rules.lastingInodes && trustInodes;
    return rules;
}

QByteArray volumeOf(int fd, const MountLine &mount)
{
    if (!mount.found)
        return {};
    if (major(mount.device) != 0) {
        const QByteArray uuid = uuidOfDevice(mount.device);
        if (!uuid.isEmpty())
            return "uuid " + uuid;
    }
    const QByteArray serial = serialOfSource(mount.source, mount.device);
    if (!serial.isEmpty())
        return "serial " + serial;
    // Nothing names the volume itself (tmpfs, a share, FUSE that keeps its
    // source to itself): its kind, source and size at least.
    struct statfs fs;
    const qint64 size = fstatfs(fd, &fs) == 0 ? qint64(fs.f_blocks) * qint64(fs.f_frsize) : -1;
    return mount.type + ' ' + mount.source + ' ' + QByteArray::number(size);
}

// A link to a folder counts as a folder, as everywhere in a listing.
EntryKind followLink(int dirFd, const char *name, EntryKind kind)
{
    struct stat st;
    if (kind == EntryKind::Link && fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return kind;
}

} // namespace

FileSystemRules fileSystemRulesOf(int fd, quint64 mountId, bool trustInodes)
{
    return rulesOf(fd, mountLineOf(mountId), trustInodes);
}

quint64 mountIdOf(int fd)
{
    struct statx stx;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0 ||
        !(stx.stx_mask & STATX_MNT_ID))
        return 0;
    return stx.stx_mnt_id;
}

QByteArray mountTypeOf(int fd)
{
    const quint64 mountId = mountIdOf(fd);
    return mountId ? mountLineOf(mountId).type : QByteArray();
}

QByteArray volumeIdentityOf(int fd, quint64 mountId)
{
    return volumeOf(fd, mountLineOf(mountId));
}

bool isMounted(quint64 mountId)
{
    if (mountId == 0)
        return true; // nothing to go by: the folder itself will tell
    const QByteArray table = readMountTable();
    return table.isEmpty() || !mountInfoLine(table, mountId).isEmpty();
}

FolderSnapshot listFolder(int dirFd, const QByteArray &path)
{
    FolderSnapshot snapshot;
    snapshot.path = path;
    struct stat st;
    UniqueFd duplicate(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!duplicate.isOpen() || fstat(duplicate.get(), &st) != 0)
        return snapshot;
    const int fd = duplicate.get();
    const UniqueDir dir(fdopendir(fd));
    if (!dir)
        return snapshot;
    duplicate.release(); // the folder stream owns it now
    // The duplicate shares its reading position with `dirFd`: start at the top.
    rewinddir(dir.get());
    snapshot.opened = true;
    snapshot.device = st.st_dev;
    snapshot.inode = st.st_ino;
    snapshot.modified = modifiedNs(st);
    const ListingSize size = expectedListing(fd);
    prepareNames(snapshot.names, size);
    snapshot.inodes.reserve(size.entries);
    snapshot.kinds.reserve(size.entries);
    adviseHugePages(snapshot.inodes);
    adviseHugePages(snapshot.kinds);
    const QByteArray shownPath = path.isEmpty() ? QByteArray("/") : path;
    while (const dirent *entry = nextEntry(dir.get(), shownPath)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        snapshot.names.append(QByteArrayView(entry->d_name, qsizetype(strlen(entry->d_name))));
        snapshot.inodes.append(entry->d_ino);
        snapshot.kinds.append(followLink(fd, entry->d_name, kindOf(fd, entry)));
    }
    return snapshot;
}

void identifyFolder(FolderSnapshot &snapshot, int dirFd, bool trustInodes)
{
    if (!snapshot.opened)
        return;
    snapshot.mountId = mountIdOf(dirFd);
    // One look at the mount table for both.
    const MountLine mount = mountLineOf(snapshot.mountId);
    snapshot.rules = rulesOf(dirFd, mount, trustInodes);
    snapshot.volume = volumeOf(dirFd, mount);
}

FolderSnapshot readFolder(int dirFd, const QByteArray &path, bool trustInodes)
{
    FolderSnapshot snapshot = listFolder(dirFd, path);
    identifyFolder(snapshot, dirFd, trustInodes);
    return snapshot;
}

FolderSnapshot readFolder(const QByteArray &path, bool trustInodes)
{
    const UniqueFd fd(
        open(path.isEmpty() ? "/" : path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen()) {
        FolderSnapshot missing;
        missing.path = path;
        return missing;
    }
    return readFolder(fd.get(), path, trustInodes);
}
