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
#include "support/ProcessLimit.h"

using namespace kite;

namespace {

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
        const int status = kite_test::inAChild([&] {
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
    const int status = kite_test::inAChild([&] {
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

// A write to a pipe whose reader is gone (`tonvale | head -c1`, a journal restarting) fails with
// EPIPE instead of ending the process: the log lines are lost, quietly and at the cost of one
// failed write each, and what comes after them (a save) still happens.
TEST(ProcessStart, ALogWithoutAReaderNeitherEndsTheProcessNorKeepsItFromSaving) {
    char file[] = "/tmp/kite-process-start-XXXXXX";
    const int made = mkstemp(file);
    ASSERT_GE(made, 0);
    close(made);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const int status = kite_test::inAChild([&] {
        int output[2];
        if (pipe(output) != 0 || dup2(output[1], STDOUT_FILENO) < 0 || dup2(errors[1], STDERR_FILENO) < 0) return 10;
        close(output[0]);
        close(output[1]);
        close(errors[0]);
        close(errors[1]);
        prepareProcessStart();
        for (int line = 0; line < 1000; ++line) engineLog("line %d", line);
        const int fd = open(file, O_WRONLY | O_TRUNC);
        if (fd < 0 || write(fd, "saved", 5) != 5 || close(fd) != 0) return 11;
        return 0;
    });
    close(errors[1]);
    char said[256];
    const ssize_t length = read(errors[0], said, sizeof said);
    close(errors[0]);
    EXPECT_EQ(status, 0) << (status == 128 + SIGPIPE ? "ended by SIGPIPE" : "");
    EXPECT_EQ(length, 0) << "said on stderr: " << std::string(said, length > 0 ? static_cast<size_t>(length) : 0);
    struct stat info {};
    EXPECT_TRUE(stat(file, &info) == 0 && info.st_size == 5);
    unlink(file);
}

// The signals are only caught in this process: a program it starts (a link opener) has their
// defaults back and ends at a file-size limit or a broken pipe as it would started from a shell.
// One started with a signal ignored leaves it so: the programs it starts find it as whoever
// started the game left it.
TEST(ProcessStart, ProgramsStartedAfterwardsFindTheWriteSignalsAsTheProcessWasStarted) {
    const struct {
        int signal;
        const char* kill;
    } cases[] = {{SIGXFSZ, "kill -XFSZ $$; exit 0"}, {SIGPIPE, "kill -PIPE $$; exit 0"}};
    for (const auto& c : cases) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(c.kill) + (ignored ? ", started ignored" : ""));
            const int status = kite_test::inAChild([&] {
                if (ignored) signal(c.signal, SIG_IGN);
                prepareProcessStart();
                execl("/bin/sh", "sh", "-c", c.kill, static_cast<char*>(nullptr));
                return 10;
            });
            EXPECT_EQ(status, ignored ? 0 : 128 + c.signal);
        }
    }
}

// A launcher may start the game with signals blocked: those that ask it to end reach it all the
// same, as they are, so that one started ignored stays ignored.
TEST(ProcessStart, SignalsThatEndTheProcessAreUnblockedButKeepTheirDisposition) {
    for (int sent : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(std::to_string(sent) + (ignored ? ", started ignored" : ""));
            const int status = kite_test::inAChild([&] {
                if (sent == SIGQUIT) {
                    const rlimit noCore{0, 0};  // its default ends the process with a core file
                    setrlimit(RLIMIT_CORE, &noCore);
                }
                if (ignored) signal(sent, SIG_IGN);
                sigset_t blocked;
                sigemptyset(&blocked);
                for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaddset(&blocked, s);
                sigprocmask(SIG_BLOCK, &blocked, nullptr);
                prepareProcessStart();
                kill(getpid(), sent);
                return 0;
            });
            EXPECT_EQ(status, ignored ? 0 : 128 + sent);
        }
    }
}

// Job control's continue reaches the game and the programs it starts however the launcher left
// SIGCONT blocked; its disposition stays as started.
TEST(ProcessStart, SigcontIsUnblockedAndKeepsItsDisposition) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "started ignored" : "started with the default");
        EXPECT_EQ(kite_test::inAChild([ignored] {
                      if (ignored) signal(SIGCONT, SIG_IGN);
                      sigset_t blocked;
                      sigemptyset(&blocked);
                      sigaddset(&blocked, SIGCONT);
                      sigprocmask(SIG_BLOCK, &blocked, nullptr);
                      prepareProcessStart();
                      sigset_t now;
                      sigprocmask(SIG_BLOCK, nullptr, &now);
                      struct sigaction action {};
                      sigaction(SIGCONT, nullptr, &action);
                      if (sigismember(&now, SIGCONT)) return 1;
                      return action.sa_handler == (ignored ? SIG_IGN : SIG_DFL) ? 0 : 2;
                  }),
                  0);
    }
}

// Caught signals that came while blocked are taken by the handler once unblocked.
TEST(ProcessStart, AWriteSignalPendingWhileBlockedDoesNotEndTheProcess) {
    for (int sent : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(sent);
        const int status = kite_test::inAChild([&] {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, sent);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
            kill(getpid(), sent);
            prepareProcessStart();
            sigset_t pending;
            sigpending(&pending);
            return sigismember(&pending, sent) ? 10 : 0;
        });
        EXPECT_EQ(status, 0);
    }
}
