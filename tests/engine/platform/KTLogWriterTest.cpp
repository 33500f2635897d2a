#include "platform/linux/KTLogWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/KTLog.h"

#include "support/ProcessLimit.h"
#include "support/PipeText.h"
#include "support/Sanitized.h"

using namespace kite;

namespace {

// How a line reaches a stream: the log, the program's own line for stderr, a library's line.
enum class Writer { kLog, kSay, kLibrary };

void writeLine(Writer writer, const char* text) {
    switch (writer) {
        case Writer::kLog: engineLog("%s", text); break;
        case Writer::kSay: sayOnStderr("Kite: %s", text); break;
        case Writer::kLibrary: std::fprintf(stderr, "Kite: %s\n", text); break;
    }
}

}  // namespace

namespace {

struct stat statOf(int fd) {
    struct stat info {};
    fstat(fd, &info);
    return info;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

using kite_test::readToEnd;

// Starts the drain; answers whether 1 and 2 are its pipes now (neither the stream it was).
bool drainStarted() {
    const struct stat out = statOf(STDOUT_FILENO), err = statOf(STDERR_FILENO);
    writeLogWithoutWaiting();
    return !sameFile(statOf(STDOUT_FILENO), out) && !sameFile(statOf(STDERR_FILENO), err);
}

// Fills the pipe whose write end is `fd` until it takes nothing more; answers how much it holds.
size_t fillPipe(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    size_t filled = 0;
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) filled += static_cast<size_t>(n);
    fcntl(fd, F_SETFL, flags);
    return filled;
}

const std::string kDroppedSuffix = " lines dropped here: the stream was not read";

}  // namespace


// A launcher that reads the output only at the end: its pipe is full from the start (stdout and
// stderr one pipe, or stderr alone). Lines queue up to the bound and the rest are dropped without
// waiting, whoever writes them; once the reader takes lines again it gets those queued, then how
// many were dropped there, then the lines after, each on the stream it was written to.
TEST(LogWriter, ALineNeverWaitsOnAReaderThatTakesNothing) {
    const struct {
        Writer writer;
        bool together;  // stdout and stderr one pipe (2>&1); otherwise stdout goes to /dev/null
    } cases[] = {
        {Writer::kLog, true},
        {Writer::kSay, true},
        {Writer::kLibrary, true},
        {Writer::kLibrary, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.writer)) + (c.together ? " 2>&1" : " stderr alone"));
        int output[2], logged[2], go[2];
        ASSERT_EQ(pipe(output), 0);
        ASSERT_EQ(pipe(logged), 0);
        ASSERT_EQ(pipe(go), 0);
        const size_t prefilled = fillPipe(output[1]);  // full before the child writes a line
        const std::string padding(90, 'p');
        const int lines = static_cast<int>(2 * kLogQueueBytes / 100);

        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int elsewhere = open("/dev/null", O_WRONLY);
            if (dup2(c.together ? output[1] : elsewhere, STDOUT_FILENO) < 0) _exit(10);
            if (dup2(output[1], STDERR_FILENO) < 0) _exit(10);
            close(output[0]);
            if (!drainStarted()) _exit(13);
            for (int line = 0; line < lines; ++line) {
                writeLine(c.writer, ("line " + std::to_string(line) + " " + padding).c_str());
            }
            if (write(logged[1], "L", 1) != 1 || !kite_test::readByte(go[0])) _exit(11);
            writeLine(c.writer, "after");
            _exit(waitForLogWritten(std::chrono::minutes(1)) ? 0 : 12);
        }
        close(output[1]);
        close(logged[1]);
        close(go[0]);
        const bool loggedWithoutReader = kite_test::readByte(logged[0]);
        EXPECT_TRUE(loggedWithoutReader) << "a line waited on the reader";
        if (!loggedWithoutReader) kill(child, SIGKILL);
        // The reader takes lines again: what was queued, then the count; the line after that is
        // written as any line is.
        std::string text;
        char buffer[65536];
        bool toldToGoOn = false;
        for (pollfd ready{output[0], POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            if (!toldToGoOn && text.find(kDroppedSuffix + "\n") != std::string::npos) {
                toldToGoOn = true;
                ASSERT_EQ(write(go[1], "G", 1), 1);
            }
        }
        EXPECT_EQ(kite_test::waitForChild(child), 0);
        close(output[0]);
        close(logged[0]);
        close(go[1]);
        if (!loggedWithoutReader) continue;

        ASSERT_GE(text.size(), prefilled);
        EXPECT_EQ(text.substr(0, prefilled), std::string(prefilled, '.'));
        // The lines in order, each once; where some were dropped, a line says how many, and the
        // count of lines written and dropped is every line written. (How many the forwarder held
        // when the flood came depends on when its thread first ran.)
        size_t at = prefilled;
        int next = 0, written = 0, droppedLines = 0;
        std::string last;
        const std::string& droppedSuffix = kDroppedSuffix;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos) << "a line cut short";
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            last = line;
            if (line == "Kite: after") break;
            int number = 0, dropped = 0;
            if (line.size() > droppedSuffix.size() &&
                line.compare(line.size() - droppedSuffix.size(), droppedSuffix.size(), droppedSuffix) == 0 &&
                std::sscanf(line.c_str(), "Kite: %d", &dropped) == 1) {
                EXPECT_GT(dropped, 0);
                next += dropped;
                droppedLines += dropped;
                continue;
            }
            ASSERT_EQ(std::sscanf(line.c_str(), "Kite: line %d", &number), 1) << line;
            EXPECT_EQ(line, "Kite: line " + std::to_string(next) + " " + padding);
            next = number + 1;
            ++written;
        }
        EXPECT_EQ(last, "Kite: after");
        EXPECT_EQ(at, text.size()) << "more after the last line";
        EXPECT_EQ(next, lines);
        EXPECT_GT(written, 0);
        EXPECT_GT(droppedLines, 0);
        EXPECT_EQ(written + droppedLines, lines);
    }
}

