#pragma once
// What the libraries the game loads would make in the home, looked at before they load.
//
// PulseAudio's client library authenticates with the cookie in the file PULSE_COOKIE names, else
// with the first of $XDG_CONFIG_HOME/pulse/cookie (~/.config/pulse/cookie where that variable is
// unset or empty) and ~/.pulse-cookie that holds its 256 bytes; where neither does, it makes the
// first with its folder (0700), or writes a new cookie over a shorter one, as the running user,
// at every connection to a server. Run as root with another user's home (sudo -E), those files
// are root's, and that user's own sound server then cannot start.

namespace kite {

// Call before the sound starts, with `homeRefused` true where the game keeps nothing in the home
// it was given (a home that is not the running user's). There, unless the user set PULSE_COOKIE or
// the home has a whole cookie for the library to read, PULSE_COOKIE is set to /dev/zero: the
// library reads 256 zero bytes from it and writes nothing (a whole cookie is never made anew).
// Programs the game starts (a link's browser) inherit it and are kept out of the home the same
// way, during the run and after it: it names no file of the game's. One log line says so. True
// when it did.
bool keepLibraryFilesOutOfHome(bool homeRefused);

}  // namespace kite
