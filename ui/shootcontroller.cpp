// SPDX-License-Identifier: GPL-3.0-or-later
#include "shootcontroller.h"

#include "displayname.h"
#include "folderlisting.h"
#include "jobs.h"
#include "posixfiles.h"
#include "removal.h"
#include "shootscan.h"
#include "shotnote.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>

// A removal as its thread and the controller share it: the scan outlives the
// request that reads it.
struct ShootController::Removal {
    Removal(std::shared_ptr<const ShootScan> scanned, LineList listed)
        : scan(std::move(scanned)), request(*scan), lines(std::move(listed))
    {
    }
    const std::shared_ptr<const ShootScan> scan;
    RemovalRequest request;
    const LineList lines;
};

// How far the moves are. A report is posted only when the last one has been
// taken: a long run of quick moves does not flood the window's queue.
struct ShootController::Progress {
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> posted{false};
    std::atomic<bool> stop{false};
};

namespace
{

// Runs `work`, turning what it throws into a failure or a message.
template <typename Work> void catching(Work &&work, Failure *failure, QString *what)
{
    try {
        work();
    } catch (const PlatformError &error) {
        *failure = error.failure();
    } catch (const std::exception &error) {
        *what = QString::fromLocal8Bit(error.what());
    }
}

} // namespace

ShootController::ShootController(QObject *parent)
    : QObject(parent), m_post(std::make_shared<JobPost>(this))
{
    m_busyTimer.setSingleShot(true);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        m_waitingLong = true;
        emit waitingLong(true);
    });
    m_silentTimer.setSingleShot(true);
    connect(&m_silentTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Moving)
            emit moving(m_progress->done, m_progress->total, false);
        else
            emit notAnswering();
    });
}

ShootController::~ShootController()
{
    m_post->close();
    if (m_looks)
        m_looks->stop();
    // The file being moved is moved whole; the rest stay.
    if (m_progress)
        m_progress->stop = true;
}

const ListedLooks *ShootController::looks() const
{
    return m_looksEnded ? m_looks.get() : nullptr;
}

namespace
{

bool waitedFor(ShootController::State state)
{
    return state == ShootController::State::Opening || state == ShootController::State::Scanning ||
           state == ShootController::State::Planning;
}

} // namespace

void ShootController::setState(State state)
{
    const bool waited = waitedFor(m_state);
    const bool waits = waitedFor(state);
    m_state = state;
    if (waits && !waited) {
        m_busyTimer.start(BusyAfterMs);
        m_silentTimer.start(NotAnsweringAfterMs);
    } else if (state == State::Moving) {
        m_silentTimer.start(NotAnsweringAfterMs);
    } else if (!waits) {
        m_busyTimer.stop();
        m_silentTimer.stop();
    }
    if (!waits && m_waitingLong) {
        m_waitingLong = false;
        emit waitingLong(false);
    }
    emit stateChanged(state);
}

// A folder opened: where it went (empty where none could be), and what it holds.
struct ShootController::Opened {
    QString asked;
    QString folder;
    QStringList subfolders;
    NameList files;
    QList<qsizetype> order; // of the files, as the file list shows them
    Failure failure;        // of the folder asked for
    QString what;
};

