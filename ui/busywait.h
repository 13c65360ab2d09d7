// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// File-system work the window needs the answer of (a scan, a folder opened,
// a listing) runs on a thread of its own, so that a share whose server
// stopped answering, or a card at card speed, never freezes the window.
//
// The caller still gets its answer in place: a quick answer (a local disk)
// is simply waited for; a slow one is waited for with the window's events
// going on, the user's input held back but for stopping (Esc, or the control
// registered as the stop button). After 300 ms the window is told it is busy,
// after 5 s that the folder does not answer. Stopping gives up the wait: the
// work is left to end on its own, and its answer goes nowhere. The program
// never waits for it, not even to exit.
class BusyWait : public QObject
{
    Q_OBJECT
public:
    static BusyWait &instance();

    // Runs `work` off the window's thread; its answer, or nothing when the
    // user stopped the wait (or the program is quitting). An exception thrown
    // by `work` is thrown here. `what` names the folder for the messages.
    template <typename T> std::optional<T> run(const QString &what, std::function<T()> work)
    {
        auto state = std::make_shared<Answer<T>>();
        std::thread([state, work = std::move(work)] {
            std::optional<T> value;
            std::exception_ptr error;
            try {
                value.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard guard(state->lock);
                state->value = std::move(value);
                state->error = error;
                state->done = true;
            }
            state->ready.notify_all();
            // The window's thread is woken if it still waits; the answer is
            // kept alive until then by this copy.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [state] {
                        if (state->onDone)
                            state->onDone();
                    },
                    Qt::QueuedConnection);
        }).detach();
        if (!waitFor(what, state))
            return std::nullopt;
        std::lock_guard guard(state->lock);
        if (state->error)
            std::rethrow_exception(state->error);
        return std::move(state->value);
    }

    // Whether a wait is going on (input is held back meanwhile).
    bool busy() const { return m_depth > 0; }
    // Gives up the innermost wait.
    void stop();
    // The control that stops a wait when clicked (one at a time).
    void setStopControl(QObject *control) { m_stopControl = control; }

    // The time a quick answer is simply waited for.
    static constexpr int QuickMs = 50;
    static constexpr int BusyAfterMs = 300;
    static constexpr int NotAnsweringAfterMs = 5000;

signals:
    // A wait has gone on for 300 ms (busy) or ended after that (not busy).
    void busyChanged(bool busy, const QString &what);
    // A wait has gone on for 5 s.
    void notAnswering(const QString &what);
    // A wait was given up by the user.
    void stopped(const QString &what);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Waiting {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        // Set and read on the window's thread only.
        std::function<void()> onDone;
    };
    template <typename T> struct Answer : Waiting {
        std::optional<T> value;
        std::exception_ptr error;
    };

    BusyWait() = default;
    bool waitFor(const QString &what, const std::shared_ptr<Waiting> &state);

    int m_depth = 0;
    QPointer<QObject> m_stopControl; // a window and its button come and go
};
