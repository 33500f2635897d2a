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
#include <cstring>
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
constexpr size_t kReadBytes = 64 * 1024;   // one read of a pipe
constexpr int kReadsPerRound = 4;          // then the forwarders get the lock

// What a dying process writes may still wait this long on the real streams, in all. Wall time: on
// a busy machine most of it may pass with the dying thread, or the drain's reader holding the lock,
// waiting for a processor, so it is ample for the work it bounds (a moment's on an idle one); it
// still ends a death whose real stream nobody reads.
constexpr int64_t kDyingWaitMilliseconds = 2000;
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// A deadline that never comes: the write waits as long as the reader takes nothing.
constexpr int64_t kForever = INT64_MAX;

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

// The line that says how many lines a stream lost, at `out` (128 bytes); answers its length.
// Async-signal-safe.
size_t droppedLine(unsigned long long dropped, char* out) {
    static const char kKite[] = "Kite: ";
    static const char kText[] = " lines dropped here: the stream was not read\n";
    size_t length = 0;
    for (const char* c = kKite; *c; ++c) out[length++] = *c;
    length += decimal(dropped, out + length);
    for (const char* c = kText; *c; ++c) out[length++] = *c;
    return length;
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

// Where a write goes, and how it is kept from waiting past its deadline.
struct Sink {
    enum Mode { kNone, kWrite, kSend, kPipeAtOnce } mode = kNone;
    int fd = -1;
    bool opened = false;  // `fd` is a description of the sink's own

    // `real` as it is: a write waits as long as its reader takes nothing.
    static Sink waiting(int real) { return Sink{kWrite, real, false}; }

    // `real`, written so that no write waits past its deadline. Holds a descriptor until close.
    // Async-signal-safe.
    static Sink bounded(int real) {
        switch (kindOf(real)) {
            case StreamKind::kNeverWaits: return Sink{kWrite, real, false};
            case StreamKind::kSocket: return Sink{kSend, real, false};
            case StreamKind::kPipeOrTerminal: {
                const int reopened = openWithoutWaiting(real);
                if (reopened >= 0) return Sink{kWrite, reopened, true};
                struct stat info {};
                // A pipe that says it has room takes PIPE_BUF bytes without waiting.
                if (fstat(real, &info) == 0 && S_ISFIFO(info.st_mode)) return Sink{kPipeAtOnce, real, false};
                return Sink{};
            }
            case StreamKind::kOther: break;
        }
        return Sink{};
    }

    void close() const {
        if (opened) ::close(fd);
    }

    // Writes until all of it is written, the stream fails (the reader gone, a full disk) or
    // `deadline` has passed (now: what the stream takes at once; kForever: never); answers how
    // much was written. A descriptor someone else made non-blocking is waited on as a blocking
    // one would be. Async-signal-safe.
    size_t write(const char* data, size_t length, int64_t deadline) const {
        size_t written = 0;
        while (written < length && mode != kNone) {
            const int timeout =
                deadline == kForever ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - nowMilliseconds()));
            ssize_t n = -1;
            if (mode == kSend) {
                n = send(fd, data + written, length - written, MSG_DONTWAIT | MSG_NOSIGNAL);
            } else if (mode == kPipeAtOnce) {
                pollfd ready{fd, POLLOUT, 0};
                const int polled = poll(&ready, 1, timeout);
                if (polled < 0 && errno == EINTR) continue;
                if (polled != 1 || !(ready.revents & POLLOUT)) break;
                n = ::write(fd, data + written, std::min(length - written, static_cast<size_t>(PIPE_BUF)));
            } else {
                n = ::write(fd, data + written, length - written);
            }
            if (n > 0) {
                written += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && timeout != 0) {
                pollfd ready{fd, POLLOUT, 0};
                poll(&ready, 1, timeout);
            } else {
                break;
            }
        }
        return written;
    }
};

bool sameFile(int a, int b) {
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Whether `count` descriptors are free under the limit of open files. Takes none.
bool descriptorsFree(int count) {
    std::vector<int> taken;
    for (int i = 0; i < count; ++i) {
        const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) break;
        taken.push_back(fd);
    }
    for (int fd : taken) close(fd);
    return static_cast<int>(taken.size()) == count;
}

// What the reader queued for a forwarder: `text` stands for `input` bytes read (one more where a
// line without end was cut).
struct Piece {
    std::string text;
    size_t input;
};

