#include "platform/linux/KTLogWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/KTLog.h"

#include "support/ProcessLimit.h"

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

// A launcher that reads the output only at the end: its pipe is full from the start (stdout and
// stderr one pipe, or stderr alone). Lines queue up to the bound and the rest are dropped without
// waiting, whoever writes them; once the reader takes lines again it gets those queued, then how
// many were dropped there, then the lines after, each on the stream it was written to.
TEST(LogWriter, ALineNeverWaitsOnAReaderThatTakesNothing) {
    const struct {
        Writer writer;
        bool together;  // stdout and stderr one pipe (2>&1); otherwise stdout goes to /dev/null
        const char* droppedSuffix;
    } cases[] = {
        {Writer::kLog, true, " log lines dropped here: the output was not read"},
        {Writer::kSay, true, " lines dropped here: the error output was not read"},
        {Writer::kLibrary, true, " lines dropped here: the error output was not read"},
        {Writer::kLibrary, false, " lines dropped here: the error output was not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.writer)) + (c.together ? " 2>&1" : " stderr alone"));
        int output[2], logged[2], go[2];
        ASSERT_EQ(pipe(output), 0);
        ASSERT_EQ(pipe(logged), 0);
        ASSERT_EQ(pipe(go), 0);
        // Full before the child writes a line.
        const int flags = fcntl(output[1], F_GETFL);
        ASSERT_EQ(fcntl(output[1], F_SETFL, flags | O_NONBLOCK), 0);
        const std::string block(4096, '.');
        size_t prefilled = 0;
        for (ssize_t n; (n = write(output[1], block.data(), block.size())) > 0;) prefilled += static_cast<size_t>(n);
        ASSERT_EQ(fcntl(output[1], F_SETFL, flags), 0);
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
            writeLogWithoutWaiting();
            if (!standardStreamsDrained()) _exit(13);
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
            if (!toldToGoOn && text.find(std::string(c.droppedSuffix) + "\n") != std::string::npos) {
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
        const std::string droppedSuffix = c.droppedSuffix;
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

namespace {

struct stat statOf(int fd) {
    struct stat info {};
    fstat(fd, &info);
    return info;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a pipe holds until every write end is closed (a minute at most).
std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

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
        writeLogWithoutWaiting();
        if (!standardStreamsDrained() || sameFile(statOf(STDOUT_FILENO), realOut)) _exit(11);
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
        const int flags = fcntl(output[1], F_GETFL);
        ASSERT_EQ(fcntl(output[1], F_SETFL, flags | O_NONBLOCK), 0);
        const std::string block(4096, '.');
        while (write(output[1], block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(fcntl(output[1], F_SETFL, flags), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], STDERR_FILENO) < 0) _exit(10);
            close(output[0]);
            close(output[1]);
            if (!kite_test::limitProcesses(processes)) _exit(kite_test::kNoProcessLimit);
            const struct stat before = statOf(STDOUT_FILENO);
            writeLogWithoutWaiting();
            if (standardStreamsDrained()) _exit(11);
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

namespace {

// The ways a process dies without its exit, each after lines written to stderr.
enum class Death { kAbort, kSegv, kBus, kIll, kFpe, kSanitizerReport };

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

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
            writeLogWithoutWaiting();
            if (!standardStreamsDrained()) _exit(11);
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

// What runs after the exit's wait (a static destructor) writes to stderr: where the real stream
// is a file or a pipe that is read, the line reaches it; where nobody reads, the exit still ends.
TEST(LogWriter, LinesWrittenAfterTheExitsWaitReachTheRealStreamWithoutWaiting) {
    const struct {
        const char* name;
        bool file;
        bool read;
    } cases[] = {{"a file", true, true}, {"a pipe read", false, true}, {"a full pipe nobody reads", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char path[] = "/tmp/kite-log-XXXXXX";
        int target[2] = {-1, -1};
        if (c.file) {
            target[1] = mkstemp(path);
            ASSERT_GE(target[1], 0);
            unlink(path);
            target[0] = open(("/proc/self/fd/" + std::to_string(target[1])).c_str(), O_RDONLY);
            ASSERT_GE(target[0], 0);
        } else {
            ASSERT_EQ(pipe(target), 0);
        }
        if (!c.read) {
            const int flags = fcntl(target[1], F_GETFL);
            ASSERT_EQ(fcntl(target[1], F_SETFL, flags | O_NONBLOCK), 0);
            const std::string block(4096, '.');
            while (write(target[1], block.data(), block.size()) > 0) {
            }
            ASSERT_EQ(fcntl(target[1], F_SETFL, flags), 0);
        }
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
                std::fprintf(stderr, "after the exit's wait\n");
                _exit(0);
            });
            writeLogWithoutWaiting();
            if (!standardStreamsDrained()) _exit(11);
            std::fprintf(stderr, "before the exit\n");
            std::exit(0);
        }
        close(target[1]);
        if (!c.read) {
            EXPECT_EQ(kite_test::waitForChild(child), 0) << "the exit waited on the reader";
            close(target[0]);
            continue;
        }
        std::string err;
        if (c.file) {
            EXPECT_EQ(kite_test::waitForChild(child), 0);
            char buffer[4096];
            for (ssize_t n; (n = read(target[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
        } else {
            err = readToEnd(target[0]);
            EXPECT_EQ(kite_test::waitForChild(child), 0);
        }
        close(target[0]);
        const std::string lines = "before the exit\nafter the exit's wait\n";
        EXPECT_EQ(err.substr(0, lines.size()), lines);
    }
}