// A reader that reads gets every line, those written just before the exit too (stdio's buffer
// among them), each on its stream; a child forked writes to the real streams, not to the pipes
// the drain reads.
TEST(LogWriter, EveryLineReachesAReaderThatReadsAndChildrenGetTheRealStreams) {
    int output[2], errors[2];
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(errors), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(output[1], STDOUT_FILENO) < 0 || dup2(errors[1], STDERR_FILENO) < 0) _exit(10);
        for (int fd : {output[0], output[1], errors[0], errors[1]}) close(fd);
        const struct stat realOut = statOf(STDOUT_FILENO), realErr = statOf(STDERR_FILENO);
        if (!drainStarted()) _exit(11);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (!sameFile(statOf(STDOUT_FILENO), realOut) || !sameFile(statOf(STDERR_FILENO), realErr)) _exit(1);
            if (write(STDOUT_FILENO, "forked out\n", 11) != 11 || write(STDERR_FILENO, "forked err\n", 11) != 11) {
                _exit(2);
            }
            _exit(0);
        }
        if (kite_test::waitForChild(grandchild) != 0) _exit(12);
        std::printf("stdio out\n");
        engineLog("log out");
        std::fprintf(stderr, "library err\n");
        sayOnStderr("own err");
        std::exit(0);
    }
    close(output[1]);
    close(errors[1]);
    const std::string out = readToEnd(output[0]);
    const std::string err = readToEnd(errors[0]);
    close(output[0]);
    close(errors[0]);
    EXPECT_EQ(kite_test::waitForChild(child), 0);
    EXPECT_EQ(out, "forked out\nKite: log out\nstdio out\n");
    // (A sanitizer may add its report after the exit's lines.)
    const std::string errLines = "forked err\nlibrary err\nown err\n";
    EXPECT_EQ(err.substr(0, errLines.size()), errLines);
}

