#pragma once
// The stop clock on Linux (platform/KTStopClock.h).
// - A stop: a thread of the stop clock, its signals blocked, waits kBeatMilliseconds at a time and
//   notes the monotonic time after each wait. Between two notes the thread gives up the processor
//   of itself once, in its wait; to hold the process (a stop signal, a debugger, a frozen control
//   group) the kernel makes every thread give it up once more, wherever it is (a switch the kernel
//   counts for the thread, getrusage, read after the clocks at each note), and ends the wait early
//   when the process runs again. A gap of a quarter of a second or more since the beat's last note
//   with such a hold in it is a stop as long as the gap (never shorter than the stop, at most a
//   beat and the wait to be run again longer). Any other gap is play: a throttle's short stops
//   (stopped and continued every few tens of milliseconds), a continue sent to the running
//   program, and a processor taken by others however long (a loaded machine, a task of higher
//   priority): the thread then waits ready to run, which is no switch of its own, and it never
//   sleeps for its lock. One rule with or without /proc and the kernel's scheduler counts, which
//   are not read. A stop is seen however SIGCONT was left by whoever started the program: no
//   signal is caught.
// - A reading that finds the beat a quarter of a second late waits for its next note, once per
//   gap, up to a second: the beat, woken by the continue, says whether that gap was a stop as soon
//   as it has a turn, which a loaded machine can put off for half a second.
// - A sleep of the machine: the boot-time clock runs on through it, the monotonic clock does not,
//   so the one gains on the other. The director's clock is the monotonic one (steady_clock), which
//   leaves the sleep out already: it is a stop of no seconds.

#include <cstdint>

#include "platform/KTStopClock.h"

namespace kite {

// Starts the stop clock's thread, once (its signals blocked), and returns once the thread has
// taken its first note: a stop from then on is seen. When no thread can start (a limit
// on threads), that is logged and only sleeps are seen: the readings alone cannot tell a stop
// from a slow frame. The thread holds no file descriptor.
void watchProcessStops();

// The totals (a KTStopClock), from the beat's first note (without the thread, the first reading). Main thread.
KTStops readProcessStops();
// The monotonic time less the stops seen so far, in nanoseconds: the time the process ran, for a
// bound that a stop must not run out (any thread; where the stop clock has no thread, stops count
// as time run). Never counted past the time run: a stop whose note is late is waited for.
int64_t processRanNanoseconds();

// The notes a stop clock adds up, apart from the clocks and the thread.
class KTStopTally {
public:
    static constexpr int kBeatMilliseconds = 25;
    // The program runs now: the boot-time clock, then the monotonic clock read after it, in
    // nanoseconds; `held`: the process was held since the last note (the kernel cut the noting
    // thread's wait short for it). The gap since the last note, when held and a quarter of a
    // second or more, is a stop.
    KTStops note(int64_t boottime, int64_t monotonic, bool held);
    // As note(), where nothing tells a hold: a gap may be a slow frame, so only sleeps count.
    KTStops noteSleeps(int64_t boottime, int64_t monotonic);
    KTStops totals() const { return m_totals; }

private:
    KTStops read(int64_t boottime, int64_t monotonic, bool held);

    bool m_started = false;
    int64_t m_ranAt = 0;    // the monotonic time of the last note: the program ran then
    int64_t m_asleep = 0;   // boot-time minus monotonic: the time the machine has slept
    KTStops m_totals;
};

}  // namespace kite
