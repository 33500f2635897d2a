#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/KTDesktop.h"
#include "support/FileTestFolder.h"

using namespace kite;

namespace {

class DesktopLinuxTest : public test::FileTestFolder {};

// The program a link starts (xdg-open, here a script that lists what it holds) gets the
// standard streams and nothing else: a descriptor the game holds without close-on-exec, as a
// sound library's shared memory is, stays the game's. A fork on another thread is left alone.
TEST_F(DesktopLinuxTest, ALinksProgramHoldsNothingOfTheGamesButTheStandardStreams) {
    const std::string listing = path("listing");
    std::filesystem::create_directories(path("bin"));
    {
        std::ofstream script(path("bin/xdg-open"));
        script << "#!/bin/sh\nls -l /proc/self/fd > '" << listing << ".part' 2>&1\nmv '" << listing << ".part' '"
               << listing << "'\n";
    }
    ASSERT_EQ(chmod(path("bin/xdg-open").c_str(), 0755), 0);
    setVariable("PATH", path("bin") + ":/usr/bin:/bin");

    int held[2];
    ASSERT_EQ(pipe(held), 0);  // no O_CLOEXEC
    char target[64] = {};
    ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(held[0])).c_str(), target, sizeof target - 1), 0);

    ASSERT_TRUE(platformOpenURL("https://example.org/"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(listing) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string seen = test::readFile(listing);
    ASSERT_NE(seen.find("/proc/"), std::string::npos) << seen;  // ls's own look at the folder
    EXPECT_EQ(seen.find(target), std::string::npos) << target << " reached the link's program:\n" << seen;

    // The game's own descriptor is untouched by the child's marking.
    EXPECT_EQ(fcntl(held[0], F_GETFD) & FD_CLOEXEC, 0);
    // A fork of another thread keeps what it inherits across exec (its program may need it).
    int flagsInChild = -1;
    std::thread([&] {
        const pid_t child = fork();
        if (child == 0) _exit(fcntl(held[0], F_GETFD) & FD_CLOEXEC ? 1 : 0);
        int status = 0;
        waitpid(child, &status, 0);
        flagsInChild = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }).join();
    EXPECT_EQ(flagsInChild, 0);
    close(held[0]);
    close(held[1]);
}

}  // namespace
