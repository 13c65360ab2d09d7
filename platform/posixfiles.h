// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fileidentity.h"

#include <QByteArray>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Small helpers for paths as bytes and whole files, shared by the trash, the
// removal, the listing and the settings file.

// A file descriptor owned: closed when it goes, on every path out, thrown
// or returned.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and says how that went: a file written is whole only when
    // its close succeeds too.
    int close() { return m_fd >= 0 ? ::close(release()) : 0; }

private:
    int m_fd = -1;
};

// The file `name` of the folder open as `folderFd`, as lstat sees it, held
// open in `held` (O_PATH: nothing read, nothing opened on a card's server):
// 0, or the errno. Where a file system makes up inode numbers (a card), the
// kernel may forget a file between two calls and give it another number; a
// file held keeps it, so that what is read of it next by name is known to be
// the file looked at, and a different number still means a different file.
inline int lookHeld(int folderFd, const char *name, struct stat *st, UniqueFd *held)
{
    const int fd = ::openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    *held = UniqueFd(fd);
    return ::fstat(fd, st) == 0 ? 0 : errno;
}

// A folder being read, owned: closed when it goes.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

inline QByteArray joinedPath(const QByteArray &folder, const QByteArray &name)
{
    return (folder.endsWith('/') ? folder : folder + '/') + name;
}

// The folder a path is in: "/" for a name at the root, "." for a bare name.
inline QByteArray parentPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// $HOME, or the user's home from the password database where it is unset,
// empty or not a full path; empty where neither is one. A home that is not
// a full path (an unexpanded "~") would put the trash, the journal and the
// settings under whatever folder the program was started in.
inline QByteArray homeFolder()
{
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    if (!home.startsWith('/'))
        home.clear();
    return home;
}

// mkdir -p of the folders missing above and at `path`, each private: 0, or
// the errno of the call that failed and the path it failed on.
inline int makePrivateFolders(const QByteArray &path, QByteArray *failedAt)
{
    struct stat st;
    if (lstat(path.constData(), &st) == 0) {
        *failedAt = path;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT || path == "/") {
        *failedAt = path;
        return errno;
    }
    if (const int error = makePrivateFolders(parentPath(path), failedAt))
        return error;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *failedAt = path;
        return errno;
    }
    return 0;
}

// A modification time to the nanosecond, for telling one version of a file from the next.
inline qint64 modifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

inline EntryKind entryKindOf(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
}

// What tells a file from its replacement (by lstat: a link is itself).
inline FileIdentity identityOf(const struct stat &st)
{
    return FileIdentity{
        quint64(st.st_dev), quint64(st.st_ino),
        qint64(st.st_size), modifiedNs(st),
        entryKindOf(st),    qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Reads `count` bytes at `offset`, as many as there are: fewer at the end of
// the file or at an error (errno then says which). What was read.
inline qint64 preadAll(int fd, void *buffer, qint64 count, qint64 offset)
{
    qint64 got = 0;
    while (got < count) {
        const ssize_t n =
            pread(fd, static_cast<char *>(buffer) + got, size_t(count - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// Writes all of `data`, or fails with errno set: a short write that makes no
// progress counts as a full disk, so no caller mistakes half a file for a whole one.
inline bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += n;
    }
    return true;
}
