#pragma once
// The GL driver's own threads, looked at before the window opens.
//
// Mesa's software rasterizer (llvmpipe) starts its threads when the context opens: one per core
// to rasterize and as many for compute work, or LP_NUM_THREADS of each (read when the context
// opens). Where fewer can start (a limit on a user's processes, RLIMIT_NPROC, or on a group's
// tasks), it goes on with the ones it got and then waits forever for work from those that never
// started, in the first frame's swap or at exit; the SIGTERM that would end the game only reaches
// the event queue of a loop that no longer turns. Each thread also takes address space (its stack
// and a heap arena of its own, some 72 MiB), so under a limit on address space (RLIMIT_AS) they
// can leave the program too little for its own work. With LP_NUM_THREADS=0 the driver starts none
// and draws on the calling thread.

#include <string>

namespace kite {

// How many of `wanted` threads can run at once now: started, held until all are, then ended.
int threadsThatCanStart(int wanted);

// Answers how many of `wanted` threads can start: threadsThatCanStart, or a test's figure.
using KTThreadProbe = int (*)(int wanted);

// The threads the driver starts with a context, given LP_NUM_THREADS as it is (null: not set)
// and the cores online: a rasterizer and a compute thread for each of `perKind` (LP_NUM_THREADS
// read as the driver reads it: a number in C's notation, decimal, octal or hex, after blanks and
// up to the first character that is no digit, taken modulo 2^32 and at most 32; anything without
// digits counts as not set, which gives one per core, none on one core), and one for its disk
// cache. `isNumber` (when given) says whether the value was read as a number.
int driverThreadsWanted(const char* value, long cores, bool* isNumber = nullptr);
// The same for the environment as it is now.
int driverThreadsWanted();

// What the guard weighs besides the variable.
struct KTDriverThreadLimits {
    int startable = 0;  // how many of the threads the driver wants can start at once
    // Bytes of address space the process may still map (RLIMIT_AS less what it maps now), and
    // what each of the driver's threads takes of it; no limit when `addressSpaceLeft` is
    // kNoAddressSpaceLimit.
    unsigned long long addressSpaceLeft = 0;
    unsigned long long bytesPerThread = 0;
};
constexpr unsigned long long kNoAddressSpaceLimit = ~0ull;
// The address space the game takes besides the driver's threads once its window is open, at
// the most measured (the context, the textures and sounds of a round: some 650-720 MiB), with
// room to spare.
constexpr unsigned long long kAddressSpaceForTheProgram = 1ull << 30;

// The guard's decision for LP_NUM_THREADS as it is (null: not set) on `cores` cores.
struct KTDriverThreadsDecision {
    int wanted = 0;           // the threads the driver would start for the value
    bool isNumber = false;    // the driver reads the value as a number
    bool drawAlone = false;   // the guard has it draw on the calling thread (LP_NUM_THREADS=0)
    bool cannotStart = false; // why: fewer threads can start than it wants
    bool noRoom = false;      //      or their address space leaves the program too little
};
KTDriverThreadsDecision decideDriverThreads(const char* value, long cores, const KTDriverThreadLimits& limits);

// The address space the process may still map, and what each of the driver's threads takes.
KTDriverThreadLimits currentAddressSpace();
using KTAddressSpaceProbe = KTDriverThreadLimits (*)();

// Call before the GL context opens. The guard stands aside when LP_NUM_THREADS holds a number the
// driver reads and whose threads can start and leave the program room under RLIMIT_AS (or when
// it holds 0). Otherwise, as when it is not set: when the threads the driver would start cannot
// all start, or would leave the program too little address space, has the driver draw without
// threads of its own for this run (LP_NUM_THREADS=0 in the environment). Says what it did, and
// a value the driver does not read as a number, in one log line. True when it set the variable.
bool guardDriverThreads(KTThreadProbe probe = threadsThatCanStart,
                        KTAddressSpaceProbe addressSpace = currentAddressSpace);

// Call once the GL context is open, whether or not it opened: a variable the guard set is put
// back as the user left it (taken out, or given its value again).
void endDriverThreadsGuard();

}  // namespace kite
