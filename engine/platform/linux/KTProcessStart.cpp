#include "platform/linux/KTProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace kite {

namespace {

// Caught rather than ignored: the write fails with EFBIG or EPIPE either way, and a caught signal
// goes back to its default in the programs the game starts (a link opener, a browser), where an
// ignored one would stay ignored.
void onFailedWrite(int) {}

void catchUnlessIgnored(int signal) {
    // Already ignored (the program was started so): left ignored, as the programs it starts
    // would get it from whoever started it.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onFailedWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void prepareProcessStart() {
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, as those below it are open by now.
        const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    catchUnlessIgnored(SIGXFSZ);
    catchUnlessIgnored(SIGPIPE);
    // After the handlers: one that came while blocked is taken now, by them.
    sigset_t answered;
    sigemptyset(&answered);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGCONT}) sigaddset(&answered, signal);
    sigprocmask(SIG_UNBLOCK, &answered, nullptr);
}

}  // namespace kite
