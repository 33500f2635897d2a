#pragma once
// The stop clock on Linux (platform/KTStopClock.h).
// - A stop: a thread of the stop clock notes the monotonic time every kBeatMilliseconds, and each
//   reading notes it too: these are the moments the program is known to have run. A stop of the
//   process holds all its threads, so the first note after it finds a gap since the one before;
//   a gap of a quarter of a second or more is a stop as long as the gap (never shorter than the
//   stop, at most a beat and the wait to be run again longer). Shorter gaps are play: a throttle's
//   stops (stopped and continued every few tens of milliseconds), whatever the frame rate. A slow
//   frame leaves no gap (the beat runs on), nor does a continue sent to the running program, nor
//   a processor taken by others (the time a thread waits ready to run, which the kernel counts,
//   is taken off its gap: a loaded machine is a slow frame, not a stop). Any
//   stop is seen, whatever stopped the process (a stop signal, a debugger, a frozen control
//   group) and however SIGCONT was left by whoever started it: no signal is caught.
// - A sleep of the machine: the boot-time clock runs on through it, the monotonic clock does not,
//   so the one gains on the other. The director's clock is the monotonic one (steady_clock), which
//   leaves the sleep out already: it is a stop of no seconds.

#include <cstdint>

#include "platform/KTStopClock.h"

namespace kite {

// Starts the stop clock's thread, once (its signals blocked). When no thread can start (a limit
// on threads), that is logged and only sleeps are seen: the readings alone cannot tell a stop
// from a slow frame.
void watchProcessStops();

// The totals (a KTStopClock). The first reading starts them.
KTStops readProcessStops();

// The notes a stop clock adds up, apart from the clocks and the thread.
class KTStopTally {
public:
    static constexpr int kBeatMilliseconds = 25;
    // Who notes: the director's readings (the game's thread) or the stop clock's beat.
    enum class Noter { kReading = 0, kBeat = 1 };
    // The program runs now: the boot-time clock, then the monotonic clock read after it, in
    // nanoseconds, and the time the noting thread has waited, ready to run, for a processor since
    // it started (-1: not known). The gap since the last note, less that thread's wait inside the
    // gap, when a quarter of a second or more, is a stop.
    KTStops note(int64_t boottime, int64_t monotonic, Noter noter = Noter::kReading, int64_t waitedToRun = -1);
    // As note(), where nothing notes between the readings: a gap between two of them may be a slow
    // frame, so only sleeps count.
    KTStops noteSleeps(int64_t boottime, int64_t monotonic);

private:
    KTStops read(int64_t boottime, int64_t monotonic, bool gapsAreStops, int64_t waitedToRun);

    struct Seen {
        int64_t at = -1;      // the monotonic time of the thread's last note
        int64_t waited = -1;  // its wait to run then
    };
    Seen m_seen[2];         // by Noter
    bool m_started = false;
    int64_t m_ranAt = 0;    // the monotonic time of the last note: the program ran then
    int64_t m_asleep = 0;   // boot-time minus monotonic: the time the machine has slept
    KTStops m_totals;
};

}  // namespace kite