// Where the drain's threads cannot start (room for no thread, or for one), the streams stay as
// they are and the program's own lines are written only where the stream takes them at once:
// with nobody reading, none waits.
TEST(LogWriter, WhereNoDrainCanStartTheStreamsStayAndNoLineWaits) {
    for (rlim_t processes : {1, 2}) {
        SCOPED_TRACE(processes);
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        fillPipe(output[1]);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], STDERR_FILENO) < 0) _exit(10);
            close(output[0]);
            close(output[1]);
            if (!kite_test::limitProcesses(processes)) _exit(kite_test::kNoProcessLimit);
            const struct stat before = statOf(STDOUT_FILENO);
            if (drainStarted()) _exit(11);
            if (!sameFile(statOf(STDOUT_FILENO), before) || !sameFile(statOf(STDERR_FILENO), before)) _exit(12);
            for (int line = 0; line < 100; ++line) {
                engineLog("line %d", line);
                sayOnStderr("line %d", line);
            }
            _exit(waitForLogWritten(std::chrono::minutes(1)) ? 0 : 13);
        }
        close(output[1]);
        const int status = kite_test::waitForChild(child);
        close(output[0]);
        if (status == kite_test::kNoProcessLimit) GTEST_SKIP() << "processes cannot be limited here";
        EXPECT_EQ(status, 0) << (status == -1 ? "a line waited on the reader" : "");
    }
}

// Before the drain starts (the threads that must have their places start first, and say when they
// cannot), the program's own lines never wait on a stream nobody reads.
TEST(LogWriter, OwnLinesBeforeTheDrainNeverWait) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    fillPipe(output[1]);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], STDERR_FILENO) < 0) _exit(10);
        close(output[0]);
        close(output[1]);
        writeLogAtOnce();
        for (int line = 0; line < 100; ++line) {
            engineLog("cannot start %d", line);
            sayOnStderr("cannot start %d", line);
        }
        _exit(0);
    }
    close(output[1]);
    EXPECT_EQ(kite_test::waitForChild(child), 0) << "a line waited on the reader";
    close(output[0]);
}

// A library's thread waits on a stderr nobody reads, holding stdio's lock on it, when the drain
// starts: the start does not wait for it.
TEST(LogWriter, TheDrainStartsWhileAThreadWaitsOnAFullStderr) {
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    fillPipe(errors[1]);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(errors[1], STDERR_FILENO) < 0) _exit(10);
        close(errors[0]);
        close(errors[1]);
        std::atomic<pid_t> writer{0};
        std::thread([&writer] {
            writer.store(static_cast<pid_t>(syscall(SYS_gettid)));
            std::fprintf(stderr, "a library's line\n");
        }).detach();
        // Until the thread waits in the pipe's write (a few seconds at most).
        for (int tries = 0; tries < 5000; ++tries) {
            char wchan[64] = {0};
            const int fd = writer.load() ? open(("/proc/self/task/" + std::to_string(writer.load()) + "/wchan").c_str(), O_RDONLY) : -1;
            const ssize_t n = fd >= 0 ? read(fd, wchan, sizeof wchan - 1) : -1;
            if (fd >= 0) close(fd);
            if (n > 0 && std::strstr(wchan, "pipe_write")) break;
            poll(nullptr, 0, 1);
        }
        writeLogWithoutWaiting();
        _exit(0);
    }
    close(errors[1]);
    EXPECT_EQ(kite_test::waitForChild(child), 0) << "the start waited on the reader";
    close(errors[0]);
}

namespace {

// The ways a process dies without its exit, each after lines written to stderr.
enum class Death { kAbort, kSegv, kBus, kIll, kFpe, kSanitizerReport };

using kite_test::sanitized;

[[noreturn]] void die(Death death) {
    switch (death) {
        case Death::kAbort: std::abort();
        case Death::kSegv: raise(SIGSEGV); break;
        case Death::kBus: raise(SIGBUS); break;
        case Death::kIll: raise(SIGILL); break;
        case Death::kFpe: raise(SIGFPE); break;
        case Death::kSanitizerReport: {
            volatile char* block = static_cast<volatile char*>(std::malloc(8));
            block[8] = 1;  // past the block: the sanitizer's report ends the process
            std::free(const_cast<char*>(block));
            break;
        }
    }
    _exit(20);
}

}  // namespace

