#include "platform/linux/KTStopClockLinux.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/KTLog.h"

namespace kite {

namespace {

// The clocks are read one after the other: a gain smaller than this is the time between the two
// reads, not a sleep.
constexpr int64_t kSleepNoise = 1000000;
// A gap shorter than this between two moments the program ran is no stop: a throttle's short
// stops. Its time counts as play and the presses made in it act, as in any frame that long.
constexpr int64_t kShortestStop = 250000000;

int64_t nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Shared by the beat and the main thread; never destroyed, as the beat runs until the process ends.
struct Watch {
    std::mutex mutex;
    KTStopTally tally;
    bool beating = false;  // main thread
};

Watch& watch() {
    static Watch* const shared = new Watch;
    return *shared;
}

// The time the calling thread has waited, ready to run, for a processor since it started (the
// kernel's count of its time on a run queue), in nanoseconds; -1 where the kernel keeps none. The
// file stays open for the thread's life (no destructor: a reading at exit still finds it).
int64_t waitedToRun() {
    thread_local int fd = -2;
    if (fd == -2) fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[96];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return -1;
    return static_cast<int64_t>(waiting);
}

KTStops noteNow(Watch& w, bool gapsAreStops, KTStopTally::Noter noter) {
    // Before the lock: waiting for it is no wait to run.
    const int64_t waited = waitedToRun();
    std::lock_guard<std::mutex> lock(w.mutex);
    // Boot-time first: the gain over the monotonic clock read after it is never more than the sleep.
    const int64_t boottime = nanoseconds(CLOCK_BOOTTIME);
    const int64_t monotonic = nanoseconds(CLOCK_MONOTONIC);
    return gapsAreStops ? w.tally.note(boottime, monotonic, noter, waited) : w.tally.noteSleeps(boottime, monotonic);
}

void* beat(void*) {
    Watch& w = watch();
    const timespec pause{0, KTStopTally::kBeatMilliseconds * 1000000L};
    for (;;) {
        noteNow(w, true, KTStopTally::Noter::kBeat);
        // A signal that cuts the pause short (none reaches this thread) only brings the note forward.
        nanosleep(&pause, nullptr);
    }
    return nullptr;
}

}  // namespace

void watchProcessStops() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    // The thread takes no signal: those the program catches go to the threads that wait for them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    // The first note before the thread's: the beat finds the readings' totals started.
    noteNow(watch(), false, KTStopTally::Noter::kReading);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, beat, nullptr);
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failed) {
        engineLog("stop clock: cannot start its thread (%s); a stopped game's time counts as play up to 5 s",
                  std::strerror(failed));
        return;
    }
    pthread_setname_np(thread, "kite-stops");
    watch().beating = true;
}

KTStops readProcessStops() {
    Watch& w = watch();
    return noteNow(w, w.beating, KTStopTally::Noter::kReading);
}

KTStops KTStopTally::note(int64_t boottime, int64_t monotonic, Noter noter, int64_t waitedToRun) {
    // The noting thread's wait since its own last note, less whatever of it may lie before the
    // last note of all (another thread's): only a wait inside the gap is taken off the gap, so a
    // stop is never counted short.
    int64_t waited = 0;
    Seen& seen = m_seen[static_cast<int>(noter)];
    if (waitedToRun >= 0) {
        if (m_started && seen.at >= 0 && seen.waited >= 0) {
            waited = waitedToRun - seen.waited - std::max<int64_t>(0, m_ranAt - seen.at);
        }
        seen = Seen{monotonic, waitedToRun};
    }
    return read(boottime, monotonic, true, std::max<int64_t>(0, waited));
}

KTStops KTStopTally::noteSleeps(int64_t boottime, int64_t monotonic) { return read(boottime, monotonic, false, 0); }

KTStops KTStopTally::read(int64_t boottime, int64_t monotonic, bool gapsAreStops, int64_t waitedToRun) {
    const int64_t asleep = boottime - monotonic;
    if (!m_started) {
        m_started = true;
        m_asleep = asleep;
        m_ranAt = monotonic;
        return m_totals;
    }
    // A gap the noting thread spent ready to run, the processor taken by others (a loaded
    // machine, a task of higher priority), is play, as a slow frame is: what is left of it is the
    // time the process was held.
    const int64_t held = monotonic - m_ranAt - waitedToRun;
    if (gapsAreStops && held >= kShortestStop) {
        ++m_totals.count;
        m_totals.seconds += static_cast<double>(held) / 1e9;
    }
    if (asleep - m_asleep > kSleepNoise) ++m_totals.count;
    m_asleep = std::max(m_asleep, asleep);
    m_ranAt = std::max(m_ranAt, monotonic);
    return m_totals;
}

}  // namespace kite
