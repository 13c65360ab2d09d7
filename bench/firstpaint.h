// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start-up is timed from the process's start to the first time its window is
// drawn: the process ends as soon as that paint is done.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

class QuitAfterFirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Children are drawn in the same pass as the window: quit once it returns.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};
