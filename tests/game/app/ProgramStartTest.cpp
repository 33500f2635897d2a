#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"

using namespace kite;

namespace {

class ProgramStartTest : public test::FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);
        setVariable("SDL_VIDEODRIVER", "offscreen");
        setVariable("SDL_AUDIODRIVER", "dummy");
    }

    // Starts the game for 10 frames with the standard descriptors in `closed` (bits 0-2) closed,
    // at most `fileSize` bytes to a file (0: no limit) and, when `oneProcess`, as another user who
    // may run one process (so no thread starts); answers its exit status, or 128 + the signal that
    // ended it, or -1 when it had not ended after a minute (it is killed then), or 77 when the user
    // cannot be changed here.
    static int play(int closed, rlim_t fileSize, bool oneProcess = false) {
        const pid_t child = fork();
        if (child == 0) {
            if (oneProcess) {
                // As root, only after giving up root, which the kernel does not hold to the limit.
                if (!kite_test::limitProcesses(1)) _exit(77);
                unsetenv("LP_NUM_THREADS");             // what the tests set: the driver's own choice
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak check needs a thread of its own
            }
            const rlimit limit{fileSize, fileSize};
            if (fileSize && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
            for (int fd = 0; fd < 3; ++fd) {
                if (closed & (1 << fd)) close(fd);
            }
            execl(KITE_TONVALE, KITE_TONVALE, "--frames", "10", static_cast<char*>(nullptr));
            _exit(121);
        }
        if (child < 0) return -2;
        int status = 0;
        for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
            if (waited == 6000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The files under the test folder that hold a log line.
    std::string filesWithLogLines() const {
        std::string found;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, error)) {
            if (entry.is_regular_file() && test::readFile(entry.path()).find("Kite: ") != std::string::npos) {
                found += entry.path().string() + " ";
            }
        }
        return found;
    }
};

}  // namespace

// A launcher or a service may start the game with its standard streams closed or under a limit on
// the size of files: it plays its frames and ends as usual, and its log lands in no file it opens.
// Under the limit the driver's shader cache cannot be written in full and is left aside.
TEST_F(ProgramStartTest, TheGamePlaysWithClosedStandardStreamsAndUnderAFileSizeLimit) {
    const struct {
        int closed;
        rlim_t fileSize;
    } cases[] = {
        {0b111, 0},
        {0b000, 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.closed) + " closed, limit " + std::to_string(c.fileSize));
        std::filesystem::remove_all(path("data"));
        std::filesystem::remove_all(path("cache"));
        EXPECT_EQ(play(c.closed, c.fileSize), 0);
        EXPECT_EQ(filesWithLogLines(), "");
    }
}

// With one process allowed no thread can start: the game plays without the threads it would start
// (the GL driver draws on the game's thread, the sound stays silent, the settings are written on the
// game's thread) and ends as usual instead of waiting in the driver for threads that never started.
TEST_F(ProgramStartTest, TheGamePlaysAndEndsWhenNoThreadCanStart) {
    std::error_code error;
    std::filesystem::create_directories(path("data"));
    std::filesystem::create_directories(path("cache"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, error)) {
        if (chown(entry.path().c_str(), 65534, 65534) != 0) break;
    }
    if (getuid() == 0 && chown(m_root.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give the folder away";
    const int status = play(0b000, 0, true);
    if (status == 77) GTEST_SKIP() << "no way here to keep a process from starting threads";
    EXPECT_EQ(status, 0);
}