bool ShootController::openFolder(const QString &folder, const QString &mask, Fallback fallback)
{
    if (m_state != State::Idle && m_state != State::Listed)
        return false;
    const quint64 job = ++m_job;
    m_beforeOpening = m_state;
    setState(State::Opening);
    const bool started = runDetached([post = m_post, self = this, job, folder, mask, fallback] {
        auto answer = std::make_shared<Opened>();
        answer->asked = folder;
        const bool nearest = fallback == Fallback::Nearest || fallback == Fallback::StillThere;
        // A card that is not in, a folder since removed: what is left of the
        // path, else the home folder.
        QStringList tries{folder};
        for (QString path = folder; nearest && path != u"/";) {
            const qsizetype slash = path.lastIndexOf(u'/');
            if (slash < 0)
                break;
            path = slash == 0 ? QStringLiteral("/") : path.left(slash);
            tries.append(path);
        }
        if (nearest)
            tries.append(displayName(QFile::encodeName(QDir::homePath())));
        for (qsizetype i = 0; i < tries.size(); ++i) {
            const QString path = tries[i];
            Failure failure;
            catching(
                [&] {
                    if (fallback == Fallback::StillThere && i == 0) {
                        const QByteArray bytes = nameFromDisplay(path);
                        if (!UniqueDir(opendir(bytes.constData())))
                            throw PlatformError(
                                Failure{Problem::FolderNotOpened, errno, bytes, -1});
                        return;
                    }
                    // One read for both lists: a shoot folder on a card is
                    // slow to list, and the start waits for it.
                    FolderContents contents = listFolderContents(path, mask);
                    answer->subfolders = std::move(contents.subfolders);
                    answer->files = std::move(contents.files);
                    answer->order = folderOrder(answer->files);
                },
                &failure, &answer->what);
            if (path == folder)
                answer->failure = failure;
            // A file (or anything but a folder) stands for the folder it is in.
            struct stat st;
            if (fallback == Fallback::FilesFolder && i == 0 && failure.error == ENOTDIR &&
                stat(nameFromDisplay(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
                tries.append(path.left(qMax<qsizetype>(1, path.lastIndexOf(u'/'))));
            if (failure.problem == Problem::None && answer->what.isEmpty()) {
                answer->folder = path;
                break;
            }
        }
        post->post([self, job, answer] { self->opened(job, answer); });
    });
    if (!started) {
        auto answer = std::make_shared<Opened>();
        answer->asked = folder;
        answer->what = QStringLiteral("no thread to open the folder");
        opened(job, answer);
    }
    return true;
}

void ShootController::opened(quint64 job, const std::shared_ptr<Opened> &answer)
{
    if (job != m_job || m_state != State::Opening)
        return;
    setState(m_beforeOpening);
    if (answer->folder.isEmpty()) {
        if (!answer->what.isEmpty())
            emit failed({}, answer->what);
        else
            emit folderNotOpened(answer->asked, answer->failure);
        return;
    }
    emit folderOpened(answer->asked, answer->folder, answer->subfolders, answer->files,
                      answer->order);
}

void ShootController::startScan(const QString &folder, const QString &type)
{
    if (m_removal)
        return; // a removal keeps its scan until it has ended
    forgetScan();
    const quint64 job = ++m_job;
    setState(State::Scanning);
    const bool started = runDetached([post = m_post, self = this, job, folder, type] {
        std::shared_ptr<ShootScan> scan;
        Failure failure;
        QString what;
        catching([&] { scan = std::make_shared<ShootScan>(scanShoot(folder, type)); }, &failure,
                 &what);
        post->post([=] { self->scanned(job, scan, failure, what); });
    });
    if (!started)
        scanned(job, nullptr, {}, QStringLiteral("no thread for the scan"));
}

void ShootController::scanned(quint64 job, std::shared_ptr<ShootScan> scan, const Failure &failure,
                              const QString &what)
{
    if (job != m_job || m_state != State::Scanning)
        return;
    if (!scan) {
        setState(State::Idle);
        if (failure.problem == Problem::ListingFailed)
            emit scanFailed(failure);
        else
            emit failed(failure, what);
        return;
    }
    m_scan = std::move(scan);
    setState(State::Listed);
    emit scanEnded();
    // Begun once the list is in: on two cores they would slow its filling.
    startLooks();
}

void ShootController::forgetScan()
{
    if (m_removal)
        return; // a removal keeps its scan until it has ended
    if (m_state == State::Scanning)
        ++m_job;
    ++m_generation;
    m_typed.clear();
    m_lookingAtTyped = false;
    stopLooks();
    m_scan.reset();
    if (m_state != State::Moving && m_state != State::Undoing && m_state != State::Idle)
        setState(State::Idle);
}

void ShootController::startLooks()
{
    // The files are looked at while the user reads the list, so that the
    // confirmation of a long list needs no look of its own; they also read
    // how each file was shot.
    m_looks = std::make_shared<ListedLooks>(m_scan);
    m_looksEnded = false;
    const bool started = runDetached([post = m_post, self = this, looks = m_looks] {
        looks->run();
        post->post([self, looks] {
            if (self->m_looks != looks)
                return;
            self->m_looksEnded = true;
            emit self->looksEnded();
        });
    });
    // Looks that never run would hold a click waiting for them: it looks itself.
    if (!started)
        m_looks.reset();
}

void ShootController::stopLooks()
{
    if (!m_looks)
        return;
    // They own their share of the scan and end at their next files; looks
    // held by a folder that does not answer are not waited for.
    m_looks->stop();
    m_looks.reset();
    m_looksEnded = false;
}

void ShootController::lookAt(const QList<qsizetype> &entries)
{
    if (!m_scan)
        return;
    m_typed.append(entries);
    if (!m_lookingAtTyped)
        lookAtTyped();
}

void ShootController::lookAtTyped()
{
    if (m_typed.isEmpty())
        return;
    // One batch at a time, each file read as it is now; the removal reads it
    // again before asking anyway.
    QByteArrayList names;
    for (const qsizetype entry : std::as_const(m_typed))
        names.append(m_scan->raw.names.at(entry).toByteArray());
    const bool started = runDetached([post = m_post, self = this, generation = m_generation,
                                      folder = m_scan->raw.path, entries = m_typed, names] {
        const QList<ShotOrigin> origins = readShotOriginsNow(folder, names);
        QList<qsizetype> rawOnly;
        for (qsizetype i = 0; i < origins.size(); ++i) {
            if (origins[i] == ShotOrigin::RawOnly)
                rawOnly.append(entries[i]);
        }
        post->post([self, generation, rawOnly] {
            // Another scan since: its own lines are looked at.
            if (self->m_generation != generation)
                return;
            self->m_lookingAtTyped = false;
            if (!rawOnly.isEmpty())
                emit self->typedLooked(rawOnly);
            self->lookAtTyped();
        });
    });
    if (!started)
        return; // the removal reads them itself
    m_typed.clear();
    m_lookingAtTyped = true;
}

void ShootController::startRemoval(const LineList &lines)
{
    if (!m_scan) {
        RemovalResult result;
        RemovalItem notScanned;
        notScanned.failure.problem = Problem::NotScanned;
        result.lines.fill(notScanned, lines.size());
        emit removalEnded(lines, result);
        return;
    }
    if (m_state != State::Listed)
        return; // one removal at a time
    m_removal = std::make_shared<Removal>(m_scan, lines);
    m_removal->request.keepJournal(journalFolderNow());
    // Looks still going are waited for by the plan, on its own thread.
    m_removal->request.useLooks(m_looks);
    const quint64 job = ++m_job;
    setState(State::Planning);
    const bool started = runDetached([post = m_post, self = this, job, removal = m_removal] {
        Failure failure;
        QString what;
        catching([&] { removal->request.plan(removal->lines); }, &failure, &what);
        post->post([=] { self->planned(job, failure, what); });
    });
    if (!started)
        planned(job, {}, QStringLiteral("no thread for the removal"));
}

void ShootController::planned(quint64 job, const Failure &failure, const QString &what)
{
    if (job != m_job || m_state != State::Planning)
        return;
    // The looks serve one click: the plan has taken what it needs of them,
    // and a long list's looks are as large again as its plan (a click after
    // a 否 looks for itself). On a card they are kept: there they are what
    // the listed files were, which every later click is held to.
    if (!m_scan || m_scan->raw.rules.lastingInodes)
        stopLooks();
    // A long list's plan leaves the heap full of small freed pieces; they go
    // back to the system before the question, which may stand open a while.
    malloc_trim(0);
    if (failure.problem != Problem::None || !what.isEmpty()) {
        m_removal.reset();
        setState(State::Listed);
        emit failed(failure, what);
        return;
    }
    const RemovalSummary summary = m_removal->request.summary();
    if (summary.fileCount == 0)
        return moved(job, true, {}, {});
    setState(State::Confirming);
    emit confirmationNeeded(summary);
}

void ShootController::answer(RemovalAnswer answer)
{
    if (m_state != State::Confirming)
        return;
    if (answer == RemovalAnswer::No) {
        RemovalResult result;
        result.asked = true;
        // What the plan read of how each file was shot, for the list.
        result.lines = m_removal->request.items().mid(0, m_removal->lines.size());
        return endRemoval(result);
    }
    if (answer == RemovalAnswer::Yes)
        m_removal->request.keepRawOnly();
    m_progress = std::make_shared<Progress>();
    m_progress->total = m_removal->request.summary().fileCount;
    const quint64 job = ++m_job;
    setState(State::Moving);
    const bool started = runDetached([post = m_post, self = this, job, removal = m_removal,
                                      progress = m_progress, beforeEachMove = m_beforeEachMove] {
        bool finished = false;
        Failure failure;
        QString what;
        catching(
            [&] {
                finished = removal->request.execute([&](int done, int total) {
                    progress->done = done;
                    progress->total = total;
                    if (!progress->posted.exchange(true))
                        post->post([self, job, progress] {
                            progress->posted = false;
                            if (job != self->m_job || self->m_state != State::Moving)
                                return;
                            self->m_silentTimer.start(NotAnsweringAfterMs);
                            emit self->moving(progress->done, progress->total, true);
                        });
                    if (progress->stop)
                        return false;
                    return !beforeEachMove || done >= total || beforeEachMove(done);
                });
            },
            &failure, &what);
        post->post([=] { self->moved(job, finished, failure, what); });
    });
    if (!started)
        moved(job, false, {}, QStringLiteral("no thread for the moves"));
}

void ShootController::moved(quint64 job, bool finished, const Failure &failure, const QString &what)
{
    if (job != m_job || !m_removal)
        return;
    const RemovalRequest &request = m_removal->request;
    RemovalResult result;
    result.asked = m_state == State::Moving;
    result.agreed = result.asked;
    result.stopped = !finished && failure.problem == Problem::None && what.isEmpty();
    result.moved = request.movedCount();
    const Failure journal = request.journalFailure();
    // The request's first items are the lines, in their order; its sidecars follow.
    const QList<RemovalItem> &items = request.items();
    const qsizetype lines = m_removal->lines.size();
    result.lines = items.mid(0, lines);
    for (qsizetype i = lines; i < items.size(); ++i) {
        // A sidecar whose file stayed stays too; its file's line says why.
        if (items[i].sidecarOf >= 0 && items[items[i].sidecarOf].moved) {
            result.sidecars.append(items[i]);
            result.sidecarNames.append(request.lineOf(i));
        }
    }
    if (result.moved > 0 && journal.problem == Problem::None)
        setCanUndo(true);
    endRemoval(result);
    if (failure.problem != Problem::None || !what.isEmpty())
        emit failed(failure, what);
    else if (journal.problem != Problem::None)
        emit failed(journal, {});
}

QByteArray ShootController::journalFolderNow() const
{
    return m_journalFolder.isEmpty() ? journalFolder() : m_journalFolder;
}

void ShootController::setCanUndo(bool can)
{
    ++m_undoTold;
    if (can == m_canUndo)
        return;
    m_canUndo = can;
    emit undoAvailable(can);
}

void ShootController::tidyJournals()
{
    runDetached([post = m_post, self = this, told = m_undoTold, folder = journalFolderNow()] {
        bool undoable = false;
        try {
            tidyInterrupted(folder);
            undoable = hasUndoableRemoval(folder);
        } catch (...) {
        }
        post->post([self, undoable, told] {
            // A removal or an undo since has said for itself.
            if (told == self->m_undoTold && undoable)
                self->setCanUndo(true);
        });
    });
}

bool ShootController::undo()
{
    if (m_state != State::Idle && m_state != State::Listed)
        return false;
    const State before = m_state;
    const quint64 job = ++m_job;
    setState(State::Undoing);
    const bool started =
        runDetached([post = m_post, self = this, job, before, folder = journalFolderNow()] {
            UndoReport report;
            try {
                report = undoLastRemoval(folder);
            } catch (const PlatformError &error) {
                report.outcome = UndoReport::Outcome::JournalFailed;
                report.failure = error.failure();
            } catch (...) {
                report.outcome = UndoReport::Outcome::JournalFailed;
            }
            post->post([self, job, before, report] {
                if (job != self->m_job || self->m_state != State::Undoing)
                    return;
                // The scan may have been forgotten meanwhile.
                self->setState(before == State::Listed && !self->m_scan ? State::Idle : before);
                if (report.outcome != UndoReport::Outcome::CardAbsent &&
                    report.outcome != UndoReport::Outcome::OtherCard)
                    self->setCanUndo(report.more);
                emit self->undoEnded(report);
            });
        });
    if (!started) {
        setState(before);
        return false;
    }
    return true;
}

void ShootController::endRemoval(const RemovalResult &result)
{
    const LineList lines = m_removal->lines;
    m_removal.reset();
    m_progress.reset();
    setState(m_scan ? State::Listed : State::Idle);
    emit removalEnded(lines, result);
}

void ShootController::stop()
{
    switch (m_state) {
    case State::Opening:
        ++m_job;
        setState(m_beforeOpening);
        emit stopped(State::Opening);
        break;
    case State::Scanning:
        ++m_job;
        setState(State::Idle);
        emit stopped(State::Scanning);
        break;
    case State::Planning: {
        // Stopped while the folder did not answer: as a no, nothing moves.
        ++m_job;
        const LineList lines = m_removal->lines;
        m_removal.reset();
        setState(State::Listed);
        emit stopped(State::Planning);
        RemovalResult result;
        result.asked = true;
        emit removalEnded(lines, result);
        break;
    }
    case State::Moving:
        m_progress->stop = true;
        emit stoppingMoves();
        break;
    default:
        break;
    }
}
