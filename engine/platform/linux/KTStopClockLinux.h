#pragma once
// The stop clock on Linux (platform/KTStopClock.h).
// - A stop: SIGCONT is caught, and its handler counts the continue and notes when it came on the
//   monotonic clock. The stop began after the program was last seen running (the last reading),
//   so its length is taken from then to the continue: never less than it lasted, and no more
//   than that and what ran of the frame before it. Under a quarter of a second it is no stop
//   (a throttle's short stops, a continue sent to the running program): its time is play.
// - A sleep of the machine: the boot-time clock runs on through it, the monotonic clock does not,
//   so the one gains on the other. The director's clock is the monotonic one (steady_clock), which
//   leaves the sleep out already: it is a stop of no seconds.
// A stop that sends no SIGCONT (a debugger's, a frozen control group) is not seen here, nor one
// while SIGCONT is blocked. Once SIGCONT is caught, a sleep or a wait (nanosleep, poll) that a
// continue cuts short ends with EINTR, on whichever thread the signal finds.

#include <cstdint>

#include "platform/KTStopClock.h"

namespace kite {

// Catches SIGCONT for the stop clock, once. As for the other signals the program catches, the
// programs it starts get the default back; a program started with SIGCONT ignored leaves it so (and
// sees no stops), and a handler someone else set is left in place.
void watchProcessStops();

// The totals (a KTStopClock). The first reading starts them.
KTStops readProcessStops();

// The clock readings a stop clock adds up, apart from the clocks and the signal.
class KTStopTally {
public:
    // One reading, in nanoseconds: the boot-time clock, then the monotonic clock, each read after
    // the continues counted so far and the monotonic time of the last of them.
    KTStops read(int64_t boottime, int64_t monotonic, uint32_t continues, int64_t continuedAt);

private:
    bool m_started = false;
    int64_t m_ranAt = 0;    // the monotonic time of the last reading: the program ran then
    int64_t m_asleep = 0;   // boot-time minus monotonic: the time the machine has slept
    uint32_t m_continues = 0;
    KTStops m_totals;
};

}  // namespace kite
