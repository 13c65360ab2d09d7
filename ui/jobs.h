// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The way back from a job to the object that started it. The owner closes it
// as it goes; a job that ends later posts into nothing, so it never touches
// an object, or an application, that is being torn down.
class JobPost
{
public:
    explicit JobPost(QObject *owner) : m_owner(owner) {}

    // Runs `answer` on the owner's thread, if the owner is still there.
    template <typename Answer> void post(Answer &&answer)
    {
        std::lock_guard guard(m_lock);
        if (m_owner)
            QMetaObject::invokeMethod(m_owner, std::forward<Answer>(answer), Qt::QueuedConnection);
    }
    void close()
    {
        std::lock_guard guard(m_lock);
        m_owner = nullptr;
    }

private:
    std::mutex m_lock;
    QObject *m_owner;
};

// Runs `work` on a thread of its own that nobody joins: a call into a share
// that stopped answering may never return, and neither quitting nor anything
// else waits for it (a thread pool's threads are waited for at exit). False
// when no thread could be had.
bool runDetached(std::function<void()> work);