// One pipe of the drain and the real stream it is forwarded to: stdout's, stderr's, or one for
// both where they are one file (then the lines keep the order they were written in by
// construction).
struct Channel {
    int read = -1;  // the pipe's read end
    int real = -1;  // the saved real stream its text goes to
    // With the lock held: the queue, up to kLogQueueBytes; past it whole lines are dropped and
    // counted, from the first one dropped until the forwarder takes the queue.
    std::vector<Piece> pending;
    size_t bytes = 0;
    bool dropping = false;
    unsigned long long dropped = 0;
    uint64_t droppedBytes = 0;  // done once the forwarder has said their count
    bool atLineStart = true;    // the next byte read begins a line
    bool droppingLine = false;  // the line under way is dropped
    uint64_t bytesRead = 0;
    uint64_t bytesDone = 0;  // of those, written to the real stream, or dropped and said so
    std::condition_variable wake;
    bool stop = false;  // it never started fully: the forwarder ends
    pid_t tid = 0;      // the forwarder's
    // The forwarder's own, read by a dying process once it stopped writing: dropped lines not said
    // yet (said where what it wrote ends a line), and whether what it wrote last ended one.
    unsigned long long unsaid = 0;
    bool endsLine = true;
    std::atomic<bool> writing{false};  // it writes a batch taken from `pending`, without the lock
};

// Held while one of the program's own lines is written (to a pipe or at once), so that two
// threads' lines never mix, however long; and while the real streams are put back at the exit.
// Nothing is waited for with it held but a pipe the drain reads or a write that never waits.
std::mutex g_lineLock;

