#pragma once
// What a program on the engine settles first thing in main, however it was started.

namespace kite {

// Call first in main, before anything opens a file or a socket:
// - Each of the standard descriptors 0, 1 and 2 that is closed (a launcher or a service may
//   start a program so) is opened on /dev/null. Otherwise the next file or connection opened
//   takes its number, and the log, which writes to standard output, lands in it: in the display
//   server's connection, say, or in a file being saved.
// - SIGXFSZ is caught and does nothing: under a file-size limit (ulimit -f) a write past it then
//   fails with EFBIG, which the writers handle (a save fails and says so), instead of ending the
//   process. Programs it starts get the signal's default back; a program started with the
//   signal ignored leaves it ignored, for itself and the programs it starts.
// Nothing is said: there may be nowhere to say it yet.
void prepareProcessStart();

}  // namespace kite
