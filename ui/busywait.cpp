// SPDX-License-Identifier: GPL-3.0-or-later
#include "busywait.h"

#include "keysandclicks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

namespace
{

// The stops of the waits going on, innermost last.
std::vector<std::function<void()>> &stops()
{
    static std::vector<std::function<void()>> list;
    return list;
}

} // namespace

BusyWait &BusyWait::instance()
{
    static BusyWait *wait = new BusyWait; // never destroyed: work may outlive everything
    return *wait;
}

void BusyWait::stop()
{
    if (!stops().empty())
        stops().back()();
}

bool BusyWait::waitFor(const QString &what, const std::shared_ptr<Waiting> &state)
{
    {
        std::unique_lock guard(state->lock);
        if (state->ready.wait_for(guard, std::chrono::milliseconds(QuickMs),
                                  [&] { return state->done; }))
            return true;
    }

    QEventLoop loop;
    bool gaveUp = false;
    bool told = false;
    state->onDone = [&loop] { loop.quit(); };
    stops().push_back([&] {
        gaveUp = true;
        loop.quit();
    });
    if (m_depth++ == 0)
        QCoreApplication::instance()->installEventFilter(this);

    QTimer busy;
    busy.setSingleShot(true);
    connect(&busy, &QTimer::timeout, this, [&] {
        told = true;
        emit busyChanged(true, what);
    });
    busy.start(BusyAfterMs - QuickMs);
    QTimer silent;
    silent.setSingleShot(true);
    connect(&silent, &QTimer::timeout, this, [&] { emit notAnswering(what); });
    silent.start(NotAnsweringAfterMs - QuickMs);

    bool done;
    {
        std::lock_guard guard(state->lock);
        done = state->done;
    }
    // Ends when the answer comes, the user stops, or the program quits
    // (which ends every event loop).
    if (!done)
        loop.exec();
    {
        std::lock_guard guard(state->lock);
        done = state->done && !gaveUp;
    }

    // What is still on its way finds no one to wake.
    state->onDone = nullptr;
    stops().pop_back();
    if (--m_depth == 0)
        QCoreApplication::instance()->removeEventFilter(this);
    if (told)
        emit busyChanged(false, what);
    if (gaveUp)
        emit stopped(what);
    return done;
}

bool BusyWait::eventFilter(QObject *watched, QEvent *event)
{
    if (m_depth == 0 || !isUserInput(event->type()))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        stop();
        return true;
    }
    // The stop button takes its clicks (and the key that clicks it).
    for (QObject *o = watched; o; o = o->parent()) {
        if (o == m_stopControl && o->isWidgetType())
            return QObject::eventFilter(watched, event);
    }
    return true;
}
