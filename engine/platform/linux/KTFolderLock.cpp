#include "platform/linux/KTFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kite {

namespace {

// flock without waiting; a signal may cut the call short, and one that keeps coming must not
// hold the start forever. 0, or the errno of the failure.
int lockWithoutWaiting(int fd) {
    constexpr int kInterruptedTries = 100;
    for (int interrupted = 0; flock(fd, LOCK_EX | LOCK_NB) != 0;) {
        if (errno == EINTR && ++interrupted < kInterruptedTries) continue;
        return errno;
    }
    return 0;
}

// The lock file `name` in the folder `folderFd` opened for its lock: made when nothing is there,
// opened through a link only to a regular file; -1 when it is anything else or cannot be opened.
int openLockFile(int folderFd, const char* name) {
    // Its kind first: a pipe there is never opened (a reader waiting on it would see a writer
    // come and go), and a link only to a regular file.
    struct stat info {};
    const bool there = fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    const bool link = there && S_ISLNK(info.st_mode);
    if (link ? fstatat(folderFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode) : there && !S_ISREG(info.st_mode)) {
        return -1;
    }
    // O_NOFOLLOW: nothing is made through a link; O_NONBLOCK: should a pipe have come meanwhile.
    // Read-only is enough for the lock, also on a file the player may not write.
    int fd = link ? openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                  : openat(folderFd, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

KTFolderLock::Outcome KTFolderLock::take(const std::string& folder, std::string* problem, const char* fileName) {
    if (m_fd >= 0) return Outcome::kTaken;
    const int fd = folder.empty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    const Outcome outcome = take(fd, folder, problem, fileName);
    if (fd >= 0) {
        close(fd);
    } else if (!folder.empty() && problem) {
        *problem = "cannot open the folder '" + folder + "': " + std::strerror(error);
    }
    return outcome;
}

KTFolderLock::Outcome KTFolderLock::take(int folderFd, const std::string& folder, std::string* problem,
                                         const char* fileName) {
    if (m_fd >= 0) return Outcome::kTaken;
    if (folderFd < 0) {
        if (problem) *problem = folder.empty() ? "no folder to lock" : "cannot open the folder '" + folder + "'";
        return Outcome::kUnavailable;
    }
    auto unavailable = [&](const char* what) {
        if (problem) *problem = std::string(what) + " '" + folder + "': " + std::strerror(errno);
        return Outcome::kUnavailable;
    };
    // The folder itself is locked, not a file in it: whatever stands under any name there (a
    // link, a folder, a pipe) changes nothing, and nothing is made or written. It is opened anew
    // through the descriptor given (a lock of its own, whatever else holds the folder open), so
    // the lock is on that very folder, whatever is at its path now. Read-only is enough, also in
    // a folder that has turned read-only since it was made.
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unavailable("cannot open the folder");
    if (const int error = lockWithoutWaiting(fd)) {
        close(fd);
        if (error == EWOULDBLOCK) return Outcome::kHeldElsewhere;
        errno = error;
        return unavailable("cannot lock");
    }
    // The earlier versions' lock: held by one of them, the folder is taken; any other failure
    // leaves the folder's lock alone.
    const int fileFd = fileName ? openLockFile(fd, fileName) : -1;
    if (fileFd >= 0) {
        const int error = lockWithoutWaiting(fileFd);
        if (error != 0) close(fileFd);
        if (error == EWOULDBLOCK) {
            close(fd);
            return Outcome::kHeldElsewhere;
        }
        if (error == 0) m_fileFd = fileFd;
    }
    m_fd = fd;
    return Outcome::kTaken;
}

void KTFolderLock::release() {
    // Each lock goes with the last descriptor of its open file.
    if (m_fileFd >= 0) close(m_fileFd);
    if (m_fd >= 0) close(m_fd);
    m_fd = m_fileFd = -1;
}

}  // namespace kite
