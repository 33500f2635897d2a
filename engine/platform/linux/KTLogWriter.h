#pragma once
// The log's lines written to standard output by a thread of their own, so that no line waits on
// the reader: a launcher that reads the output only at the end (a full pipe), a terminal stopped
// with Ctrl-S, a journal that stalls. engineLog only queues its line; the writer thread writes
// what is queued. While the reader takes nothing the queue fills up to kLogQueueBytes, and the
// lines after that are dropped and counted until the writer takes the queue again; once the
// reader has taken what was queued, one line says how many were dropped there. Standard output's
// flags are left as they are (its file description may be shared with the shell or the launcher).

#include <chrono>
#include <cstddef>

namespace kite {

// The most text the queue holds while the reader takes nothing.
constexpr size_t kLogQueueBytes = 256 * 1024;

// Call once, early in main: from then on the log goes through the writer thread (started with the
// first line). At the process's exit the lines still queued get up to kLogExitWait to be taken.
// Where no thread can start, the line is written on the caller's thread, as before.
void writeLogWithoutWaiting();

constexpr std::chrono::milliseconds kLogExitWait{250};

// Waits until the lines queued so far are written, or `within` has passed; true when written (or
// nothing is queued). Any thread but the writer's.
bool waitForLogWritten(std::chrono::milliseconds within);

}  // namespace kite
