#include "platform/linux/KTQuitSignals.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>

#include "base/KTLog.h"
#include "platform/KTStopClock.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTLogWriter.h"
#include "platform/linux/KTStopClockLinux.h"

namespace kite {

namespace {

constexpr int kQuitSignals[] = {SIGHUP, SIGINT, SIGTERM};
// The backstop's wakes while a bound runs: well under the gap the stop clock takes for a stop.
constexpr int64_t kWakeMilliseconds = 50;
// What the log gets to be written once the process ends.
constexpr std::chrono::milliseconds kLogGets{100};

std::atomic<int> g_signal{0};  // the first quit signal that came
std::atomic<int> g_signals{0};  // how many came
std::atomic<bool> g_taken{false};  // the frame loop took the quit: the program is ending in order
std::atomic<bool> g_saved{false};  // ...and has saved what it keeps
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the quit handler writes lock-free atomics only");
sem_t g_wake;                     // posted by the handler for the backstop
bool g_backstopRunning = false;   // set before the handlers
unsigned g_alarmSeconds = 2;      // without a backstop thread: the alarm's bound for a quit to be taken
struct sigaction g_previous[3];   // the handlers there before, by kQuitSignals' order

int indexOf(int signal) { return signal == SIGHUP ? 0 : signal == SIGINT ? 1 : 2; }

const char* nameOf(int signal) { return signal == SIGHUP ? "SIGHUP" : signal == SIGINT ? "SIGINT" : "SIGTERM"; }

unsigned alarmSecondsOf(std::chrono::milliseconds bound) {
    return std::max(1u, static_cast<unsigned>((bound.count() + 999) / 1000));
}

// Ends the process as the signal's default does, for whoever started it to see: the default put
// back, the signal unblocked on this thread and raised. The kernel drops it for the first process
// of a pid namespace: there the status says it. Async-signal-safe.
[[noreturn]] void endBySignal(int signal) {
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

// Without a backstop thread: the alarm's bound is over.
void onAlarm(int) {
    const int signal = g_signal.load();
    if (signal != 0) endBySignal(signal);
}

// The time the process ran since the clock was made: stops (a stop signal, a frozen control
// group, a debugger) are not time the game failed to end.
class RunClock {
public:
    RunClock() : m_from(processRanNanoseconds()) {}
    int64_t ranMilliseconds() const { return (processRanNanoseconds() - m_from) / 1000000; }

private:
    int64_t m_from;
};

// Waits until no write of the settings runs or waits, up to `within` of the time the process
// runs; none starts after it.
void holdWrites(RunClock& clock, std::chrono::milliseconds within) {
    const int64_t until = clock.ranMilliseconds() + within.count();
    bool said = false;
    while (!KTUserDefault::holdWritesForExit()) {
        if (clock.ranMilliseconds() >= until) {
            engineLog("the settings being written did not end within %lld ms; the last whole file stays",
                      static_cast<long long>(within.count()));
            return;
        }
        if (!said) {
            engineLog("the settings being written end first");
            said = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits for a post of the backstop's semaphore, up to `milliseconds`.
void waitForWake(int64_t milliseconds) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const long long sum = at.tv_nsec + milliseconds * 1000000LL;
    at.tv_sec += static_cast<time_t>(sum / 1000000000LL);
    at.tv_nsec = static_cast<long>(sum % 1000000000LL);
    if (sem_clockwait(&g_wake, CLOCK_MONOTONIC, &at) == 0 || errno == ETIMEDOUT || errno == EINTR) return;
    // The wait itself failed: the time is slept instead, so the loop never spins.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void runBackstop(std::chrono::milliseconds takeWithin, std::chrono::milliseconds saveEndWithin) {
    while (sem_wait(&g_wake) != 0) {
    }
    const int signal = g_signal.load();
    RunClock clock;
    // Until the frame loop takes the quit, it has takeWithin; once taken, the program ends in order
    // (its last save, the sound closed) within kOrderlyEndWithin of the signal, the log given its
    // moment within it. Its last save made, the rest (the teardown) has kTeardownWithin; another quit
    // signal come (the player insists), takeWithin.
    int64_t deadline = takeWithin.count();
    bool ordered = false, saved = false;
    int signals = g_signals.load();
    for (;;) {
        if (!ordered && g_taken.load()) {
            ordered = true;
            deadline = (kOrderlyEndWithin - kLogGets).count();
        }
        if (ordered && !saved && g_saved.load()) {
            saved = true;
            deadline = std::min(deadline, clock.ranMilliseconds() + kTeardownWithin.count());
        }
        if (ordered && g_signals.load() != signals) {
            signals = g_signals.load();
            deadline = std::min(deadline, clock.ranMilliseconds() + takeWithin.count());
        }
        const int64_t left = deadline - clock.ranMilliseconds();
        if (left <= 0) break;
        // Posted by a later signal or by the frame loop's notes: looked at again.
        waitForWake(std::min(left, kWakeMilliseconds));
    }
    engineLog("%s came %lld ms ago (of the time the game ran) and the game has not ended: it ends now",
              nameOf(signal), static_cast<long long>(clock.ranMilliseconds()));
    holdWrites(clock, saveEndWithin);
    waitForLogWritten(kLogGets);
    endBySignal(signal);
}

}  // namespace

void catchQuitSignals(std::chrono::milliseconds takeWithin, std::chrono::milliseconds saveEndWithin) {
    static bool caught = false;
    if (caught) return;
    caught = true;
    watchProcessStops();  // the bounds count the time the process ran (started once)
    sem_init(&g_wake, 0, 0);
    g_alarmSeconds = alarmSecondsOf(takeWithin);
    try {
        std::thread([takeWithin, saveEndWithin] { runBackstop(takeWithin, saveEndWithin); }).detach();
        g_backstopRunning = true;
    } catch (const std::system_error&) {
        // No thread can start: the alarm ends the process by the signal instead.
        struct sigaction action {};
        action.sa_handler = onAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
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
            alarm(alarmSecondsOf(kOrderlyEndWithin));
        }
    }
}

void noteQuitSaved() {
    bool was = false;
    if (g_taken.load() && g_saved.compare_exchange_strong(was, true)) {
        if (g_backstopRunning) {
            sem_post(&g_wake);
        } else {
            alarm(alarmSecondsOf(kTeardownWithin));
        }
    }
}

void endProcessNow(int status, const std::string& line, std::chrono::milliseconds saveEndWithin) {
    RunClock clock;
    holdWrites(clock, saveEndWithin);
    // Standard error never holds its writer.
    if (!line.empty()) sayOnStderr("%s", line.back() == '\n' ? line.substr(0, line.size() - 1).c_str() : line.c_str());
    waitForLogWritten(kLogGets);
    _exit(status);
}

}  // namespace kite
