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
    for (int sent : {SIGTERM, SIGINT}) {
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
// and the file holds it whole. A write that does not end in time (a disk that hangs) does not hold
// the end: the file that was there stays.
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
                             released ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(200));
            KTUserDefault::setFileWriter([&](const std::string& file, const std::string& contents) {
                if (write(writing[1], "W", 1) != 1 || !kite_test::readByte(release[0])) return false;
                return KTAtomicFile::write(file, contents.data(), contents.size());
            });
            KTUserDefault::sharedUserDefault()->setIntegerForKey("best", 44);
            KTUserDefault::sharedUserDefault()->flush();
            waitForever();
        }
        close(writing[1]);
        close(release[0]);
        close(log[1]);
        ASSERT_TRUE(kite_test::readByte(writing[0]));
        ASSERT_EQ(kill(child, SIGTERM), 0);
        // Released once the process is ending, and only then.
        EXPECT_TRUE(readUntil(log[0], "it ends now"));
        if (released) {
            EXPECT_EQ(write(release[1], "R", 1), 1);
        }
        EXPECT_EQ(kite_test::waitForChild(child), 128 + SIGTERM);
        close(writing[0]);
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
// as the first one would have.
TEST_F(QuitSignalsTest, AnEndInOrderIsNotCutShortButASecondSignalEndsIt) {
    for (const bool insists : {false, true}) {
        SCOPED_TRACE(insists ? "a second signal" : "one signal");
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
            // The last save on a slow disk: far longer than the time a quit has to be taken.
            std::this_thread::sleep_for(std::chrono::milliseconds(insists ? 60000 : 1000));
            _exit(0);
        }
        close(ready[1]);
        close(taken[1]);
        ASSERT_TRUE(kite_test::readByte(ready[0]));
        ASSERT_EQ(kill(child, SIGTERM), 0);
        ASSERT_TRUE(kite_test::readByte(taken[0]));
        if (insists) {
            ASSERT_EQ(kill(child, SIGTERM), 0);
        }
        EXPECT_EQ(kite_test::waitForChild(child), insists ? 128 + SIGTERM : 0);
        close(ready[0]);
        close(taken[0]);
    }
}
