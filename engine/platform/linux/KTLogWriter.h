#pragma once
// Standard output and standard error, so that no thread of the process ever waits on their
// readers (a launcher that reads them only at the end, a terminal stopped with Ctrl-S, a journal
// that stalls), while a reader that reads gets what it would get with nothing in between.
//
// writeLogWithoutWaiting makes descriptors 1 and 2 the write ends of the process's own pipes: one
// pipe for both where they are one file (a terminal, `>log 2>&1`), so that the lines keep the
// order they were written in, one each otherwise. One thread reads the pipes at all times and
// never waits on anything else; it hands what it read to a forwarding thread per pipe, which
// writes it to the real stream (kept as a saved descriptor) and alone waits as long as the reader
// takes nothing. Between the two a queue holds up to kLogQueueBytes; past it whole lines are
// dropped and counted, from the first one dropped until the forwarder takes the queue again, and
// once the reader has taken what was queued, one line there says how many were dropped. So
// engineLog's lines, sayOnStderr's and every library's (sound drivers, Mesa) go one way. The
// program's own lines are written whole, one thread's never inside another's, however long.
//
// The real streams' file descriptions are left as they were (their flags are shared with the
// shell, the terminal or the launcher). The run holds one reading thread, one or two forwarders,
// and three or four descriptors: the two saved streams and the pipes' read ends (all closed at
// exec).
//
// At the exit, once the bounded wait (kLogExitWait) has seen every line written, the real streams
// go back on 1 and 2 as they were, and what runs after (static destructors, a library's
// teardown, a sanitizer's report) writes there as with no drain; a reader that took nothing in
// that time keeps the pipes, and nothing after waits on it. What the drain still holds when the
// process ends without its exit (a fatal signal whose disposition was the default when the drain
// started, a sanitizer's report) is written to the real streams from the signal's handler (or
// the sanitizer's death callback), within a bound of its own, and the real streams go back on 1
// and 2 before the process ends.
// Then the signal ends it as without the handler: a fault of an instruction is returned to with
// the default action back, so that it faults again and a core or a debugger sees the fault itself
// (its code, its address, its frame on top); a signal sent (abort, another process) is sent again
// to the thread as it came. The thread that starts the drain (the main thread) runs the handler on
// a stack of its own, so a stack overflow there forwards too. As the first process of a pid
// namespace, which the kernel keeps from a sent signal's default, the handler leaves a sent one
// alone.
//
// A child forked (a link opener, a sound server started) gets the real streams back on 1 and 2
// before anything else runs in it. Where no drain runs (before it starts, in a forked child, after
// the exit's wait, where the threads or the pipes cannot be had, or fewer than
// kDrainNeedsFreeFiles descriptors are free: every one is then one the play needs, the window,
// the fonts, a save), the streams stay as they are, and the log's and sayOnStderr's lines are
// written only where the stream takes them at once; those it cannot take are dropped, and the
// next line it takes says how many.

#include <chrono>
#include <cstddef>

namespace kite {

// The most text held for the real streams while their reader takes nothing.
constexpr size_t kLogQueueBytes = 256 * 1024;

// The least free descriptors under which the drain takes its own (four, and enough left for the play).
constexpr int kDrainNeedsFreeFiles = 60;

// From here the log's and sayOnStderr's lines never wait on the streams' readers (see above).
// Call first in main, before anything logs; writeLogWithoutWaiting calls it too.
void writeLogAtOnce();

// Call once, early in main (after prepareProcessStart and the threads that must have their places
// first). At the process's exit what was written so far gets up to kLogExitWait to reach the
// readers.
void writeLogWithoutWaiting();

constexpr std::chrono::milliseconds kLogExitWait{250};

// Waits until what every thread wrote to stdout and stderr so far has been written to the real
// streams (or dropped), or `within` has passed; true when it was (or nothing is held). Any thread.
bool waitForLogWritten(std::chrono::milliseconds within);

}  // namespace kite
