#include "platform/linux/KTFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kite {

KTFolderLock::Outcome KTFolderLock::take(const std::string& folder, std::string* problem) {
    if (m_fd >= 0) return Outcome::kTaken;
    if (folder.empty()) {
        if (problem) *problem = "no folder to lock";
        return Outcome::kUnavailable;
    }
    const std::string path = folder;
    auto unavailable = [&](const char* what) {
        if (problem) *problem = std::string(what) + " '" + path + "': " + std::strerror(errno);
        return Outcome::kUnavailable;
    };
    // The folder itself is locked, not a file in it: whatever stands under any name there (a
    // link, a folder, a pipe) changes nothing, and nothing is made or written. Read-only is
    // enough, also in a folder that has turned read-only since it was made.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unavailable("cannot open the folder");
    // A signal may cut the call short; one that keeps coming must not hold the start forever.
    constexpr int kInterruptedTries = 100;
    for (int interrupted = 0; flock(fd, LOCK_EX | LOCK_NB) != 0;) {
        if (errno == EINTR && ++interrupted < kInterruptedTries) continue;
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return Outcome::kHeldElsewhere;
        errno = error;
        return unavailable("cannot lock");
    }
    m_fd = fd;
    return Outcome::kTaken;
}

void KTFolderLock::release() {
    if (m_fd < 0) return;
    close(m_fd);  // the lock goes with the last descriptor of its open file
    m_fd = -1;
}

}  // namespace kite
