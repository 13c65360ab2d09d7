#include "previewer.h"

#include "posixfiles.h"

#include <QMetaObject>

#include <sys/stat.h>

namespace
{
constexpr std::size_t KeptPreviews = 8;
}

Previewer::Previewer(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<RawPreview>();
    m_reader = std::thread([this] { run(); });
}

Previewer::~Previewer()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_next.reset();
    }
    m_wake.notify_one();
    // A file being read is finished first; nothing is waiting behind it.
    m_reader.join();
}

void Previewer::request(const QByteArray &path, QSize box)
{
    m_wanted = path;
    ++m_number;
    {
        std::lock_guard guard(m_lock);
        m_next = Job{m_number, path, box};
    }
    m_wake.notify_one();
}

void Previewer::cancel()
{
    m_wanted.reset();
    ++m_number;
    std::lock_guard guard(m_lock);
    m_next.reset();
}

void Previewer::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stop || m_next.has_value(); });
            if (m_stop)
                return;
            job = std::move(*m_next);
            m_next.reset();
        }
        const RawPreview preview = read(job);
        QMetaObject::invokeMethod(
            this,
            [this, number = job.number, path = job.path, preview] {
                deliver(number, path, preview);
            },
            Qt::QueuedConnection);
    }
}

RawPreview Previewer::read(const Job &job)
{
    // A kept preview serves only while the file is the same as when it was read.
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->path != job.path || it->box != job.box)
            continue;
        struct stat st;
        const bool same = stat(job.path.constData(), &st) == 0 && st.st_size == it->preview.size &&
                          modifiedNs(st) == it->preview.modified;
        if (same) {
            m_kept.splice(m_kept.begin(), m_kept, it);
            return it->preview;
        }
        m_kept.erase(it);
        break;
    }
    RawPreview preview = readRawPreview(job.path, job.box);
    if (preview.size >= 0) {
        m_kept.push_front(Kept{job.path, job.box, preview});
        if (m_kept.size() > KeptPreviews)
            m_kept.pop_back();
    }
    return preview;
}

void Previewer::deliver(quint64 number, const QByteArray &path, const RawPreview &preview)
{
    // Asked again or cancelled since: an answer to a question no longer asked.
    if (number != m_number)
        return;
    emit ready(path, preview);
}
