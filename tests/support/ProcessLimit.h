#pragma once
// Forked test children, among them one that must run where no thread or process can start.

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kite_test {

// Limits the calling process's user to `processes` processes (threads count) and answers whether
// that holds. The kernel does not hold root to the limit, so root first becomes nobody (65534)
// for good: call it only in a child. False: no way here to limit processes (the caller skips).
inline bool limitProcesses(rlim_t processes) {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return false;
    const rlimit limit{processes, processes};
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// What inAChildWithOneProcess answers where processes cannot be limited here (the test skips).
constexpr int kNoProcessLimit = 77;

// Runs `body` in a forked child and answers its exit status (body's result), or 128 + the signal
// that ended it.
template <typename Body>
int inAChild(Body body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a forked child held to one process (limitProcesses) and answers the status it
// ended with (body's result), kNoProcessLimit, or 128 + the signal that ended it.
template <typename Body>
int inAChildWithOneProcess(Body body) {
    return inAChild([&] { return limitProcesses(1) ? body() : kNoProcessLimit; });
}

// The exit status of a child started otherwise within a minute (it is killed then: -1), or 128 +
// the signal that ended it.
inline int waitForChild(pid_t child) {
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == 6000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One byte from `fd` (a pipe from or to a child) within a minute; false when none came.
inline bool readByte(int fd) {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    for (;;) {
        const int polled = poll(&ready, 1, 60000);
        if (polled < 0 && errno == EINTR) continue;
        return polled == 1 && read(fd, &byte, 1) == 1;
    }
}

}  // namespace kite_test
