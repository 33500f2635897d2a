// How a process whose log is drained (writeLogWithoutWaiting) ends by a fatal signal, as a
// debugger and the kernel see it: a fault as the fault itself, a sent signal as it was sent, and
// the first process of a pid namespace as the kernel leaves it, playing on.
#include "platform/linux/KTLogWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/KTLog.h"
#include "support/PipeText.h"
#include "support/Sanitized.h"

using namespace kite;

// Named rather than anonymous: the test program may compile this file together with others.
namespace fatal_signal_test {


using kite_test::sanitized;

enum class Cause { kNullWrite, kReadOnlyWrite, kPastAFilesEnd, kDivisionByZero, kTrap, kStackOverflow, kSentByAnother };

int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_one = 1;
volatile int g_sink = 0;

// Deeper without end (no tail call: the frame is read after the call returns).
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_zero) return frame[0];
    return recurse(depth + 1) + frame[0];
}

// The address the fault is about (null where it has none), made before the child is traced.
void* addressOf(Cause cause) {
    switch (cause) {
        case Cause::kNullWrite: return nullptr;
        case Cause::kReadOnlyWrite:
            return mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        case Cause::kPastAFilesEnd: {
            // A page of a file that has no byte in it.
            FILE* empty = std::tmpfile();
            if (!empty) return MAP_FAILED;
            void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(empty), 0);
            std::fclose(empty);
            return page;
        }
        default: return nullptr;
    }
}

void bringAbout(Cause cause, void* address) {
    switch (cause) {
        case Cause::kNullWrite: *g_nowhere = 1; break;
        case Cause::kReadOnlyWrite: *static_cast<volatile int*>(address) = 1; break;
        case Cause::kPastAFilesEnd: g_sink = *static_cast<volatile int*>(address); break;
        case Cause::kDivisionByZero: g_sink = g_one / g_zero; break;
        case Cause::kTrap: __builtin_trap();
        case Cause::kStackOverflow: {
            rlimit stack{};  // a small stack, quickly overflowed
            getrlimit(RLIMIT_STACK, &stack);
            stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, 1 << 20);
            setrlimit(RLIMIT_STACK, &stack);
            g_sink = recurse(0);
            break;
        }
        case Cause::kSentByAnother:
            for (;;) pause();
    }
}

using kite_test::readToEnd;

struct Seen {
    int signal;
    int code;
    void* address;
    pid_t sender;
};


// A tracer (a debugger) sees each fault as the kernel raised it, with its code and address, up to
// the process's end by it: the handler that forwards the log returns to the faulting instruction
// rather than raising the signal itself. A signal another process sent is seen as sent, by whom.
// What the process wrote to stderr before, more than the pipes hold and none of it read until the
// fault, reaches the stream: a stack overflow's too.
TEST(FatalSignal, ATracerSeesTheFaultItselfAndTheLinesBeforeItArrive) {
    if (sanitized()) GTEST_SKIP() << "the sanitizer takes the faults with handlers of its own";
    const struct {
        Cause cause;
        int signal;
        int code;
    } cases[] = {
        {Cause::kNullWrite, SIGSEGV, SEGV_MAPERR},     {Cause::kReadOnlyWrite, SIGSEGV, SEGV_ACCERR},
        {Cause::kPastAFilesEnd, SIGBUS, BUS_ADRERR},   {Cause::kDivisionByZero, SIGFPE, FPE_INTDIV},
        {Cause::kTrap, SIGILL, ILL_ILLOPN},            {Cause::kStackOverflow, SIGSEGV, SEGV_MAPERR},
        {Cause::kSentByAnother, SIGSEGV, SI_TKILL},
    };
    const int lines = 1000;
    const std::string padding(90, 'p');
    std::string expected;
    for (int line = 0; line < lines; ++line) expected += "line " + std::to_string(line) + " " + padding + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cause));
        void* address = addressOf(c.cause);
        ASSERT_NE(address, MAP_FAILED);
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(10);
            alarm(30);  // a child that hangs ends
            const int quiet = open("/dev/null", O_WRONLY);
            if (dup2(quiet, STDOUT_FILENO) < 0 || dup2(errors[1], STDERR_FILENO) < 0) _exit(11);
            close(errors[0]);
            close(errors[1]);
            writeLogWithoutWaiting();
            for (int line = 0; line < lines; ++line) std::fprintf(stderr, "line %d %s\n", line, padding.c_str());
            raise(SIGSTOP);  // the tracer takes over here
            bringAbout(c.cause, address);
            _exit(20);
        }
        close(errors[1]);
        std::string err;
        std::thread reader;
        std::vector<Seen> seen;
        int status = 0;
        // Each stop of the child, up to its end (bounded by its alarm).
        while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
            int deliver = WSTOPSIG(status);
            if (deliver == SIGSTOP && seen.empty()) {
                deliver = 0;
                // To the traced thread: a signal to the process may go to any of its threads.
                if (c.cause == Cause::kSentByAnother) syscall(SYS_tgkill, child, child, c.signal);
                seen.push_back({0, 0, nullptr, 0});
            } else {
                siginfo_t info{};
                EXPECT_EQ(ptrace(PTRACE_GETSIGINFO, child, nullptr, &info), 0);
                seen.push_back({info.si_signo, info.si_code, info.si_addr,
                                info.si_code <= 0 ? info.si_pid : 0});
                // The stream is read from the fault on: what the process still holds must come now.
                if (!reader.joinable()) reader = std::thread([&] { err = readToEnd(errors[0]); });
            }
            ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
        }
        if (!reader.joinable()) reader = std::thread([&] { err = readToEnd(errors[0]); });
        reader.join();
        close(errors[0]);
        if (address) munmap(address, 4096);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 10) GTEST_SKIP() << "no tracing allowed here";
        EXPECT_EQ(err.substr(0, expected.size()), expected)
            << "lines lost or out of order: " << err.size() << " bytes of " << expected.size();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        // Once on its way to the handler, once more on its way to the end.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_LE(seen.size(), 3u);
        for (size_t i = 1; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].signal, c.signal);
            EXPECT_EQ(seen[i].code, c.code);
            if (c.cause == Cause::kSentByAnother) {
                EXPECT_EQ(seen[i].sender, getpid());
            } else if (c.cause != Cause::kStackOverflow && (c.signal == SIGSEGV || c.signal == SIGBUS)) {
                EXPECT_EQ(seen[i].address, address);
            }
        }
    }
}


