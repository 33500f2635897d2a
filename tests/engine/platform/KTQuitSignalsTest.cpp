#include "platform/linux/KTQuitSignals.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/KTLog.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTLogWriter.h"
#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"

using namespace kite;

namespace quit_signals_test {

// Reads `fd` until `wanted` shows, for a minute at most; true when it did.
bool readUntil(int fd, const std::string& wanted) {
    std::string text;
    char buffer[4096];
    for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
        if (text.find(wanted) != std::string::npos) return true;
    }
    return false;
}

// Blocks the calling thread for good (until the process ends): a thread that waits on
// something that never comes.
[[noreturn]] void waitForever() {
    int never[2];
    if (pipe(never) != 0) _exit(20);
    for (;;) kite_test::readByte(never[0]);
}

class QuitSignalsTest : public test::FileTestFolder {};

}  // namespace quit_signals_test

using namespace quit_signals_test;

// The game's thread waits on something that never comes (a display that does not answer, a
// driver) after SDL started, which would turn the signal into an event nobody reads: the signal
// still ends the process, as its own default would.
TEST_F(QuitSignalsTest, AQuitSignalEndsTheProcessWhereverItsThreadWaits) {
    for (int sent : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sent);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            catchQuitSignals(std::chrono::milliseconds(100));
            if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) _exit(10);
            if (quitSignalled()) _exit(11);
            if (write(ready[1], "R", 1) != 1) _exit(12);
            waitForever();
        }
        close(ready[1]);
        ASSERT_TRUE(kite_test::readByte(ready[0]));
        close(ready[0]);
        ASSERT_EQ(kill(child, sent), 0);
        EXPECT_EQ(kite_test::waitForChild(child), 128 + sent);
    }
}

