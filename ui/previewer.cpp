// SPDX-License-Identifier: GPL-3.0-or-later
#include "previewer.h"

#include "posixfiles.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace
{

constexpr std::size_t KeptPreviews = 8;

struct Job {
    quint64 number = 0;
    QByteArray path;
    QSize box;
};

// A file as it was when its preview was read: the same name on another
// card, or a file replaced or rewritten in place, is not the same version.
FileIdentity identityOfFile(const QByteArray &path)
{
    struct stat st;
    if (stat(path.constData(), &st) != 0)
        return {};
    return identityOf(st);
}

struct Kept {
    QByteArray path;
    QSize box;
    FileIdentity identity;
    RawPreview preview;
};

} // namespace

struct Previewer::Shared {
    std::mutex lock; // guards all but `kept`
    std::condition_variable wake;
    std::condition_variable finished;
    std::optional<Job> next;
    bool stop = false;
    bool done = false;
    Previewer *receiver = nullptr;  // null once the Previewer is gone
    std::list<Kept> kept;           // the reader's own: most recent first
    std::atomic<quint64> wanted{0}; // the request that counts

    RawPreview read(const Job &job)
    {
        const FileIdentity identity = identityOfFile(job.path);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->path != job.path || it->box != job.box)
                continue;
            if (isSameVersion(it->identity, identity)) {
                kept.splice(kept.begin(), kept, it);
                return kept.front().preview;
            }
            kept.erase(it);
            break;
        }
        // A read the cursor has left stops at its next stretch.
        RawPreview preview = readRawPreview(job.path, job.box, [this, number = job.number] {
            return wanted.load(std::memory_order_relaxed) == number;
        });
        if (preview.size >= 0 && !preview.stopped) {
            kept.push_front(Kept{job.path, job.box, identity, preview});
            if (kept.size() > KeptPreviews)
                kept.pop_back();
        }
        return preview;
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return stop || next.has_value(); });
                if (stop)
                    break;
                job = std::move(*next);
                next.reset();
            }
            RawPreview preview;
            try {
                preview = read(job);
            } catch (...) {
                // Out of memory on the way: no preview, and the reader goes on.
            }
            std::lock_guard guard(lock);
            // Posted while the receiver is known to be alive; Qt drops what is
            // still queued for it when it goes.
            if (receiver)
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver = receiver, number = job.number, preview] {
                        receiver->deliver(number, preview);
                    },
                    Qt::QueuedConnection);
        }
        std::lock_guard guard(lock);
        done = true;
        finished.notify_all();
    }
};

Previewer::Previewer(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<RawPreview>();
    m_shared->receiver = this;
    m_reader = std::thread([shared = m_shared] { shared->run(); });
}

Previewer::~Previewer()
{
    bool ended = false;
    {
        std::unique_lock guard(m_shared->lock);
        m_shared->receiver = nullptr;
        m_shared->stop = true;
        m_shared->wanted = 0;
        m_shared->next.reset();
        m_shared->wake.notify_one();
        ended = m_shared->finished.wait_for(guard, std::chrono::seconds(2),
                                            [this] { return m_shared->done; });
    }
    // A reader that has ended is joined: no thread of ours runs on unseen
    // once the window is gone. One held by a read that does not come back (a
    // dead network mount) would hold the window's closing as long: it is let
    // go instead. It can do no harm then: it owns its share of the state, and
    // with the receiver cleared it posts to nothing.
    if (ended)
        m_reader.join();
    else
        m_reader.detach();
}

void Previewer::request(const QByteArray &path, QSize box)
{
    ++m_number;
    m_shared->wanted = m_number;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->next = Job{m_number, path, box};
    }
    m_shared->wake.notify_one();
}

void Previewer::cancel()
{
    ++m_number;
    m_shared->wanted = m_number;
    std::lock_guard guard(m_shared->lock);
    m_shared->next.reset();
}

void Previewer::deliver(quint64 number, const RawPreview &preview)
{
    // Asked again or cancelled since: an answer to a question no longer asked.
    if (number != m_number)
        return;
    emit ready(preview);
}
