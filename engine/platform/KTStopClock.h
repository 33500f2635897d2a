#pragma once
// What a platform saw of the time the program stood without running: the process was stopped
// and continued (job control, a stop signal), or the machine slept. The director asks it to tell
// such a stop from a frame that was merely slow: only a stop's time is left out of the game's
// time, and only presses made during a stop are dropped.

#include <cstdint>

namespace kite {

// Totals since the platform began to watch; they only grow.
struct KTStops {
    uint64_t count = 0;   // stops seen
    double seconds = 0;   // the director's clock's seconds they took (at least the stops' length,
                          // at most a few hundredths of a second more each)
};

// Reads the totals; called on the main thread only.
using KTStopClock = KTStops (*)();

}  // namespace kite
