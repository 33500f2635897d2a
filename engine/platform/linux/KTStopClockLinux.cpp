#include "platform/linux/KTStopClockLinux.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/KTLog.h"

namespace kite {

namespace {

// The clocks are read one after the other: a gain smaller than this is the time between the two
// reads, not a sleep.
constexpr int64_t kSleepNoise = 1000000;
// A hold shorter than this is no stop: a throttle's short stops. Its time counts as play and the
// presses made in it act, as in any frame that long.
constexpr int64_t kShortestStop = 250000000;
// How long a reading waits at most for the beat's word on a gap it sees open. The beat, woken by
// the continue, notes as soon as it has a turn, which a loaded machine can put off for half a
// second: a reading that gave up sooner would count the stop as play. Only a beat that cannot run
// while the reader can (a debugger holding that thread alone) keeps a reading waiting this long.
constexpr auto kBeatWordWait = std::chrono::seconds(1);

int64_t nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Shared by the beat and the main thread; never destroyed, as the beat runs until the process ends.
struct Watch {
    std::mutex mutex;
    std::condition_variable beaten;
    KTStopTally tally;
    bool beating = false;     // main thread
    int64_t beatAt = -1;      // the monotonic time of the beat's last note
    int64_t awaitedAt = -1;   // the beat's note a reading last waited past (main thread)
};

Watch& watch() {
    static Watch* const shared = new Watch;
    return *shared;
}

// The times the calling thread has given up the processor of itself (gone to sleep, been
// stopped, traced or frozen), as against having it taken by others, which is not counted here.
long switchesOfItsOwn() {
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// The beat's note. Between two of them the thread gives up the processor of itself once, in its
// wait: once more means the process was held in between (a stop signal, a debugger, a freezer
// make every thread give it up), wherever in the beat that came. The count is read after the
// clocks, so a hold that comes after them falls in the next gap, as its time does. A processor
// taken by others, however long, only makes the thread wait ready to run: no switch of its own.
void noteBeat(Watch& w, long& switches) {
    // Never asleep for the lock: that would be a switch of its own. A yield is none.
    while (!w.mutex.try_lock()) sched_yield();
    std::lock_guard<std::mutex> lock(w.mutex, std::adopt_lock);
    // Boot-time first: the gain over the monotonic clock read after it is never more than the sleep.
    const int64_t boottime = nanoseconds(CLOCK_BOOTTIME);
    const int64_t monotonic = nanoseconds(CLOCK_MONOTONIC);
    const long now = switchesOfItsOwn();
    const bool held = switches >= 0 && now - switches > 1;
    switches = now;
    w.beatAt = monotonic;
    w.tally.note(boottime, monotonic, held);
}

void* beat(void*) {
    Watch& w = watch();
    const timespec pause{0, KTStopTally::kBeatMilliseconds * 1000000L};
    sigset_t none;
    sigemptyset(&none);
    long switches = -1;
    for (;;) {
        noteBeat(w, switches);
        w.beaten.notify_all();
        // Every signal is blocked here: nothing but a hold ends the wait early, and the note then
        // follows at once when the process goes on.
        sigtimedwait(&none, nullptr, &pause);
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
    Watch& w = watch();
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
    // The beat's first note starts the totals and its count of switches: a hold before it would
    // go unseen, so none may come after the return. On a loaded machine a new thread can wait
    // tens of milliseconds for its first turn.
    std::unique_lock<std::mutex> lock(w.mutex);
    w.beaten.wait(lock, [&] { return w.beatAt >= 0; });
    w.beating = true;
}

namespace {

// `oncePerGap`: the main thread's readings wait for the beat's word on a gap once; another
// thread's reading waits each time it finds the beat late.
KTStops readStops(bool oncePerGap) {
    Watch& w = watch();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (!w.beating) return w.tally.noteSleeps(nanoseconds(CLOCK_BOOTTIME), nanoseconds(CLOCK_MONOTONIC));
    // A beat a quarter of a second late: the process was held or the beat starved. Only the beat's
    // next note tells which, and it comes as soon as the beat has a turn; each such gap is waited
    // for once, so a beat that cannot run slows no frame after the first.
    const int64_t beatAt = w.beatAt;
    if ((!oncePerGap || beatAt != w.awaitedAt) && nanoseconds(CLOCK_MONOTONIC) - beatAt >= kShortestStop) {
        if (oncePerGap) w.awaitedAt = beatAt;
        w.beaten.wait_for(lock, kBeatWordWait, [&] { return w.beatAt != beatAt; });
    }
    return w.tally.totals();
}

}  // namespace

KTStops readProcessStops() { return readStops(true); }

int64_t processRanNanoseconds() {
    // The clock first: a stop that comes between the two reads is taken off without its time in
    // the clock, so the time is never counted long.
    const int64_t monotonic = nanoseconds(CLOCK_MONOTONIC);
    const KTStops stops = readStops(false);
    return monotonic - static_cast<int64_t>(stops.seconds * 1e9);
}

KTStops KTStopTally::note(int64_t boottime, int64_t monotonic, bool held) { return read(boottime, monotonic, held); }

KTStops KTStopTally::noteSleeps(int64_t boottime, int64_t monotonic) { return read(boottime, monotonic, false); }

KTStops KTStopTally::read(int64_t boottime, int64_t monotonic, bool held) {
    const int64_t asleep = boottime - monotonic;
    if (!m_started) {
        m_started = true;
        m_asleep = asleep;
        m_ranAt = monotonic;
        return m_totals;
    }
    // A gap is a stop only when the process was held in it: one the noting thread spent ready to
    // run while others had the processor (a loaded machine, a task of higher priority) is play,
    // as a slow frame is.
    const int64_t gap = monotonic - m_ranAt;
    if (held && gap >= kShortestStop) {
        ++m_totals.count;
        m_totals.seconds += static_cast<double>(gap) / 1e9;
    }
    if (asleep - m_asleep > kSleepNoise) ++m_totals.count;
    m_asleep = std::max(m_asleep, asleep);
    m_ranAt = std::max(m_ranAt, monotonic);
    return m_totals;
}

}  // namespace kite