// A process that dies without its exit (a failed assertion's abort, a fault, a sanitizer's
// report) still gets what it wrote to stderr just before to the real stream, more than the pipes
// hold among it; the drain's lines come before the death's own.
TEST(LogWriter, LinesWrittenJustBeforeAFatalEndReachTheRealStream) {
    const struct {
        Death death;
        int signal;
    } cases[] = {
        {Death::kAbort, SIGABRT}, {Death::kSegv, SIGSEGV}, {Death::kBus, SIGBUS},
        {Death::kIll, SIGILL},    {Death::kFpe, SIGFPE},   {Death::kSanitizerReport, 0},
    };
    const int lines = 1000;
    const std::string padding(90, 'p');
    for (const auto& c : cases) {
        if (c.death == Death::kSanitizerReport && !sanitized()) continue;
        SCOPED_TRACE(static_cast<int>(c.death));
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(errors[1], STDERR_FILENO) < 0) _exit(10);
            close(errors[0]);
            close(errors[1]);
            if (!drainStarted()) _exit(11);
            for (int line = 0; line < lines; ++line) std::fprintf(stderr, "line %d %s\n", line, padding.c_str());
            std::fprintf(stderr, "Kite: assertion failed: the last line\n");
            die(c.death);
        }
        close(errors[1]);
        const std::string err = readToEnd(errors[0]);
        close(errors[0]);
        const int status = kite_test::waitForChild(child);
        // Where a sanitizer catches the signal, it reports it and exits.
        if (c.signal != 0 && !sanitized()) {
            EXPECT_EQ(status, 128 + c.signal);
        }
        EXPECT_NE(status, 0);
        std::string expected;
        for (int line = 0; line < lines; ++line) expected += "line " + std::to_string(line) + " " + padding + "\n";
        expected += "Kite: assertion failed: the last line\n";
        EXPECT_EQ(err.substr(0, expected.size()), expected)
            << "lines lost or out of order: " << err.size() << " bytes of " << expected.size();
        // A sanitizer's report (of its error, or of a signal it handles) comes whole, to its last line.
        if (sanitized() && status != 128 + c.signal) {
            EXPECT_NE(err.find("ABORTING", expected.size()), std::string::npos) << err.substr(expected.size());
        }
    }
}

