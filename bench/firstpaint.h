// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start-up is timed from the process's start to the first time its window is
// drawn: the process ends as soon as that paint is done.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

class QuitAfterFirstPaint : public QObject
{
public:
    using QObject::QObject;
    // Drawn before the event loop ran (a platform that paints at show()):
    // the caller ends there instead of entering the loop.
    bool painted() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Children are drawn and the window put on the screen in the same
        // pass as the window's own paint: the loop stops once it returns.
        // What the paint set going for later (the folder list's icons) runs
        // after the first paint, and so is not the start's; nor is the
        // window's close, which a quit() would have run.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};
