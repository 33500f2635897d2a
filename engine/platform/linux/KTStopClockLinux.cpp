#include "platform/linux/KTStopClockLinux.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace kite {

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the SIGCONT handler writes lock-free atomics only");

std::atomic<uint32_t> g_continues{0};
std::atomic<int64_t> g_continuedAt{0};

int64_t nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs on whichever thread the signal finds: two atomics and clock_gettime, which is
// async-signal-safe.
void onContinue(int) {
    const int saved = errno;
    g_continuedAt.store(nanoseconds(CLOCK_MONOTONIC), std::memory_order_relaxed);
    g_continues.fetch_add(1, std::memory_order_release);
    errno = saved;
}

// The two clocks are read one after the other: a gain smaller than this is the time between the
// two reads, not a sleep.
constexpr int64_t kSleepNoise = 1000000;
// A continue that ends less than this after the program was last seen running is no stop: a
// SIGCONT sent to a running program, or the short stops of a throttle (stopped and continued
// every few tens of milliseconds). Its time counts as play and the presses made in it act, as in
// any frame that long.
constexpr int64_t kShortestStop = 250000000;

}  // namespace

void watchProcessStops() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    struct sigaction current {};
    if (sigaction(SIGCONT, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = onContinue;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
}

KTStops readProcessStops() {
    static KTStopTally tally;
    const uint32_t continues = g_continues.load(std::memory_order_acquire);
    const int64_t continuedAt = g_continuedAt.load(std::memory_order_relaxed);
    // Boot-time first: the gain over the monotonic clock read after it is never more than the sleep.
    const int64_t boottime = nanoseconds(CLOCK_BOOTTIME);
    return tally.read(boottime, nanoseconds(CLOCK_MONOTONIC), continues, continuedAt);
}

KTStops KTStopTally::read(int64_t boottime, int64_t monotonic, uint32_t continues, int64_t continuedAt) {
    const int64_t asleep = boottime - monotonic;
    if (!m_started) {
        m_started = true;
        m_continues = continues;
        m_asleep = asleep;
        m_ranAt = monotonic;
        return m_totals;
    }
    if (continues != m_continues) {
        m_continues = continues;
        // Stopped after the last reading; continued at continuedAt (one or more times).
        const int64_t stood = std::min(continuedAt, monotonic) - m_ranAt;
        // A continue noted before the last reading's clock was read (stopped inside that
        // reading) is a stop all the same: its length is not known, so it counts as none.
        if (stood >= kShortestStop || continuedAt <= m_ranAt) {
            ++m_totals.count;
            if (stood > 0) m_totals.seconds += static_cast<double>(stood) / 1e9;
        }
    }
    if (asleep - m_asleep > kSleepNoise) ++m_totals.count;
    m_asleep = std::max(m_asleep, asleep);
    m_ranAt = monotonic;
    return m_totals;
}

}  // namespace kite
