#include "platform/linux/KTLogWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/KTLog.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KITE_LOG_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KITE_LOG_SANITIZED)
#define KITE_LOG_SANITIZED 1
#endif
#ifdef KITE_LOG_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace kite {

namespace {

constexpr int kStreams = 2;                // 0: standard output, 1: standard error
constexpr size_t kReadBytes = 64 * 1024;   // one read of a pipe; also the most handed on at once
constexpr int kReadsPerRound = 4;          // then the forwarders get the lock

// Writes all of it to `fd`, waiting as long as its reader takes nothing; false when it fails (the
// reader gone, a full disk): the rest is lost, as a failed line always was. A descriptor someone
// else made non-blocking is waited on as a blocking one would be.
bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            return false;
        }
    }
    return true;
}

// Writes what `fd` takes at once and drops the rest: never waits. Pieces of at most PIPE_BUF
// bytes, each after the stream said it has room, so that a pipe takes each whole.
void writeAtOnce(int fd, const char* data, size_t length) {
    while (length > 0) {
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) return;
        const ssize_t n = ::write(fd, data, std::min(length, static_cast<size_t>(PIPE_BUF)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void logAtOnce(const char* line, size_t length) { writeAtOnce(STDOUT_FILENO, line, length); }
void sayAtOnce(const char* line, size_t length) { writeAtOnce(STDERR_FILENO, line, length); }
void logToPipe(const char* line, size_t length) { writeAll(STDOUT_FILENO, line, length); }
void sayToPipe(const char* line, size_t length) { writeAll(STDERR_FILENO, line, length); }

unsigned long long linesIn(const std::string& text) {
    const auto breaks = static_cast<unsigned long long>(std::count(text.begin(), text.end(), '\n'));
    return text.empty() || text.back() == '\n' ? breaks : breaks + 1;
}

// What a dying process writes may still wait this long on the real streams, in all.
constexpr int64_t kDyingWaitMilliseconds = 200;
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// The steady clock in milliseconds. Async-signal-safe.
int64_t nowMilliseconds() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes `number` in decimal at `out`; answers the digits' count (at most 20). Async-signal-safe.
size_t decimal(unsigned long long number, char* out) {
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

// How writes to a real stream can be kept from waiting past a bound.
enum class StreamKind {
    kNeverWaits,      // a regular file, a device other than a terminal: a write never waits long
    kPipeOrTerminal,  // a write waits while the reader takes nothing
    kSocket,          // as a pipe, but it cannot be opened anew (send can be told not to wait)
    kOther,
};

// Async-signal-safe.
StreamKind kindOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return StreamKind::kOther;
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return StreamKind::kNeverWaits;
    if (S_ISCHR(info.st_mode)) {
        termios terminal {};
        return tcgetattr(fd, &terminal) == 0 ? StreamKind::kPipeOrTerminal : StreamKind::kNeverWaits;
    }
    if (S_ISFIFO(info.st_mode)) return StreamKind::kPipeOrTerminal;
    if (S_ISSOCK(info.st_mode)) return StreamKind::kSocket;
    return StreamKind::kOther;
}

// A new file description of `fd`'s pipe or terminal, write-only and non-blocking, so that the
// flags of the one shared with the shell stay as they are; -1 where it cannot be had (no reader
// left, no descriptor free). Async-signal-safe.
int openWithoutWaiting(int fd) {
    char path[48] = "/proc/self/fd/";
    const size_t prefix = sizeof "/proc/self/fd/" - 1;
    path[prefix + decimal(static_cast<unsigned long long>(fd), path + prefix)] = '\0';
    return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Where a dying process writes one real stream, so that no write waits past a deadline.
struct DyingSink {
    enum Mode { kNone, kWrite, kSend, kPipeAtOnce } mode = kNone;
    int fd = -1;

    // Async-signal-safe.
    static DyingSink of(int real) {
        DyingSink sink;
        switch (kindOf(real)) {
            case StreamKind::kNeverWaits: sink = {kWrite, real}; break;
            case StreamKind::kSocket: sink = {kSend, real}; break;
            case StreamKind::kPipeOrTerminal: {
                const int reopened = openWithoutWaiting(real);
                struct stat info {};
                if (reopened >= 0) {
                    sink = {kWrite, reopened};
                } else if (fstat(real, &info) == 0 && S_ISFIFO(info.st_mode)) {
                    // A pipe that says it has room takes PIPE_BUF bytes without waiting.
                    sink = {kPipeAtOnce, real};
                }
                break;
            }
            case StreamKind::kOther: break;
        }
        return sink;
    }

    // All of it, or false once `deadline` has passed (the rest is lost). Async-signal-safe.
    bool write(const char* data, size_t length, int64_t deadline) const {
        while (length > 0) {
            ssize_t n = -1;
            if (mode == kNone) {
                return false;
            } else if (mode == kSend) {
                n = send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
            } else if (mode == kPipeAtOnce) {
                const int64_t left = deadline - nowMilliseconds();
                pollfd ready{fd, POLLOUT, 0};
                if (left <= 0) return false;
                const int polled = poll(&ready, 1, static_cast<int>(left));
                if (polled < 0 && errno == EINTR) continue;
                if (polled != 1 || !(ready.revents & POLLOUT)) return false;
                n = ::write(fd, data, std::min(length, static_cast<size_t>(PIPE_BUF)));
            } else {
                n = ::write(fd, data, length);
            }
            if (n > 0) {
                data += n;
                length -= static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const int64_t left = deadline - nowMilliseconds();
                if (left <= 0) return false;
                pollfd ready{fd, POLLOUT, 0};
                poll(&ready, 1, static_cast<int>(left));
            } else {
                return false;
            }
        }
        return true;
    }
};

// Where the forwarder says how many lines a stream lost.
size_t droppedLine(int stream, unsigned long long dropped, char* out) {
    static const char kKite[] = "Kite: ";
    static const char kLog[] = " log lines dropped here: the output was not read\n";
    static const char kErr[] = " lines dropped here: the error output was not read\n";
    size_t length = 0;
    for (const char* c = kKite; *c; ++c) out[length++] = *c;
    length += decimal(dropped, out + length);
    for (const char* c = stream == 0 ? kLog : kErr; *c; ++c) out[length++] = *c;
    return length;
}

bool sameFile(int a, int b) {
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

struct Piece {
    int stream;
    std::string text;
};

// What one forwarding thread writes to the real streams it serves.
struct Forwarder {
    std::vector<Piece> pending;
    size_t bytes = 0;
    bool dropping[kStreams] = {false, false};
    unsigned long long dropped[kStreams] = {0, 0};
    std::condition_variable wake;
    bool stop = false;  // it never started fully: the thread ends
    pid_t tid = 0;      // the thread's
    std::atomic<bool> writing{false};  // it writes a batch taken from `pending`, without the lock
};

class Drain {
public:
    // Makes 1 and 2 the pipes; false (nothing changed, nothing held) where a pipe, a descriptor or a
    // thread cannot be had.
    bool start() {
        // Under a tight limit of open files every descriptor is one the play needs (the window,
        // the fonts, a save): the drain's four are not taken from it.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kDrainNeedsOpenFiles) return false;
        std::fflush(stdout);
        std::fflush(stderr);
        int pipes[kStreams][2] = {{-1, -1}, {-1, -1}};
        bool made = true;
        for (int s = 0; s < kStreams; ++s) {
            m_real[s] = fcntl(STDOUT_FILENO + s, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            made = made && m_real[s] >= 0 && pipe2(pipes[s], O_CLOEXEC) == 0;
            // The read ends are the process's own: non-blocking, so the reader waits only in poll.
            made = made && fcntl(pipes[s][0], F_SETFL, O_NONBLOCK) == 0;
            m_read[s] = pipes[s][0];
        }
        std::vector<std::thread> started;
        if (made) {
            m_forwarderCount = sameFile(m_real[0], m_real[1]) ? 1 : 2;
            m_forwarderOf[1] = m_forwarderCount - 1;
            try {
                for (int f = 0; f < m_forwarderCount; ++f) started.emplace_back([this, f] { forward(f); });
                started.emplace_back([this] { readPipes(); });
            } catch (const std::system_error&) {
                made = false;
            }
        }
        if (!made) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (Forwarder& forwarder : m_forwarders) {
                    forwarder.stop = true;
                    forwarder.wake.notify_all();
                }
            }
            // Joined, not left: the threads' room goes back to whatever starts next (under a limit
            // of processes, a quit signal's watcher). A joined thread still counts against the limit
            // until the kernel has released it, a moment after the join: that is waited for.
            for (std::thread& thread : started) thread.join();
            for (Forwarder& forwarder : m_forwarders) {
                for (int tries = 0; forwarder.tid > 0 && tries < 100000; ++tries) {
                    if (syscall(SYS_tgkill, getpid(), forwarder.tid, 0) != 0) break;
                    sched_yield();
                }
            }
            for (int s = 0; s < kStreams; ++s) {
                for (int fd : {m_real[s], pipes[s][0], pipes[s][1]}) {
                    if (fd >= 0) close(fd);
                }
                m_real[s] = m_read[s] = -1;
            }
            return false;
        }
        for (std::thread& thread : started) thread.detach();
        // A terminal's stdout stays line-buffered though it is a pipe now.
        if (isatty(m_real[0])) std::setvbuf(stdout, nullptr, _IOLBF, 0);
        for (int s = 0; s < kStreams; ++s) {
            dup2(pipes[s][1], STDOUT_FILENO + s);
            close(pipes[s][1]);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        m_live.store(true);
        return true;
    }

    bool running() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }

    bool waitUntilWritten(std::chrono::milliseconds within) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_running) return true;
        // The reader reads only with the lock held: what it has not read is in the pipe.
        uint64_t target[kStreams];
        for (int s = 0; s < kStreams; ++s) {
            int unread = 0;
            if (ioctl(m_read[s], FIONREAD, &unread) != 0) unread = 0;
            target[s] = m_bytesRead[s] + static_cast<uint64_t>(unread);
        }
        return m_written.wait_for(lock, within,
                                  [&] { return m_bytesDone[0] >= target[0] && m_bytesDone[1] >= target[1]; });
    }

    // At the exit, once what was written has reached the real streams: each goes back on its
    // descriptor where no later write can wait on it (a regular file, /dev/null, a pipe or a
    // terminal opened anew without blocking), so that the lines of what runs after (static
    // destructors, a sanitizer's report) reach it without a thread to carry them. A socket keeps
    // its pipe. From here the log's and sayOnStderr's lines put back are written at once or dropped.
    void putBackWhereNothingWaits() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) return;
        for (int s = 0; s < kStreams; ++s) {
            const StreamKind kind = kindOf(m_real[s]);
            int fd = -1;
            if (kind == StreamKind::kNeverWaits) {
                fd = m_real[s];
            } else if (kind == StreamKind::kPipeOrTerminal) {
                fd = openWithoutWaiting(m_real[s]);
            }
            if (fd < 0) continue;
            std::fflush(s == 0 ? stdout : stderr);
            dup2(fd, STDOUT_FILENO + s);
            if (fd != m_real[s]) close(fd);
            if (s == 0) {
                setLogOutput(logAtOnce);
            } else {
                setErrorOutput(sayAtOnce);
            }
        }
    }

    // The process ends without its exit (a fatal signal, a sanitizer's report): what the drain
    // still holds goes to the real streams, those written by the threads first, then what is in
    // the pipes, and the real streams go back on 1 and 2 for whatever is written after. Bounded:
    // the lock (the reader holds it only while it reads), the batch a forwarder writes and the real
    // streams are waited for kDyingWaitMilliseconds in all, and what the lock guards is left out
    // where it is not had by then. Once; a second thread that dies meanwhile waits for the first
    // within that bound. Async-signal-safe.
    void forwardAsTheProcessDies() {
        const int64_t start = nowMilliseconds();
        const int64_t deadline = start + kDyingWaitMilliseconds;
        int idle = 0;
        if (!m_dying.compare_exchange_strong(idle, 1)) {
            while (m_dying.load() == 1 && nowMilliseconds() < deadline + 10) poll(nullptr, 0, 1);
            return;
        }
        if (!m_live.load()) {
            m_dying.store(2);
            return;
        }
        // A reader gone answers EPIPE here, not with a signal of its own.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const DyingSink sinks[kStreams] = {DyingSink::of(m_real[0]), DyingSink::of(m_real[1])};
        bool locked = false;
        while (!(locked = m_mutex.try_lock()) && nowMilliseconds() < deadline) {
            poll(nullptr, 0, 1);
        }
        if (locked) {
            // Held from here on: the reader and the forwarders stop at it.
            const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
            for (int f = 0; f < m_forwarderCount; ++f) {
                const Forwarder& forwarder = m_forwarders[f];
                while (forwarder.writing.load() && forwarder.tid != self && nowMilliseconds() < deadline) {
                    poll(nullptr, 0, 1);
                }
            }
            for (int f = 0; f < m_forwarderCount; ++f) {
                const Forwarder& forwarder = m_forwarders[f];
                for (const Piece& piece : forwarder.pending) {
                    sinks[piece.stream].write(piece.text.data(), piece.text.size(), deadline);
                }
                for (int s = 0; s < kStreams; ++s) {
                    if (forwarder.dropped[s] == 0) continue;
                    char said[128];
                    sinks[s].write(said, droppedLine(s, forwarder.dropped[s], said), deadline);
                }
            }
        }
        char buffer[2048];
        for (int s = 0; s < kStreams; ++s) {
            // Within the bound: threads still writing could fill the pipe for as long as they run.
            while (nowMilliseconds() < deadline) {
                const ssize_t n = ::read(m_read[s], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                sinks[s].write(buffer, static_cast<size_t>(n), deadline);
            }
        }
        for (int s = 0; s < kStreams; ++s) {
            dup2(m_real[s], STDOUT_FILENO + s);
            if (sinks[s].fd >= 0 && sinks[s].fd != m_real[s]) close(sinks[s].fd);
        }
        m_dying.store(2);
    }

    void lockForFork() { m_mutex.lock(); }
    void unlockAfterFork() { m_mutex.unlock(); }

    // In a child just forked: the threads stayed in the parent. The child gets the real streams
    // back before anything of its own runs, and writes its lines as where no thread could start.
    void resetInChild() {
        if (m_running) {
            dup2(m_real[0], STDOUT_FILENO);
            dup2(m_real[1], STDERR_FILENO);
            m_running = false;
            m_live.store(false);
            setLogOutput(logAtOnce);
            setErrorOutput(sayAtOnce);
        }
        new (&m_written) std::condition_variable();
        for (Forwarder& forwarder : m_forwarders) new (&forwarder.wake) std::condition_variable();
        m_mutex.unlock();
    }

private:
    // The reading thread: waits only for the pipes, and holds the lock only while it reads what is
    // there (the read ends never block).
    void readPipes() {
        pollfd pipes[kStreams] = {{m_read[0], POLLIN, 0}, {m_read[1], POLLIN, 0}};
        std::vector<char> buffer(kReadBytes);
        std::string chunk;
        while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
            if (poll(pipes, kStreams, -1) < 0) continue;  // EINTR; nothing else fails here
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int s = 0; s < kStreams; ++s) {
                if (pipes[s].fd < 0) continue;
                for (int reads = 0; reads < kReadsPerRound; ++reads) {
                    const ssize_t n = ::read(pipes[s].fd, buffer.data(), buffer.size());
                    if (n < 0 && errno == EINTR) continue;
                    if (n == 0) pipes[s].fd = -1;  // every write end closed: nothing more comes
                    if (n <= 0) break;
                    m_bytesRead[s] += static_cast<uint64_t>(n);
                    chunk.append(buffer.data(), static_cast<size_t>(n));
                    if (chunk.size() >= kReadBytes) {
                        // Handed on at a line's end where there is one, the rest with what follows.
                        const size_t end = chunk.rfind('\n');
                        const size_t cut = end == std::string::npos ? chunk.size() : end + 1;
                        handOn(s, chunk.substr(0, cut));
                        chunk.erase(0, cut);
                    }
                }
                if (!chunk.empty()) handOn(s, std::move(chunk));
                chunk.clear();
            }
        }
    }

    // With the lock held.
    void handOn(int stream, std::string text) {
        Forwarder& forwarder = m_forwarders[m_forwarderOf[stream]];
        // Once a line is dropped, so are those after it until the forwarder takes the queue: the
        // count then stands where the lines were lost.
        if (forwarder.dropping[stream] || forwarder.bytes + text.size() > kLogQueueBytes) {
            forwarder.dropping[stream] = true;
            forwarder.dropped[stream] += linesIn(text);
            m_bytesDone[stream] += text.size();
            m_written.notify_all();
            return;
        }
        forwarder.bytes += text.size();
        forwarder.pending.push_back(Piece{stream, std::move(text)});
        forwarder.wake.notify_one();
    }

    // A forwarding thread: writes what is queued to the real streams, waiting on them as long as
    // they take nothing, without the lock.
    void forward(int index) {
        Forwarder& forwarder = m_forwarders[index];
        std::vector<Piece> batch;
        std::unique_lock<std::mutex> lock(m_mutex);
        forwarder.tid = static_cast<pid_t>(syscall(SYS_gettid));
        for (;;) {
            forwarder.wake.wait(lock, [&] { return forwarder.stop || !forwarder.pending.empty(); });
            if (forwarder.stop) return;
            batch.swap(forwarder.pending);
            forwarder.bytes = 0;
            forwarder.writing.store(true);
            unsigned long long dropped[kStreams];
            for (int s = 0; s < kStreams; ++s) {
                dropped[s] = forwarder.dropped[s];
                forwarder.dropped[s] = 0;
                forwarder.dropping[s] = false;
            }
            lock.unlock();
            uint64_t done[kStreams] = {0, 0};
            bool taken[kStreams] = {true, true};
            for (const Piece& piece : batch) {
                taken[piece.stream] = writeAll(m_real[piece.stream], piece.text.data(), piece.text.size());
                done[piece.stream] += piece.text.size();
            }
            for (int s = 0; s < kStreams; ++s) {
                if (dropped[s] == 0 || !taken[s]) continue;
                // The reader takes lines again: it hears what it missed, where it missed it.
                char said[128];
                const int length = std::snprintf(
                    said, sizeof said,
                    s == 0 ? "Kite: %llu log lines dropped here: the output was not read\n"
                           : "Kite: %llu lines dropped here: the error output was not read\n",
                    dropped[s]);
                if (length > 0) writeAll(m_real[s], said, static_cast<size_t>(length));
            }
            batch.clear();
            forwarder.writing.store(false);
            lock.lock();
            for (int s = 0; s < kStreams; ++s) m_bytesDone[s] += done[s];
            m_written.notify_all();
        }
    }

    std::mutex m_mutex;
    int m_real[kStreams] = {-1, -1};  // the streams as the process was started with them
    int m_read[kStreams] = {-1, -1};  // the pipes' read ends
    Forwarder m_forwarders[kStreams];
    int m_forwarderOf[kStreams] = {0, 0};
    int m_forwarderCount = 1;
    uint64_t m_bytesRead[kStreams] = {0, 0};
    uint64_t m_bytesDone[kStreams] = {0, 0};  // of those, written to the real stream or dropped
    std::condition_variable m_written;
    bool m_running = false;
    // For a dying process, read without the lock: whether the pipes are this process's, and
    // whether what they hold is being forwarded (1) or was (2).
    std::atomic<bool> m_live{false};
    std::atomic<int> m_dying{0};
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a fatal signal's handler reads these");
};

