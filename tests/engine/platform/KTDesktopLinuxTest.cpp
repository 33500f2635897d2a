#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/KTDesktop.h"
#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"

using namespace kite;

namespace {

class DesktopLinuxTest : public test::FileTestFolder {
protected:
    // xdg-open, first on PATH: a script that lists what it holds into `listing`.
    void SetUp() override {
        FileTestFolder::SetUp();
        std::filesystem::create_directories(path("bin"));
        {
            std::ofstream script(path("bin/xdg-open"));
            script << "#!/bin/sh\nls -l /proc/self/fd > '" << listing() << ".part' 2>&1\nmv '" << listing()
                   << ".part' '" << listing() << "'\n";
        }
        ASSERT_EQ(chmod(path("bin/xdg-open").c_str(), 0755), 0);
        const char* before = std::getenv("PATH");
        setVariable("PATH", path("bin") + ":" + (before ? before : "/usr/bin:/bin"));
    }
    std::string listing() const { return path("listing"); }
    // What the link's program listed (waits up to 10 s for it), then forgotten.
    std::string listed() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(listing()) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string seen = test::readFile(listing());
        std::filesystem::remove(listing());
        return seen;
    }
};

// The kernel refuses close_range from now on, as one before 5.11 or a container's filter does.
bool refuseCloseRange() {
#ifdef SYS_close_range
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0 &&
           syscall(SYS_close_range, 1000000u, 1000000u, 0u) != 0;
#else
    return true;
#endif
}

// Whether a child forked now on another thread finds `fd` marked close-on-exec.
bool markedInAnotherThreadsChild(int fd) {
    int status = -1;
    std::thread([&] {
        const pid_t child = fork();
        if (child == 0) _exit(fcntl(fd, F_GETFD) & FD_CLOEXEC ? 1 : 0);
        waitpid(child, &status, 0);
    }).join();
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// The program a link starts gets the standard streams and nothing else: a descriptor the game
// holds without close-on-exec (as a sound library's shared memory pool is) stays the game's,
// with close_range and where the kernel refuses it (the descriptors /proc lists are marked, one
// far above the limit of open files too).
TEST_F(DesktopLinuxTest, ALinksProgramHoldsNothingOfTheGamesButTheStandardStreams) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "close_range refused" : "close_range");
        const int status = kite_test::inAChild([&] {
            if (refused && !refuseCloseRange()) return 20;
            int ends[2];
            if (pipe(ends) != 0) return 21;  // no O_CLOEXEC
            const int high = 3000;
            if (dup2(ends[0], high) != high) return 22;
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 1024;  // below the descriptor
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 23;
            char target[64] = {};
            if (readlink(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), target, sizeof target - 1) <= 0) return 24;
            if (!platformOpenURL("https://example.org/")) return 25;
            const std::string seen = listed();
            if (seen.find("/proc/") == std::string::npos) return 26;  // ls's own look at the folder
            if (seen.find(target) != std::string::npos) return 1;
            // The game's own descriptors are untouched.
            return fcntl(ends[0], F_GETFD) & FD_CLOEXEC || fcntl(high, F_GETFD) & FD_CLOEXEC ? 2 : 0;
        });
        EXPECT_EQ(status, 0);
    }
}

// Only the child forked for the link is marked: a fork on another thread while links open, or on
// the same thread after, keeps what it inherits across exec (its program may need it).
TEST_F(DesktopLinuxTest, OtherForksKeepWhatTheyInherit) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::atomic<bool> opening{true};
    std::atomic<int> forks{0}, marked{0};
    std::thread forker([&] {
        while (opening) {
            ++forks;
            if (markedInAnotherThreadsChild(ends[0])) ++marked;
        }
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(platformOpenURL("https://example.org/"));
        EXPECT_NE(listed(), "");
    }
    opening = false;
    forker.join();
    EXPECT_GT(forks.load(), 0);
    EXPECT_EQ(marked.load(), 0);
    const int status = kite_test::inAChild([&] { return fcntl(ends[0], F_GETFD) & FD_CLOEXEC ? 1 : 0; });
    EXPECT_EQ(status, 0);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
