#include "platform/linux/KTStopClockLinux.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/ProcessLimit.h"

using namespace kite;

namespace {

constexpr int64_t kMilli = 1000000;
constexpr int64_t kSecond = 1000 * kMilli;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

// A gap of a quarter of a second or more between two notes in which the process was held is a
// stop as long as the gap; a shorter one is play, and so is any gap without a hold (the processor
// taken by others), however long. A sleep of the machine (the boot-time clock gaining on the
// monotonic one) counts one stop of no seconds, as the monotonic clock leaves it out; the time
// between reading the two clocks is no sleep. Where nothing beats, only sleeps count.
TEST(StopClockLinux, TheTallyCountsHeldGapsAndSleeps) {
    KTStopTally tally;
    const int64_t asleep = 7 * kSecond;  // slept before the program started
    int64_t mono = 100 * kSecond;
    struct Note {
        const char* what;
        int64_t gap, slept;  // since the note before
        bool held, sleepsOnly;
        uint64_t count;
        double seconds;
    } notes[] = {
        {"the first note starts the totals", 0, 0, false, false, 0, 0},
        {"a beat", 25 * kMilli, 0, false, false, 0, 0},
        {"the clocks read 0.9 ms apart", 25 * kMilli, kMilli - 100 * 1000, false, false, 0, 0},
        {"a throttle's stop of 50 ms after a beat", 75 * kMilli, 0, true, false, 0, 0},
        {"held just short of a quarter", 249 * kMilli, 0, true, false, 0, 0},
        {"held a quarter of a second", 250 * kMilli, 0, true, false, 1, 0.25},
        {"starved 0.4 s", 400 * kMilli, 0, false, false, 1, 0.25},
        {"starved 6 s", 6 * kSecond, 0, false, false, 1, 0.25},
        {"stopped 5 s", 5020 * kMilli, 0, true, false, 2, 5.27},
        {"a beat", 25 * kMilli, 0, false, false, 2, 5.27},
        {"slept 30 s", 25 * kMilli, 30 * kSecond, false, false, 3, 5.27},
        {"slept, then stopped 2 s", 2 * kSecond, 60 * kSecond, true, false, 5, 7.27},
        {"nothing beats: a slow frame", 2 * kSecond, 0, false, true, 5, 7.27},
        {"nothing beats: slept", 20 * kMilli, 5 * kSecond, false, true, 6, 7.27},
        {"a beat", 25 * kMilli, 0, false, false, 6, 7.27},
    };
    int64_t sleptTotal = asleep;
    for (const Note& n : notes) {
        SCOPED_TRACE(n.what);
        mono += n.gap;
        sleptTotal += n.slept;
        const KTStops stops =
            n.sleepsOnly ? tally.noteSleeps(mono + sleptTotal, mono) : tally.note(mono + sleptTotal, mono, n.held);
        EXPECT_EQ(stops.count, n.count);
        EXPECT_NEAR(stops.seconds, n.seconds, 1e-6);
        // A gain below the noise is not kept back for later either.
        if (n.slept > 0 && n.slept < 2 * kMilli) sleptTotal -= n.slept;
    }
}

namespace {

// A game in a child: a frame every `frameSeconds` (a slow drawer: it sleeps), each reading the stop
// clock. The parent asks for its totals ('r') and ends it ('q'); it says when it read ('f').
class SlowGame {
public:
    // `prepare` runs in the child first, `started` once its stop clock has started.
    SlowGame(double frameSeconds, void (*sigcont)(int), void (*prepare)() = nullptr, void (*started)() = nullptr)
        : m_born(Clock::now()) {
        int commands[2], answers[2], frames[2];
        if (pipe(commands) != 0 || pipe(answers) != 0 || pipe(frames) != 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        m_child = fork();
        if (m_child == 0) {
            close(commands[1]);
            close(answers[0]);
            close(frames[0]);
            fcntl(commands[0], F_SETFL, O_NONBLOCK);
            fcntl(frames[1], F_SETFL, O_NONBLOCK);
            signal(SIGCONT, sigcont);
            if (prepare) prepare();
            watchProcessStops();
            readProcessStops();
            if (started) started();
            const auto until = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds));
                readProcessStops();
                const char frame = 'f';
                const ssize_t told = write(frames[1], &frame, 1);  // a full pipe: the parent is not waiting
                (void)told;
                char command = 0;
                while (read(commands[0], &command, 1) == 1) {
                    if (command == 'q') std::_Exit(0);
                    // Read when asked: a stop that fell between this frame's reading and the
                    // question is in the answer.
                    const KTStops stops = readProcessStops();
                    if (write(answers[1], &stops, sizeof stops) != sizeof stops) std::_Exit(3);
                }
            }
            std::_Exit(4);
        }
        close(commands[0]);
        close(answers[1]);
        close(frames[1]);
        m_commands = commands[1];
        m_answers = answers[0];
        m_frames = frames[0];
        fcntl(m_frames, F_SETFL, O_NONBLOCK);
    }
    ~SlowGame() {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        for (int fd : {m_commands, m_answers, m_frames})
            if (fd >= 0) close(fd);
    }
    bool started() const { return m_child > 0; }
    // Its totals at its next frame.
    KTStops totals() {
        KTStops stops;
        char command = 'r';
        EXPECT_EQ(write(m_commands, &command, 1), 1);
        EXPECT_EQ(read(m_answers, &stops, sizeof stops), static_cast<ssize_t>(sizeof stops));
        return stops;
    }
    // Waits until it has read the stop clock again.
    void awaitFrame() {
        char drained[64];
        while (read(m_frames, drained, sizeof drained) > 0) {
        }
        pollfd frame{m_frames, POLLIN, 0};
        poll(&frame, 1, 30000);
    }
    // Stopped (seen stopped) for `seconds`, then continued: the seconds it stood at most. `send`:
    // false where the game stops itself (it may have stood since it began). `beforeContinue` runs
    // at the end of the stop.
    double stop(double seconds, bool send = true, const std::function<void()>& beforeContinue = {}) {
        const auto sent = send ? Clock::now() : m_born;
        if (send) {
            EXPECT_EQ(kill(m_child, SIGSTOP), 0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(m_child, &status, WUNTRACED), m_child);
        EXPECT_TRUE(WIFSTOPPED(status));
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        if (beforeContinue) beforeContinue();
        EXPECT_EQ(kill(m_child, SIGCONT), 0);
        return secondsSince(sent);
    }
    void sendContinue() { EXPECT_EQ(kill(m_child, SIGCONT), 0); }
    // The seconds its stop clock's thread has waited for a turn, ready to run (the kernel's
    // count; 0 where it cannot be read). A stop's gap can be that much longer than the stop.
    double beatWaitedToRun() const {
        const std::string task = "/proc/" + std::to_string(m_child) + "/task/";
        DIR* tasks = opendir(task.c_str());
        if (!tasks) return 0;
        double waited = 0;
        while (const dirent* entry = readdir(tasks)) {
            char name[32] = {};
            if (FILE* comm = std::fopen((task + entry->d_name + "/comm").c_str(), "r")) {
                if (!std::fgets(name, sizeof name, comm)) name[0] = 0;
                std::fclose(comm);
            }
            if (std::strncmp(name, "kite-stops", 10) != 0) continue;
            unsigned long long ran = 0, ready = 0;
            if (FILE* stat = std::fopen((task + entry->d_name + "/schedstat").c_str(), "r")) {
                if (std::fscanf(stat, "%llu %llu", &ran, &ready) == 2) waited = ready / 1e9;
                std::fclose(stat);
            }
        }
        closedir(tasks);
        return waited;
    }
    int end() {
        char command = 'q';
        EXPECT_EQ(write(m_commands, &command, 1), 1);
        int status = 0;
        EXPECT_EQ(waitpid(m_child, &status, 0), m_child);
        m_child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    Clock::time_point m_born;
    pid_t m_child = -1;
    int m_commands = -1, m_answers = -1, m_frames = -1;
};

void otherHandler(int) {}

int g_cpu = -1;  // the one processor a game runs on, where it must

int lastAllowedProcessor() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) last = cpu;
    return last;
}

