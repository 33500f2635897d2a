#pragma once
// What the libraries the game loads would make in the home, looked at before they load.
//
// PulseAudio's client library authenticates with the cookie in the file PULSE_COOKIE names, else
// in ~/.config/pulse/cookie; where that file is not there it makes it, with its folders (0700),
// as the running user, at every connection to a server. Run as root with another user's home
// (sudo -E), those folders are root's, and that user's own sound server then cannot start.

namespace kite {

// Call before the sound starts, with `homeRefused` true where the game keeps nothing in the home
// it was given (a home that is not the running user's). There, unless the user set PULSE_COOKIE or
// the home's cookie is there to be read, PULSE_COOKIE names a cookie in memory for the run (a
// file of the process's own under /proc/PID/fd, by its process id, not "self": a program it starts
// inherits the variable and must not take a file of its own for it), and one log line says so.
// True when it did.
bool keepLibraryFilesOutOfHome(bool homeRefused);

}  // namespace kite
