// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

// A shoot's name lists are megabytes, filled once, front to back. On virtual
// machines each 4 KiB page of fresh memory costs a fault that took longer than
// the scan's own work; on a huge page, 512 of them cost one. The system gives
// huge pages to a range that asks (transparent_hugepage "madvise"), so a
// listing asks for the name buffers it is about to fill, and the preview
// reader for its file buffer, and nothing else.
inline void adviseHugePages(const void *data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t end = (begin + bytes) & ~(Huge - 1);
    // Only whole huge pages inside the buffer: the advice never reaches memory it does not own.
    if (data && end > from)
        madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

template <typename T> void adviseHugePages(const QList<T> &list)
{
    adviseHugePages(list.constData(), std::size_t(list.capacity()) * sizeof(T));
}

inline void adviseHugePages(const QByteArray &bytes)
{
    adviseHugePages(bytes.constData(), std::size_t(bytes.capacity()));
}
