#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/KTHeapPages.h"

using namespace kite;

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// The "VmFlags" line of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long low = 0, high = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &low, &dash, &high) == 3 && dash == '-') {
            inside = at >= low && at < high;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line + " ";
        }
    }
    return "";
}

// The checks of the test below, in a process of their own: the call must come before the heap
// has grown, which the tests before it in a process would have done. Exits 0 when they hold, else
// prints the first that failed and exits 1.
[[noreturn]] void checkLargePagesInAFreshProcess() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    if (!useHugePagesForHeap()) fail("not applied");
    if (!useHugePagesForHeap()) fail("not applied at the second call");
    // A 4 MiB block is carved from the reserve: no mapping of its own, no growth of the heap, and
    // past its first 2 MiB it lies where the kernel was asked for large pages.
    const void* end = sbrk(0);
    std::vector<char> block(std::size_t{4} << 20, 1);
    if (sbrk(0) != end) fail("the heap grew for the block");
    const std::string flags = mappingFlags(block.data() + (std::size_t{3} << 20));
    if (flags.find(" hg ") == std::string::npos) fail("no large pages asked for: " + flags);
    if (flags != mappingFlags(static_cast<char*>(sbrk(0)) - 1)) fail("not the heap: " + flags);
    std::_Exit(0);
}
}  // namespace
#endif

TEST(KTHeapPagesTest, TheHeapGrowsOnceIntoARegionOfLargePages) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator takes no options and has no heap to grow.
    EXPECT_FALSE(useHugePagesForHeap());
#else
    // "threadsafe" starts the program afresh for the check, running only this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkLargePagesInAFreshProcess(), ::testing::ExitedWithCode(0), "");
#endif
}
