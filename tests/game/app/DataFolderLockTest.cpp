#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "game/app/AppController.h"
#include "platform/KTFileUtils.h"
#include "platform/linux/KTFileUtilsLinux.h"
#include "platform/KTUserDefault.h"
#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"
#include "support/FolderSwap.h"

using namespace kite;

// Every flock of this program comes here: as the system's, or cut short by a signal the first
// g_interruptions times (as a signal that keeps coming would cut it), counted in g_flockCalls.
// g_beforeFlock (when set) runs once, before the next flock: another copy getting there first.
namespace {
std::atomic<long> g_interruptions{0};
std::atomic<long> g_flockCalls{0};
std::function<void()> g_beforeFlock;
}  // namespace

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const auto system = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    ++g_flockCalls;
    if (g_beforeFlock) {
        const std::function<void()> before = std::move(g_beforeFlock);
        g_beforeFlock = nullptr;
        before();
    }
    if (g_interruptions.load() > 0 && g_interruptions.fetch_sub(1) > 0) {
        errno = EINTR;
        return -1;
    }
    return system(fd, operation);
}

namespace {

class DataFolderLockTest : public test::FileTestFolder {
protected:
    // Every entry under `folder` with its size and time of change: what a writer would alter.
    static std::map<std::string, std::string> snapshot(const std::string& folder) {
        std::map<std::string, std::string> entries;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            struct stat info {};
            lstat(entry.path().c_str(), &info);
            entries[entry.path().string()] = std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                                             "." + std::to_string(info.st_mtim.tv_nsec);
        }
        return entries;
    }
};

// The game program started on a data folder that a running copy holds: it says so and ends with
// status 0 before it reads or writes anything there, and makes no cache folder either.
TEST_F(DataFolderLockTest, ASecondCopyOfTheGameEndsAtOnceHavingWrittenNothing) {
    KTFolderLock running;
    ASSERT_TRUE(AppController::claimDataFolder(&running));
    ASSERT_TRUE(running.held());
    writeFile("data/tonvale/UserDefaults.plist", "<plist><dict><key>best</key><integer>44</integer></dict></plist>");
    const auto before = snapshot(path("data"));

    setVariable("SDL_VIDEODRIVER", "offscreen");
    setVariable("SDL_AUDIODRIVER", "dummy");
    const std::string command = std::string("'") + KITE_TONVALE + "' --frames 30 >'" + path("out") + "' 2>'" +
                                path("err") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string folder = path("data/tonvale/");
    EXPECT_EQ(test::readFile(path("err")),
              "Tonvale is already running with the data folder " + folder + "; this copy ends.\n");
    EXPECT_NE(test::readFile(path("out")).find("another copy of the game is running with the data folder '" + folder +
                                                "'; this copy ends"),
              std::string::npos);
    EXPECT_EQ(snapshot(path("data")), before);
    EXPECT_FALSE(std::filesystem::exists(path("cache")));
}

// The folder is named on stderr as the log names it: a line break or a terminal's control sequence
// in its name cannot end the line, forge another or drive the terminal.
TEST_F(DataFolderLockTest, TheHeldFolderIsNamedEscapedOnStderr) {
    setVariable("XDG_DATA_HOME", path("da\nta\x1b]0;x\x07"));
    KTFileUtils::purgeFileUtils();
    KTFolderLock running, second;
    ASSERT_TRUE(AppController::claimDataFolder(&running));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppController::claimDataFolder(&second));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tonvale is already running with the data folder " +
                                                          path("da\\x0ata\\x1b]0;x\\x07") +
                                                          "/tonvale/; this copy ends.\n");
}

// The lock goes with its holder however it ends: a copy killed outright leaves it free for the
// next start at once. Where the folder cannot be locked at all, the game plays on.
TEST_F(DataFolderLockTest, AKilledCopyLeavesTheFolderFreeAndAnUnlockableFolderPlaysOn) {
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        KTFolderLock lock;
        const char taken = AppController::claimDataFolder(&lock) ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) _exit(1);
        char byte;
        while (read(hold[0], &byte, 1) < 0) {
        }
        _exit(0);  // not reached: killed while it waits
    }
    close(ready[1]);
    close(hold[0]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');

    KTFolderLock second;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppController::claimDataFolder(&second));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
    EXPECT_FALSE(second.held());

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status));
    close(ready[0]);
    close(hold[1]);
    EXPECT_TRUE(AppController::claimDataFolder(&second));
    EXPECT_TRUE(second.held());
    second.release();

    // A data folder that cannot be made (a file stands where a folder of its path should be).
    writeFile("blocked", "a file");
    setVariable("XDG_DATA_HOME", path("blocked/data"));
    KTFolderLock none;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(AppController::claimDataFolder(&none));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("playing on without keeping other copies"),
              std::string::npos);
    EXPECT_FALSE(none.held());
}

