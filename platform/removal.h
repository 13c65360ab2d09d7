// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors.h"
#include "posixfiles.h"
#include "shootscan.h"
#include "shotorigin.h"
#include "trash.h"
#include "undo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct stat;

// What becomes of one line handed to a removal, or of a sidecar that goes with
// a line's file. Kept small, a million lines make a million of them: the
// text is the line's own (RemovalRequest::lineOf), the name the scan's.
struct RemovalItem {
    Failure failure; // Problem::None: it goes (or went) to the trash
    // What it was when checked (its size a link's own), to see it is still the same.
    FileIdentity checked;
    qint32 entry = -1;     // its entry in the scan's RAW folder
    qint32 sameAs = -1;    // names the same file as that earlier item, and shares its fate
    qint32 sidecarOf = -1; // a sidecar (.xmp …) of that item's file, not a line
    bool moved = false;
    bool shared = false;      // "NAME.xmp": goes last, and only when no "NAME.*" is left
    bool twinPresent = false; // a typed line's file whose JPG is there: it goes only if agreed
    bool rawOnly = false;     // its maker note says the camera wrote no JPG beside it
};

// What one look at a file of the scanned RAW folder found.
struct FileLook {
    Problem problem = Problem::None;         // Gone, Changed, Folder or NotAFile
    int error = 0;                           // of a look that failed
    FileIdentity identity;                   // of a file found as it should be
    ShotOrigin origin = ShotOrigin::Unknown; // as its maker note says, read from `identity`
};

// Looks, on a thread of its own while the user reads the list, at each file
// a scan listed, as a removal would before asking, and reads how it was shot.
// A removal takes these looks in place of its own for as long as the RAW
// folder has not changed since; it looks again at each file right before
// moving it anyway. How a file was shot holds for as long as the file is the
// version read, whatever else changed in the folder.
class ListedLooks
{
public:
    explicit ListedLooks(std::shared_ptr<const ShootScan> scan);

    // Takes a while for a large list; stop() ends it at its next files.
    void run();
    void stop(); // from any thread
    // Waits at most `timeout` for a run to end (a stopped share may hold it
    // longer); true when it has ended.
    bool waitEnded(std::chrono::milliseconds timeout) const;
    void waitEnded() const; // for as long as it takes

    // Itself, where every look was taken and the folder, now `folder`, is as it was then.
    const ListedLooks *valid(const struct stat &folder) const;
    // The look at that entry of the RAW folder, where it is a listed one.
    const FileLook *at(qsizetype entry) const;
    // The same once every listed file was looked at, whatever changed since:
    // on a card, what each listed file was.
    const FileLook *lookedAt(qsizetype entry) const;

    // Once a run has ended, not stopped: whether every listed file was looked
    // at, and how each was shot (in the scan's line order). Their `identity`
    // says which version was read.
    bool noted() const { return m_noted.load(std::memory_order_acquire); }
    const QList<FileLook> &notes() const { return m_notes; }
    // The note at that entry where it was taken from `now`'s very version
    // (`anyVersion`: whatever version it was taken from).
    std::optional<ShotOrigin> noteAt(qsizetype entry, const FileIdentity &now,
                                     bool anyVersion = false) const;
    // The bytes read for the notes.
    qint64 noteBytes() const { return m_noteBytes; }

private:
    void look();

    const std::shared_ptr<const ShootScan> m_scan;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_noted{false};
    mutable std::mutex m_endLock;
    mutable std::condition_variable m_end;
    bool m_ended = false;
    qint64 m_folderModified = 0;
    QList<FileLook> m_notes;     // per listed line, once noted
    QList<qint32> m_lineOfEntry; // per entry of the RAW folder: its line, or -1
    qint64 m_noteBytes = 0;
};

struct TrashDestination {
    bool home = false;
    QByteArray trashDir;
    QByteArray topdir; // the volume's top folder, for a volume's trash
};

// What the user is asked to agree to.
struct RemovalSummary {
    int fileCount = 0;     // the files the lines name
    int sidecarCount = 0;  // their sidecars, which go with them
    qint64 totalBytes = 0; // of both
    QList<TrashDestination> destinations;
    bool noTwinPictures = false; // the scan found no picture at all in the JPG folder
    int withTwin = 0;            // files that go although their JPG is there (typed lines)
    // Of fileCount: files the camera wrote without a JPG, which stay unless
    // the user asks for them too, and their bytes with their sidecars'.
    int rawOnlyCount = 0;
    int rawOnlySidecarCount = 0;
    qint64 rawOnlyBytes = 0;
};