class Drain {
public:
    // Makes 1 and 2 the pipes; false (nothing changed, nothing held) where a pipe, a descriptor or a
    // thread cannot be had.
    bool start() {
        // Its descriptors are not taken where the play would be left short of them (the window,
        // the fonts, a save).
        if (!descriptorsFree(kDrainNeedsFreeFiles)) return false;
        // stdio's streams are not flushed here: a library's thread may hold a stream's lock,
        // waiting on a reader that takes nothing. What stdout's buffer holds goes to the pipe later,
        // before anything written through it after.
        m_channelCount = sameFile(STDOUT_FILENO, STDERR_FILENO) ? 1 : 2;
        int writeEnds[kStreams] = {-1, -1};
        bool made = true;
        for (int s = 0; s < kStreams; ++s) {
            m_saved[s] = fcntl(STDOUT_FILENO + s, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            made = made && m_saved[s] >= 0;
        }
        for (int c = 0; c < m_channelCount; ++c) {
            int ends[2] = {-1, -1};
            made = made && pipe2(ends, O_CLOEXEC) == 0;
            // The read end is the process's own: non-blocking, so the reader waits only in poll.
            made = made && fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
            m_channels[c].read = ends[0];
            m_channels[c].real = m_saved[c];
            writeEnds[c] = ends[1];
        }
        std::vector<std::thread> started;
        if (made) {
            try {
                for (int c = 0; c < m_channelCount; ++c) started.emplace_back([this, c] { forward(m_channels[c]); });
                started.emplace_back([this] { readPipes(); });
            } catch (const std::system_error&) {
                made = false;
            }
        }
        if (!made) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (Channel& channel : m_channels) {
                    channel.stop = true;
                    channel.wake.notify_all();
                }
            }
            // Joined, not left: the threads' room goes back to whatever starts next (under a limit
            // of processes, a quit signal's watcher). A joined thread still counts against the limit
            // until the kernel has released it, a moment after the join: that is waited for.
            for (std::thread& thread : started) thread.join();
            for (Channel& channel : m_channels) {
                for (int tries = 0; channel.tid > 0 && tries < 100000; ++tries) {
                    if (syscall(SYS_tgkill, getpid(), channel.tid, 0) != 0) break;
                    sched_yield();
                }
            }
            for (int s = 0; s < kStreams; ++s) {
                for (int fd : {m_saved[s], m_channels[s].read, writeEnds[s]}) {
                    if (fd >= 0) close(fd);
                }
                m_saved[s] = m_channels[s].read = m_channels[s].real = -1;
            }
            return false;
        }
        for (std::thread& thread : started) thread.detach();
        // A terminal's stdout stays line-buffered though it is a pipe now.
        if (isatty(m_saved[0])) std::setvbuf(stdout, nullptr, _IOLBF, 0);
        for (int s = 0; s < kStreams; ++s) dup2(writeEnds[std::min(s, m_channelCount - 1)], STDOUT_FILENO + s);
        for (int c = 0; c < m_channelCount; ++c) close(writeEnds[c]);
        m_forwarding.store(true);
        m_live.store(true);
        return true;
    }

    // Whether 1 and 2 are the pipes.
    bool live() const { return m_live.load(); }

    // Whether the threads forward what the pipes get, in this process.
    bool forwarding() const { return m_forwarding.load(); }

    bool waitUntilWritten(std::chrono::milliseconds within) {
        if (!m_forwarding.load()) return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The reader reads only with the lock held: what it has not read is in the pipe.
        uint64_t target[kStreams] = {0, 0};
        for (int c = 0; c < m_channelCount; ++c) {
            int unread = 0;
            if (ioctl(m_channels[c].read, FIONREAD, &unread) != 0) unread = 0;
            target[c] = m_channels[c].bytesRead + static_cast<uint64_t>(unread);
        }
        return m_written.wait_for(lock, within, [&] {
            for (int c = 0; c < m_channelCount; ++c) {
                if (m_channels[c].bytesDone < target[c]) return false;
            }
            return true;
        });
    }

    // At the exit, once what was written has reached the real streams: the real streams go back on
    // 1 and 2 as they were, so that what runs after (static destructors, a library's teardown, a
    // sanitizer's report) writes there as it would with no drain. The program's own lines are
    // written at once from here. The pipes' write ends close with it: the reader forwards what
    // they still hold and ends.
    void putBack() {
        std::lock_guard<std::mutex> line(g_lineLock);
        m_live.store(false);
        for (int s = 0; s < kStreams; ++s) dup2(m_saved[s], STDOUT_FILENO + s);
    }

    // The process ends without its exit (a fatal signal, a sanitizer's report): what the drain
    // still holds goes to the real streams, that taken by the forwarders first, then what is in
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
        if (!m_forwarding.load()) {
            m_dying.store(2);
            return;
        }
        // A reader gone answers EPIPE here, not with a signal of its own.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const Sink sinks[kStreams] = {Sink::bounded(m_saved[0]), Sink::bounded(m_saved[1])};
        bool locked = false;
        while (!(locked = m_mutex.try_lock()) && nowMilliseconds() < deadline) {
            poll(nullptr, 0, 1);
        }
        if (locked) {
            // Held from here on: the reader and the forwarders stop at it.
            const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
            for (int c = 0; c < m_channelCount; ++c) {
                const Channel& channel = m_channels[c];
                while (channel.writing.load() && channel.tid != self && nowMilliseconds() < deadline) {
                    poll(nullptr, 0, 1);
                }
            }
            for (int c = 0; c < m_channelCount; ++c) {
                const Channel& channel = m_channels[c];
                for (const Piece& piece : channel.pending) sinks[c].write(piece.text.data(), piece.text.size(), deadline);
                if (channel.dropped + channel.unsaid > 0) {
                    char said[128];
                    sinks[c].write(said, droppedLine(channel.dropped + channel.unsaid, said), deadline);
                }
            }
        }
        char buffer[2048];
        for (int c = 0; c < m_channelCount; ++c) {
            // Within the bound: threads still writing could fill the pipe for as long as they run.
            while (nowMilliseconds() < deadline) {
                const ssize_t n = ::read(m_channels[c].read, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                sinks[c].write(buffer, static_cast<size_t>(n), deadline);
            }
        }
        for (int s = 0; s < kStreams; ++s) {
            dup2(m_saved[s], STDOUT_FILENO + s);
            sinks[s].close();
        }
        m_dying.store(2);
    }

    // In a child just forked: the threads stayed in the parent, and the lock may be held there for
    // good. The child gets the real streams back before anything of its own runs, and never
    // takes the lock.
    void resetInChild() {
        if (!m_forwarding.load()) return;
        if (m_live.load()) {
            dup2(m_saved[0], STDOUT_FILENO);
            dup2(m_saved[1], STDERR_FILENO);
        }
        m_live.store(false);
        m_forwarding.store(false);
    }