void onOneProcessor() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g_cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

void stopAtOnce() { raise(SIGSTOP); }

int g_otherCpu = -1;  // where the game's main thread goes once its stop clock has started

int anotherAllowedProcessor(int than) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed) && cpu != than) return cpu;
    return -1;
}

// The stop clock's thread stays on g_cpu, where it started; the main thread leaves for another.
void mainThreadOnAnotherProcessor() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g_otherCpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Puts the calling thread on g_cpu at real-time priority; false where that is refused.
bool onTheProcessorAtRealTime() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g_cpu, &one);
    const sched_param priority{50};
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
           pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
}

// A thread of real-time priority that keeps g_cpu for `seconds` once it has it.
class ProcessorTaker {
public:
    explicit ProcessorTaker(double seconds)
        : m_thread([this, seconds] {
              if (!onTheProcessorAtRealTime()) {
                  m_state = kRefused;
                  return;
              }
              m_state = kTaken;
              for (const auto start = Clock::now(); secondsSince(start) < seconds;) {
              }
          }) {}
    ~ProcessorTaker() { m_thread.join(); }
    // Once it has the processor, or could not take it.
    bool taken() {
        while (m_state == kStarting) std::this_thread::yield();
        return m_state == kTaken;
    }

private:
    enum { kStarting, kTaken, kRefused };
    std::atomic<int> m_state{kStarting};
    std::thread m_thread;
};

}  // namespace