// Never destroyed: lines may still come, and the threads still run, while the process exits.
Drain* g_drain = nullptr;

void waitAtExit() {
    if (!g_drain->running()) return;
    // What stdio still holds goes to the pipes first (they are drained: this does not wait).
    std::fflush(stdout);
    // Where the wait ran out, what comes later would pass lines still held: it goes to the pipes.
    if (waitForLogWritten(kLogExitWait)) g_drain->putBackWhereNothingWaits();
}

void forwardAsTheProcessDies() {
    if (g_drain) g_drain->forwardAsTheProcessDies();
}

// A fatal signal whose disposition was the default: what the drain holds is forwarded, the default
// goes back, and the signal ends the process as it would have without this handler, for a core
// and a debugger to see as it came. A fault the kernel raised for an instruction is returned to:
// the instruction runs again and faults, now by default (the core has the fault's code and
// address, the faulting frame on top). A signal sent (another process's, abort's, raise's) is sent
// again to this thread as it came; it stays pending until the handler returns.
void onFatalSignal(int signal, siginfo_t* info, void*) {
    // SIGBUS's "action optional" memory error comes once, not from an instruction.
    const bool fault =
        signal != SIGABRT && info->si_code > 0 && !(signal == SIGBUS && info->si_code == BUS_MCEERR_AO);
    // The first process of a pid namespace: the kernel drops a signal sent to it whose action is
    // the default, and so does this handler, leaving the drain as it was.
    if (!fault && getpid() == 1) return;
    forwardAsTheProcessDies();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    if (!fault && syscall(SYS_rt_tgsigqueueinfo, getpid(), syscall(SYS_gettid), signal, info) != 0) raise(signal);
}