private:
    // The reading thread: waits only for the pipes, and holds the lock only while it reads what is
    // there (the read ends never block). Ends once every write end is closed.
    void readPipes() {
        pollfd pipes[kStreams] = {{m_channels[0].read, POLLIN, 0}, {m_channels[1].read, POLLIN, 0}};
        std::vector<char> buffer(kReadBytes);
        for (int open = m_channelCount; open > 0;) {
            if (poll(pipes, static_cast<nfds_t>(m_channelCount), -1) < 0) continue;  // EINTR; nothing else fails
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int c = 0; c < m_channelCount; ++c) {
                for (int reads = 0; pipes[c].fd >= 0 && reads < kReadsPerRound; ++reads) {
                    const ssize_t n = ::read(pipes[c].fd, buffer.data(), buffer.size());
                    if (n < 0 && errno == EINTR) continue;
                    if (n == 0) {
                        pipes[c].fd = -1;
                        --open;
                    }
                    if (n <= 0) break;
                    m_channels[c].bytesRead += static_cast<uint64_t>(n);
                    handOn(m_channels[c], buffer.data(), static_cast<size_t>(n));
                }
            }
        }
    }

    // With the lock held. Line by line: a line is queued whole or dropped whole, so that the count
    // of those dropped stands on a line of its own where they were lost.
    void handOn(Channel& channel, const char* data, size_t length) {
        std::string kept;
        size_t dropped = 0;
        bool cut = false;
        for (size_t at = 0; at < length;) {
            const void* found = std::memchr(data + at, '\n', length - at);
            const size_t next = found ? static_cast<size_t>(static_cast<const char*>(found) - data) + 1 : length;
            const size_t queued = channel.bytes + kept.size() + (next - at);
            if (channel.atLineStart) {
                // A line longer than the bound still goes where nothing else is queued.
                channel.droppingLine = channel.dropping || (queued > next - at && queued > kLogQueueBytes);
                if (channel.droppingLine) ++channel.dropped;
            } else if (!channel.droppingLine && queued > 2 * kLogQueueBytes) {
                // A line that does not end while nobody reads: cut, its rest dropped.
                channel.droppingLine = true;
                ++channel.dropped;
                cut = true;
            }
            channel.dropping = channel.dropping || channel.droppingLine;
            if (channel.droppingLine) {
                dropped += next - at;
            } else {
                kept.append(data + at, next - at);
            }
            channel.atLineStart = found != nullptr;
            at = next;
        }
        if (dropped > 0) {
            channel.droppedBytes += dropped;
            channel.wake.notify_one();
        }
        if (kept.empty()) return;
        const size_t input = kept.size();
        if (cut) kept += '\n';
        channel.bytes += kept.size();
        channel.pending.push_back(Piece{std::move(kept), input});
        channel.wake.notify_one();
    }

    // A forwarding thread: writes what is queued to the real stream, waiting on it as long as its
    // reader takes nothing, without the lock; then, once the reader takes lines again, how many
    // were dropped.
    void forward(Channel& channel) {
        std::vector<Piece> batch;
        std::unique_lock<std::mutex> lock(m_mutex);
        channel.tid = static_cast<pid_t>(syscall(SYS_gettid));
        for (;;) {
            channel.wake.wait(lock, [&] { return channel.stop || !channel.pending.empty() || channel.dropped > 0; });
            if (channel.stop) return;
            batch.swap(channel.pending);
            channel.bytes = 0;
            channel.unsaid += channel.dropped;
            channel.dropped = 0;
            uint64_t done = channel.droppedBytes;
            channel.droppedBytes = 0;
            channel.dropping = false;
            channel.writing.store(true);
            lock.unlock();
            const Sink real = Sink::waiting(channel.real);
            for (const Piece& piece : batch) {
                real.write(piece.text.data(), piece.text.size(), kForever);
                channel.endsLine = piece.text.back() == '\n';
                done += piece.input;
            }
            if (channel.unsaid > 0 && channel.endsLine) {
                char said[128];
                real.write(said, droppedLine(channel.unsaid, said), kForever);
                channel.unsaid = 0;
            }
            batch.clear();
            channel.writing.store(false);
            lock.lock();
            channel.bytesDone += done;
            m_written.notify_all();
        }
    }

    std::mutex m_mutex;
    int m_saved[kStreams] = {-1, -1};  // the streams as the process was started with them
    Channel m_channels[kStreams];
    int m_channelCount = 1;
    std::condition_variable m_written;
    std::atomic<bool> m_live{false};
    std::atomic<bool> m_forwarding{false};
    // For a dying process: whether what the pipes hold is being forwarded (1) or was (2).
    std::atomic<int> m_dying{0};
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a fatal signal's handler reads these");
};