// A lock cut short by a signal is tried again, a bounded number of times: a few interruptions
// still take it; interruptions that keep coming leave the folder unlocked, said in the log, and
// the game plays on rather than trying forever.
TEST_F(DataFolderLockTest, AnInterruptedLockIsTriedAgainABoundedNumberOfTimes) {
    setVariable("XDG_DATA_HOME", path("data"));
    KTFolderLock few;
    g_interruptions = 3;
    g_flockCalls = 0;
    EXPECT_TRUE(AppController::claimDataFolder(&few));
    EXPECT_TRUE(few.held());
    EXPECT_EQ(g_flockCalls.load(), 4 + 1);  // and one for the earlier versions' lock file
    few.release();

    // Far more than are tried: without a bound the lock would be taken in the end.
    KTFolderLock endless;
    g_interruptions = 1000000;
    g_flockCalls = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(AppController::claimDataFolder(&endless));
    const std::string log = testing::internal::GetCapturedStdout();
    const long calls = g_flockCalls.load();
    g_interruptions = 0;
    EXPECT_FALSE(endless.held());
    EXPECT_LE(calls, 1000);
    EXPECT_NE(log.find("cannot lock '" + path("data/tonvale/") + "': Interrupted system call; playing on "
                       "without keeping other copies"),
              std::string::npos)
        << log;
    // The folder is free for the next copy.
    KTFolderLock next;
    EXPECT_TRUE(AppController::claimDataFolder(&next));
    EXPECT_TRUE(next.held());
}

// An earlier version locks tonvale.lock in the data folder instead of the folder: one running
// keeps this copy out, and this copy running keeps it out, whether or not the file was there.
TEST_F(DataFolderLockTest, AnEarlierVersionBesideThisOneIsKeptOutAndKeepsItOut) {
    setVariable("XDG_DATA_HOME", path("data"));
    std::filesystem::create_directories(path("data/tonvale"));
    const std::string lockFile = path("data/tonvale/tonvale.lock");
    // The earlier version's lock: its own open of the file, made when missing, then flock.
    auto earlierLocks = [&](int* fd) {
        *fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        return *fd >= 0 && flock(*fd, LOCK_EX | LOCK_NB) == 0;
    };
    for (bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "the lock file there" : "no lock file yet");
        std::filesystem::remove(lockFile);
        if (fileThere) writeFile("data/tonvale/tonvale.lock", "");
        {
            KTFolderLock ours;
            ASSERT_TRUE(AppController::claimDataFolder(&ours));
            int fd = -1;
            EXPECT_FALSE(earlierLocks(&fd));
            if (fd >= 0) close(fd);
        }
        int fd = -1;
        ASSERT_TRUE(earlierLocks(&fd));
        KTFolderLock ours;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(AppController::claimDataFolder(&ours));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
        EXPECT_FALSE(ours.held());
        close(fd);
    }

    // A lock file the player may only read (made by another user, or read-only) is locked all
    // the same.
    if (geteuid() != 0) GTEST_SKIP() << "the file needs an owner other than the player";
    std::filesystem::remove(lockFile);
    int fd = -1;
    ASSERT_TRUE(earlierLocks(&fd));
    ASSERT_EQ(fchmod(fd, 0444), 0);
    for (const char* folder : {"", "data"}) chmod(path(folder).c_str(), 0711);
    chmod(path("data/tonvale").c_str(), 0755);
    const int status = kite_test::inAChild([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 9;
        KTFolderLock ours;
        return AppController::claimDataFolder(&ours) ? 1 : 0;
    });
    close(fd);
    EXPECT_EQ(status, 0) << "9: no other user; 1: this copy ran beside the earlier one";
}

// The folder itself is what is locked: whatever stands in it under the name earlier versions
// locked (a link to a file, a link leading nowhere, a folder, a pipe), a second copy is kept out,
// also one that reaches the folder through a link, and nothing is made where a link leads.
TEST_F(DataFolderLockTest, WhateverStandsInTheFolderASecondCopyIsKeptOut) {
    setVariable("XDG_DATA_HOME", path("data"));
    std::filesystem::create_directories(path("data/tonvale"));
    std::filesystem::create_directories(path("elsewhere"));
    writeFile("elsewhere/existing.lock", "");
    const std::string lockFile = path("data/tonvale/tonvale.lock");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a link to a file", [&] { std::filesystem::create_symlink(path("elsewhere/existing.lock"), lockFile); }},
        {"a link leading nowhere", [&] { std::filesystem::create_symlink(path("elsewhere/made.lock"), lockFile); }},
        {"a folder", [&] { std::filesystem::create_directory(lockFile); }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        KTFolderLock first;
        ASSERT_TRUE(AppController::claimDataFolder(&first));
        EXPECT_TRUE(first.held());
        KTFolderLock second;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(AppController::claimDataFolder(&second));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
        EXPECT_FALSE(second.held());
        EXPECT_FALSE(std::filesystem::exists(path("elsewhere/made.lock")));
        std::filesystem::remove(lockFile);
    }
    // A pipe there is not opened: a reader waiting on it sees no writer come and go.
    ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0);
    const int reader = open(lockFile.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        KTFolderLock lock;
        ASSERT_TRUE(AppController::claimDataFolder(&lock));
    }
    pollfd waiting{reader, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "revents " << waiting.revents;
    close(reader);
    std::filesystem::remove(lockFile);

    // The same folder through a link to it.
    std::filesystem::create_symlink(path("data"), path("linked"));
    KTFolderLock first;
    ASSERT_TRUE(AppController::claimDataFolder(&first));
    setVariable("XDG_DATA_HOME", path("linked"));
    KTFolderLock second;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppController::claimDataFolder(&second));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readFile(path("elsewhere/existing.lock")), "");
}

