#include "platform/linux/KTStopClockLinux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/ProcessLimit.h"

using namespace kite;

namespace {

constexpr int64_t kMilli = 1000000;
constexpr int64_t kSecond = 1000 * kMilli;

}  // namespace

// A continue counts one stop, as long as from the last reading (when the program ran) to the
// continue, when that is a quarter of a second or more (less is play: a throttle's stops, or a
// continue the running program was sent); a sleep of the machine (the boot-time clock gaining on the monotonic one) counts one
// stop of no seconds, as the monotonic clock leaves it out; the time between reading the two
// clocks is no sleep.
TEST(StopClockLinux, TheTallyCountsContinuesAndSleeps) {
    KTStopTally tally;
    const int64_t asleep = 7 * kSecond;  // slept before the program started
    int64_t mono = 100 * kSecond;
    struct Reading {
        const char* what;
        int64_t ran, slept;  // since the reading before
        uint32_t continues;
        int64_t continuedAfter;  // the last continue, this long after the reading before
        uint64_t count;
        double seconds;
    } readings[] = {
        {"the first reading starts the totals", 0, 0, 3, -50 * kSecond, 0, 0},
        {"a frame", 16 * kMilli, 0, 3, -50 * kSecond, 0, 0},
        {"the clocks read 0.9 ms apart", 16 * kMilli, kMilli - 100 * 1000, 3, -50 * kSecond, 0, 0},
        {"stopped 5 s", 5020 * kMilli, 0, 4, 5010 * kMilli, 1, 5.01},
        {"a frame", 16 * kMilli, 0, 4, -20 * kMilli, 1, 5.01},
        {"two stops", 30 * kSecond, 0, 6, 29 * kSecond, 2, 34.01},
        {"continued just after the clock was read", 300 * kMilli, 0, 7, 301 * kMilli, 3, 34.31},
        {"slept 30 s", 16 * kMilli, 30 * kSecond, 7, -kSecond, 4, 34.31},
        {"slept, then stopped 2 s", 2 * kSecond, 60 * kSecond, 8, 2 * kSecond - kMilli, 6, 36.309},
        {"a frame", 16 * kMilli, 0, 8, -kSecond, 6, 36.309},
        // Short of a quarter of a second from the last reading, a continue is no stop.
        {"continued while running", 16 * kMilli, 0, 9, 5 * kMilli, 6, 36.309},
        {"a throttle's stop of 20 ms", 50 * kMilli, 0, 10, 45 * kMilli, 6, 36.309},
        {"two of them", 100 * kMilli, 0, 12, 95 * kMilli, 6, 36.309},
        {"a frame", 16 * kMilli, 0, 12, -kSecond, 6, 36.309},
        // Stopped inside a reading, between its count and its clock: the continue came first.
        {"stopped while reading", 2 * kSecond, 0, 13, -kMilli, 7, 36.309},
    };
    int64_t sleptTotal = asleep;
    int64_t before = mono;
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.what);
        mono += r.ran;
        sleptTotal += r.slept;
        const KTStops stops = tally.read(mono + sleptTotal, mono, r.continues, before + r.continuedAfter);
        EXPECT_EQ(stops.count, r.count);
        EXPECT_NEAR(stops.seconds, r.seconds, 1e-6);
        // A gain below the noise is not kept back for later either.
        if (r.slept > 0 && r.slept < 2 * kMilli) sleptTotal -= r.slept;
        before = mono;
    }
}

// A process stopped and continued reads one stop, at least as long as it stood and not much
// longer; the SIGCONT handler leaves the sleeps it cut short to be slept again.
TEST(StopClockLinux, AStoppedProcessReadsItsStop) {
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toParent[0]);
        watchProcessStops();
        readProcessStops();
        char ready = 'r';
        if (write(toParent[1], &ready, 1) != 1) std::_Exit(2);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            const KTStops stops = readProcessStops();
            if (stops.count > 0) {
                const double seconds = stops.seconds;
                std::_Exit(write(toParent[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::_Exit(4);
    }
    close(toParent[1]);
    char ready = 0;
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto stoppedAt = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(child, SIGCONT), 0);
    const double stood = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
    double seconds = -1;
    EXPECT_EQ(read(toParent[0], &seconds, sizeof seconds), static_cast<ssize_t>(sizeof seconds));
    close(toParent[0]);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GE(seconds, 0.3);
    EXPECT_LE(seconds, stood + 0.1);  // and what ran after the last reading before the stop
}

// As with the other signals it catches, the program leaves SIGCONT as it was started with when
// that is ignored (the programs it starts get it so) or another handler is set.
TEST(StopClockLinux, SigcontStartedIgnoredOrHandledIsLeftAlone) {
    static void (*const otherHandler)(int) = [](int) {};
    for (void (*start)(int) : {SIG_IGN, otherHandler}) {
        EXPECT_EQ(kite_test::inAChild([start] {
                      signal(SIGCONT, start);
                      watchProcessStops();
                      struct sigaction now {};
                      sigaction(SIGCONT, nullptr, &now);
                      return now.sa_handler == start ? 0 : 1;
                  }),
                  0);
    }
    EXPECT_EQ(kite_test::inAChild([] {
                  signal(SIGCONT, SIG_DFL);
                  watchProcessStops();
                  struct sigaction now {};
                  sigaction(SIGCONT, nullptr, &now);
                  return now.sa_handler != SIG_DFL && (now.sa_flags & SA_RESTART) ? 0 : 1;
              }),
              0);
}
