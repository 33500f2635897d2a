#include "platform/linux/KTDescriptors.h"
#include "platform/linux/KTLinuxShell.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/ProcessLimit.h"

using namespace kite;

namespace {

// Under a limit of open files with exactly two free, fewer than two is no shortage and more is
// named with the limit; with room to spare nothing is said.
TEST(Descriptors, AShortageIsNamedWithTheLimitOfOpenFiles) {
    EXPECT_EQ(descriptorShortage(kDescriptorsToOpenTheWindow), "");
    const int status = kite_test::inAChild([] {
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
        std::vector<int> held;
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) held.push_back(fd);
        if (held.size() < 2) return 8;
        close(held.back());
        close(held[held.size() - 2]);
        if (descriptorShortage(2) != "") return 2;
        if (descriptorShortage(3) != "too few free file descriptors: 2 under the limit of 64 open files (ulimit -n "
                                      "raises it; the window and the GL driver need more)") {
            return 3;
        }
        // What was opened to count is closed again.
        return descriptorShortage(2) == "" ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

// Out of descriptors, the window's libraries fail in words of their own ("Could not initialize
// OpenGL / GLES library", "x11 not available"): the shell names the shortage. Not under the
// sanitizers, whose checks need descriptors of their own at any moment.
TEST(Descriptors, AWindowThatCannotOpenForWantOfDescriptorsSaysSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' checks need free descriptors";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' checks need free descriptors";
#endif
#endif
    const int status = kite_test::inAChild([] {
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
        std::vector<int> held;
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) held.push_back(fd);
        std::string error;
        bool opened = false;
        {
            KTLinuxShell shell;
            opened = shell.open("Tonvale test", 64, 64, &error);
            for (int fd : held) close(fd);
        }
        if (opened) return 77;  // the libraries were loaded already: the window needed no descriptor
        return error.rfind("too few free file descriptors: 0 under the limit of 64 open files", 0) == 0 ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "the window opened without a free descriptor here";
    EXPECT_EQ(status, 0);
}

}  // namespace
