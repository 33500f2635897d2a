#pragma once
// Free file descriptors: what the start asks for, and what a start that failed on them says.

#include <string>

namespace kite {

// The descriptors the window, its display connection and the GL driver take while the window
// opens, with room to spare: a failure to open it with fewer free has that shortage for cause.
constexpr int kDescriptorsToOpenTheWindow = 16;

// What a round and its save take beyond what is open once the window is up (the standard
// streams, the data folder held open and its lock, the display's connection, the driver's files,
// and whatever else was opened for the run by then, whoever opened it: the probe below finds them
// taken): the platform folder and the downloads folder, each held open from its first use, a
// second handle on the data folder for a save's folder, and a save's temporary file beside one
// file read at a time (a picture, a font, a decoder's library). The sound server's connection
// takes what is left; without it the game plays silently and says so.
constexpr int kDescriptorsForARound = 5;

// Why fewer than `wanted` file descriptors can be opened now (the process's limit of open files,
// or the system's table full), in words for a player; empty text when `wanted` can. `needing`
// names what needs them ("the window and the GL driver"). Opens and closes up to `wanted`
// descriptors to find out, so whatever is open then counts, whoever opened it.
std::string descriptorShortage(int wanted, const char* needing = "the window and the GL driver");

}  // namespace kite
