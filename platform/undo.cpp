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

// The journals in the folder, newest first (their names begin with the time).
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
    struct stat st, above;
    const QByteArray up = parentPath(place.topdir);
    // A folder that is no mount point is what a card's mount point is while
    // the card is out.
    if (fstat(top.get(), &st) != 0 ||
        (place.topdir != "/" && stat(up.constData(), &above) == 0 && above.st_dev == st.st_dev))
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
    if (isSameFile(seen, found, rules))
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
    if (writeAll(journalFd, records))
        fdatasync(journalFd);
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
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%020lld-%d",
                  qint64(now.tv_sec) * 1000000000LL + now.tv_nsec, int(getpid()));
    m_path = joinedPath(m_folder, QByteArray(stamp) + Suffix.toByteArray());
    m_fd.reset(open(m_path.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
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
    if (!m_fd.isOpen())
        return;
    if (!writeAll(m_fd.get(), record)) {
        m_failure = Failure{Problem::JournalNotWritten, errno, m_path, -1};
        m_fd.reset();
    }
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
    write(endedRecord());
    if (m_fd.isOpen())
        fdatasync(m_fd.get());
    m_fd.reset();
    // The oldest go, but never one another removal is writing or undoing.
    const UniqueFd folder = openFolder(m_folder);
    if (!folder.isOpen())
        return;
    const QList<QByteArray> names = journalNames(folder.get());
    for (qsizetype i = KeptRemovals; i < names.size(); ++i) {
        if (lockJournal(folder.get(), names[i]).isOpen())
            unlinkat(folder.get(), names[i].constData(), 0);
    }
}

void tidyInterrupted(const QByteArray &folder, const QByteArray &trashDir)
{
    const UniqueFd dir = openFolder(folder);
    if (!dir.isOpen())
        return;
    for (const QByteArray &name : journalNames(dir.get())) {
        const UniqueFd fd = lockJournal(dir.get(), name);
        QByteArray text;
        if (!fd.isOpen() || !readWhole(fd.get(), &text))
            continue;
        Journal journal = parseJournal(text);
        if (!journal.valid || journal.ended ||
            (!trashDir.isEmpty() && journal.place.trashDir != trashDir) ||
            volumeThere(journal.place) != VolumeThere::Same)
            continue;
        tidy(fd.get(), journal);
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
    if (!trash.files.isOpen() ||
        fstatat(trash.files.get(), entry.trashName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !isTrashed(trash, entry, st, place.rules)) {
        file.fate = UndoFate::NotInTrash;
        file.error = trash.files.isOpen() ? 0 : trash.error;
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
    // Back in place: its record would now name a file that is not in the trash.
    unlinkat(trash.info.get(), (entry.trashName + ".trashinfo").constData(), 0);
    file.fate = UndoFate::Back;
    return file;
}

} // namespace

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
        fd = lockJournal(dir.get(), names[i]);
        QByteArray text;
        if (!fd.isOpen() || !readWhole(fd.get(), &text))
            continue;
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
    QByteArray records;
    auto waiting = [](const JournalEntry &entry) {
        return entry.state == JournalEntry::State::Moved && !entry.back && !entry.left;
    };
    auto note = [&](const JournalEntry &entry, const UndoneFile &file) {
        report.files.append(file);
        records += file.fate == UndoFate::Back ? backRecord(entry.seq) : leftRecord(entry.seq);
    };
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
    records += undoneRecord();
    if (!writeAll(fd.get(), records))
        report.failure =
            Failure{Problem::JournalNotWritten, errno, joinedPath(folder, names[chosen]), -1};
    else
        fdatasync(fd.get());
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
