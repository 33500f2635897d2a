#include "platform/linux/KTDriverThreads.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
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
constexpr int kDriverMaxThreads = 32;

// The variable the guard sets, while it is set.
KTDriverVariable g_threads(kThreadsVariable);
}  // namespace

int threadsThatCanStart(int wanted) {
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
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : threads) thread.join();
    return static_cast<int>(threads.size());
}

int driverThreadsWanted() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int perKind = cores > 1 ? static_cast<int>(std::min<long>(cores, kDriverMaxThreads)) : 0;
    return 2 * perKind + 1;
}

bool guardDriverThreads(KTThreadProbe probe) {
    const char* set = std::getenv(kThreadsVariable);
    if (set && set[0] != '\0') return false;  // the user's choice; empty is none, as the driver reads it
    const int wanted = driverThreadsWanted();
    const int started = probe(wanted);
    if (started >= wanted) return false;
    g_threads.set("0");
    engineLog("platform: only %d of the %d threads the GL driver starts can start (a limit on processes, say); it "
              "draws on the game's thread for this run",
              started, wanted);
    return true;
}

void endDriverThreadsGuard() { g_threads.restore(); }

}  // namespace kite
