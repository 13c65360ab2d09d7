#pragma once

#include "rawpreview.h"

#include <QByteArray>
#include <QObject>
#include <QSize>

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

// Reads RAW previews on a thread of its own, so that the window never waits
// for a disk or a card. Only the newest request counts: one asked while
// another is read replaces any still waiting, and a result that is no longer
// wanted is dropped. The last few previews are kept, for going back and forth.
class Previewer : public QObject
{
    Q_OBJECT
public:
    explicit Previewer(QObject *parent = nullptr);
    ~Previewer() override;

    // Asks for the preview of `path` fitted into `box`; ready() follows.
    void request(const QByteArray &path, QSize box);
    // Wants nothing any more: a result on its way is dropped.
    void cancel();
    // The path last asked for and not cancelled, if any.
    std::optional<QByteArray> wanted() const { return m_wanted; }

signals:
    void ready(const QByteArray &path, const RawPreview &preview);

private:
    struct Job {
        quint64 number = 0;
        QByteArray path;
        QSize box;
    };
    struct Kept {
        QByteArray path;
        QSize box;
        RawPreview preview;
    };
    void run();
    RawPreview read(const Job &job);
    void deliver(quint64 number, const QByteArray &path, const RawPreview &preview);

    std::optional<QByteArray> m_wanted; // the window's thread only
    quint64 m_number = 0;               // the window's thread only

    std::mutex m_lock; // guards what follows
    std::condition_variable m_wake;
    std::optional<Job> m_next;
    bool m_stop = false;
    std::list<Kept> m_kept; // the reader's only: most recent first
    std::thread m_reader;
};
