// Links go to xdg-open through SDL, which starts it without a shell and does not wait for it.
// The program gets the standard streams and nothing else of the game's: descriptors that
// libraries leave open across exec (PulseAudio's shared memory pools, 64 MiB each) are marked
// close-on-exec in the child SDL forks for it, and only there.

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/KTLog.h"
#include "platform/KTDesktop.h"

namespace kite {

namespace {
// SDL reports success even when xdg-open cannot start (it does not wait for it): look first.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Set on the main thread while SDL opens a link: a child forked then is a copy of that thread,
// with this set too; a fork on any other thread (a sound library's) is left as it is.
thread_local bool t_openingLink = false;

void markCloseOnExec(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Runs in the child of a process with many threads: system calls only, no allocation, no lock.
void closeOnExecInLinksChild() {
    if (!t_openingLink) return;
    constexpr unsigned kCloseRangeCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC, Linux 5.11
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0) return;
#endif
    // An older kernel (or a filter refusing the call): each descriptor the process holds, as
    // /proc lists it, read with getdents64 into the stack.
    const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) char entries[4096];
        long length;
        while ((length = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
            for (long at = 0; at < length;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
                unsigned short record;
                std::memcpy(&record, entries + at + 16, sizeof record);
                const char* name = entries + at + 19;
                int fd = 0;
                bool number = *name != 0;
                for (const char* c = name; *c && number; ++c) {
                    number = *c >= '0' && *c <= '9' && fd < 100000000;
                    fd = fd * 10 + (*c - '0');
                }
                if (number && fd >= 3 && fd != folder) markCloseOnExec(fd);
                at += record;
            }
        }
        close(folder);
        if (length == 0) return;
    }
    // No /proc: every descriptor below the limit, up to 65536.
    rlimit limit{};
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
    for (int fd = 3; static_cast<rlim_t>(fd) < last; ++fd) markCloseOnExec(fd);
}
}  // namespace

bool platformOpenURL(const std::string& url) {
    if (!onPath("xdg-open")) {
        engineLog("desktop: no xdg-open on PATH; the link is not opened");
        return false;
    }
    static const bool childHandled = pthread_atfork(nullptr, nullptr, closeOnExecInLinksChild) == 0;
    (void)childHandled;
    t_openingLink = true;
    const int failed = SDL_OpenURL(url.c_str());
    t_openingLink = false;
    if (failed != 0) {
        engineLog("desktop: the link could not be opened: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace kite
