// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rawpreview.h"

#include <QByteArray>
#include <QObject>
#include <QSize>

#include <memory>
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
    // Waits a moment for a file being read, and then for the reader to end;
    // a read that hangs (a dead network mount) is left to finish on its own,
    // and its result goes nowhere.
    ~Previewer() override;

    // Asks for the preview of `path` fitted into `box`; ready() follows.
    void request(const QByteArray &path, QSize box);
    // Wants nothing any more: a result on its way is dropped.
    void cancel();

signals:
    void ready(const RawPreview &preview);

private:
    struct Shared; // between the window's thread and the reader
    void deliver(quint64 number, const RawPreview &preview);

    std::shared_ptr<Shared> m_shared;
    std::thread m_reader;
    quint64 m_number = 0; // of the request that counts; the window's thread only
};
