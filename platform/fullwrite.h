#pragma once

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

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
