#include "platform/linux/KTHeapPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kite {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHeapReserve = std::size_t{64} << 20;
constexpr std::size_t kMapThreshold = std::size_t{32} << 20;
// glibc's own default, set explicitly so that a preparation can put it back.
constexpr int kTrimThreshold = 128 * 1024;
// Never written: the compiler cannot know the value, so adding it stays a write (an atomic add of
// a constant zero may be made a plain load).
volatile unsigned char s_zero = 0;

std::atomic<bool> s_largePages{false};
// A preparation may still run while the program ends: what it uses is never destroyed.
struct Preparing {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;  // under mutex
};
Preparing& preparing() {
    static auto* state = new Preparing;
    return *state;
}

// The first `bytes` of the heap's free top, whole pages, clipped to the heap's end: the free top
// chunk ends at the program break, and mallinfo2's keepcost is its size. False when there is none.
bool heapTopStretch(std::size_t bytes, std::uintptr_t* from, std::uintptr_t* to) {
    const struct mallinfo2 info = mallinfo2();
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (end == static_cast<std::uintptr_t>(-1) || info.keepcost > end) return false;
    *from = (end - info.keepcost + page - 1) & ~(page - 1);
    *to = (end - *from > bytes ? *from + bytes : end) & ~(page - 1);
    return *to > *from;
}

// Faults in each page of [from, to) by a write of what it holds (an atomic add of zero), so a
// block the main thread carves from the stretch and writes meanwhile keeps its bytes. A page fault
// holds only the lock of the heap's own mapping (the whole address space's lock on kernels before
// 6.4, for that one fault); madvise's MADV_POPULATE_WRITE would do the same work under the
// address-space lock for the whole stretch, and every mmap, munmap, mprotect and brk of the main
// thread would wait for it. The stretch must stay the heap's meanwhile: a write there would crash.
void writeEachPage(std::uintptr_t from, std::uintptr_t to) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const unsigned char zero = s_zero;
    for (std::uintptr_t at = from; at < to; at += page) {
        __atomic_fetch_add(reinterpret_cast<unsigned char*>(at), zero, __ATOMIC_RELAXED);
    }
}

bool growHeapOntoHugePages() {
    // mallopt answers 0 for an option it does not take; a sanitizer's allocator takes none.
    if (mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve)) != 1) return false;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold));
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);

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
    s_largePages = applied;
    return applied;
}

void prepareHeapAhead(std::size_t bytes) {
    if (!s_largePages || bytes == 0) return;
    Preparing& state = preparing();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.running) return;
        state.running = true;
    }
    // The heap gives nothing back while the thread writes to its top (it still grows); mallopt
    // waits for a free that is trimming now, so none does once it returns. The stretch is the top
    // as it is now, where the caller's blocks will come from.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    std::uintptr_t from = 0, to = 0;
    const bool any = heapTopStretch(bytes, &from, &to);
    std::thread([any, from, to, &state] {
        if (any) writeEachPage(from, to);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.running = false;
        state.ended.notify_all();
    }).detach();
}

void waitForHeapPreparation() {
    Preparing& state = preparing();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.ended.wait(lock, [&state] { return !state.running; });
}

}  // namespace kite
