// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors.h"
#include "removalresult.h"
#include "services.h"
#include "undo.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

struct ShootScan;
class ListedLooks;
class JobPost;

// The work behind the window: opening a folder, the scan, the looks at the
// listed files, and the removal, each a job on a thread of its own.
//
// Life cycle: Idle → Scanning → Listed (the looks run behind the list) →
// Planning → Confirming → Moving → Listed again, or back to Idle when the
// scan is forgotten. An undo (Undoing) runs from Idle or Listed and goes
// back there. A folder opens (Opening) from Idle or Listed, and the
// state goes back to where it was. Each job hands its answer back by a signal on the
// window's thread. stop() gives up a scan or a plan at once (its answer, when
// it comes, goes nowhere) and ends the moves after the file being moved. A job
// held by a share that stopped answering is never waited for, not even to
// quit: the controller's going closes the way back, and the thread ends, or
// not, on its own.
class ShootController : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Opening, Scanning, Listed, Planning, Confirming, Moving, Undoing };

    explicit ShootController(QObject *parent = nullptr);
    ~ShootController() override;

    State state() const { return m_state; }
    // A job is running that the window waits for: a folder opened, a scan, a
    // plan or the moves.
    bool busy() const
    {
        return m_state == State::Opening || m_state == State::Scanning ||
               m_state == State::Planning || m_state == State::Moving || m_state == State::Undoing;
    }
    // The last scan, while it is listed.
    const std::shared_ptr<const ShootScan> &scan() const { return m_scan; }
    // The looks behind the list, once they have ended.
    const ListedLooks *looks() const;

    // What opens where the folder asked for cannot be opened.
    enum class Fallback {
        None,
        Nearest,     // the nearest folder above it that can, else the home folder
        FilesFolder, // where it is a file (or anything but a folder): the folder it is in
        // As Nearest, but the folder asked for, where it opens, is not read:
        // it is answered with no entries, for the lists shown to stay.
        StillThere,
    };
    // Opens a folder (made clean) and lists its subfolders and its files
    // that match `mask`. False, and nothing done, while another job runs.
    bool openFolder(const QString &folder, const QString &mask, Fallback fallback = Fallback::None);
    // A new scan of `folder` for `type`; the last one is forgotten first.
    void startScan(const QString &folder, const QString &type);
    void forgetScan();
    // Reads how the files at these entries of the scan's RAW folder were
    // shot (lines typed or changed); typedLooked() tells.
    void lookAt(const QList<qsizetype> &entries);
    // Plans the removal of these lines of the pending list; then asks for a
    // confirmation (confirmationNeeded) or ends at once (removalEnded). While
    // a removal goes on, its scan is neither forgotten nor replaced.
    void startRemoval(const LineList &lines);
    // The user's answer to the confirmation.
    void answer(RemovalAnswer answer);
    void stop();

    // Tidies up after removals cut short (a crash), then tells whether any
    // removal can be undone (undoAvailable). Once, at the start.
    void tidyJournals();
    // Brings the files of the latest removal not undone yet back from the
    // trash (Undoing), then undoEnded. False, and nothing done, while
    // another job runs.
    bool undo();
    bool canUndo() const { return m_canUndo; }
    // Where the removals are written down; the user's state folder unless set.
    void setJournalFolder(QByteArray folder) { m_journalFolder = std::move(folder); }

    // Asked on the moves' thread before each file; false stops the moves
    // there. Tests stop them at a file of their choosing with it.
    using BeforeEachMove = std::function<bool(int done)>;
    void setBeforeEachMove(BeforeEachMove beforeEachMove)
    {
        m_beforeEachMove = std::move(beforeEachMove);
    }

    static constexpr int BusyAfterMs = 300;
    static constexpr int NotAnsweringAfterMs = 5000;

signals:
    void stateChanged(ShootController::State state);
    // A folder opened, a scan or a plan has gone on for 300 ms (true), or has
    // ended after that (false).
    void waitingLong(bool waiting);
    // A scan or a plan has had no answer for 5 s.
    void notAnswering();
    // One of them given up by stop(): `what`, the state it was in.
    void stopped(ShootController::State what);
    // `asked` opened as `folder` (another where nearest), with what it holds:
    // `order`, the files in folder order.
    void folderOpened(const QString &asked, const QString &folder, const QStringList &subfolders,
                      const NameList &files, const QList<qsizetype> &order);
    void folderNotOpened(const QString &asked, const Failure &failure);
    void scanEnded(); // listed: scan() is it
    void scanFailed(const Failure &failure);
    void looksEnded();
    void typedLooked(const QList<qsizetype> &rawOnly);
    void confirmationNeeded(const RemovalSummary &summary);
    // The moves so far; `answering`: false when the volume has not answered
    // for 5 s.
    void moving(int done, int total, bool answering);
    // The moves were stopped: they end after the file being moved.
    void stoppingMoves();
    void removalEnded(const LineList &lines, const RemovalResult &result);
    void undoAvailable(bool available);
    void undoEnded(const UndoReport &report);
    // A job failed in a way no state tells: `what` where `failure` has no problem.
    void failed(const Failure &failure, const QString &what);

private:
    struct Removal;
    struct Progress;
    void setState(State state);
    void startLooks();
    void stopLooks();
    void lookAtTyped();
    void scanned(quint64 job, std::shared_ptr<ShootScan> scan, const Failure &failure,
                 const QString &what);
    struct Opened;
    void opened(quint64 job, const std::shared_ptr<Opened> &opened);
    void planned(quint64 job, const Failure &failure, const QString &what);
    void moved(quint64 job, bool finished, const Failure &failure, const QString &what);
    void endRemoval(const RemovalResult &result);
    void setCanUndo(bool can);
    QByteArray journalFolderNow() const;

    std::shared_ptr<JobPost> m_post;
    State m_state = State::Idle;
    State m_beforeOpening = State::Idle;
    quint64 m_job = 0;        // the scan or removal running; an answer of another goes nowhere
    quint64 m_generation = 0; // of the scan listed: looks at a forgotten one go nowhere
    std::shared_ptr<const ShootScan> m_scan;
    std::shared_ptr<ListedLooks> m_looks;
    bool m_looksEnded = false;
    QList<qsizetype> m_typed; // entries still to look at
    bool m_lookingAtTyped = false;
    std::shared_ptr<Removal> m_removal;
    std::shared_ptr<Progress> m_progress;
    BeforeEachMove m_beforeEachMove;
    QTimer m_busyTimer;
    QTimer m_silentTimer;
    bool m_waitingLong = false;
    bool m_canUndo = false;
    quint64 m_undoTold = 0;     // how often a removal or an undo has said whether one can be undone
    QByteArray m_journalFolder; // empty: the user's
};
