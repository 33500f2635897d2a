#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/KTHeapPages.h"

using namespace kite;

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
}  // namespace

TEST(KTHeapPagesTest, TheHeapGrowsOnceIntoARegionOfLargePages) {
    const bool applied = useHugePagesForHeap();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator takes no options and has no heap to grow.
    EXPECT_FALSE(applied);
    return;
#endif
    ASSERT_TRUE(applied);
    EXPECT_TRUE(useHugePagesForHeap());

    // A 4 MiB block is carved from the reserve: no mapping of its own, no growth of the heap, and
    // past its first 2 MiB it lies where the kernel was asked for large pages.
    const void* end = sbrk(0);
    std::vector<char> block(std::size_t{4} << 20, 1);
    EXPECT_EQ(sbrk(0), end);
    const std::string flags = mappingFlags(block.data() + (std::size_t{3} << 20));
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
    EXPECT_EQ(mappingFlags(block.data() + (std::size_t{3} << 20)), mappingFlags(static_cast<char*>(sbrk(0)) - 1)) << "not the heap";
}