// Never destroyed: lines may still come, and the threads still run, while the process exits.
Drain* g_drain = nullptr;

// The program's own lines written where no drain carries them, and how many each stream lost
// since it last took one (with g_lineLock); `g_cut`: the last one written was cut short.
unsigned long long g_dropped[kStreams] = {0, 0};
bool g_cut[kStreams] = {false, false};

// With g_lineLock held, where no drain runs: says how many of its lines `stream` lost, if any, where
// it takes the line at once; answers whether none is left unsaid.
bool sayDropped(int stream, const Sink& sink) {
    if (g_dropped[stream] == 0) return true;
    char said[129] = "\n";  // where the last line was cut, the count starts a line of its own
    const size_t from = g_cut[stream] ? 0 : 1;
    const size_t size = 1 + droppedLine(g_dropped[stream], said + 1) - from;
    const size_t written = sink.write(said + from, size, nowMilliseconds());
    g_cut[stream] = written == size ? false : g_cut[stream] || written > 0;
    if (written == size) g_dropped[stream] = 0;
    return written == size;
}

// One of the program's own lines: into the pipe while the drain runs (it is read at all times);
// otherwise only what the stream takes at once, the count of lines lost said first once it takes
// lines again.
void writeOwnLine(int stream, const char* line, size_t length) {
    std::lock_guard<std::mutex> lock(g_lineLock);
    const int fd = STDOUT_FILENO + stream;
    if (g_drain && g_drain->live()) {
        Sink::waiting(fd).write(line, length, kForever);
        return;
    }
    const Sink sink = Sink::bounded(fd);
    const size_t written = sayDropped(stream, sink) ? sink.write(line, length, nowMilliseconds()) : 0;
    if (written < length) {
        ++g_dropped[stream];
        g_cut[stream] = g_cut[stream] || written > 0;
    }
    sink.close();
}

// At the exit, where no drain runs: the counts not said yet, where the streams take them.
void sayDroppedAtExit() {
    std::lock_guard<std::mutex> lock(g_lineLock);
    if (g_drain && g_drain->live()) return;
    for (int s = 0; s < kStreams; ++s) {
        if (g_dropped[s] == 0) continue;
        const Sink sink = Sink::bounded(STDOUT_FILENO + s);
        sayDropped(s, sink);
        sink.close();
    }
}

void logLine(const char* line, size_t length) { writeOwnLine(0, line, length); }
void sayLine(const char* line, size_t length) { writeOwnLine(1, line, length); }

void waitAtExit() {
    if (!g_drain->forwarding()) return;
    const auto start = std::chrono::steady_clock::now();
    // What stdio still holds goes to the pipes first (they are drained: this does not wait).
    std::fflush(stdout);
    // A reader that takes nothing keeps the pipes: what runs after writes there and waits on nobody.
    if (!g_drain->waitUntilWritten(kLogExitWait)) return;
    g_drain->putBack();
    // What reached the pipes before the real streams came back goes out before what comes after.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    g_drain->waitUntilWritten(std::max(std::chrono::milliseconds(0), kLogExitWait - waited));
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

void writeLogAtOnce() {
    static bool set = false;
    if (set) return;
    set = true;
    // In a child just forked the lock may be held by a thread that stayed in the parent.
    pthread_atfork(nullptr, nullptr, [] {
        if (g_drain) g_drain->resetInChild();
        new (&g_lineLock) std::mutex();
    });
    setLogOutput(logLine);
    setErrorOutput(sayLine);
    std::atexit(sayDroppedAtExit);
}

void writeLogWithoutWaiting() {
    if (g_drain) return;
    writeLogAtOnce();
    g_drain = new Drain();
    if (g_drain->start()) catchFatalSignals();
    std::atexit(waitAtExit);
}

bool waitForLogWritten(std::chrono::milliseconds within) { return !g_drain || g_drain->waitUntilWritten(within); }

}  // namespace kite