// What runs after the exit's wait (static destructors, a library's teardown) writes to stderr as
// it would with no drain: every line reaches a file, a pipe or a socket that is read, a pipe read
// only once it is full too; where nobody reads, the exit still ends.
TEST(LogWriter, LinesWrittenAfterTheExitsWaitReachTheRealStreamAsWithoutTheDrain) {
    enum Target { kFile, kPipe, kPipeReadLate, kSocket, kPipeNeverRead };
    const struct {
        const char* name;
        Target target;
    } cases[] = {{"a file", kFile},
                 {"a pipe read", kPipe},
                 {"a pipe read once full", kPipeReadLate},
                 {"a socket read", kSocket},
                 {"a full pipe nobody reads", kPipeNeverRead}};
    constexpr int kLinesAfter = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char path[] = "/tmp/kite-log-XXXXXX";
        int target[2] = {-1, -1};
        if (c.target == kFile) {
            target[1] = mkstemp(path);
            ASSERT_GE(target[1], 0);
            unlink(path);
            target[0] = open(("/proc/self/fd/" + std::to_string(target[1])).c_str(), O_RDONLY);
            ASSERT_GE(target[0], 0);
        } else if (c.target == kSocket) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, target), 0);
        } else {
            ASSERT_EQ(pipe(target), 0);
        }
        if (c.target == kPipeNeverRead) fillPipe(target[1]);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(target[1], STDERR_FILENO) < 0) _exit(10);
            close(target[0]);
            close(target[1]);
            // Registered before the drain's wait: runs after it, as a static destructor does, and
            // is the last thing the process does.
            std::atexit([] {
                const std::string padding(80, 'p');
                for (int line = 0; line < kLinesAfter; ++line) std::fprintf(stderr, "after %d %s\n", line, padding.c_str());
                _exit(0);
            });
            if (!drainStarted()) _exit(11);
            std::fprintf(stderr, "before the exit\n");
            std::exit(0);
        }
        close(target[1]);
        if (c.target == kPipeNeverRead) {
            EXPECT_EQ(kite_test::waitForChild(child), 0) << "the exit waited on the reader";
            close(target[0]);
            continue;
        }
        if (c.target == kPipeReadLate) {
            // Read only once the pipe is full or the child has ended.
            int capacity = fcntl(target[0], F_GETPIPE_SZ), unread = 0, status = 0;
            for (int tries = 0; tries < 60000; ++tries) {
                if (ioctl(target[0], FIONREAD, &unread) == 0 && unread >= capacity / 4 * 3) break;
                if (waitpid(child, &status, WNOHANG) == child) break;
                poll(nullptr, 0, 1);
            }
            if (waitpid(child, &status, WNOHANG) == child) {
                ADD_FAILURE() << "the child ended before the pipe was read: " << status;
                close(target[0]);
                continue;
            }
        }
        std::string err;
        if (c.target == kFile) {
            EXPECT_EQ(kite_test::waitForChild(child), 0);
            char buffer[4096];
            for (ssize_t n; (n = read(target[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
        } else {
            err = readToEnd(target[0]);
            EXPECT_EQ(kite_test::waitForChild(child), 0);
        }
        close(target[0]);
        std::string lines = "before the exit\n";
        for (int line = 0; line < kLinesAfter; ++line) lines += "after " + std::to_string(line) + " " + std::string(80, 'p') + "\n";
        EXPECT_EQ(err.substr(0, lines.size()), lines) << err.size() << " bytes of " << lines.size();
    }
}

// stdout and stderr one file (`>log 2>&1`, a terminal): lines written to the two in turn come out
// in the order they were written, whoever writes them.
TEST(LogWriter, LinesToStdoutAndStderrKeepTheirOrderWhereTheyAreOneFile) {
    enum Target { kPipe, kTerminal };
    for (Target target : {kPipe, kTerminal}) {
        SCOPED_TRACE(target == kPipe ? "a pipe" : "a terminal");
        int ends[2] = {-1, -1};  // what the test reads, what the child writes
        if (target == kPipe) {
            ASSERT_EQ(pipe(ends), 0);
        } else {
            ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
            if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
                if (ends[0] >= 0) close(ends[0]);
                continue;  // no terminals here
            }
            ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY);
            ASSERT_GE(ends[1], 0);
            termios raw{};
            ASSERT_EQ(tcgetattr(ends[1], &raw), 0);
            cfmakeraw(&raw);
            ASSERT_EQ(tcsetattr(ends[1], TCSANOW, &raw), 0);
        }
        constexpr int kLines = 2000;
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(ends[1], STDOUT_FILENO) < 0 || dup2(ends[1], STDERR_FILENO) < 0) _exit(10);
            close(ends[0]);
            close(ends[1]);
            if (!drainStarted()) _exit(11);
            for (int line = 0; line < kLines; ++line) {
                switch (line % 4) {
                    case 0: engineLog("out %d", line); break;
                    case 1: sayOnStderr("err %d", line); break;
                    case 2: dprintf(STDOUT_FILENO, "library out %d\n", line); break;
                    default: dprintf(STDERR_FILENO, "library err %d\n", line); break;
                }
            }
            sayOnStderr("end");
            std::exit(0);
        }
        close(ends[1]);
        std::string text;
        char buffer[65536];
        for (pollfd ready{ends[0], POLLIN, 0}; text.find("end\n") == std::string::npos && poll(&ready, 1, 60000) == 1;) {
            const ssize_t n = read(ends[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(kite_test::waitForChild(child), 0);
        close(ends[0]);
        std::string expected;
        for (int line = 0; line < kLines; ++line) {
            const char* names[] = {"Kite: out ", "err ", "library out ", "library err "};
            expected += names[line % 4] + std::to_string(line) + "\n";
        }
        expected += "end\n";
        EXPECT_EQ(text.substr(0, expected.size()), expected);
    }
}

// A library writes stderr without pause while the program exits: the exit ends.
TEST(LogWriter, TheExitEndsWhileAThreadWritesStderrWithoutPause) {
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(errors[1], STDERR_FILENO) < 0) _exit(10);
            close(errors[0]);
            close(errors[1]);
            if (!drainStarted()) _exit(11);
            std::thread([] {
                const std::string padding(200, 'p');
                for (int line = 0;; ++line) std::fprintf(stderr, "library %d %s\n", line, padding.c_str());
            }).detach();
            for (int line = 0; line < 1000; ++line) sayOnStderr("own %d", line);
            std::exit(0);
        }
        close(errors[1]);
        // Read at all times, until the child is gone.
        std::thread reader([&] { readToEnd(errors[0]); });
        int status = 0;
        for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
            if (waited == 10000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the exit hung";
                break;
            }
            poll(nullptr, 0, 1);
        }
        reader.join();
        close(errors[0]);
    }
}

