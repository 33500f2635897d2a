#pragma once
// The GL driver's own threads, looked at before the window opens.
//
// Mesa's software rasterizer (llvmpipe) starts its threads when the context opens: one per core
// to rasterize and as many for compute work. Where fewer can start (a limit on a user's processes,
// RLIMIT_NPROC, or on a group's tasks), it goes on with the ones it got and then waits forever for
// work from those that never started, in the first frame's swap or at exit; the SIGTERM that would
// end the game only reaches the event queue of a loop that no longer turns. With LP_NUM_THREADS=0,
// read when the context opens, it starts none and draws on the calling thread.

#include <string>

namespace kite {

// How many of `wanted` threads can run at once now: started, held until all are, then ended.
int threadsThatCanStart(int wanted);

// Answers how many of `wanted` threads can start: threadsThatCanStart, or a test's figure.
using KTThreadProbe = int (*)(int wanted);

// The threads the driver starts with a context: a rasterizer and a compute thread per core (none
// on one core), and one for its disk cache.
int driverThreadsWanted();

// Call before the GL context opens. When fewer threads than the driver starts can start, has the
// driver draw without threads of its own for this run (LP_NUM_THREADS=0 in the environment) and
// says so in one log line; leaves it as it is when the user set LP_NUM_THREADS to a value. True
// when it did.
bool guardDriverThreads(KTThreadProbe probe = threadsThatCanStart);

// Call once the GL context is open, whether or not it opened: a variable the guard set is taken
// out of the environment again (or emptied again, when it was there empty).
void endDriverThreadsGuard();

}  // namespace kite
