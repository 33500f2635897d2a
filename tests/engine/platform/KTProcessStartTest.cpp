#include "platform/linux/KTProcessStart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/KTLog.h"

using namespace kite;

namespace {

// Runs `body` in a child process and answers its exit status, or 128 + the signal that ended it.
template <typename Body>
int inAChild(Body body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) std::_Exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool isDevNull(int fd) {
    struct stat null {}, info {};
    return stat("/dev/null", &null) == 0 && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == null.st_rdev;
}

}  // namespace

// Each standard descriptor started closed is /dev/null once the program has started: the next file
// opened takes a number past them, and the log goes nowhere rather than into that file. Those
// started open are left as they are.
TEST(ProcessStart, ClosedStandardStreamsAreOpenedOnDevNull) {
    char file[] = "/tmp/kite-process-start-XXXXXX";
    const int made = mkstemp(file);
    ASSERT_GE(made, 0);
    close(made);
    for (int closed : {0b111, 0b010, 0b011, 0b110, 0b101, 0b000}) {
        SCOPED_TRACE(closed);
        const int status = inAChild([&] {
            // 1x: a descriptor was not as it should be; 20: the next file took a standard number;
            // 21: the log went into it.
            struct stat before[3] {};
            for (int fd = 0; fd < 3; ++fd) fstat(fd, &before[fd]);
            for (int fd = 0; fd < 3; ++fd) {
                if (closed & (1 << fd)) close(fd);
            }
            prepareProcessStart();
            for (int fd = 0; fd < 3; ++fd) {
                struct stat now {};
                if (fstat(fd, &now) != 0) return 10 + fd;
                if ((closed & (1 << fd)) ? !isDevNull(fd)
                                         : now.st_dev != before[fd].st_dev || now.st_ino != before[fd].st_ino) {
                    return 10 + fd;
                }
            }
            const int next = open(file, O_RDWR | O_TRUNC);
            if (next <= STDERR_FILENO) return 20;
            engineLog("a log line");
            struct stat info {};
            return fstat(next, &info) == 0 && info.st_size == 0 ? 0 : 21;
        });
        EXPECT_EQ(status, 0);
    }
    unlink(file);
}

// Under a file-size limit a write past it fails with EFBIG instead of ending the process.
TEST(ProcessStart, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
    char file[] = "/tmp/kite-process-start-XXXXXX";
    const int made = mkstemp(file);
    ASSERT_GE(made, 0);
    close(made);
    const int status = inAChild([&] {
        prepareProcessStart();
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        const int fd = open(file, O_WRONLY | O_TRUNC);
        const std::string block(4096, 'x');
        if (fd < 0 || write(fd, block.data(), block.size()) != 4096) return 11;
        if (write(fd, block.data(), block.size()) != -1 || errno != EFBIG) return 12;
        return 0;
    });
    EXPECT_EQ(status, 0) << (status == 128 + SIGXFSZ ? "ended by SIGXFSZ" : "");
    unlink(file);
}

// The signal is only caught in this process: a program it starts (a link opener) has the default
// back and ends at the limit as it would started from a shell.
TEST(ProcessStart, AProgramStartedAfterwardsHasTheFileSizeSignalsDefault) {
    const int status = inAChild([] {
        prepareProcessStart();
        execl("/bin/sh", "sh", "-c", "kill -XFSZ $$; exit 0", static_cast<char*>(nullptr));
        return 10;
    });
    EXPECT_EQ(status, 128 + SIGXFSZ);
}

// Started with the signal ignored, the program leaves it so: the programs it starts find it as
// whoever started the game left it.
TEST(ProcessStart, AnIgnoredFileSizeSignalStaysIgnoredForProgramsStartedAfterwards) {
    const int status = inAChild([] {
        signal(SIGXFSZ, SIG_IGN);
        prepareProcessStart();
        execl("/bin/sh", "sh", "-c", "kill -XFSZ $$; exit 0", static_cast<char*>(nullptr));
        return 10;
    });
    EXPECT_EQ(status, 0) << (status == 128 + SIGXFSZ ? "the signal's default came back" : "");
}