// Reads `fd` until `enough` says the text is whole, the end, or 20 s; answers what came.
template <typename Enough>
std::string readUntil(int fd, Enough enough) {
    std::string text;
    char buffer[256];
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(20);
    while (!enough(text)) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

constexpr int kNoNamespace = 77;


// The first process of a pid namespace (a container without an init): the kernel ignores a fatal
// signal that another process sends it while the action is the default. The game, handler and
// all, plays on as it would without one: its lines still reach the stream and its wait for them
// ends.
TEST(FatalSignal, TheFirstProcessOfAPidNamespacePlaysOnAfterASentFatalSignal) {
    if (geteuid() != 0) GTEST_SKIP() << "a new pid namespace needs root";
    int errors[2], go[2], told[2];
    ASSERT_EQ(pipe(errors), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(told), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWPID) != 0) _exit(kNoNamespace);
        const pid_t first = fork();
        if (first == 0) {
            if (getpid() != 1 || dup2(errors[1], STDERR_FILENO) < 0) _exit(11);
            close(errors[0]);
            close(errors[1]);
            writeLogWithoutWaiting();
            std::fprintf(stderr, "ready\n");
            char byte = 0;
            ssize_t n;
            while ((n = read(go[0], &byte, 1)) < 0 && errno == EINTR) {
            }
            std::fprintf(stderr, "playing on\n");
            _exit(n == 1 && waitForLogWritten(std::chrono::seconds(10)) ? 0 : 12);
        }
        close(errors[1]);
        if (first < 0 || write(told[1], &first, sizeof first) != sizeof first) _exit(13);
        int status = 0;
        if (waitpid(first, &status, 0) != first) _exit(14);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(errors[1]);
    close(told[1]);
    pid_t first = 0;
    const bool toldPid = read(told[0], &first, sizeof first) == sizeof first;
    close(told[0]);
    int status = 0;
    if (!toldPid) {
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no pid namespace here";
        FAIL() << "status " << status;
    }
    const std::string ready = readUntil(errors[0], [](const std::string& text) { return text == "ready\n"; });
    EXPECT_EQ(ready, "ready\n");
    // A sanitizer's own handler takes SIGSEGV, and ends the process whatever its pid.
    if (!sanitized()) kill(first, SIGSEGV);
    kill(first, SIGABRT);
    EXPECT_EQ(write(go[1], "g", 1), 1);
    const std::string after = readUntil(errors[0], [](const std::string&) { return false; });
    close(errors[0]);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(first, SIGKILL);  // it hangs
        waitpid(child, &status, 0);
    }
    close(go[0]);
    close(go[1]);
    EXPECT_EQ(after, "playing on\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace fatal_signal_test