// Where no drain runs (a tight limit of open files): the program's own lines never wait, and
// once the stream takes lines again the first says how many it lost.
TEST(LogWriter, WithoutTheDrainLinesLostToAReaderThatTakesNothingAreCountedAndSaid) {
    for (Writer writer : {Writer::kLog, Writer::kSay}) {
        SCOPED_TRACE(static_cast<int>(writer));
        int output[2], logged[2], go[2];
        ASSERT_EQ(pipe(output), 0);
        ASSERT_EQ(pipe(logged), 0);
        ASSERT_EQ(pipe(go), 0);
        const size_t prefilled = fillPipe(output[1]);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], STDERR_FILENO) < 0) _exit(10);
            close(output[0]);
            close(output[1]);
            const rlimit files{32, 32};
            if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(10);
            if (drainStarted()) _exit(11);
            for (int line = 0; line < 100; ++line) writeLine(writer, ("line " + std::to_string(line)).c_str());
            if (write(logged[1], "L", 1) != 1 || !kite_test::readByte(go[0])) _exit(12);
            writeLine(writer, "after");
            _exit(0);
        }
        close(output[1]);
        close(logged[1]);
        close(go[0]);
        const bool loggedWithoutReader = kite_test::readByte(logged[0]);
        EXPECT_TRUE(loggedWithoutReader) << "a line waited on the reader";
        if (!loggedWithoutReader) kill(child, SIGKILL);
        std::string text;
        char buffer[4096];
        while (text.size() < prefilled) {
            const ssize_t n = read(output[0], buffer, std::min(sizeof buffer, prefilled - text.size()));
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ASSERT_EQ(write(go[1], "G", 1), 1);
        text = readToEnd(output[0]).substr(0);
        EXPECT_EQ(kite_test::waitForChild(child), 0);
        for (int fd : {output[0], logged[0], go[1]}) close(fd);
        EXPECT_EQ(text, "Kite: 100" + kDroppedSuffix + "\nKite: after\n");
    }
}

// Where no drain runs, a terminal that reads nothing (stopped with Ctrl-S, left in the background)
// holds no line of the program's own, however little room it has left.
TEST(LogWriter, WithoutTheDrainNoLineWaitsOnATerminalThatReadsNothing) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no terminals here";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(terminal, STDOUT_FILENO) < 0 || dup2(terminal, STDERR_FILENO) < 0) _exit(10);
        close(master);
        close(terminal);
        const rlimit files{32, 32};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(10);
        if (drainStarted()) _exit(11);
        const std::string padding(3000, 'p');
        for (int line = 0; line < 200; ++line) {
            engineLog("line %d %s", line, padding.c_str());
            sayOnStderr("line %d %s", line, padding.c_str());
        }
        _exit(0);
    }
    close(terminal);
    EXPECT_EQ(kite_test::waitForChild(child), 0) << "a line waited on the terminal";
    close(master);
}

