/*
 * Counts free descriptors by taking them: it duplicates standard error until enough are held or
 * the system refuses, and the refusal's error code picks the text returned.
 */
#include "platform/linux/KTDescriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kite {

std::string descriptorShortage(int wanted, const char* needing) {
    std::vector<int> taken;
    int error = 0;
    while (static_cast<int>(taken.size()) < wanted) {
        // Any descriptor serves as the model: the standard ones are open (prepareProcessStart).
        const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            // Kept at once, because the close calls below may overwrite errno.
            error = errno;
            break;
        }
        taken.push_back(fd);
    }
    for (int fd : taken) close(fd);
    if (error == ENFILE) return "the system's table of open files is full";
    // With no error, or one other than a full table or a reached limit, no shortage is reported; a
    // wanted of zero or less also ends here.
    if (error != EMFILE) return std::string();
    rlimit limit{};
    const std::string under = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                  ? " under the limit of " + std::to_string(limit.rlim_cur) + " open files"
                                  : std::string(" under the limit of open files");
    return "too few free file descriptors: " + std::to_string(taken.size()) + under +
           " (ulimit -n raises it; " + needing + " need more)";
}

}  // namespace kite