// The calling thread (the main thread, where the game's own recursion runs) gets a stack of its
// own for the handler, so that a stack overflow there still forwards what the drain holds; the
// other threads run no deep recursion of the game's. One already set (a sanitizer's) stays.
void giveTheHandlerAStack() {
    alignas(16) static char room[64 * 1024];
    stack_t current {};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    stack_t own {};
    own.ss_sp = room;
    own.ss_size = sizeof room;
    sigaltstack(&own, nullptr);
}

// Only where the disposition is the default: a handler installed before is left alone, and one
// installed later replaces this one.
void catchFatalSignals() {
    giveTheHandlerAStack();
    for (int signal : kFatalSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGPIPE);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(signal, &action, nullptr);
    }
#ifdef KITE_LOG_SANITIZED
    // A sanitizer writes its report to stderr and ends the process without its exit.
    __sanitizer_set_death_callback(forwardAsTheProcessDies);
#endif
}

}  // namespace

void writeLogWithoutWaiting() {
    if (g_drain) return;
    g_drain = new Drain();
    pthread_atfork([] { g_drain->lockForFork(); }, [] { g_drain->unlockAfterFork(); },
                   [] { g_drain->resetInChild(); });
    if (g_drain->start()) {
        setLogOutput(logToPipe);
        setErrorOutput(sayToPipe);
        catchFatalSignals();
    } else {
        setLogOutput(logAtOnce);
        setErrorOutput(sayAtOnce);
    }
    std::atexit(waitAtExit);
}

bool waitForLogWritten(std::chrono::milliseconds within) { return !g_drain || g_drain->waitUntilWritten(within); }

bool standardStreamsDrained() { return g_drain && g_drain->running(); }

}  // namespace kite
