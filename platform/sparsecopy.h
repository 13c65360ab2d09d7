// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "posixfiles.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

// A file's bytes at their places in memory, each stretch read from the file
// (with pread) only when something first touches it. A parser that wants a
// whole file in memory then reads only the few places it looks at: the
// directories of a RAW file and its preview, not its 25 MB of sensor data.
//
// Unlike a mapping of the file, a card pulled or a file cut short meanwhile
// can never kill the reader with SIGBUS: what cannot be read shows as zeros,
// and failed() says so. Built on the kernel's userfaultfd, asked for faults
// of user code only (no privilege needed); where the kernel refuses it,
// start() returns false and nothing is mapped.
class SparseCopy
{
public:
    // `stillWanted` is asked before each stretch is read: false stops the
    // reading, and the rest shows as zeros (failed() then says so).
    SparseCopy(int fd, qint64 size, std::function<bool()> stillWanted = {});
    ~SparseCopy();
    SparseCopy(const SparseCopy &) = delete;
    SparseCopy &operator=(const SparseCopy &) = delete;

    bool start();
    const unsigned char *data() const { return m_base; }
    qint64 size() const { return m_size; }
    // A stretch could not be read (or was not wanted any more): the copy is
    // not the file.
    bool failed() const { return m_failed.load(); }
    bool stopped() const { return m_stopped.load(); }
    qint64 bytesRead() const { return m_bytesRead.load(); }

    // How much is read at a time: the page touched and what follows it.
    static constexpr qint64 Stretch = 32 * 1024;

private:
    void serve();
    void fill(quint64 address);

    const int m_fd;
    const qint64 m_size;
    std::function<bool()> m_stillWanted;
    unsigned char *m_base = nullptr;
    qint64 m_mapped = 0;
    UniqueFd m_faults; // the userfaultfd
    UniqueFd m_quit;   // an eventfd that ends serve()
    std::thread m_server;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<qint64> m_bytesRead{0};
};
