// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo.h"

#include "displayname.h"
#include "folderlisting.h"
#include "trash.h"
#include "volumes.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr QByteArrayView Suffix = ".removal";
// Larger than any journal of a million files: no file of that size is ours.
constexpr qint64 LargestJournal = qint64(1) << 30;

// Opened and locked for this process alone; none where another has it.
UniqueFd lockJournal(int folderFd, const QByteArray &name)
{
    UniqueFd fd(openat(folderFd, name.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        return {};
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > LargestJournal ||
        flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

bool readWhole(int fd, QByteArray *text)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    text->resize(st.st_size);
    return preadAll(fd, text->data(), st.st_size, 0) == st.st_size;
}

// A journal as it stands, read without its lock.
Journal peekJournal(int folderFd, const QByteArray &name)
{
    const UniqueFd fd(openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    QByteArray text;
    return fd.isOpen() && readWhole(fd.get(), &text) ? parseJournal(text) : Journal();
}

// Appends records; a line a failed write cut short is ended first, so that
// no record is read as part of it.
bool append(int fd, QByteArray records)
{
    struct stat st;
    char last = '\n';
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n')
        records.prepend('\n');
    if (!writeAll(fd, records))
        return false;
    fdatasync(fd);
    return true;
}

// The journals in the folder, newest first (their names begin with a number
// that only grows).
QList<QByteArray> journalNames(int folderFd)
{
    QList<QByteArray> names;
    const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return names;
    const UniqueDir dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return names;
    }
    rewinddir(dir.get());
    while (const dirent *entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(Suffix) && name.size() > Suffix.size())
            names.append(name);
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

enum class VolumeThere { Same, Absent, Other };

// Whether the removal's volume is where it was.
VolumeThere volumeThere(const JournalPlace &place)
{
    if (place.home)
        return VolumeThere::Same;
    const UniqueFd top(open(place.topdir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        return VolumeThere::Absent;
    // A folder that is no mount point is what a card's mount point is while
    // the card is out; the mount, not the device, says (a bind mount).
    const UniqueFd up(
        open(parentPath(place.topdir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const quint64 mount = mountIdOf(top.get());
    if (place.topdir != "/" && up.isOpen() && mount != 0 && mountIdOf(up.get()) == mount)
        return VolumeThere::Absent;
    if (!place.volume.isEmpty() &&
        volumeIdentityOf(top.get(), mountIdOf(top.get())) != place.volume)
        return VolumeThere::Other;
    return VolumeThere::Same;
}

struct OpenTrash {
    UniqueFd files;
    UniqueFd info;
    dev_t device = 0;
    int error = 0;
};

// The trash as it is, made nowhere, never through a link.
OpenTrash openTrash(const JournalPlace &place)
{
    OpenTrash trash;
    const UniqueFd dir(
        open(place.trashDir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isOpen()) {
        trash.error = errno;
        return trash;
    }
    trash.files.reset(openat(dir.get(), "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    trash.info.reset(openat(dir.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!trash.files.isOpen() || !trash.info.isOpen() || fstat(trash.files.get(), &st) != 0) {
        trash.error = errno ? errno : ENOENT;
        trash.files.reset();
        trash.info.reset();
        return trash;
    }
    trash.device = st.st_dev;
    return trash;
}

// The trash record of an entry, where it is the one written for it, byte
// for byte as far as it was written: killed between making the record and
// writing it, a removal leaves it empty or cut short.
bool infoIsOurs(int infoFd, const QByteArray &infoName, const JournalEntry &entry,
                bool whole = false)
{
    const UniqueFd fd(openat(infoFd, infoName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        return false;
    const QByteArray expected = trashInfoOf(entry);
    QByteArray text(expected.size() + 1, '\0');
    const qint64 got = preadAll(fd.get(), text.data(), text.size(), 0);
    if (whole)
        return got == expected.size() && text.left(got) == expected;
    return got >= 0 && got <= expected.size() && expected.startsWith(text.left(got));
}

// Whether the file in the trash under an entry's name is the one the journal
// wrote down: its volume's rules say, whatever device number it has after a
// new mount. fusefat gives a file moved to another folder the time of the
// move as its modification time: there, a file of the size written down,
// whose trash record is byte for byte the one written for it, is it too.
bool isTrashed(const OpenTrash &trash, const JournalEntry &entry, const struct stat &now,
               const FileSystemRules &rules)
{
    FileIdentity seen = entry.identity;
    const FileIdentity found = identityOf(now);
    seen.device = found.device;
    // A number given again to another file (ext4 hands freed ones out anew)
    // is told by the size and time a rename keeps.
    if (isSameFile(seen, found, rules) &&
        (!rules.lastingInodes || (found.size == seen.size && found.modifiedNs == seen.modifiedNs)))
        return true;
    return !rules.lastingInodes && found.kind == seen.kind && found.size == seen.size &&
           trash.info.isOpen() &&
           infoIsOurs(trash.info.get(), entry.trashName + ".trashinfo", entry, true);
}

// Brings a journal cut short to its end. The journal is open and locked.
void tidy(int journalFd, Journal &journal)
{
    const OpenTrash trash = openTrash(journal.place);
    QByteArray records;
    for (JournalEntry &entry : journal.entries) {
        if (entry.state != JournalEntry::State::Going)
            continue;
        struct stat st;
        int lookError = 0;
        const bool inTrash =
            trash.files.isOpen() &&
            fstatat(trash.files.get(), entry.trashName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (trash.files.isOpen() && !inTrash)
            lookError = errno;
        if (inTrash && isTrashed(trash, entry, st, journal.place.rules)) {
            entry.state = JournalEntry::State::Moved;
            records += movedRecord(entry.seq);
            continue;
        }
        const QByteArray infoName = entry.trashName + ".trashinfo";
        if (lookError == ENOENT && trash.info.isOpen() &&
            infoIsOurs(trash.info.get(), infoName, entry))
            unlinkat(trash.info.get(), infoName.constData(), 0);
        entry.state = JournalEntry::State::Stayed;
        records += stayedRecord(entry.seq);
    }
    records += endedRecord();
    journal.ended = true;
    append(journalFd, records);
}

UniqueFd openFolder(const QByteArray &folder)
{
    return UniqueFd(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The folder a file goes back to, made again where it is gone: each folder
// from the volume's top down, never through a link, and only on the
// trash's own volume.
UniqueFd folderMadeAgain(const QByteArray &top, const QByteArray &folder, dev_t device, int *error)
{
    UniqueFd at(open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.isOpen()) {
        *error = errno;
        return {};
    }
    const QByteArray rest = top == "/" ? folder.mid(1) : folder.mid(top.size() + 1);
    for (const QByteArray &part : rest.split('/')) {
        if (part.isEmpty())
            continue;
        if (part == "." || part == "..") {
            *error = EINVAL;
            return {};
        }
        UniqueFd next(
            openat(at.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen() && errno == ENOENT) {
            struct stat st;
            if (fstat(at.get(), &st) != 0 || st.st_dev != device) {
                *error = EXDEV;
                return {};
            }
            if (mkdirat(at.get(), part.constData(), 0777) != 0 && errno != EEXIST) {
                *error = errno;
                return {};
            }
            next.reset(openat(at.get(), part.constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!next.isOpen()) {
            *error = errno;
            return {};
        }
        at = std::move(next);
    }
    struct stat st;
    if (fstat(at.get(), &st) != 0 || st.st_dev != device) {
        *error = EXDEV;
        return {};
    }
    return at;
}

} // namespace

QByteArray journalFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.startsWith('/'))
        return joinedPath(state, "Vantorel");
    const QByteArray home = homeFolder();
    return joinedPath(joinedPath(home.isEmpty() ? QByteArray("/") : home, ".local/state"),
                      "Vantorel");
}

QByteArray volumeLabelAt(const QByteArray &topdir)
{
    const QString shown = displayName(topdir);
    for (const Volume &volume : volumesFromMountInfo(readMountTable(), deviceLabels())) {
        if (volume.mountPoint == shown && !volume.label.isEmpty())
            return volume.label.toUtf8();
    }
    return topdir.mid(topdir.lastIndexOf('/') + 1);
}

bool RemovalJournal::begin(const JournalPlace &place)
{
    m_begun = true;
    QByteArray at;
    if (const int error = makePrivateFolders(m_folder, &at)) {
        m_failure = Failure{Problem::JournalNotWritten, error, at, -1};
        return false;
    }
    // Named by the time, but always after the newest: a clock set back must
    // not make the latest removal look like an old one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    qint64 number = qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
    if (const UniqueFd folder = openFolder(m_folder); folder.isOpen()) {
        const QList<QByteArray> names = journalNames(folder.get());
        if (!names.isEmpty())
            number = std::max(number, names.first().split('-').first().toLongLong() + 1);
    }
    for (int attempt = 0; attempt < 100 && !m_fd.isOpen(); ++attempt, ++number) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%020lld-%d", number, int(getpid()));
        m_path = joinedPath(m_folder, QByteArray(stamp) + Suffix.toByteArray());
        m_fd.reset(open(m_path.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd.isOpen() && errno != EEXIST)
            break;
    }
    if (!m_fd.isOpen() || flock(m_fd.get(), LOCK_EX) != 0) {
        m_failure = Failure{Problem::JournalNotWritten, errno, m_path, -1};
        m_fd.reset();
        return false;
    }
    write(journalHeader(place));
    return m_failure.problem == Problem::None;
}

void RemovalJournal::write(const QByteArray &record)
{
    if (!m_fd.isOpen() || m_failure.problem != Problem::None)
        return;
    // Kept open, and so locked, until the removal ends: no one else takes it
    // for one cut short while its files still move.
    if (!writeAll(m_fd.get(), record))
        m_failure = Failure{Problem::JournalNotWritten, errno, m_path, -1};
}

void RemovalJournal::going(const JournalPlace &place, const JournalEntry &entry)
{
    if (!m_begun && !begin(place))
        return;
    write(goingRecord(entry));
}

void RemovalJournal::end()
{
    if (!m_begun)
        return;
    m_begun = false;
    if (!m_fd.isOpen())
        return;
    if (!m_anyMoved) {
        unlink(m_path.constData());
        m_fd.reset();
        return;
    }
    if (m_failure.problem == Problem::None)
        append(m_fd.get(), endedRecord());
    m_fd.reset();
    // The oldest go, but never one another removal is writing or undoing.
    const UniqueFd folder = openFolder(m_folder);
    if (!folder.isOpen())
        return;
    const QList<QByteArray> names = journalNames(folder.get());
    // One cut short stays until it has been tidied (its card may be out).
    for (qsizetype i = KeptRemovals; i < names.size(); ++i) {
        const UniqueFd old = lockJournal(folder.get(), names[i]);
        QByteArray text;
        if (old.isOpen() && readWhole(old.get(), &text) && parseJournal(text).ended)
            unlinkat(folder.get(), names[i].constData(), 0);
    }
}

namespace
{

// Where an entry's file was, and goes back to.
QByteArray originalOf(const JournalPlace &place, const JournalEntry &entry)
{
    QByteArray path;
    if (!fromPercentEncoded(entry.pathValue, &path) || path.isEmpty())
        return {};
    if (place.home)
        return path.startsWith('/') ? path : QByteArray();
    return path.startsWith('/') ? QByteArray() : joinedPath(place.topdir, path);
}

UndoneFile restore(const JournalPlace &place, const OpenTrash &trash, const JournalEntry &entry)
{
    UndoneFile file;
    file.path = originalOf(place, entry);
    file.sidecar = entry.of >= 0;
    struct stat st;
    const bool there =
        trash.files.isOpen() &&
        fstatat(trash.files.get(), entry.trashName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there || !isTrashed(trash, entry, st, place.rules)) {
        file.fate = UndoFate::NotInTrash;
        file.error = trash.files.isOpen() ? 0 : trash.error;
        // An undo cut short after this file's move back: it is in its place
        // and its record is still in the trash, whole.
        struct stat back;
        if (!there && trash.info.isOpen() &&
            infoIsOurs(trash.info.get(), entry.trashName + ".trashinfo", entry, true) &&
            lstat(file.path.constData(), &back) == 0 &&
            identityOf(back).size == entry.identity.size &&
            identityOf(back).kind == entry.identity.kind &&
            (!place.rules.lastingInodes || quint64(back.st_ino) == entry.identity.inode)) {
            file.fate = UndoFate::Back;
            file.error = 0;
        }
        return file;
    }
    const QByteArray top = place.home ? QByteArray("/") : place.topdir;
    const QByteArray name = file.path.mid(file.path.lastIndexOf('/') + 1);
    if (file.path.isEmpty() || name.isEmpty() || name == "." || name == ".." ||
        !(top == "/" ? file.path.startsWith('/') : file.path.startsWith(top + '/'))) {
        file.fate = UndoFate::NotBack;
        file.error = EINVAL;
        return file;
    }
    int error = 0;
    const UniqueFd folder = folderMadeAgain(top, parentPath(file.path), trash.device, &error);
    if (!folder.isOpen()) {
        file.fate = UndoFate::FolderNotMade;
        file.error = error;
        return file;
    }
    if (renameWithoutReplacing(trash.files.get(), entry.trashName.constData(), folder.get(),
                               name.constData()) != 0) {
        file.error = errno;
        file.fate = errno == EEXIST   ? UndoFate::NameTaken
                    : errno == ENOENT ? UndoFate::NotInTrash
                                      : UndoFate::NotBack;
        return file;
    }
    file.fate = UndoFate::Back;
    return file;
}

// Back in place: its record would now name a file that is not in the trash.
// Written down first, so that an undo cut short here still removes it.
void dropRecord(const OpenTrash &trash, const JournalEntry &entry)
{
    const QByteArray infoName = entry.trashName + ".trashinfo";
    struct stat st;
    if (trash.info.isOpen() &&
        fstatat(trash.files.get(), entry.trashName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT && infoIsOurs(trash.info.get(), infoName, entry))
        unlinkat(trash.info.get(), infoName.constData(), 0);
}

} // namespace

void tidyInterrupted(const QByteArray &folder, const QByteArray &trashDir)
{
    const UniqueFd dir = openFolder(folder);
    if (!dir.isOpen())
        return;
    // An undo cut short after its last file came back has nothing left to
    // undo, but may have left that file's record in the trash.
    auto undoCutShort = [](const Journal &journal) {
        bool back = false;
        for (const JournalEntry &entry : journal.entries)
            back = back || entry.back;
        return journal.valid && !journal.undone && back && !journal.undoable();
    };
    for (const QByteArray &name : journalNames(dir.get())) {
        // Only one cut short is locked: an undo may be taking the others.
        const Journal seen = peekJournal(dir.get(), name);
        if (seen.ended && !undoCutShort(seen))
            continue;
        const UniqueFd fd = lockJournal(dir.get(), name);
        QByteArray text;
        if (!fd.isOpen() || !readWhole(fd.get(), &text))
            continue;
        Journal journal = parseJournal(text);
        if (!journal.valid || (journal.ended && !undoCutShort(journal)) ||
            (!trashDir.isEmpty() && journal.place.trashDir != trashDir) ||
            volumeThere(journal.place) != VolumeThere::Same)
            continue;
        if (!journal.ended) {
            tidy(fd.get(), journal);
            continue;
        }
        const OpenTrash trash = openTrash(journal.place);
        for (const JournalEntry &entry : std::as_const(journal.entries)) {
            if (entry.back)
                dropRecord(trash, entry);
        }
        append(fd.get(), undoneRecord());
    }
}

UndoReport undoLastRemoval(const QByteArray &folder)
{
    UndoReport report;
    const UniqueFd dir = openFolder(folder);
    if (!dir.isOpen()) {
        if (errno != ENOENT)
            report = UndoReport{UndoReport::Outcome::JournalFailed,
                                {},
                                {},
                                {},
                                Failure{Problem::JournalNotWritten, errno, folder, -1},
                                false};
        return report;
    }
    const QList<QByteArray> names = journalNames(dir.get());
    qsizetype chosen = -1;
    UniqueFd fd;
    Journal journal;
    for (qsizetype i = 0; i < names.size() && chosen < 0; ++i) {
        if (!peekJournal(dir.get(), names[i]).undoable())
            continue;
        fd = lockJournal(dir.get(), names[i]);
        QByteArray text;
        if (!fd.isOpen() || !readWhole(fd.get(), &text)) {
            // The latest is being written or undone: never an older one in its place.
            report.outcome = UndoReport::Outcome::Busy;
            return report;
        }
        journal = parseJournal(text);
        if (journal.valid && journal.undoable())
            chosen = i;
    }
    if (chosen < 0)
        return report;
    report.label = journal.place.label;
    report.topdir = journal.place.topdir;
    switch (volumeThere(journal.place)) {
    case VolumeThere::Absent:
        report.outcome = UndoReport::Outcome::CardAbsent;
        return report;
    case VolumeThere::Other:
        report.outcome = UndoReport::Outcome::OtherCard;
        return report;
    case VolumeThere::Same:
        break;
    }
    if (!journal.ended)
        tidy(fd.get(), journal);

    report.outcome = UndoReport::Outcome::Undone;
    const OpenTrash trash = openTrash(journal.place);
    QHash<int, QList<qsizetype>> sidecars; // by the seq of their file
    QHash<int, qsizetype> bySeq;
    for (qsizetype i = 0; i < journal.entries.size(); ++i) {
        bySeq.insert(journal.entries[i].seq, i);
        if (journal.entries[i].of >= 0)
            sidecars[journal.entries[i].of].append(i);
    }
    auto waiting = [](const JournalEntry &entry) {
        return entry.state == JournalEntry::State::Moved && !entry.back && !entry.left;
    };
    // Each file's fate is written down as it is known, before its record in
    // the trash goes: an undo cut short goes on from there, and leaves no
    // record without its file.
    bool written = true;
    auto note = [&](const JournalEntry &entry, const UndoneFile &file) {
        report.files.append(file);
        const bool back = file.fate == UndoFate::Back;
        if (written && !writeAll(fd.get(), back ? backRecord(entry.seq) : leftRecord(entry.seq))) {
            written = false;
            report.failure =
                Failure{Problem::JournalNotWritten, errno, joinedPath(folder, names[chosen]), -1};
        }
        if (back)
            dropRecord(trash, entry);
    };
    // Records an undo cut short left behind.
    for (const JournalEntry &entry : std::as_const(journal.entries)) {
        if (entry.back)
            dropRecord(trash, entry);
    }
    for (const JournalEntry &entry : std::as_const(journal.entries)) {
        if (!waiting(entry))
            continue;
        // A sidecar goes back with its file, where that is to go back too.
        if (entry.of >= 0 && bySeq.contains(entry.of) &&
            waiting(journal.entries[bySeq.value(entry.of)]))
            continue;
        const UndoneFile file = restore(journal.place, trash, entry);
        note(entry, file);
        if (entry.of >= 0)
            continue;
        for (const qsizetype s : sidecars.value(entry.seq)) {
            const JournalEntry &sidecar = journal.entries[s];
            if (!waiting(sidecar))
                continue;
            // Beside another picture of the same name, they would describe it.
            if (file.fate == UndoFate::NameTaken) {
                note(sidecar, UndoneFile{originalOf(journal.place, sidecar), UndoFate::WithItsFile,
                                         0, true});
                continue;
            }
            note(sidecar, restore(journal.place, trash, sidecar));
        }
    }
    if (written && !append(fd.get(), undoneRecord()))
        report.failure =
            Failure{Problem::JournalNotWritten, errno, joinedPath(folder, names[chosen]), -1};
    fd.reset();
    report.more = hasUndoableRemoval(folder);
    return report;
}

bool hasUndoableRemoval(const QByteArray &folder)
{
    const UniqueFd dir = openFolder(folder);
    if (!dir.isOpen())
        return false;
    for (const QByteArray &name : journalNames(dir.get())) {
        const UniqueFd fd(openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        QByteArray text;
        if (fd.isOpen() && readWhole(fd.get(), &text) && parseJournal(text).undoable())
            return true;
    }
    return false;
}
