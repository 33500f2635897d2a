#pragma once
// For a forked test child that must run where no thread or process can start.

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kite_test {

// Limits the calling process's user to `processes` processes (threads count) and answers whether
// that holds. The kernel does not hold root to the limit, so root first becomes nobody (65534)
// for good: call it only in a child. False: no way here to limit processes (the caller skips).
inline bool limitProcesses(rlim_t processes) {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return false;
    const rlimit limit{processes, processes};
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

}  // namespace kite_test
