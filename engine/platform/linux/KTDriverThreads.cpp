/*
 * Decides, before the GL context opens, whether the driver may start its own threads or has to
 * draw on the calling one. guardDriverThreads reads the variable and the core count, measures the
 * address space, tries out the thread count with the probe and hands the figures to
 * decideDriverThreads, which only calculates. If that decides against the threads, the guard sets
 * the variable through g_threads, the state it shares with endDriverThreadsGuard, which therefore
 * comes after it.
 */
#include "platform/linux/KTDriverThreads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/KTLog.h"
#include "platform/linux/KTDriverVariable.h"

namespace kite {

namespace {
constexpr const char* kThreadsVariable = "LP_NUM_THREADS";
// The most the driver starts per kind.
constexpr unsigned kDriverMaxThreads = 32;
// The heap arena the C library reserves for each thread that allocates (64-bit: 64 MiB).
constexpr unsigned long long kHeapArenaBytes = 2ull * 4 * 1024 * 1024 * sizeof(long);

// The variable the guard sets, while it is set.
KTDriverVariable g_threads(kThreadsVariable);

// The bytes the process maps now, or 0 when that cannot be read.
unsigned long long addressSpaceInUse() {
    // The first field of statm is the mapped size in pages. After a failed read the 0 makes
    // currentAddressSpace count the whole limit as still free.
    FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(file, "%llu", &pages) == 1;
    std::fclose(file);
    return read ? pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) : 0;
}
}  // namespace

int threadsThatCanStart(int wanted) {
    // Each started thread sleeps until release is set, so all of them exist together; threads that
    // ended at once would free their places and the count could come out too high.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(std::max(wanted, 0)));
    for (int i = 0; i < wanted; ++i) {
        try {
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return release; });
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        // Changed under the mutex, so that a thread between testing release and falling asleep
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    // The threads use the locals above by reference, so they must end before the function returns.
    for (std::thread& thread : threads) thread.join();
    return static_cast<int>(threads.size());
}

int driverThreadsWanted(const char* value, long cores, bool* isNumber) {
    unsigned perKind = cores > 1 ? static_cast<unsigned>(std::min<long>(cores, kDriverMaxThreads)) : 0;
    bool number = false;
    if (value) {
        char* end = nullptr;
        const long read = std::strtol(value, &end, 0);
        if (end != value) {
            number = true;
            // As the driver keeps it: in an unsigned int, at most its maximum.
            perKind = std::min(static_cast<unsigned>(static_cast<unsigned long>(read)), kDriverMaxThreads);
        }
    }
    if (isNumber) *isNumber = number;
    // Without a value, 8 cores give 2 * 8 + 1 = 17. A value of "100" is capped at 32 and gives 65,
    // as does "-1", which wraps to the largest unsigned int first; "0" gives 1.
    return 2 * static_cast<int>(perKind) + 1;
}

int driverThreadsWanted() { return driverThreadsWanted(std::getenv(kThreadsVariable), sysconf(_SC_NPROCESSORS_ONLN)); }

KTDriverThreadsDecision decideDriverThreads(const char* value, long cores, const KTDriverThreadLimits& limits) {
    KTDriverThreadsDecision decision;
    decision.wanted = driverThreadsWanted(value, cores, &decision.isNumber);
    // Only its disk cache's thread, which it does without: nothing to change.
    if (decision.wanted <= 1) return decision;
    decision.cannotStart = limits.startable < decision.wanted;
    if (limits.addressSpaceLeft != kNoAddressSpaceLimit) {
        // The disk cache's thread is left out. With 17 wanted and 72 MiB each, 16 threads take
        // 1152 MiB; with the program's 1024 MiB that makes 2176 MiB, so 2048 MiB left is too
        // little.
        const unsigned long long threads = static_cast<unsigned long long>(decision.wanted - 1) * limits.bytesPerThread;
        decision.noRoom = threads > 0 && threads + kAddressSpaceForTheProgram > limits.addressSpaceLeft;
    }
    decision.drawAlone = decision.cannotStart || decision.noRoom;
    return decision;
}

KTDriverThreadLimits currentAddressSpace() {
    KTDriverThreadLimits limits;
    limits.addressSpaceLeft = kNoAddressSpaceLimit;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return limits;
    const unsigned long long inUse = addressSpaceInUse();
    // More may be mapped than the limit allows, if it was lowered later; the unsigned difference
    // would then wrap to a huge number.
    limits.addressSpaceLeft = limit.rlim_cur > inUse ? limit.rlim_cur - inUse : 0;
    size_t stack = 8u << 20;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        // Fresh attributes carry the default stack size for new threads; the 8 MiB above stand in
        // if they cannot be had.
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    limits.bytesPerThread = stack + kHeapArenaBytes;
    return limits;
}

bool guardDriverThreads(KTThreadProbe probe, KTAddressSpaceProbe addressSpace) {
    const char* value = std::getenv(kThreadsVariable);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // Measured before the probe runs, since threads started there map stacks that the C library
    // may keep after they end.
    KTDriverThreadLimits limits = addressSpace();
    const int wanted = driverThreadsWanted(value, cores);
    limits.startable = wanted > 1 ? probe(wanted) : wanted;
    const KTDriverThreadsDecision decision = decideDriverThreads(value, cores, limits);
    // What the user set, when the driver reads it as not set.
    std::string unread;
    if (value && value[0] != '\0' && !decision.isNumber) {
        unread = std::string(" (LP_NUM_THREADS='") + value + "' is no number it reads, so it starts as many as without)";
    }
    // Both texts copy the value before g_threads changes the variable, after which the pointer
    // from getenv may no longer hold.
    const std::string forValue = decision.isNumber ? std::string(" for LP_NUM_THREADS=") + value : "";
    if (!decision.drawAlone) {
        if (!unread.empty()) engineLog("platform: the GL driver starts %d threads%s", decision.wanted, unread.c_str());
        return false;
    }
    g_threads.set("0");
    // When both reasons apply, the log names the threads that cannot start.
    if (decision.cannotStart) {
        engineLog("platform: only %d of the %d threads the GL driver starts%s can start (a limit on processes, "
                  "say)%s; it draws on the game's thread for this run",
                  limits.startable, decision.wanted, forValue.c_str(), unread.c_str());
    } else {
        engineLog("platform: the %d threads the GL driver starts%s would take %llu MiB of the %llu MiB of address "
                  "space left (a limit on address space)%s; it draws on the game's thread for this run",
                  decision.wanted, forValue.c_str(),
                  static_cast<unsigned long long>(decision.wanted - 1) * limits.bytesPerThread >> 20,
                  limits.addressSpaceLeft >> 20, unread.c_str());
    }
    return true;
}

void endDriverThreadsGuard() { g_threads.restore(); }

}  // namespace kite