// At 3 frames a second, a throttle (stopped and continued every few tens of milliseconds) and
// continues sent to the running game are no stop; a real stop late in a frame counts once, about
// as long as it stood, not with the part of the frame that ran before it.
TEST(StopClockLinux, ThrottlesAndLoneContinuesInSlowFramesAreNoStop) {
    SlowGame game(0.35, SIG_DFL);
    ASSERT_TRUE(game.started());
    game.awaitFrame();
    // Stops a loaded machine stretched far beyond a throttle's are allowed to count: the stop
    // itself, or the wait of the clock's thread for a turn around it.
    int stretched = 0;
    for (auto until = Clock::now() + std::chrono::milliseconds(1200); Clock::now() < until;) {
        const double waited = game.beatWaitedToRun();
        const double stood = game.stop(0.03);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (stood + game.beatWaitedToRun() - waited > 0.15) ++stretched;
    }
    for (auto until = Clock::now() + std::chrono::milliseconds(1200); Clock::now() < until;) {
        game.sendContinue();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    KTStops stops = game.totals();
    EXPECT_LE(stops.count, static_cast<uint64_t>(stretched));
    const KTStops before = stops;
    game.awaitFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double waited = game.beatWaitedToRun();
    const double stood = game.stop(0.5);
    stops = game.totals();
    EXPECT_EQ(stops.count, before.count + 1);
    EXPECT_GE(stops.seconds - before.seconds, 0.5);
    EXPECT_LE(stops.seconds - before.seconds, stood + 0.15 + game.beatWaitedToRun() - waited);
    EXPECT_EQ(game.end(), 0);
}

// The stop is seen however SIGCONT was left by whoever started the game: default, ignored, or
// handled by someone else; and as soon as the stop clock has started, on one processor where
// its thread has not had a turn yet (as on a loaded machine).
TEST(StopClockLinux, AStopIsSeenWhateverSigcontDoes) {
    g_cpu = lastAllowedProcessor();
    const struct {
        const char* what;
        void (*sigcont)(int);
        bool atOnce;
    } cases[] = {
        {"default", SIG_DFL, false},
        {"ignored", SIG_IGN, false},
        {"handled", &otherHandler, false},
        {"stopped as soon as the clock started", SIG_DFL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlowGame game(0.02, c.sigcont, c.atOnce ? onOneProcessor : nullptr, c.atOnce ? stopAtOnce : nullptr);
        ASSERT_TRUE(game.started());
        if (!c.atOnce) game.awaitFrame();
        const double waited = game.beatWaitedToRun();
        const double stood = game.stop(0.4, !c.atOnce);
        const KTStops stops = game.totals();
        EXPECT_EQ(stops.count, 1u);
        EXPECT_GE(stops.seconds, 0.4);
        // A beat and the waits of its thread for a turn, before the stop and after it, at most.
        EXPECT_LE(stops.seconds, stood + 0.15 + game.beatWaitedToRun() - waited);
        EXPECT_EQ(game.end(), 0);
    }
}

// A stop after which the stop clock's thread waits for its turn (its processor taken by others)
// while the game's main thread runs and reads: the reading waits for the beat's word, and the stop
// is not counted as play.
TEST(StopClockLinux, AStopIsSeenWhenItsThreadWaitsForATurnAfterIt) {
    g_cpu = lastAllowedProcessor();
    g_otherCpu = anotherAllowedProcessor(g_cpu);
    if (g_otherCpu < 0) GTEST_SKIP() << "one processor only";
    SlowGame game(0.02, SIG_DFL, onOneProcessor, mainThreadOnAnotherProcessor);
    ASSERT_TRUE(game.started());
    game.awaitFrame();
    // The clock's thread gets its turn half a second after the continue; the totals are asked
    // for before that.
    bool refused = false;
    std::unique_ptr<ProcessorTaker> taker;
    game.stop(0.4, true, [&] {
        taker = std::make_unique<ProcessorTaker>(0.5);
        refused = !taker->taken();
    });
    if (refused) {
        taker.reset();
        GTEST_SKIP() << "no real-time priority here";
    }
    const KTStops stops = game.totals();
    taker.reset();
    EXPECT_EQ(stops.count, 1u);
    EXPECT_GE(stops.seconds, 0.4);
    EXPECT_EQ(game.end(), 0);
}

// Where the stop clock's thread cannot start, slow frames are no stop either: only sleeps count.
TEST(StopClockLinux, WithoutItsThreadSlowFramesAreNoStop) {
    const int status = kite_test::inAChildWithOneProcess([] {
        watchProcessStops();
        readProcessStops();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return readProcessStops().count == 0 ? 0 : 1;
    });
    if (status == kite_test::kNoProcessLimit) GTEST_SKIP() << "processes cannot be limited here";
    EXPECT_EQ(status, 0);
}

namespace {

// The game on one processor, where the kernel's scheduler counts cannot be read (no /proc, as in
// some sandboxes; left as it is where a mount namespace cannot be made).
void onOneProcessorWithoutProc() {
    onOneProcessor();
    if (unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        mount("none", "/proc", "tmpfs", 0, nullptr);
    }
}

}  // namespace

// A task of higher priority that takes the game's processor for 0.4 s (the game's every thread
// ready to run, none running) is no stop, without the kernel's counts of the wait as with them.
TEST(StopClockLinux, AProcessorTakenByATaskOfHigherPriorityIsNoStop) {
    g_cpu = lastAllowedProcessor();
    SlowGame game(0.02, SIG_DFL, onOneProcessorWithoutProc);
    ASSERT_TRUE(game.started());
    game.awaitFrame();
    const KTStops before = game.totals();
    bool starved = false;
    std::thread hog([&] {
        if (!onTheProcessorAtRealTime()) return;
        starved = true;
        for (const auto start = Clock::now(); secondsSince(start) < 0.4;) {
        }
    });
    hog.join();
    if (!starved) GTEST_SKIP() << "no real-time priority here";
    game.awaitFrame();
    const KTStops after = game.totals();
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.seconds, before.seconds);
    EXPECT_EQ(game.end(), 0);
}
