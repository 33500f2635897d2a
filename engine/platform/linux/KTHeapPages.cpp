#include "platform/linux/KTHeapPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace kite {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHeapReserve = std::size_t{64} << 20;
constexpr std::size_t kMapThreshold = std::size_t{32} << 20;

bool growHeapOntoHugePages() {
    // mallopt answers 0 for an option it does not take; a sanitizer's allocator takes none.
    if (mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve)) != 1) return false;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold));

    char* const before = static_cast<char*>(sbrk(0));
    if (before == reinterpret_cast<char*>(-1)) return false;
    // More than the free top of the heap can hold, so the heap grows now by this plus the reserve;
    // freed, it stays as the reserve (malloc trims only beyond it). Volatile: the pair must run.
    void* volatile block = std::malloc(kHugePage);
    std::free(block);
    char* const after = static_cast<char*>(sbrk(0));

    // Only whole 2 MiB blocks can be large pages.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(after);
    if (after == reinterpret_cast<char*>(-1) || end <= start) return false;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}
}  // namespace

bool useHugePagesForHeap() {
    static const bool applied = growHeapOntoHugePages();
    return applied;
}

}  // namespace kite
