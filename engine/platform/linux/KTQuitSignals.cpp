#include "platform/linux/KTQuitSignals.h"

#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/KTLog.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTLogWriter.h"

namespace kite {

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};

std::atomic<int> g_signal{0};  // the first quit signal that came
std::atomic<int> g_signals{0};  // how many came
std::atomic<bool> g_taken{false};  // the frame loop took the quit: the program is ending in order
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the quit handler writes lock-free atomics only");
sem_t g_wake;                     // posted by the handler for the backstop
bool g_backstopRunning = false;   // set before the handlers
unsigned g_alarmSeconds = 2;      // without a backstop thread: the alarm that ends the process
struct sigaction g_previous[2];   // the handlers there before, by kQuitSignals' order

int indexOf(int signal) { return signal == SIGINT ? 0 : 1; }

void onQuitSignal(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    int none = 0;
    const bool first = g_signal.compare_exchange_strong(none, signal);
    g_signals.fetch_add(1);
    if (g_backstopRunning) {
        sem_post(&g_wake);
    } else if (first || g_taken.load()) {
        alarm(g_alarmSeconds);
    }
    const struct sigaction& previous = g_previous[indexOf(signal)];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
    }
    errno = saved;
}

// Writes `text` to `fd` on a thread of its own and waits for it up to `within`: a reader that takes
// nothing cannot hold the caller.
void writeWithin(int fd, const std::string& text, std::chrono::milliseconds within) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool written = false;
    };
    auto shared = std::make_shared<Shared>();
    const auto write = [fd, text, shared] {
        const char* data = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            data += n;
            left -= static_cast<size_t>(n);
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->written = true;
        shared->done.notify_all();
    };
    try {
        std::thread(write).detach();
    } catch (const std::system_error&) {
        // No thread: written only if it can be at once (a terminal stopped with Ctrl-S may still hold it).
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT)) write();
        return;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->done.wait_for(lock, within, [&] { return shared->written; });
}

// What every way of ending at once does first.
void settleBeforeEnding(const std::string& line, std::chrono::milliseconds saveEndWithin) {
    if (!KTUserDefault::holdWritesForExit(std::chrono::steady_clock::now() + saveEndWithin)) {
        engineLog("the settings being written did not end within %lld ms; the last whole file stays",
                  static_cast<long long>(saveEndWithin.count()));
    }
    if (!line.empty()) writeWithin(STDERR_FILENO, line, std::chrono::milliseconds(200));
    waitForLogWritten(std::chrono::milliseconds(100));
}

timespec monotonicIn(std::chrono::milliseconds after) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const long long nanoseconds = at.tv_nsec + static_cast<long long>(after.count()) * 1000000LL;
    at.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    at.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    return at;
}

void runBackstop(std::chrono::milliseconds takeWithin, std::chrono::milliseconds saveEndWithin) {
    while (sem_wait(&g_wake) != 0) {
    }
    const int signal = g_signal.load();
    const auto came = std::chrono::steady_clock::now();
    // Until the frame loop takes the quit, it has takeWithin; once taken, the program ends in order
    // (its last save, the sound closed) and gets kOrderlyEndWithin, unless another quit signal
    // comes: the player insists, and that one has takeWithin too.
    timespec deadline = monotonicIn(takeWithin);
    bool ordered = false;
    int signals = g_signals.load();
    for (;;) {
        if (!ordered && g_taken.load()) {
            ordered = true;
            deadline = monotonicIn(kOrderlyEndWithin);
        }
        if (ordered && g_signals.load() != signals) {
            signals = g_signals.load();
            deadline = monotonicIn(takeWithin);
        }
        // Posted by a later signal or by the frame loop taking the quit: looked at again.
        const int waited = sem_clockwait(&g_wake, CLOCK_MONOTONIC, &deadline);
        if (waited != 0 && errno == ETIMEDOUT) break;
        if (waited != 0 && errno != EINTR) {
            // The wait itself failed: the deadline is slept to instead, so the loop never spins.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            break;
        }
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - came);
    engineLog("%s came %lld ms ago and the game has not ended: it ends now", signal == SIGINT ? "SIGINT" : "SIGTERM",
              static_cast<long long>(waited.count()));
    settleBeforeEnding(std::string(), saveEndWithin);
    // Ended as the signal's default ends a process, for whoever started it to see.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace

void catchQuitSignals(std::chrono::milliseconds takeWithin, std::chrono::milliseconds saveEndWithin) {
    static bool caught = false;
    if (caught) return;
    caught = true;
    sem_init(&g_wake, 0, 0);
    g_alarmSeconds = static_cast<unsigned>((takeWithin.count() + 999) / 1000);
    if (g_alarmSeconds == 0) g_alarmSeconds = 1;
    try {
        std::thread([takeWithin, saveEndWithin] { runBackstop(takeWithin, saveEndWithin); }).detach();
        g_backstopRunning = true;
    } catch (const std::system_error&) {
        // No thread can start: the alarm's default ends the process instead, without waiting for a save.
    }
    for (int signal : kQuitSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        // Started ignored: left so, as the programs it starts get it from whoever started it.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        g_previous[indexOf(signal)] = current;
        struct sigaction action {};
        action.sa_sigaction = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

bool quitSignalled() { return g_signal.load() != 0; }

void noteQuitTaken() {
    bool was = false;
    if (g_signal.load() != 0 && g_taken.compare_exchange_strong(was, true)) {
        if (g_backstopRunning) {
            sem_post(&g_wake);
        } else {
            // The end in order gets its longer bound; another signal sets the shorter one again.
            alarm(static_cast<unsigned>(kOrderlyEndWithin.count() / 1000));
        }
    }
}

void endProcessNow(int status, const std::string& line, std::chrono::milliseconds saveEndWithin) {
    settleBeforeEnding(line, saveEndWithin);
    _exit(status);
}

}  // namespace kite
