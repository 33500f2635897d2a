#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/services/PlatformFolder.h"
#include "platform/KTFileUtils.h"
#include "platform/linux/KTFileUtilsLinux.h"
#include "support/FileTestFolder.h"
#include "support/FolderSwap.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {
class PlatformFolderTest : public test::FileTestFolder {
protected:
    std::string platform(const std::string& relative) { return path("data/tonvale/platform/" + relative); }
    bool exists(const std::string& relative) { return fs::exists(platform(relative)); }
    size_t fileCount(const std::string& folder) {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(platform(folder)), fs::directory_iterator()));
    }
    // One save as the stand-ins make it: a number, the item's file, the cap. Returns the number.
    long save(const std::string& folder, const std::string& prefix, const std::string& extension) {
        long number = 0;
        const std::string stem = PlatformFolder::newItem(folder, prefix, &number);
        EXPECT_FALSE(stem.empty());
        EXPECT_TRUE(PlatformFolder::writeFile(stem + "." + extension, "saved by the game"));
        PlatformFolder::pruneItems(folder, prefix);
        return number;
    }
    // What a child process returns from body (its stdout into the file out): its exit status,
    // or -1 when it did not end by itself within ten seconds (a write waiting for ever).
    int inChild(const std::function<int()>& body, const std::string& out) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(70);
            const int status = body();
            std::fflush(stdout);
            _exit(status);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return -2;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A log or the leaderboard that is not a regular file (a named pipe, with a reader or without
// one, or a folder) is refused at once with a line, never waited on, and a pipe is never opened:
// a reader waiting on it is not let go.
TEST_F(PlatformFolderTest, AppendingToSomethingElseThanARegularFileIsRefusedAtOnce) {
    fs::create_directories(platform(""));
    ASSERT_EQ(mkfifo(platform("ads.log").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(platform("leaderboard.tsv").c_str(), 0644), 0);
    fs::create_directories(platform("push.log"));
    const int reader = ::open(platform("leaderboard.tsv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const char* name : {"ads.log", "leaderboard.tsv", "push.log"}) {
        SCOPED_TRACE(name);
        const int status = inChild([name] { return PlatformFolder::appendLine(name, "a line") ? 1 : 0; }, path("out"));
        EXPECT_EQ(status, 0);
        const std::string out = test::readFile(path("out"));
        EXPECT_NE(out.find(platform(name)), std::string::npos) << out;
        EXPECT_TRUE(out.find("not a regular file") != std::string::npos || out.find("Is a directory") != std::string::npos)
            << out;
    }
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing went into the pipe
    // A reader sees the pipe hang up once a writer has come and gone since it opened it.
    pollfd hangUp = {reader, POLLIN, 0};
    EXPECT_EQ(::poll(&hangUp, 1, 0), 0) << "the pipe was opened: revents " << hangUp.revents;
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(platform("ads.log")));
    EXPECT_TRUE(fs::is_fifo(platform("leaderboard.tsv")));
}

// A log linked to a character device (/dev/null, a usual way to turn a log off) takes its lines
// silently, and stays a link.
TEST_F(PlatformFolderTest, ALogLinkedToACharacterDeviceTakesItsLinesSilently) {
    fs::create_directories(PlatformFolder::filePath(""));
    fs::create_symlink("/dev/null", platform("ads.log"));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PlatformFolder::appendLine("ads.log", "a line"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("ads.log"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_symlink(platform("ads.log")));
}

// A log that is not there, in a folder the player cannot write, is said to be closed to the game,
// not missing.
TEST_F(PlatformFolderTest, ALogThatCannotBeMadeGivesItsCause) {
    fs::create_directories(platform(""));
    for (const std::string& folder : {path(""), path("data"), path("data/tonvale"), platform("")}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    const int status = inChild(
        [this] {
            // Root writes anywhere: the child writes as nobody.
            if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
            if (::access(platform("").c_str(), W_OK) == 0) return 77;
            return PlatformFolder::appendLine("alerts.log", "a line") ? 1 : 0;
        },
        path("out"));
    if (status == 77) GTEST_SKIP() << "no user here who cannot write the folder";
    EXPECT_EQ(status, 0);
    const std::string out = test::readFile(path("out"));
    EXPECT_NE(out.find("cannot open '" + platform("alerts.log") + "': " + std::strerror(EACCES)), std::string::npos)
        << out;
}

// A line is written whole or not at all. On a file system that fills up during the write, the
// part written is cut back and the log gives the cause; the next line, once there is room
// again, is a line of its own. A last line an earlier version left without its end is ended.
TEST_F(PlatformFolderTest, ALineIsAppendedWholeOrNotAtAllOnAFullDisk) {
    fs::create_directories(platform(""));
    const std::string first = "classic\tplayer\t1", second = "classic\tplayer\t2";
    const std::string folder = platform("");
    const int status = inChild(
        [&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
                return 77;
            }
            if (!PlatformFolder::appendLine("leaderboard.tsv", first)) return 1;
            // Full, but for one page: the next line's write ends early.
            const std::string fill = folder + "fill";
            const int fd = ::open(fill.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const std::string block(4096, 'x');
            off_t size = 0;
            while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) size += 4096;
            if (ftruncate(fd, size - 4096) != 0) return 2;
            ::close(fd);
            if (PlatformFolder::appendLine("leaderboard.tsv", "classic\t" + std::string(12000, 'n') + "\t3")) return 3;
            if (test::readFile(folder + "leaderboard.tsv") != first + "\n") return 4;
            ::unlink(fill.c_str());
            if (!PlatformFolder::appendLine("leaderboard.tsv", second)) return 5;
            if (test::readFile(folder + "leaderboard.tsv") != first + "\n" + second + "\n") return 6;
            return 0;
        },
        path("out"));
    if (status == 77) GTEST_SKIP() << "no right to mount a file system here";
    const std::string out = test::readFile(path("out"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("cannot write to '" + platform("leaderboard.tsv") + "': No space left on device"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Resource temporarily unavailable"), std::string::npos) << out;

    // A torn last line (an earlier version on a full disk, then a crash) stays apart from the next.
    writeFile("data/tonvale/platform/leaderboard.tsv", first + "\nclassic\tpla");
    ASSERT_TRUE(PlatformFolder::appendLine("leaderboard.tsv", second));
    EXPECT_EQ(test::readFile(platform("leaderboard.tsv")), first + "\nclassic\tpla\n" + second + "\n");
}

// A list of the game's items over its limit is left as it is, and so is every item.
TEST_F(PlatformFolderTest, AListOverItsLimitIsLeftAsItIs) {
    const std::string list = "# " + std::string((1 << 20) + 10, 'l') + "\n1 IMG_1.jpg 5 1\n";
    writeFile("data/tonvale/platform/album.saved", list);
    writeFile("data/tonvale/platform/album/IMG_1.jpg", "12345");
    for (int i = 0; i < 3; ++i) save("album", "IMG_", "jpg");
    EXPECT_EQ(test::readFile(platform("album.saved")), list);
    EXPECT_EQ(fileCount("album"), 4u);
}

TEST_F(PlatformFolderTest, ThePlayersFilesInAnItemFolderStayAndDoNotMoveTheNumbers) {
    const struct {
        const char* folder;
        const char* prefix;
        const char* extension;
    } folders[] = {{"album", "IMG_", "jpg"}, {"shared", "", "txt"}};  // messaging/ is numbered as shared/
    for (const auto& f : folders) {
        SCOPED_TRACE(f.folder);
        const std::string prefix = f.prefix, extension = std::string(".") + f.extension;
        auto item = [&](long number) { return std::string(f.folder) + "/" + prefix + std::to_string(number) + extension; };
        for (long i = 1; i <= 10; ++i) EXPECT_EQ(save(f.folder, prefix, f.extension), i);
        // A photo of the player's with a large number: the next save follows the game's own.
        writeFile("data/tonvale/platform/" + item(4032), "the player's");
        EXPECT_EQ(save(f.folder, prefix, f.extension), 11);
        EXPECT_EQ(fileCount(f.folder), 12u);
        // A file of the player's where the next save would go is skipped over; one the player put in
        // place of a saved item is theirs now.
        writeFile("data/tonvale/platform/" + item(12), "the player's");
        writeFile("data/tonvale/platform/" + item(1), "the player's own picture");
        EXPECT_EQ(save(f.folder, prefix, f.extension), 13);
        // Past the cap (52 items of the game's): its newest 50 stay beside the player's three files.
        for (int i = 0; i < 40; ++i) save(f.folder, prefix, f.extension);
        EXPECT_EQ(fileCount(f.folder), static_cast<size_t>(PlatformFolder::kKeptItems) + 3);
        for (long number : {1L, 12L, 4032L}) {
            EXPECT_EQ(test::readFile(platform(item(number))).rfind("the player's", 0), 0u) << number;
        }
        EXPECT_FALSE(exists(item(2)));
        EXPECT_TRUE(exists(item(3)));
        EXPECT_TRUE(exists(item(53)));
    }
}

TEST_F(PlatformFolderTest, AnAlbumLinkedToAFolderOfPicturesKeepsEveryPicture) {
    // The way a player gets the game's pictures among their own: the album is a link to them.
    fs::create_directories(path("Pictures"));
    for (int i = 1; i <= 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Pictures/IMG_%04d.jpg", i);
        writeFile(name, "a photo");
    }
    fs::create_directories(platform(""));
    fs::create_directory_symlink(path("Pictures"), platform("album"));
    EXPECT_EQ(save("album", "IMG_", "jpg"), 1);
    EXPECT_EQ(fileCount("album"), 121u);
    for (int i = 0; i < PlatformFolder::kKeptItems + 1; ++i) save("album", "IMG_", "jpg");
    EXPECT_EQ(fileCount("album"), 120u + PlatformFolder::kKeptItems);
    EXPECT_TRUE(fs::exists(path("Pictures/IMG_0001.jpg")));
    EXPECT_TRUE(fs::exists(path("Pictures/IMG_0120.jpg")));
    EXPECT_FALSE(exists("album/IMG_2.jpg"));
    EXPECT_TRUE(exists("album/IMG_3.jpg"));
}

TEST_F(PlatformFolderTest, AnAlbumOfAnEarlierVersionGoesOnAfterItsHighestPictureAndKeepsIt) {
    // Kept before the game listed its saves: its newest 50, numbers 11 to 60, and no list.
    for (int i = 11; i <= 60; ++i) writeFile("data/tonvale/platform/album/IMG_" + std::to_string(i) + ".jpg", "old");
    EXPECT_EQ(save("album", "IMG_", "jpg"), 61);
    // Its pictures cannot be told from the player's: past the cap only the game's listed saves go.
    for (int i = 0; i < PlatformFolder::kKeptItems; ++i) save("album", "IMG_", "jpg");
    EXPECT_EQ(fileCount("album"), 50u + PlatformFolder::kKeptItems);
    EXPECT_TRUE(exists("album/IMG_11.jpg"));
    EXPECT_FALSE(exists("album/IMG_61.jpg"));
    EXPECT_TRUE(exists("album/IMG_62.jpg"));
}

TEST_F(PlatformFolderTest, ASaveThatWroteNothingPushesOutNoKeptPicture) {
    for (int i = 0; i < PlatformFolder::kKeptItems; ++i) save("album", "IMG_", "jpg");
    for (int i = 0; i < 10; ++i) {
        long number = 0;
        EXPECT_FALSE(PlatformFolder::newItem("album", "IMG_", &number).empty());
        PlatformFolder::pruneItems("album", "IMG_");  // as the album does after a picture that failed
    }
    save("album", "IMG_", "jpg");
    EXPECT_EQ(fileCount("album"), static_cast<size_t>(PlatformFolder::kKeptItems));
}

TEST_F(PlatformFolderTest, TheCapHoldsAfterTheDataFolderIsCopied) {
    // A copy keeping the times (cp -a, a restore from backup) gives every file a new inode, maybe
    // on a new device. A list written with each file's device and inode reads as well.
    for (const bool earlierList : {false, true}) {
        SCOPED_TRACE(earlierList ? "a list with devices and inodes" : "a list as written now");
        fs::remove_all(platform(""));
        for (int i = 0; i < PlatformFolder::kKeptItems; ++i) save("album", "IMG_", "jpg");
        if (earlierList) {
            std::istringstream lines(test::readFile(platform("album.saved")));
            std::string earlier;
            for (std::string line; std::getline(lines, line);) {
                if (line[0] == '#') continue;
                std::istringstream fields(line);
                std::string number, name, size, modified;
                fields >> number >> name >> size >> modified;
                struct stat info;
                ASSERT_EQ(stat(platform("album/" + name).c_str(), &info), 0) << line;
                earlier += number + " " + name + " " + std::to_string(info.st_dev) + " " +
                           std::to_string(info.st_ino) + " " + size + " " + modified + "\n";
            }
            writeFile("data/tonvale/platform/album.saved", earlier);
        }
        const std::string copy = path("data/tonvale/platform.copy");
        fs::copy(platform(""), copy, fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(platform("album"))) {
            struct stat info;
            ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            const std::string copied = copy + "/album/" + entry.path().filename().string();
            ASSERT_EQ(utimensat(AT_FDCWD, copied.c_str(), times, 0), 0);
        }
        fs::remove_all(platform(""));
        fs::rename(copy, platform(""));
        for (int i = 0; i < 10; ++i) save("album", "IMG_", "jpg");
        EXPECT_EQ(fileCount("album"), static_cast<size_t>(PlatformFolder::kKeptItems));
        EXPECT_FALSE(exists("album/IMG_10.jpg"));
        EXPECT_TRUE(exists("album/IMG_11.jpg"));
    }
}

TEST_F(PlatformFolderTest, ItemNumbersNeverGrowPastTheLargest) {
    const std::string largest = std::to_string(LONG_MAX);
    const struct {
        const char* name;
        std::string listed;                // the game's list of its items: numbers, oldest first
        std::vector<std::string> players;  // files of the player's in the folder
        long expected;
    } cases[] = {
        {"a player's file with the largest number", "", {largest + ".txt"}, 1},
        {"a player's file with a number beyond it", "", {"99999999999999999999.txt"}, 1},
        {"the game's newest item with the largest number", "7\n" + largest + "\n", {}, 1},
        {"the game's newest item one below, the first free taken", std::to_string(LONG_MAX - 1) + "\n",
         {"1.txt", "2.jpg", "3.txt.backup"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(platform(""));
        for (const std::string& name : c.players) writeFile("data/tonvale/platform/shared/" + name, "the player's");
        if (!c.listed.empty()) writeFile("data/tonvale/platform/shared.saved", c.listed);
        EXPECT_EQ(save("shared", "", "txt"), c.expected);
        EXPECT_EQ(save("shared", "", "txt"), c.expected + 1);
        for (const std::string& name : c.players) EXPECT_TRUE(exists("shared/" + name)) << name;
    }
}

TEST_F(PlatformFolderTest, ADataFolderThatCannotBeMadeIsSaidOnceAndNothingIsSaved) {
    // As root no permission stops a look into a folder; these paths fail for anyone.
    writeFile("a-file", "");
    fs::create_directory_symlink("loop", path("loop"));
    const struct {
        const char* name;
        std::string dataHome;
    } cases[] = {
        {"a file on the way", path("a-file/data")},
        {"a link that leads to itself", path("loop/data")},
        {"a name too long", path(std::string(300, 'n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setVariable("XDG_DATA_HOME", c.dataHome);
        KTFileUtils::purgeFileUtils();
        testing::internal::CaptureStdout();
        long number = 0;
        try {
            EXPECT_EQ(PlatformFolder::filePath(""), "");
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(PlatformFolder::appendLine("alerts.log", "a line"));
            EXPECT_EQ(PlatformFolder::newItem("album", "IMG_", &number), "");
            PlatformFolder::pruneItems("album", "IMG_");
            EXPECT_FALSE(PlatformFolder::writeFile(PlatformFolder::filePath(PlatformFolder::kDefaultsFile), "{}"));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        // Once each: the engine's own line about the data folder, and the platform folder's.
        const std::string log = testing::internal::GetCapturedStdout();
        auto count = [&log](const std::string& text) {
            size_t lines = 0;
            for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; ++at) ++lines;
            return lines;
        };
        EXPECT_EQ(count("platform: "), 1u) << log;
        EXPECT_EQ(count("platform: cannot make the folder"), 1u) << log;
        EXPECT_EQ(count("cannot create folder"), 1u) << log;
    }
}

// The data folder's name swapped between its owner's look and a write (as another user may rename
// the entries of a parent folder they can write in): the write lands in the folder looked at, now
// moved away, and nothing in the folder or the link to one put at its name.
TEST_F(PlatformFolderTest, AWriteGoesToTheFolderLookedAtNotToWhatIsPutAtItsNameSince) {
    std::string stem;  // the name handed out before the swap
    const struct {
        const char* what;
        std::function<void()> before;  // unswapped
        std::function<bool()> write;   // the look it starts with is followed by the swap
        const char* written;           // below the folder looked at
    } writes[] = {
        {"a log line", [] {}, [] { return PlatformFolder::appendLine("ads.log", "a line"); }, "platform/ads.log"},
        {"a file", [&stem] { stem = PlatformFolder::filePath(PlatformFolder::kDefaultsFile); },
         [&stem] { return PlatformFolder::writeFile(stem, "{}"); }, "platform/defaults.json"},
        {"an item", [&stem] {
             long number = 0;
             stem = PlatformFolder::newItem("album", "IMG_", &number);
         },
         [&stem] { return PlatformFolder::writeFile(stem + ".jpg", "picture"); }, "platform/album/IMG_1.jpg"},
    };
    int run = 0;
    for (const bool link : {false, true}) {
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.what) + (link ? ", a link put there" : ", a folder put there"));
            // A folder of its own each time: one given up stays so for the run.
            const std::string base = path("data" + std::to_string(++run));
            const std::string folder = base + "/tonvale";
            const std::string theirs = path("theirs" + std::to_string(run));
            setVariable("XDG_DATA_HOME", base);
            KTFileUtils::purgeFileUtils();
            ASSERT_TRUE(PlatformFolder::appendLine("first.log", "looked at"));
            w.before();
            fs::create_directories(theirs);
            bool written = false;
            {
                kite_test::SwapAtNextLook swap(folder, theirs, link);
                written = w.write();
                EXPECT_TRUE(swap.happened());
            }
            EXPECT_TRUE(written);
            const std::string put = link ? theirs : folder;
            EXPECT_TRUE(fs::is_empty(put)) << fs::directory_iterator(put)->path();
            EXPECT_TRUE(fs::is_regular_file(folder + ".away/" + w.written));
        }
    }
}

}  // namespace