// A data folder the player moves away or removes during the run is made anew at its name, and the
// running copy takes its lock there before anything is saved in it: a copy started then is kept
// out, through the exit's save too, and the store saves into the new folder. Where another copy
// locked the new folder first, this one gives it up for the run, said once, and saves nothing there.
TEST_F(DataFolderLockTest, AFolderMadeAnewIsTheRunsOnlyOnceItHoldsTheLockThere) {
    const std::string folder = path("data/tonvale");
    const std::string file = folder + "/UserDefaults.plist";
    auto store = [] { return KTUserDefault::sharedUserDefault(); };
    KTFolderLock running;
    ASSERT_TRUE(AppController::claimDataFolder(&running));
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flushAndWait());

    std::filesystem::rename(folder, folder + ".away");
    store()->setIntegerForKey("best", 6);
    EXPECT_TRUE(store()->flushAndWait());
    EXPECT_NE(test::readFile(file).find("<integer>6</integer>"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/tonvale.lock"));  // an earlier version is kept out too
    KTFolderLock second;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppController::claimDataFolder(&second));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
    // Removed this time, and the exit's save: the lock lasts past the purge at exit.
    std::filesystem::remove_all(folder);
    store()->setIntegerForKey("best", 7);
    KTUserDefault::purgeSharedUserDefault();
    KTFileUtils::purgeFileUtils();
    EXPECT_NE(test::readFile(file).find("<integer>7</integer>"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppController::claimDataFolder(&second));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);

    // Another copy locks the new folder between its making and this copy's lock.
    setVariable("XDG_DATA_HOME", path("other"));
    KTUserDefault::purgeSharedUserDefault();
    KTFileUtils::purgeFileUtils();
    const std::string otherFolder = path("other/tonvale");
    KTFolderLock ours, theirs;
    ASSERT_TRUE(AppController::claimDataFolder(&ours));
    store()->setIntegerForKey("best", 8);
    ASSERT_TRUE(store()->flushAndWait());
    std::filesystem::rename(otherFolder, otherFolder + ".away");
    g_beforeFlock = [&] { EXPECT_EQ(theirs.take(otherFolder), KTFolderLock::Outcome::kTaken); };
    testing::internal::CaptureStderr();
    store()->setIntegerForKey("best", 9);
    EXPECT_FALSE(store()->flushAndWait());
    EXPECT_EQ(KTFileUtils::currentWritablePath(), "");
    store()->setIntegerForKey("best", 10);
    KTUserDefault::purgeSharedUserDefault();
    KTFileUtils::purgeFileUtils();
    g_beforeFlock = nullptr;
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string givenUp = "The folder '" + otherFolder +
                                "/' changed during this run (another copy of the game holds it now): nothing more "
                                "is saved there during this run.\n";
    EXPECT_EQ(said.find(givenUp), 0u) << said;
    EXPECT_EQ(said.find(givenUp, 1), std::string::npos) << said;
    EXPECT_TRUE(theirs.held());
    EXPECT_FALSE(std::filesystem::exists(otherFolder + "/UserDefaults.plist"));
}

// The data folder's name swapped between the look and the lock (another user renaming the entries
// of a parent they can write in): the lock goes on the folder looked at, never in what stands at
// its name now.
TEST_F(DataFolderLockTest, TheLockGoesOnTheFolderLookedAtNotOnWhatIsPutAtItsNameSince) {
    const std::string folder = path("data/tonvale");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(path("theirs"));
    KTFolderLock running;
    bool claimed = false;
    {
        kite_test::SwapAtNextLook swap(folder, path("theirs"));
        claimed = AppController::claimDataFolder(&running);
        ASSERT_TRUE(swap.happened());
    }
    EXPECT_TRUE(claimed);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    KTFolderLock probe;
    EXPECT_EQ(probe.take(folder), KTFolderLock::Outcome::kTaken);
    probe.release();
    EXPECT_EQ(probe.take(folder + ".away"), KTFolderLock::Outcome::kHeldElsewhere);
}

}  // namespace