// The signal comes while the settings are being written: the write ends before the process does,
// however slow the disk (the write here ends a second after the process began to end), and the
// file holds it whole. A write that does not end in time (a disk that hangs) does not hold the
// end: the file that was there stays.
TEST_F(QuitSignalsTest, TheSettingsWriteRunningEndsBeforeTheProcess) {
    for (bool released : {true, false}) {
        SCOPED_TRACE(released ? "the write ends" : "the write hangs");
        KTUserDefault::purgeSharedUserDefault();
        writeFile("data/tonvale/UserDefaults.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>best</key>"
                  "<integer>12</integer></dict></plist>\n");
        const std::string before = test::readFile(path("data/tonvale/UserDefaults.plist"));
        int writing[2], release[2], log[2];
        ASSERT_EQ(pipe(writing), 0);
        ASSERT_EQ(pipe(release), 0);
        ASSERT_EQ(pipe(log), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(log[1], STDOUT_FILENO) < 0) _exit(10);
            writeLogWithoutWaiting();
            catchQuitSignals(std::chrono::milliseconds(100),
                             released ? kSaveEndWithin : std::chrono::milliseconds(200));
            KTUserDefault::setFileWriter([&](const std::string& file, const std::string& contents) {
                if (write(writing[1], "W", 1) != 1 || !kite_test::readByte(release[0])) return false;
                return KTAtomicFile::write(file, contents.data(), contents.size());
            });
            KTUserDefault::sharedUserDefault()->setIntegerForKey("best", 44);
            KTUserDefault::sharedUserDefault()->flush();
            waitForever();
        }
        close(writing[1]);
        close(log[1]);
        ASSERT_TRUE(kite_test::readByte(writing[0]));
        ASSERT_EQ(kill(child, SIGTERM), 0);
        // Released once the process is ending, and only then.
        EXPECT_TRUE(readUntil(log[0], "it ends now"));
        if (released) {
            std::this_thread::sleep_for(std::chrono::seconds(1));  // a slow disk's fsync
            EXPECT_EQ(write(release[1], "R", 1), 1);
        }
        EXPECT_EQ(kite_test::waitForChild(child), 128 + SIGTERM);
        close(writing[0]);
        close(release[0]);  // open until here: a release that comes too late is no broken pipe
        close(release[1]);
        close(log[0]);
        const std::string after = test::readFile(path("data/tonvale/UserDefaults.plist"));
        if (released) {
            EXPECT_NE(after.find("<integer>44</integer>"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Once the frame loop took the quit, the program ends in order however long its last save takes
// (a slow disk): the backstop leaves it alone. A further quit signal (the player insists) ends it
// as the first one would have, and so does what is left once the last save is made (letting go of
// a window on a display that does not answer). SIGHUP (the terminal closed) is a quit as the others.
TEST_F(QuitSignalsTest, AnEndInOrderIsNotCutShortButASecondSignalOrAHangAfterTheSaveEndsIt) {
    enum class Then { kEnds, kInsists, kHangsAfterTheSave };
    struct Case {
        int signal;
        Then then;
    } cases[] = {{SIGTERM, Then::kEnds}, {SIGHUP, Then::kEnds}, {SIGINT, Then::kInsists},
                 {SIGHUP, Then::kHangsAfterTheSave}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signal << " then " << static_cast<int>(c.then));
        int ready[2], taken[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(taken), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            catchQuitSignals(std::chrono::milliseconds(100));
            if (write(ready[1], "R", 1) != 1) _exit(12);
            while (!quitSignalled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            noteQuitTaken();
            if (write(taken[1], "T", 1) != 1) _exit(13);
            if (c.then == Then::kHangsAfterTheSave) {
                noteQuitSaved();
                waitForever();
            }
            // The last save on a slow disk: far longer than the time a quit has to be taken.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.then == Then::kInsists ? 60000 : 1000));
            _exit(0);
        }
        close(ready[1]);
        close(taken[1]);
        ASSERT_TRUE(kite_test::readByte(ready[0]));
        ASSERT_EQ(kill(child, c.signal), 0);
        ASSERT_TRUE(kite_test::readByte(taken[0]));
        if (c.then == Then::kInsists) {
            ASSERT_EQ(kill(child, c.signal), 0);
        }
        EXPECT_EQ(kite_test::waitForChild(child), c.then == Then::kEnds ? 0 : 128 + c.signal);
        close(ready[0]);
        close(taken[0]);
    }
}

// The process is stopped (a stop signal, a frozen control group) after the signal and before the
// frame loop takes the quit, for longer than the quit has to be taken: the stop is not time the
// game failed to end, and once continued it ends in order.
TEST_F(QuitSignalsTest, AStopIsNotTimeTheGameFailedToEnd) {
    int signalled[2], go[2];
    ASSERT_EQ(pipe(signalled), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        catchQuitSignals(std::chrono::milliseconds(1000));
        if (write(signalled[1], "R", 1) != 1) _exit(11);
        while (!quitSignalled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (write(signalled[1], "S", 1) != 1) _exit(12);
        if (!kite_test::readByte(go[0])) _exit(13);  // the frame loop's next pump
        noteQuitTaken();
        _exit(0);
    }
    close(signalled[1]);
    ASSERT_TRUE(kite_test::readByte(signalled[0]));
    ASSERT_EQ(kill(child, SIGTERM), 0);
    ASSERT_TRUE(kite_test::readByte(signalled[0]));
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the stop, past the bound
    ASSERT_EQ(kill(child, SIGCONT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the game runs on a moment
    EXPECT_EQ(write(go[1], "G", 1), 1);
    EXPECT_EQ(kite_test::waitForChild(child), 0);
    close(signalled[0]);
    close(go[0]);  // open until here: a child already ended is no broken pipe
    close(go[1]);
}

// Where no thread can start, the alarm that stands in for the backstop ends the process by the
// quit signal, as its default would have, not by the alarm.
TEST_F(QuitSignalsTest, WithoutAThreadTheProcessEndsByTheSignal) {
    const int status = kite_test::inAChildWithOneProcess([] {
        catchQuitSignals(std::chrono::milliseconds(100));
        raise(SIGTERM);
        waitForever();
        return 0;
    });
    if (status == kite_test::kNoProcessLimit) GTEST_SKIP() << "processes cannot be limited here";
    EXPECT_EQ(status, 128 + SIGTERM);
}
