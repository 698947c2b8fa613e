#include "heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quill {

void PrepareHeap(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes < 4 * kHugePage || bytes > (std::size_t(1) << 34))
        return;
    // The blocks must come from the main heap (not mappings of their own)
    // and stay there once freed, so that the objects made next fill them.
    constexpr std::size_t kBlock = std::size_t(16) << 20;
    mallopt(M_MMAP_THRESHOLD, 2 * kBlock);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes * 2, 1u << 30)));
    std::vector<void*> blocks;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (std::size_t made = 0; made < bytes; made += kBlock) {
        void* block = std::malloc(kBlock);
        if (!block)
            break;
        blocks.push_back(block);
        low = std::min(low, reinterpret_cast<std::uintptr_t>(block));
        high = std::max(high, reinterpret_cast<std::uintptr_t>(block) + kBlock);
    }
    // One stretch of the heap: blocks from elsewhere would mark memory that
    // is not ours to mark.
    if (high - low <= blocks.size() * (kBlock + 4096))
        AdviseHugePages(reinterpret_cast<void*>(low), high - low);
    for (void* block : blocks)
        std::free(block);
#else
    (void)bytes;
#endif
}

void AdviseHugePages(void* block, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace quill
