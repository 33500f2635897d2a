#include "platform/linux/KTHeapPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "base/KTLog.h"

namespace kite {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHeapReserve = std::size_t{64} << 20;
constexpr std::size_t kMapThreshold = std::size_t{32} << 20;
// glibc's default trim threshold.
constexpr std::size_t kDefaultTrimThreshold = 128 * 1024;
// Never written: the compiler cannot know the value, so adding it stays a write (an atomic add of
// a constant zero may be made a plain load).
volatile unsigned char s_zero = 0;

std::atomic<bool> s_largePages{false};
// A preparation may still run while the program ends: what it uses is never destroyed.
struct Preparing {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;  // under mutex
    // The trim threshold in force (under mutex), once known: read from the environment on the
    // main thread at the first need, then as set through the engine.
    bool trimKnown = false;
    std::size_t trim = 0;
};
Preparing& preparing() {
    static auto* state = new Preparing;
    return *state;
}

// A number as glibc reads a tunable: blanks, a sign, then decimal, octal after a leading 0 or hex
// after 0x, up to the first other character (no digit: 0); too large gives the largest.
std::size_t tunableNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    std::uint64_t value = 0;
    for (;; ++text) {
        unsigned digit = 0;
        if (*text >= '0' && *text <= '9') {
            digit = static_cast<unsigned>(*text - '0');
        } else if (*text >= 'a' && *text <= 'f') {
            digit = static_cast<unsigned>(*text - 'a' + 10);
        } else if (*text >= 'A' && *text <= 'F') {
            digit = static_cast<unsigned>(*text - 'A' + 10);
        } else {
            break;
        }
        if (digit >= base) break;
        if (value > (UINT64_MAX - digit) / base) return SIZE_MAX;
        value = value * base + digit;
    }
    return static_cast<std::size_t>(negative ? 0 - value : value);
}

// The names glibc reads an allocator setting under: the tunable in GLIBC_TUNABLES and the older
// variable.
struct SettingNames {
    const char* tunable;
    const char* variable;
};
SettingNames namesOf(HeapSetting setting) {
    switch (setting) {
        case HeapSetting::MapThreshold:
            return {"glibc.malloc.mmap_threshold", "MALLOC_MMAP_THRESHOLD_"};
        case HeapSetting::TopPad:
            return {"glibc.malloc.top_pad", "MALLOC_TOP_PAD_"};
        case HeapSetting::TrimThreshold:
            break;
    }
    return {"glibc.malloc.trim_threshold", "MALLOC_TRIM_THRESHOLD_"};
}

// The value the C library took from the environment at start for a setting, if it took one.
bool settingFromEnvironment(HeapSetting setting, std::size_t* bytes) {
    const SettingNames names = namesOf(setting);
    const std::size_t nameLength = std::strlen(names.tunable);
    // GLIBC_TUNABLES is name=value pairs between colons; a later pair overrides an earlier one,
    // and the pair overrides the older variable.
    if (const char* tunables = std::getenv("GLIBC_TUNABLES")) {
        bool found = false;
        for (const char* pair = tunables; *pair;) {
            const char* end = std::strchr(pair, ':');
            if (!end) end = pair + std::strlen(pair);
            // The number stops at the colon.
            if (std::strncmp(pair, names.tunable, nameLength) == 0 && pair[nameLength] == '=') {
                *bytes = tunableNumber(pair + nameLength + 1);
                found = true;
            }
            pair = *end ? end + 1 : end;
        }
        if (found) return true;
    }
    if (const char* value = std::getenv(names.variable)) {
        *bytes = tunableNumber(value);
        return true;
    }
    return false;
}

// On the main thread, under the mutex.
std::size_t trimInForce(Preparing& state) {
    if (!state.trimKnown) {
        state.trim = kDefaultTrimThreshold;
        settingFromEnvironment(HeapSetting::TrimThreshold, &state.trim);
        state.trimKnown = true;
    }
    return state.trim;
}

void applyTrimThreshold(std::size_t bytes) {
    // mallopt takes an int and glibc widens it with its sign: -1 is the largest threshold.
    mallopt(M_TRIM_THRESHOLD, bytes > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(bytes));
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
    // A setting the user tuned stays as tuned. mallopt answers 0 for an option it does not take; a
    // sanitizer's allocator takes none (and its blocks do not grow the heap, checked below).
    if (!heapSettingTunedByUser(HeapSetting::TopPad) && mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve)) != 1) {
        return false;
    }
    if (!heapSettingTunedByUser(HeapSetting::MapThreshold)) mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold));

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

bool heapSettingTunedByUser(HeapSetting setting) {
    std::size_t ignored = 0;
    return settingFromEnvironment(setting, &ignored);
}

bool heapTunedByUser() {
    return heapSettingTunedByUser(HeapSetting::MapThreshold) || heapSettingTunedByUser(HeapSetting::TopPad) ||
           heapSettingTunedByUser(HeapSetting::TrimThreshold);
}

void keepFreedHeapMemory(std::size_t mapThreshold, std::size_t trimThreshold) {
    if (heapTunedByUser()) return;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<std::size_t>(mapThreshold, INT_MAX)));
    setHeapTrimThreshold(trimThreshold);
}

void setHeapTrimThreshold(std::size_t bytes) {
    Preparing& state = preparing();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.trimKnown = true;
    state.trim = bytes;
    if (!state.running) applyTrimThreshold(bytes);
}

std::size_t heapTrimThreshold() {
    Preparing& state = preparing();
    std::lock_guard<std::mutex> lock(state.mutex);
    return trimInForce(state);
}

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
        trimInForce(state);  // known before the thread needs it
    }
    // The heap gives nothing back while the thread writes to its top (it still grows); mallopt
    // waits for a free that is trimming now, so none does once it returns. The stretch is the top
    // as it is now, where the caller's blocks will come from. When the thread ends it puts back
    // the threshold that was in force (or the one set meanwhile).
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    std::uintptr_t from = 0, to = 0;
    const bool any = heapTopStretch(bytes, &from, &to);
    auto end = [&state] {
        std::lock_guard<std::mutex> lock(state.mutex);
        applyTrimThreshold(state.trim);
        state.running = false;
        state.ended.notify_all();
    };
    try {
        std::thread([any, from, to, end] {
            if (any) writeEachPage(from, to);
            end();
        }).detach();
    } catch (const std::exception& error) {
        // No thread (a limit on threads or processes reached, say): the caller goes on without the
        // preparation, and the next one tries again.
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) {
            engineLog("heap: cannot start a thread to prepare the heap (%s); going on without (said once)",
                      error.what());
        }
        end();
    }
}

void waitForHeapPreparation() {
    Preparing& state = preparing();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.ended.wait(lock, [&state] { return !state.running; });
}

}  // namespace kite
