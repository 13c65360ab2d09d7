// SPDX-License-Identifier: GPL-3.0-or-later
#include "sparsecopy.h"

#include "posixfiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// Presents a file as memory whose pages are read on first touch. start() maps anonymous pages and
// registers them with userfaultfd; a thread in serve() then passes each missing-page fault to
// fill(), which copies in the whole stretch around it while the reader blocks. After a failed read
// or a refusal by the callback, m_failed is set and later stretches are filled with zeros, so the
// bytes mean something only while it is unset.
constexpr qint64 PageSize = 4096;

int openFaults()
{
#ifdef UFFD_USER_MODE_ONLY
    // Faults of user code only: allowed to every user since Linux 5.11.
    const int faults = int(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
    // EINVAL is how a kernel that does not know the flag answers; only then is the plain call
    // tried. Other errors go back as -1.
    if (faults >= 0 || errno != EINVAL)
        return faults;
#endif
    return int(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
}

} // namespace

SparseCopy::SparseCopy(int fd, qint64 size, std::function<bool()> stillWanted)
    : m_fd(fd), m_size(qMax<qint64>(size, 0)), m_stillWanted(std::move(stillWanted))
{
}

SparseCopy::~SparseCopy()
{
    // The thread has to end before the unmapping below, since fill() copies into that memory.
    if (m_server.joinable()) {
        const quint64 one = 1;
        if (write(m_quit.get(), &one, sizeof one) != sizeof one)
            m_server.detach(); // cannot happen with an eventfd; never hang here
        else
            m_server.join();
    }
    if (m_base)
        munmap(m_base, size_t(m_mapped));
}

bool SparseCopy::start()
{
    // A second call reports the mapping already there; an empty file gets none.
    if (m_size == 0 || m_base)
        return m_base != nullptr;
    // Stretches are whole pages of 4 KB; with larger pages the caller reads
    // as it did before.
    if (sysconf(_SC_PAGESIZE) != PageSize)
        return false;
    // Rounded up to whole pages: 5000 bytes map 8192.
    m_mapped = (m_size + PageSize - 1) / PageSize * PageSize;
    void *base = mmap(nullptr, size_t(m_mapped), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return false;
    m_faults.reset(openFaults());
    uffdio_api api{};
    api.api = UFFD_API;
    uffdio_register area{};
    area.range.start = quint64(base);
    area.range.len = quint64(m_mapped);
    area.mode = UFFDIO_REGISTER_MODE_MISSING;
    m_quit.reset(eventfd(0, EFD_CLOEXEC));
    // The UFFDIO_API handshake has to precede the registration, or the kernel refuses it.
    if (!m_faults.isOpen() || !m_quit.isOpen() || ioctl(m_faults.get(), UFFDIO_API, &api) != 0 ||
        ioctl(m_faults.get(), UFFDIO_REGISTER, &area) != 0) {
        munmap(base, size_t(m_mapped));
        return false;
    }
    // Set only once nothing can fail any more, and before the thread starts, which reads it.
    m_base = static_cast<unsigned char *>(base);
    m_server = std::thread([this] { serve(); });
    return true;
}

void SparseCopy::serve()
{
    pollfd watched[2] = {{m_faults.get(), POLLIN, 0}, {m_quit.get(), POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
        uffd_msg message;
        // The descriptor does not block, so a read that finds no message just leads back to
        // poll().
        const ssize_t got = read(m_faults.get(), &message, sizeof message);
        if (got == sizeof message && message.event == UFFD_EVENT_PAGEFAULT)
            fill(message.arg.pagefault.address);
    }
    // Never leave the reader waiting on a page: from here on, the kernel
    // hands out zeros.
    m_failed = true;
    // Unregistered first, then woken: a reader woken earlier could fault again with nobody left to
    // answer.
    uffdio_range all{quint64(m_base), quint64(m_mapped)};
    ioctl(m_faults.get(), UFFDIO_UNREGISTER, &all);
    ioctl(m_faults.get(), UFFDIO_WAKE, &all);
}

void SparseCopy::fill(quint64 address)
{
    const qint64 offset = qint64(address - quint64(m_base)) / Stretch * Stretch;
    const qint64 length = qMin(Stretch, m_mapped - offset);
    const quint64 destination = quint64(m_base) + quint64(offset);
    // Once m_failed is set, the callback is not asked again.
    const bool wanted = !m_failed && (!m_stillWanted || m_stillWanted());
    if (!wanted && !m_failed)
        m_stopped = true;
    if (wanted) {
        alignas(PageSize) static thread_local unsigned char bounce[Stretch];
        const qint64 inFile = qBound<qint64>(0, m_size - offset, length);
        const qint64 got = preadAll(m_fd, bounce, inFile, offset);
        m_bytesRead += got;
        if (got < inFile)
            m_failed = true; // cut short or unreadable: zeros from here
        // The buffer still holds the previous stretch, so what the read did not fill is cleared:
        // for 5000 bytes in 8192, the last 3192.
        std::memset(bounce + got, 0, size_t(length - got));
        uffdio_copy copy{};
        copy.dst = destination;
        copy.src = quint64(bounce);
        copy.len = quint64(length);
        if (ioctl(m_faults.get(), UFFDIO_COPY, &copy) != 0) {
            // A page of the stretch is there already: the others one by one.
            for (qint64 page = 0; page < length; page += PageSize) {
                uffdio_copy one{};
                one.dst = destination + quint64(page);
                one.src = quint64(bounce + page);
                one.len = quint64(PageSize);
                ioctl(m_faults.get(), UFFDIO_COPY, &one);
            }
        }
    } else {
        // A stop counts as a failure too, so no later stretch mixes file bytes in after zeros.
        m_failed = true;
        uffdio_zeropage zeros{};
        zeros.range.start = destination;
        zeros.range.len = quint64(length);
        if (ioctl(m_faults.get(), UFFDIO_ZEROPAGE, &zeros) != 0) {
            for (qint64 page = 0; page < length; page += PageSize) {
                uffdio_zeropage one{};
                one.range.start = destination + quint64(page);
                one.range.len = quint64(PageSize);
                ioctl(m_faults.get(), UFFDIO_ZEROPAGE, &one);
            }
        }
    }
    // Whatever happened, the reader must not wait on this page for ever.
    uffdio_range page{address / PageSize * PageSize, quint64(PageSize)};
    // A successful copy wakes the reader itself; this covers the calls that failed.
    ioctl(m_faults.get(), UFFDIO_WAKE, &page);
}
