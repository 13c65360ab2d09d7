// SPDX-License-Identifier: GPL-3.0-or-later
#include "shotnote.h"

#include "posixfiles.h"

#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// The stretches read so far, each a whole number of pages: the reader's
// small reads mostly fall into the first one, which holds the directories of
// a TIFF-based RAW or the boxes before a CR3's metadata.
class PageReads
{
public:
    PageReads(int fd, qint64 size) : m_fd(fd), m_size(size) {}

    QByteArray read(qint64 at, qint64 length)
    {
        for (const auto &[start, bytes] : m_stretches) {
            if (at >= start && at + length <= start + bytes.size())
                return bytes.mid(at - start, length);
        }
        constexpr qint64 Page = 4096;
        const qint64 start = at / Page * Page;
        const qint64 first = m_stretches.isEmpty() ? 16 * 1024 : 8 * 1024;
        qint64 want = qMax(first, (at + length - start + Page - 1) / Page * Page);
        want = qMin(want, m_size - start);
        if (want <= 0)
            return {};
        // A hostile file whose directories lie far apart costs at most this.
        if (m_bytesRead + want > MostBytes)
            return {};
        QByteArray bytes(want, Qt::Uninitialized);
        const qint64 got = preadAll(m_fd, bytes.data(), want, start);
        m_bytesRead += got;
        if (got < want)
            return {};
        const QByteArray answer = bytes.mid(at - start, length);
        if (m_stretches.size() >= 4)
            m_stretches.removeLast();
        m_stretches.prepend({start, std::move(bytes)});
        return answer;
    }
    qint64 bytesRead() const { return m_bytesRead; }
    static constexpr qint64 MostBytes = 256 * 1024;

private:
    const int m_fd;
    const qint64 m_size;
    QList<std::pair<qint64, QByteArray>> m_stretches;
    qint64 m_bytesRead = 0;
};

} // namespace

ShotNote readShotNoteOf(int fd, qint64 size, qint64 *bytesRead, bool *failed)
{
    PageReads reads(fd, size);
    const ShotNote note = readShotNote(
        [&reads](qint64 at, qint64 length) { return reads.read(at, length); }, size, failed);
    if (bytesRead)
        *bytesRead += reads.bytesRead();
    return note;
}

QList<ShotOrigin> readShotOriginsNow(const QByteArray &folder, const QByteArrayList &names)
{
    QList<ShotOrigin> origins(names.size(), ShotOrigin::Unknown);
    const UniqueFd dir(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; i < names.size() && dir.isOpen(); ++i) {
        // Held while it is read, on any file system: a few typed lines.
        UniqueFd held;
        struct stat st;
        if (lookHeld(dir.get(), names[i].constData(), &st, &held) == 0)
            origins[i] = readShotOrigin(dir.get(), names[i], identityOf(st));
    }
    return origins;
}

ShotOrigin readShotOrigin(int folderFd, const QByteArray &name, const FileIdentity &expected,
                          qint64 *bytesRead, bool *unreadable)
{
    bool failed = true;
    const auto tell = qScopeGuard([&] {
        if (unreadable)
            *unreadable = failed;
    });
    if (expected.kind == EntryKind::Link) {
        failed = false; // a link is no file of its own: there is nothing to read
        return ShotOrigin::Unknown;
    }
    // O_NOFOLLOW: a link's target is another file than the one listed;
    // O_NONBLOCK: a FIFO put in its place must not hold the look.
    const UniqueFd file(openat(folderFd, name.constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return ShotOrigin::Unknown;
    struct stat st;
    if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !isSameVersion(expected, identityOf(st)))
        return ShotOrigin::Unknown;
    bool readFailed = false;
    const ShotNote note = readShotNoteOf(file.get(), st.st_size, bytesRead, &readFailed);
    // Written to while it was read: the note may be half of each version.
    struct stat after;
    if (readFailed || fstat(file.get(), &after) != 0 || !isSameVersion(expected, identityOf(after)))
        return ShotOrigin::Unknown;
    failed = false;
    return shotOrigin(note);
}
