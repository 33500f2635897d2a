#pragma once
// Forked test children, among them one that must run where no thread or process can start.

#include <grp.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace kite_test
