#include "trash.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// mkdir -p, each folder it makes private to the user.
bool makePrivateFolders(const QByteArray &path)
{
    struct stat st;
    if (stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path.isEmpty() || path == "/")
        return false;
    if (!makePrivateFolders(parentOf(path)))
        return false;
    return mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// A folder that we own and that is no link, made private when missing.
bool ownedFolder(const QByteArray &path)
{
    struct stat st;
    if (lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || mkdir(path.constData(), 0700) != 0)
            return false;
        if (lstat(path.constData(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && st.st_uid == getuid();
}

int openSubfolder(const QByteArray &parent, const char *name)
{
    const QByteArray path = parent + '/' + name;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Moves without ever replacing: where the file system does not know the
// no-replace flag, the info file already reserves the name, and a file left
// in files/ without one is looked for first.
int renameNoReplace(const char *from, int toDir, const char *to)
{
    if (renameat2(AT_FDCWD, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(AT_FDCWD, from, toDir, to);
}

} // namespace

QByteArray homeTrashPath()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.startsWith('/'))
        return dataHome + "/Trash";
    return qgetenv("HOME") + "/.local/share/Trash";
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

TrashCan::~TrashCan()
{
    if (filesFd >= 0)
        close(filesFd);
    if (infoFd >= 0)
        close(infoFd);
}

TrashRequest::TrashRequest(QByteArray homeTrash) : m_homeTrash(std::move(homeTrash)) {}

TrashRequest::~TrashRequest() = default;

const TrashRequest::Folder &TrashRequest::folderOf(const QByteArray &folder)
{
    auto it = m_folders.find(folder);
    if (it != m_folders.end())
        return it.value();
    Folder info;
    char resolved[PATH_MAX];
    struct stat st;
    if (!realpath(folder.constData(), resolved) || stat(resolved, &st) != 0) {
        info.error = systemError(errno);
    } else {
        info.canonical = QByteArray(resolved);
        info.device = st.st_dev;
    }
    return m_folders.insert(folder, info).value();
}

std::unique_ptr<TrashCan> TrashRequest::openCan(const QByteArray &trashDir,
                                                const QByteArray &topdir, QString *reason)
{
    auto can = std::make_unique<TrashCan>();
    can->path = trashDir;
    can->topdir = topdir;
    can->filesFd = openSubfolder(trashDir, "files");
    can->infoFd = openSubfolder(trashDir, "info");
    if (can->filesFd < 0 || can->infoFd < 0) {
        const int error = errno;
        *reason = QStringLiteral("无法使用回收站 %1：%2")
                      .arg(QFile::decodeName(trashDir), systemError(error));
        return nullptr;
    }
    return can;
}

TrashRequest::Device TrashRequest::resolveDevice(dev_t device, const QByteArray &canonicalFolder)
{
    Device result;
    if (!m_homeReady) {
        m_homeReady = true;
        struct stat st;
        if (!makePrivateFolders(m_homeTrash) || stat(m_homeTrash.constData(), &st) != 0) {
            const int error = errno;
            m_homeError = QStringLiteral("无法建立主目录的回收站 %1：%2")
                              .arg(QFile::decodeName(m_homeTrash), systemError(error));
            // Files on the home device still may not go elsewhere: find that device.
            QByteArray probe = parentOf(m_homeTrash);
            while (stat(probe.constData(), &st) != 0 && probe != "/")
                probe = parentOf(probe);
        }
        m_homeDevice = st.st_dev;
    }
    if (device == m_homeDevice) {
        if (!m_homeError.isEmpty())
            result.error = m_homeError;
        else
            result.can = openCan(m_homeTrash, QByteArray(), &result.error);
        return result;
    }

    // The volume's top folder: walk up while the device stays the same.
    QByteArray topdir = canonicalFolder;
    while (topdir != "/") {
        const QByteArray up = parentOf(topdir);
        struct stat st;
        if (stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        topdir = up;
    }
    const QByteArray base = topdir == "/" ? QByteArray() : topdir;
    const QByteArray uid = QByteArray::number(getuid());

    // $topdir/.Trash/$uid, where .Trash is a real folder with the sticky bit.
    const QByteArray shared = base + "/.Trash";
    struct stat st;
    if (lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ownedFolder(shared + '/' + uid)) {
        result.can = openCan(shared + '/' + uid, topdir, &result.error);
        if (result.can)
            return result;
    }
    // Else $topdir/.Trash-$uid, ours and no link.
    const QByteArray own = base + "/.Trash-" + uid;
    if (ownedFolder(own)) {
        result.error.clear();
        result.can = openCan(own, topdir, &result.error);
        return result;
    }
    result.error = QStringLiteral("这个卷（%1）上没有可用的回收站，文件留在原处")
                       .arg(QFile::decodeName(topdir));
    return result;
}

const TrashCan *TrashRequest::trashFor(const QByteArray &path, QString *reason)
{
    const Folder &folder = folderOf(parentOf(path));
    if (!folder.error.isEmpty()) {
        *reason = folder.error;
        return nullptr;
    }
    auto it = m_devices.find(folder.device);
    if (it == m_devices.end())
        it = m_devices.emplace(folder.device, resolveDevice(folder.device, folder.canonical)).first;
    if (!it->second.can)
        *reason = it->second.error;
    return it->second.can.get();
}

TrashOutcome TrashRequest::moveToTrash(const QByteArray &path)
{
    TrashOutcome outcome;
    struct stat st;
    if (lstat(path.constData(), &st) != 0) {
        outcome.reason = errno == ENOENT ? QStringLiteral("文件已不存在") : systemError(errno);
        return outcome;
    }
    if (S_ISDIR(st.st_mode)) {
        outcome.reason = QStringLiteral("这是一个文件夹，只删除文件");
        return outcome;
    }
    const TrashCan *can = trashFor(path, &outcome.reason);
    if (!can)
        return outcome;

    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray folder = folderOf(parentOf(path)).canonical;
    QByteArray original = (folder == "/" ? QByteArray() : folder) + '/' + name;
    if (!can->topdir.isEmpty()) {
        // Relative to the volume's top folder, so the volume may be mounted elsewhere later.
        original = can->topdir == "/" ? original.mid(1) : original.mid(can->topdir.size() + 1);
    }
    const QByteArray info = "[Trash Info]\nPath=" + percentEncodePath(original) +
                            "\nDeletionDate=" + deletionDate() + '\n';

    for (int attempt = 1; attempt <= 100000; ++attempt) {
        const QByteArray candidate = numberedTrashName(name, attempt);
        const QByteArray infoName = candidate + ".trashinfo";
        const int fd = openat(can->infoFd, infoName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            outcome.reason = QStringLiteral("无法在回收站写入信息：%1").arg(systemError(errno));
            return outcome;
        }
        const bool written = writeAll(fd, info);
        const int writeError = errno;
        if (close(fd) != 0 || !written) {
            unlinkat(can->infoFd, infoName.constData(), 0);
            outcome.reason = QStringLiteral("无法在回收站写入信息：%1")
                                 .arg(systemError(written ? errno : writeError));
            return outcome;
        }
        if (renameNoReplace(path.constData(), can->filesFd, candidate.constData()) == 0) {
            outcome.moved = true;
            outcome.trashedName = candidate;
            return outcome;
        }
        const int moveError = errno;
        unlinkat(can->infoFd, infoName.constData(), 0);
        if (moveError == EEXIST)
            continue;
        outcome.reason = moveError == ENOENT
                             ? QStringLiteral("文件已不存在")
                             : QStringLiteral("无法移到回收站：%1").arg(systemError(moveError));
        return outcome;
    }
    outcome.reason = QStringLiteral("回收站中同名文件太多");
    return outcome;
}
