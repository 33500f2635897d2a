#include "platform/linux/KTFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kite {

KTFolderLock::Outcome KTFolderLock::take(const std::string& folder, const std::string& name, std::string* problem) {
    if (m_fd >= 0) return Outcome::kTaken;
    if (folder.empty()) {
        if (problem) *problem = "no folder to lock";
        return Outcome::kUnavailable;
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    auto unavailable = [&](const char* what) {
        if (problem) *problem = std::string(what) + " '" + path + "': " + std::strerror(errno);
        return Outcome::kUnavailable;
    };
    // Read-only is enough to lock; opening an existing file first also works in a folder that
    // has turned read-only since it was made. Non-blocking, so a pipe in its place holds no one;
    // links are not followed, so a link leading nowhere makes no file outside the folder.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) fd = open(path.c_str(), kFlags | O_CREAT, 0600);
    if (fd < 0 && errno == ELOOP) {
        if (problem) *problem = "the lock file '" + path + "' is a symbolic link";
        return Outcome::kUnavailable;
    }
    if (fd < 0) return unavailable("cannot open the lock file");
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return unavailable("cannot examine the lock file");
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        if (problem) *problem = "the lock file '" + path + "' is not a regular file";
        return Outcome::kUnavailable;
    }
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
