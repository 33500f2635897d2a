#pragma once
// SIGTERM and SIGINT end the program however it is busy.
//
// The frame loop takes the quit they ask for (quitSignalled, noteQuitTaken) and the program ends
// as a closed window ends it. When the frame loop has not taken it kQuitTakeWithin after the
// signal (its thread waits on a display that does not answer, on a driver, on anything), or the
// program taken so has not ended kOrderlyEndWithin after it (its last save on a disk that does
// not answer) or kQuitTakeWithin after a further quit signal, a thread of its own ends it: the
// write of the settings running then gets up to kSaveEndWithin to end and none starts after it (a
// save cut short still leaves a file that reads as the last whole save), the log says why and
// gets a moment to be written, and the process ends by the signal, as the signal's own default
// would have ended it.

#include <chrono>
#include <string>

namespace kite {

constexpr std::chrono::milliseconds kQuitTakeWithin{1500};
constexpr std::chrono::milliseconds kSaveEndWithin{400};
constexpr std::chrono::milliseconds kOrderlyEndWithin{10000};

// Call early in main, after writeLogWithoutWaiting (the ending is logged) and before SDL starts
// (SDL then leaves the two signals to it). A signal the
// program was started with ignored stays ignored; a handler already there (a program that set its
// own) still runs, after the quit is noted. The times are for tests.
void catchQuitSignals(std::chrono::milliseconds takeWithin = kQuitTakeWithin,
                      std::chrono::milliseconds saveEndWithin = kSaveEndWithin);

// True once SIGTERM or SIGINT came after catchQuitSignals. Any thread.
bool quitSignalled();

// The frame loop took the quit a signal asked for: the program is ending in order. Any thread.
void noteQuitTaken();

// Ends the process at once from any thread, whatever the others do: the settings write running
// gets up to `saveEndWithin` to end and none starts after it, `line` (when not empty) is written to
// standard error and the log's queued lines get a moment (each without waiting on a reader that
// takes nothing), then the process ends with `status`.
[[noreturn]] void endProcessNow(int status, const std::string& line,
                                std::chrono::milliseconds saveEndWithin = kSaveEndWithin);

}  // namespace kite
