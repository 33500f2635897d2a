#include "platform/linux/KTProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kite {

namespace {

// Caught rather than ignored: the write past the limit fails with EFBIG either way, and a caught
// signal goes back to its default in the programs the game starts (a link opener, a browser),
// where an ignored one would stay ignored.
void onFileSizeLimit(int) {}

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
    // Already ignored (the program was started so): left ignored, as the programs it starts
    // would get it from whoever started it.
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace kite
