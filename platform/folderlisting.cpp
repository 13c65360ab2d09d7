#include "folderlisting.h"

#include "displayname.h"
#include "largebuffer.h"
#include "posixfiles.h"
#include "wildcard.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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
    adviseHugePages(names.chars());
    adviseHugePages(names.ends());
}

} // namespace

void sortInFolderOrder(QStringList &names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return lessIgnoringCaseThenExact(a, b); });
}

void forEachEntry(const QByteArray &folder, const std::function<void(const FolderEntry &)> &visit)
{
    DIR *dir = opendir(folder.isEmpty() ? "/" : folder.constData());
    if (!dir)
        return;
    const int fd = dirfd(dir);
    FolderEntry item;
    while (const dirent *entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        item.name = QByteArray(entry->d_name);
        item.isFolder = entryIsFolder(fd, entry);
        visit(item);
    }
    closedir(dir);
}

namespace
{

// `few`: the names kept are a few of the folder's (its subfolders), so that
// a file is passed over before its name is decoded and no buffer is sized
// for the whole folder.
template <typename Keep> NameList listNames(const QString &folder, Keep keep, bool few = false)
{
    NameList names;
    DIR *dir = opendir(folder.isEmpty() ? "/" : nameFromDisplay(folder).constData());
    if (!dir)
        return names;
    const int fd = dirfd(dir);
    if (!few)
        prepareNames(names, expectedListing(fd));
    while (const dirent *entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (few && entry->d_type != DT_DIR && entry->d_type != DT_LNK &&
            entry->d_type != DT_UNKNOWN)
            continue;
        // Decoded once, straight into the list's buffer; the mask is matched there.
        appendDisplayName(names.buffer(), entry->d_name);
        if (keep(names.pendingName(), fd, entry))
            names.keepPending();
        else
            names.dropPending();
    }
    closedir(dir);
    return names;
}

} // namespace

NameList listFilesByPattern(const QString &pattern)
{
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = slash <= 0 ? QStringLiteral("/") : pattern.left(slash);
    // Several masks may stand apart by ';': "*.JPG;*.HIF".
    QList<WildcardMask> masks;
    for (const QString &mask : (slash < 0 ? pattern : pattern.mid(slash + 1)).split(u';'))
        masks.append(WildcardMask(mask));
    return listNames(folder, [&](QStringView name, int fd, const dirent *entry) {
        return std::any_of(masks.begin(), masks.end(),
                           [&](const WildcardMask &mask) { return mask.matches(name); }) &&
               !entryIsFolder(fd, entry);
    });
}

QStringList listSubfolders(const QString &folder)
{
    return toStringListInFolderOrder(listNames(
        folder, [](QStringView, int fd, const dirent *entry) { return entryIsFolder(fd, entry); },
        true));
}

QString resolveRawFolder(const QString &jpgFolder)
{
    const QString exact = joinPath(jpgFolder, QStringLiteral("RAW"));
    struct stat st;
    if (stat(nameFromDisplay(exact).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return exact;
    for (const QString &name : listSubfolders(jpgFolder)) {
        if (name.compare(u"raw", Qt::CaseInsensitive) == 0)
            return joinPath(jpgFolder, name);
    }
    return exact;
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

namespace
{

EntryKind kindOf(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
}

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
    return kindOf(st);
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

bool keepsInodeNumbers(quint64 fileSystemType)
{
    switch (fileSystemType) {
    case 0x4d44:     // FAT12/16/32, vfat
    case 0x2011BAB0: // exFAT
    case 0x65735546: // FUSE: exfat-fuse, ntfs-3g and the like
        return false;
    default:
        return true;
    }
}

FolderSnapshot readFolder(int dirFd, const QByteArray &path, bool trustInodes)
{
    FolderSnapshot snapshot;
    snapshot.path = path;
    struct stat st;
    const int fd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return snapshot;
    DIR *dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        close(fd);
        return snapshot;
    }
    // The duplicate shares its reading position with `dirFd`: start at the top.
    rewinddir(dir);
    snapshot.opened = true;
    snapshot.device = st.st_dev;
    snapshot.inode = st.st_ino;
    snapshot.modified = modifiedNs(st);
    struct statfs fs;
    snapshot.lastingInodes =
        trustInodes && fstatfs(fd, &fs) == 0 && keepsInodeNumbers(quint64(fs.f_type));
    const ListingSize size = expectedListing(fd);
    prepareNames(snapshot.names, size);
    snapshot.inodes.reserve(size.entries);
    snapshot.kinds.reserve(size.entries);
    adviseHugePages(snapshot.inodes);
    adviseHugePages(snapshot.kinds);
    while (const dirent *entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        appendDisplayName(snapshot.names.buffer(), entry->d_name);
        snapshot.names.keepPending();
        snapshot.inodes.append(entry->d_ino);
        if (snapshot.lastingInodes) {
            snapshot.kinds.append(followLink(fd, entry->d_name, kindOf(fd, entry)));
            continue;
        }
        struct stat file;
        const bool known = fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0;
        snapshot.kinds.append(known ? followLink(fd, entry->d_name, kindOf(file))
                                    : EntryKind::Unknown);
        snapshot.sizes.append(known ? qint64(file.st_size) : -1);
        snapshot.mtimes.append(known ? modifiedNs(file) : -1);
    }
    closedir(dir);
    return snapshot;
}

FolderSnapshot readFolder(const QByteArray &path, bool trustInodes)
{
    const int fd =
        open(path.isEmpty() ? "/" : path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        FolderSnapshot missing;
        missing.path = path;
        return missing;
    }
    FolderSnapshot snapshot = readFolder(fd, path, trustInodes);
    close(fd);
    return snapshot;
}
