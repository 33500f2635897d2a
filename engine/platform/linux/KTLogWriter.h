#pragma once
// Standard output and standard error, so that no thread of the process ever waits on their
// readers: a launcher that reads them only at the end (a full pipe, `2>&1` too), a terminal stopped
// with Ctrl-S, a journal that stalls.
//
// writeLogWithoutWaiting makes descriptors 1 and 2 the write ends of two pipes of the process's
// own. One thread reads both pipes at all times and never waits on anything else; it hands what it
// read to a forwarding thread, which writes it to the real stream (kept as a saved descriptor) and
// may wait there as long as the reader takes nothing. Between the two a queue holds up to
// kLogQueueBytes; what comes while it is full is dropped and counted, a stream's lines from the
// first one dropped until the forwarder takes the queue again, and once the reader has taken what
// was queued, one line on that stream says how many were dropped there. So engineLog's lines,
// sayOnStderr's and every library's (sound drivers, Mesa) go one way, stdout's to stdout and
// stderr's to stderr, each stream's in order.
//
// The real streams' file descriptions are left as they were (their flags are shared with the
// shell, the terminal or the launcher): only the forwarder writes to them, and it may block.
// Where stdout and stderr are one file (a terminal, `2>&1`) one forwarder serves both, in the
// order the lines came; otherwise each has its own, so that a stalled one holds only its lines.
// The run holds one reading thread and one or two forwarders, and four descriptors: the two saved
// streams and the pipes' read ends (all closed at exec).
//
// What the drain still holds when the process ends without its exit (a fatal signal whose
// disposition was the default when the drain started, a sanitizer's report) is written to the real
// streams from the signal's handler (or the sanitizer's death callback), within a bound of its own,
// and the real streams go back on 1 and 2 before the process ends. Then the signal ends it as
// without the handler: a fault of an instruction is returned to with the default action back, so
// that it faults again and a core or a debugger sees the fault itself (its code, its address, its
// frame on top); a signal sent (abort, another process) is sent again to the thread as it came.
// The thread that starts the drain (the main thread) runs the handler on a stack of its own, so a
// stack overflow there forwards too. As the first process of a pid namespace, which the kernel
// keeps from a sent signal's default, the handler leaves a sent one alone. At the exit, once the
// bounded wait has seen every line written, each real stream goes back on its descriptor where a later
// write cannot wait on it (a regular file or a device; a pipe or a terminal opened anew, without
// blocking), so that what runs after (static destructors) writes there directly; a socket keeps
// its pipe.
//
// A child forked (a link opener, a sound server started) gets the real streams back on 1 and 2
// before anything else runs in it, and its own lines are written there as where no thread could
// start. Where the threads or the pipes cannot be had, or the limit of open files is under
// kDrainNeedsOpenFiles (there every descriptor is one the play needs: the window, the fonts, a
// save), the streams stay as they are, and the log's and sayOnStderr's lines are written only
// where the stream takes them at once: a line that would wait is dropped.

#include <chrono>
#include <cstddef>

namespace kite {

// The most text held for the real streams while their reader takes nothing.
constexpr size_t kLogQueueBytes = 256 * 1024;

// The least limit of open files under which the drain takes its four descriptors.
constexpr unsigned long kDrainNeedsOpenFiles = 64;

// Call once, early in main (after prepareProcessStart, before any thread starts). At the process's
// exit what was written so far gets up to kLogExitWait to reach the readers.
void writeLogWithoutWaiting();

constexpr std::chrono::milliseconds kLogExitWait{250};

// Waits until what every thread wrote to stdout and stderr so far has been written to the real
// streams (or dropped), or `within` has passed; true when it was (or nothing is held). Any thread.
bool waitForLogWritten(std::chrono::milliseconds within);

// Whether stdout and stderr are the game's pipes (false before writeLogWithoutWaiting, where it
// could not make them, and in a forked child).
bool standardStreamsDrained();

}  // namespace kite