// The drain takes its descriptors by what is free, not by the limit: a start that inherited many
// under a limit that would hold the drain's plays without it.
TEST(LogWriter, TheDrainStartsOnlyWhereEnoughDescriptorsAreFree) {
    const struct {
        rlim_t limit;
        int open;  // descriptors open, 0-2 among them
        bool drained;
    } cases[] = {{64, 3, true}, {64, 55, false}, {32, 3, false}, {128, 60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.open));
        const int status = kite_test::inAChild([&] {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0 || dup2(devNull, STDERR_FILENO) < 0) return 10;
            for (int fd = 3; fd < 4096; ++fd) close(fd);
            const rlimit files{c.limit, c.limit};
            if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
            for (int fd = 3; fd < c.open; ++fd) {
                if (fcntl(STDOUT_FILENO, F_DUPFD, fd) != fd) return 10;
            }
            return drainStarted() == c.drained ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
    }
}

// Two threads' long lines (past what a pipe takes at once), written at the same time, never mix,
// where the drain runs and where it does not. (Without the drain a line the stream could not take
// whole at once is cut; the count of lines lost then follows, at the exit at the latest, where
// the stream takes it.)
TEST(LogWriter, TwoThreadsLongLinesNeverMix) {
    for (bool drained : {true, false}) {
        SCOPED_TRACE(drained ? "drained" : "without the drain");
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        constexpr int kLines = 200;
        constexpr size_t kLength = 6000;
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(output[1], STDOUT_FILENO) < 0) _exit(10);
            close(output[0]);
            close(output[1]);
            if (!drained) {
                const rlimit files{32, 32};
                if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(10);
            }
            if (drainStarted() != drained) _exit(11);
            std::atomic<int> ready{0};
            std::thread threads[2];
            for (int t = 0; t < 2; ++t) {
                threads[t] = std::thread([t, &ready] {
                    const std::string line(kLength, t == 0 ? 'a' : 'b');
                    ready.fetch_add(1);
                    while (ready.load() < 2) {
                    }
                    for (int i = 0; i < kLines; ++i) engineLog("%s", line.c_str());
                });
            }
            for (std::thread& thread : threads) thread.join();
            std::exit(0);
        }
        close(output[1]);
        std::string text = readToEnd(output[0]);
        EXPECT_EQ(kite_test::waitForChild(child), 0);
        close(output[0]);
        if (!drained && !text.empty() && text.back() != '\n') text += '\n';  // the count found no room
        // Each line whole, or cut where the stream took no more and then followed by the count.
        int whole = 0;
        bool cut = false;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos) << "the text ends inside a line";
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.size() > kDroppedSuffix.size() &&
                line.compare(line.size() - kDroppedSuffix.size(), kDroppedSuffix.size(), kDroppedSuffix) == 0) {
                cut = false;
                continue;
            }
            ASSERT_FALSE(cut) << "a line cut short, not followed by the count";
            ASSERT_EQ(line.compare(0, 6, "Kite: "), 0) << line.substr(0, 80);
            const char c = line.size() > 6 ? line[6] : '?';
            ASSERT_TRUE(c == 'a' || c == 'b') << line.substr(0, 80);
            ASSERT_EQ(line.find_first_not_of(c, 6), std::string::npos) << "two lines mixed";
            if (line.size() == 6 + kLength) {
                ++whole;
            } else {
                ASSERT_LT(line.size(), 6 + kLength);
                cut = true;
            }
        }
        EXPECT_TRUE(!cut || !drained);
        EXPECT_GT(whole, 0);
    }
}
