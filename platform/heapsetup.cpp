#include "heapsetup.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

void prepareHeapForLargeLists()
{
    // 32 MiB is the largest threshold glibc takes; blocks above it still get their own mapping.
    constexpr int bigBlocksFromTheHeap = 32 << 20;
    constexpr int keepFreed = 256 << 20;
    constexpr int growBy = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, bigBlocksFromTheHeap);
    mallopt(M_TRIM_THRESHOLD, keepFreed);
    mallopt(M_TOP_PAD, growBy);

    // Grow the heap once (untouched pages cost no memory) and mark it for huge pages.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void *volatile block = std::malloc(16 << 20);
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    constexpr std::uintptr_t huge = 2 << 20;
    const std::uintptr_t from = (start + huge - 1) & ~(huge - 1);
    if (end > from)
        madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE);
}