// Moves the files that lines of the pending list name, from the RAW folder a
// scan read, to the trash. Planning looks and changes nothing; only execute()
// does, and only to files that are still the ones the scan saw.
class RemovalRequest
{
public:
    explicit RemovalRequest(const ShootScan &scan, QByteArray homeTrash = homeTrashPath());
    ~RemovalRequest();
    RemovalRequest(const RemovalRequest &) = delete;
    RemovalRequest &operator=(const RemovalRequest &) = delete;

    // Writes each move down in a journal in `folder` as it goes, for undoing
    // it later; where no folder is given, nothing is written.
    void keepJournal(QByteArray folder) { m_journalFolder = std::move(folder); }
    // Why the journal could not be written, where it could not.
    Failure journalFailure() const { return m_journal ? m_journal->failure() : Failure(); }

    // Looks taken behind the list, which plan() may take in place of its own;
    // it waits for them to end, so they must be running or have run.
    void useLooks(std::shared_ptr<const ListedLooks> looks) { m_looks = std::move(looks); }
    // Plans lines, each a name inside the scanned RAW folder, and checks their files.
    void plan(const LineList &lines);

    RemovalSummary summary() const;
    // Keeps the files the camera wrote without a JPG, and their sidecars:
    // the user did not ask for them.
    void keepRawOnly();

    // Moves what the plan found. `progress(done, total)` is asked before each
    // file and once at the end; false stops before the next file. Returns
    // false when stopped so.
    bool execute(const std::function<bool(int, int)> &progress);

    // The lines planned come first, in their order; their files' sidecars follow.
    const QList<RemovalItem> &items() const { return m_items; }
    // The text of an item: its line as handed to plan(), or a sidecar's name as shown.
    QString lineOf(qsizetype item) const;
    int movedCount() const;

private:
    bool toMove(const RemovalItem &item) const
    {
        return item.failure.problem == Problem::None && item.sameAs < 0 && !item.moved;
    }
    // A sidecar goes only with its file.
    bool goes(const RemovalItem &item) const
    {
        return toMove(item) && (item.sidecarOf < 0 || toMove(m_items[item.sidecarOf]));
    }
    bool moveOne(RemovalItem &item);
    void take(RemovalItem &item, const FileLook &look) const;
    // How the file of an item just looked at was shot: from the looks behind
    // the list where they read this very version, else read now.
    ShotOrigin originOf(const RemovalItem &item, const FileLook &look) const;
    QByteArray nameOf(const RemovalItem &item) const;
    // A failed look at a file: the card it was on may have been pulled.
    Failure lookFailed(int error, const QByteArray &path) const;
    void moveSharedSidecars();
    void startJournal();
    // The scanned volume still at its place, else why the files stay.
    Failure volumeNow() const;
    // Every item from `from` on that would still go stays, for that reason.
    void failFrom(qsizetype from, const Failure &failure);
    Failure openFolder();
    void check(qsizetype from);
    // Reads the JPG folder again: a listed file whose twin is back stays.
    void checkTwins(qsizetype from);
    void shareFates();

    const ShootScan m_scan; // shares the scan's names and lists, copies none
    QByteArray m_homeTrash;
    TrashRequest m_trash;
    QList<RemovalItem> m_items;
    // Per plan(): its first item and its lines, shared with the caller's.
    QList<std::pair<qsizetype, LineList>> m_planned;
    QHash<qsizetype, QList<qsizetype>> m_sidecars; // item -> its sidecars' items
    UniqueFd m_folderFd;
    QByteArray m_canonicalFolder;
    TrashPlace m_place;
    std::shared_ptr<const ListedLooks> m_looks;
    // The JPG folder's pictures where check() has just read that folder as
    // the RAW folder; taken by checkTwins().
    std::optional<NameList> m_picturesNow;
    bool m_keepRawOnly = false; // the user did not ask for the files shot without a JPG
    QByteArray m_journalFolder;
    std::unique_ptr<RemovalJournal> m_journal;
    JournalPlace m_journalPlace;
    JournalEntry m_going; // the file being moved, as the journal tells it
    bool m_goingWritten = false;
};
