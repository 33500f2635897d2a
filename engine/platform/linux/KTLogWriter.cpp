#include "platform/linux/KTLogWriter.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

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

#include "base/KTLog.h"

namespace kite {

namespace {

// Writes all of it to standard output; false when the output fails (its reader gone, a full disk):
// the rest is lost, as a failed line always was. A descriptor someone else made non-blocking is
// waited on as a blocking one would be.
bool writeAll(const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            return false;
        }
    }
    return true;
}

class LogQueue {
public:
    // engineLog's output: never waits for the writer.
    void add(const char* line, size_t length) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_threadStarted && !m_noThread) startThread();
        if (m_noThread) {
            lock.unlock();
            writeAll(line, length);
            return;
        }
        // Once a line is dropped, so are those after it until the writer takes the queue: the count
        // then stands where the lines were lost.
        if (m_dropping || m_pending.size() + length > kLogQueueBytes) {
            m_dropping = true;
            ++m_dropped;
            return;
        }
        m_pending.append(line, length);
        ++m_queued;
        m_wake.notify_one();
    }

    bool waitUntilWritten(std::chrono::milliseconds within) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t queued = m_queued;
        return m_written.wait_for(lock, within, [&] { return m_done >= queued; });
    }

    void lockForFork() { m_mutex.lock(); }
    void unlockAfterFork() { m_mutex.unlock(); }
    // In a child just forked: the writer thread stayed in the parent, with the parent's lines.
    void resetInChild() {
        m_pending.clear();
        m_done = m_queued;
        m_dropping = false;
        m_dropped = 0;
        m_threadStarted = false;
        new (&m_wake) std::condition_variable();
        new (&m_written) std::condition_variable();
        m_mutex.unlock();
    }

private:
    void startThread() {
        try {
            std::thread([this] { run(); }).detach();
            m_threadStarted = true;
        } catch (const std::system_error&) {
            m_noThread = true;  // written on the caller's thread, as before
        }
    }

    void run() {
        std::string batch;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_pending.empty(); });
            batch.swap(m_pending);
            const uint64_t queued = m_queued;
            const unsigned long long dropped = m_dropped;
            m_dropping = false;
            m_dropped = 0;
            lock.unlock();
            const bool taken = writeAll(batch.data(), batch.size());
            if (taken && dropped > 0) {
                // The reader takes lines again: it hears what it missed, where it missed it.
                char said[128];
                const int length = std::snprintf(said, sizeof said,
                                                 "Kite: %llu log lines dropped here: the output was not read\n",
                                                 dropped);
                if (length > 0) writeAll(said, static_cast<size_t>(length));
            }
            batch.clear();
            if (batch.capacity() > kLogQueueBytes) std::string().swap(batch);
            lock.lock();
            m_done = queued;
            m_written.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::string m_pending;
    uint64_t m_queued = 0;  // lines queued since the start
    uint64_t m_done = 0;    // of those, the lines the writer is through with
    bool m_dropping = false;
    unsigned long long m_dropped = 0;
    bool m_threadStarted = false;
    bool m_noThread = false;
};

// Never destroyed: lines may still come, and the writer still run, while the process exits.
LogQueue* g_queue = nullptr;

void queueLine(const char* line, size_t length) { g_queue->add(line, length); }

void waitAtExit() { waitForLogWritten(kLogExitWait); }

}  // namespace

void writeLogWithoutWaiting() {
    if (g_queue) return;
    g_queue = new LogQueue();
    pthread_atfork([] { g_queue->lockForFork(); }, [] { g_queue->unlockAfterFork(); },
                   [] { g_queue->resetInChild(); });
    std::atexit(waitAtExit);
    setLogOutput(queueLine);
}

bool waitForLogWritten(std::chrono::milliseconds within) { return !g_queue || g_queue->waitUntilWritten(within); }

}  // namespace kite
