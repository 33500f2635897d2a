#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal closed, the session dropped) end the program however
// it is busy.
//
// The frame loop takes the quit they ask for (quitSignalled, noteQuitTaken) and the program ends
// as a closed window ends it. A thread of its own (the backstop) ends it instead when the frame
// loop has not taken the quit kQuitTakeWithin after the signal (its thread waits on a display
// that does not answer, on a driver, on anything), when the program taken so has not ended
// kOrderlyEndWithin after the signal, nor kTeardownWithin after its last save (noteQuitSaved:
// what is left, letting go of the window, may wait on a display that does not answer), nor
// kQuitTakeWithin after a further quit signal (the player insists). Ending so, it waits for the
// write of the settings running or waiting to run (a save in flight holds what the player saw)
// up to kSaveEndWithin, far above a slow disk's, and no write starts after it (a save cut short
// still leaves a file that reads as the last whole save); the log says why and gets a moment to be
// written, and the process ends by the signal, as the signal's own default would have ended it.
//
// Every bound counts only the time the process ran: the backstop notes its wakes as the stop
// clock does (KTStopClockLinux.h), so a stop (a stop signal, a frozen control group) between
// the signal and the end is not time the program failed to end. Where no thread can start, an
// alarm of the same bounds (which counts a stop too) ends the process by the signal instead,
// without waiting for a save.

#include <chrono>
#include <string>

namespace kite {

constexpr std::chrono::milliseconds kQuitTakeWithin{1500};
constexpr std::chrono::milliseconds kSaveEndWithin{60000};
constexpr std::chrono::milliseconds kOrderlyEndWithin{10000};
constexpr std::chrono::milliseconds kTeardownWithin{5000};

// Call early in main, after writeLogWithoutWaiting (the ending is logged) and before SDL starts
// (SDL then leaves the signals to it). A signal the program was started with ignored stays
// ignored; a handler already there (a program that set its own) still runs, after the quit is
// noted. The times are for tests.
void catchQuitSignals(std::chrono::milliseconds takeWithin = kQuitTakeWithin,
                      std::chrono::milliseconds saveEndWithin = kSaveEndWithin);

// True once a quit signal came after catchQuitSignals. Any thread.
bool quitSignalled();

// The frame loop took the quit a signal asked for: the program is ending in order. Any thread.
void noteQuitTaken();

// The program ending in order after a quit signal has saved what it keeps and sent what it
// sends: the rest gets kTeardownWithin. Nothing when no quit signal came. Any thread.
void noteQuitSaved();

// Ends the process at once from any thread, whatever the others do: the settings write running
// or waiting gets up to `saveEndWithin` (of time the process runs) to end and none starts after
// it, `line` (when not empty) is written to standard error and the log's queued lines get a
// moment, then the process ends with `status`.
[[noreturn]] void endProcessNow(int status, const std::string& line,
                                std::chrono::milliseconds saveEndWithin = kSaveEndWithin);

}  // namespace kite
