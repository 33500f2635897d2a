#pragma once
// What a program on the engine settles first thing in main, however it was started.

namespace kite {

// Call first in main, before anything opens a file or a socket:
// - Each of the standard descriptors 0, 1 and 2 that is closed (a launcher or a service may
//   start a program so) is opened on /dev/null. Otherwise the next file or connection opened
//   takes its number, and the log, which writes to standard output, lands in it: in the display
//   server's connection, say, or in a file being saved.
// - SIGXFSZ and SIGPIPE are caught and do nothing: under a file-size limit (ulimit -f) a write
//   past it then fails with EFBIG, and a write to a pipe or socket whose reader is gone (`| head`,
//   a journal that restarted) fails with EPIPE, which the writers handle (a save fails and says
//   so, the log line is lost), instead of ending the process and losing what it had not saved.
//   Programs it starts get the signals' defaults back; a program started with one of them ignored
//   leaves it ignored, for itself and the programs it starts.
// - The signals that ask it to end (SIGHUP, SIGINT, SIGQUIT, SIGTERM), the two above and SIGCONT
//   are unblocked: a launcher may start a program with them blocked, which would leave the game
//   deaf to all but SIGKILL (and the programs it starts blind to job control's continues).
//   Their dispositions stay as started (an ignored SIGTERM stays ignored). The programs it
//   starts inherit the mask without them.
// Nothing is said: there may be nowhere to say it yet.
void prepareProcessStart();

}  // namespace kite
