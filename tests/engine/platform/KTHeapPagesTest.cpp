#include <gtest/gtest.h>

#include <grp.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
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

// How many pages of [from, to) are in memory (mincore).
std::size_t residentPages(std::uintptr_t from, std::uintptr_t to) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return 0;
    std::size_t count = 0;
    for (unsigned char r : resident) count += r & 1;
    return count;
}

[[noreturn]] void checkPreparedHeapInAFreshProcess() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    if (!useHugePagesForHeap()) fail("not applied");
    // The heap's free top (it ends at the program break), whole pages. Its first large page holds
    // the page the allocator wrote (the top's header), and the kernel's background collapser may
    // fill that large page in at any moment; the stretch watched starts past it, where nothing has
    // been written, and runs 4 MiB.
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t largePage = std::uintptr_t{2} << 20;
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (end - mallinfo2().keepcost + page - 1) & ~(page - 1);
    const std::uintptr_t watched = (from + page + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t to = watched + (std::uintptr_t{4} << 20);
    if (to > end) fail("the heap's free top is smaller than the stretch watched");
    const std::size_t pages = (to - watched) / page;
    // Fresh: none of it taken yet.
    if (residentPages(watched, to) > pages / 4) fail("the free top was in memory before");
    prepareHeapAhead(to - from);
    waitForHeapPreparation();
    const std::size_t resident = residentPages(from, to);
    const std::size_t all = (to - from) / page;
    if (resident != all) fail(std::to_string(resident) + " of " + std::to_string(all) + " pages in memory");
    std::_Exit(0);
}

// Beside a preparation the main thread goes on with the heap: what it writes to a block carved
// from the stretch being prepared stays, and the heap shrinks again afterwards, without touching
// what it gave back.
[[noreturn]] void checkHeapBesideAPreparationInAFreshProcess() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    if (!useHugePagesForHeap()) fail("not applied");
    const std::size_t mib = std::size_t{1} << 20;
    // A block from the bottom of the stretch, written while the thread goes over it.
    prepareHeapAhead(16 * mib);
    auto* block = static_cast<unsigned char*>(std::malloc(8 * mib));
    for (std::size_t i = 0; i < 8 * mib; ++i) block[i] = static_cast<unsigned char>(i % 251 + 1);
    waitForHeapPreparation();
    for (std::size_t i = 0; i < 8 * mib; ++i) {
        if (block[i] != static_cast<unsigned char>(i % 251 + 1)) fail("byte " + std::to_string(i) + " changed");
    }
    std::free(block);
    // Blocks under the mapping threshold (so from the heap) that take the reserve and grow the heap
    // (by the block and a new reserve), then the top is prepared; freed while the thread goes over
    // it, they make that top larger than the heap keeps, so the heap would give back the stretch
    // under the thread.
    void* low = std::malloc(30 * mib);
    void* high = std::malloc(30 * mib);
    void* grown = std::malloc(8 * mib);
    prepareHeapAhead(64 * mib);
    std::free(grown);
    std::free(high);
    std::free(low);
    waitForHeapPreparation();
    // Once it has ended the heap gives back what it holds beyond its 64 MiB reserve again (when a
    // block is freed into its top), whether or not it did so already at those frees.
    void* small = std::malloc(mib);
    std::free(small);
    const std::size_t top = mallinfo2().keepcost;
    if (top > 65 * mib) fail("the heap kept a free top of " + std::to_string(top) + " bytes");
    std::_Exit(0);
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A frame of a GL driver: 96 MiB in 4 MiB blocks (below the mapping threshold, so from the heap),
// each written, then freed. Returns the free top the heap kept. (No block of its own among them:
// one left between them would keep those below it out of the top.)
std::size_t freeTopAfterAFrame() {
    char* blocks[24];
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(4 * kMiB));
        if (!block) std::_Exit(2);
        *static_cast<volatile char*>(block) = 1;
    }
    for (int i = 23; i >= 0; --i) std::free(blocks[i]);
    return mallinfo2().keepcost;
}

enum class EngineSets { Nothing, BeforeThePreparation, WhileItRuns };

// The trim threshold in force (the user's from the environment, or one set through the engine, or
// glibc's default) is known to the engine and still in force after a preparation: a frame's freed
// top beyond the reserve stays with the process below a threshold larger than it, and goes back to
// the kernel down to the reserve under glibc's default.
[[noreturn]] void checkTrimThresholdInAFreshProcess(std::size_t expected, EngineSets engineSets) {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    auto frame = [&](const char* when) {
        const std::size_t top = freeTopAfterAFrame();
        const bool kept = top >= 96 * kMiB;
        if (kept != (expected > 200 * kMiB) || (!kept && top > 65 * kMiB)) {
            fail(std::string(when) + ", a frame left a free top of " + std::to_string(top) + " bytes");
        }
    };
    if (!useHugePagesForHeap()) fail("not applied");
    if (engineSets == EngineSets::BeforeThePreparation) setHeapTrimThreshold(expected);
    if (engineSets != EngineSets::WhileItRuns) {
        if (heapTrimThreshold() != expected) fail("trim threshold " + std::to_string(heapTrimThreshold()));
        frame("before a preparation");
    }
    prepareHeapAhead(64 * kMiB);
    if (engineSets == EngineSets::WhileItRuns) setHeapTrimThreshold(expected);
    waitForHeapPreparation();
    if (heapTrimThreshold() != expected) fail("trim threshold afterwards " + std::to_string(heapTrimThreshold()));
    frame("after a preparation");
    frame("after a preparation, the second time");
    std::_Exit(0);
}

// The mapping threshold and top pad the program set (mallopt, recorded below), in order.
std::vector<std::pair<int, int>> thresholdsAndPadsSet();

// The settings the user may tune, through start-up, the window and a preparation: the engine sets
// none the user tuned (the others as without tuning), and the heap grows by the top pad in force.
[[noreturn]] void checkUsersSettingsInAFreshProcess(bool padTuned, bool mapTuned, bool anyTuned) {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    if (heapSettingTunedByUser(HeapSetting::TopPad) != padTuned) fail("top pad tuned?");
    if (heapSettingTunedByUser(HeapSetting::MapThreshold) != mapTuned) fail("mapping threshold tuned?");
    if (heapTunedByUser() != anyTuned) fail("allocator tuned?");
    useHugePagesForHeap();
    keepFreedHeapMemory(16 * kMiB, 256 * kMiB);  // as the window does
    prepareHeapAhead(16 * kMiB);
    waitForHeapPreparation();
    std::vector<std::pair<int, int>> expected;
    const int mib = static_cast<int>(kMiB);
    if (!padTuned) expected.emplace_back(M_TOP_PAD, 64 * mib);
    if (!mapTuned) expected.emplace_back(M_MMAP_THRESHOLD, 32 * mib);
    if (!anyTuned) expected.emplace_back(M_MMAP_THRESHOLD, 16 * mib);
    if (thresholdsAndPadsSet() != expected) {
        std::string set;
        for (const auto& call : thresholdsAndPadsSet()) set += " " + std::to_string(call.first) + "=" + std::to_string(call.second);
        fail("set:" + set);
    }
    // Small blocks until the heap grows: by the block and the top pad.
    std::vector<void*> blocks;
    blocks.reserve(10000);
    char* const before = static_cast<char*>(sbrk(0));
    while (static_cast<char*>(sbrk(0)) == before && blocks.size() < 10000) blocks.push_back(std::malloc(32 * 1024));
    const auto grown = static_cast<std::size_t>(static_cast<char*>(sbrk(0)) - before);
    for (void* block : blocks) std::free(block);
    if (padTuned ? grown >= kMiB : grown < 64 * kMiB) fail("the heap grew by " + std::to_string(grown) + " bytes");
    std::_Exit(0);
}

// Whether this process can keep itself from starting a thread: with fewer processes allowed than
// its user runs (as root, only after giving up root, which the kernel does not hold to the limit).
bool limitThreads(rlimit* before) {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return false;
    if (getrlimit(RLIMIT_NPROC, before) != 0) return false;
    rlimit low = *before;
    low.rlim_cur = 1;
    if (setrlimit(RLIMIT_NPROC, &low) != 0) return false;
    try {
        std::thread([] {}).join();
        return false;
    } catch (const std::system_error&) {
        return true;
    }
}

// Whether a child process here can keep itself from starting a thread (limitThreads).
bool threadsCanBeLimited() {
    const pid_t child = fork();
    if (child == 0) {
        rlimit before{};
        std::_Exit(limitThreads(&before) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// When no thread can start, a preparation is left out: the caller goes on (said once in the log),
// the trim threshold in force stays in force, nothing waits, and once threads start again so do
// preparations.
[[noreturn]] void checkPreparationsWithoutThreadsInAFreshProcess() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    alarm(20);  // a wait that never ends fails instead of hanging
    if (!useHugePagesForHeap()) fail("not applied");
    setHeapTrimThreshold(kMiB);
    // The log, to count its lines.
    std::fflush(stdout);
    FILE* log = std::tmpfile();
    const int savedOut = dup(1);
    if (!log || savedOut < 0 || dup2(fileno(log), 1) < 0) fail("no log file");
    rlimit before{};
    if (!limitThreads(&before)) fail("threads still start");
    try {
        prepareHeapAhead(64 * kMiB);
        prepareHeapAhead(64 * kMiB);
    } catch (const std::exception& error) {
        fail(std::string("a preparation threw: ") + error.what());
    }
    waitForHeapPreparation();
    std::fflush(stdout);
    dup2(savedOut, 1);
    std::string text(4096, '\0');
    text.resize(static_cast<std::size_t>(pread(fileno(log), &text[0], text.size(), 0)));
    size_t said = 0;
    for (size_t at = 0; (at = text.find("cannot start a thread", at)) != std::string::npos; ++at) ++said;
    if (said != 1) fail("said " + std::to_string(said) + " times: " + text);
    if (heapTrimThreshold() != kMiB) fail("trim threshold " + std::to_string(heapTrimThreshold()));
    if (freeTopAfterAFrame() > 65 * kMiB) fail("a frame's freed top stayed with the process");
    if (setrlimit(RLIMIT_NPROC, &before) != 0) fail("the limit stays");
    prepareHeapAhead(64 * kMiB);
    waitForHeapPreparation();
    if (freeTopAfterAFrame() > 65 * kMiB) fail("after a preparation, a frame's freed top stayed with the process");
    std::_Exit(0);
}
}  // namespace

// Every mallopt call of this program is recorded, then made: what the engine sets.
extern "C" int __libc_mallopt(int option, int value);
namespace {
std::pair<int, int> g_malloptCalls[64];
std::atomic<int> g_malloptCount{0};

std::vector<std::pair<int, int>> thresholdsAndPadsSet() {
    std::vector<std::pair<int, int>> calls;
    for (int i = 0; i < std::min(g_malloptCount.load(), 64); ++i) {
        if (g_malloptCalls[i].first == M_TOP_PAD || g_malloptCalls[i].first == M_MMAP_THRESHOLD) {
            calls.push_back(g_malloptCalls[i]);
        }
    }
    return calls;
}
}  // namespace
extern "C" int mallopt(int option, int value) __THROW {
    const int at = g_malloptCount.fetch_add(1);
    if (at < 64) g_malloptCalls[at] = {option, value};
    return __libc_mallopt(option, value);
}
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

TEST(KTHeapPagesTest, APreparedStretchOfHeapIsInMemoryBeforeItIsWritten) {
#if defined(__SANITIZE_ADDRESS__)
    prepareHeapAhead(std::size_t{1} << 20);  // no large pages asked for: nothing to do
    waitForHeapPreparation();
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkPreparedHeapInAFreshProcess(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(KTHeapPagesTest, TheMainThreadsBlocksAndHeapStayWholeBesideAPreparation) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no heap to prepare";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkHeapBesideAPreparationInAFreshProcess(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(KTHeapPagesTest, APreparationLeavesTheTrimThresholdAsItFoundIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no heap to prepare";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t window = 256 * kMiB;
    const struct {
        const char* name;
        const char* trimVariable;  // MALLOC_TRIM_THRESHOLD_
        const char* tunables;      // GLIBC_TUNABLES
        EngineSets engineSets;
        std::size_t expected;
    } cases[] = {
        {"glibc's default", nullptr, nullptr, EngineSets::Nothing, 128 * 1024},
        {"the window's", nullptr, nullptr, EngineSets::BeforeThePreparation, window},
        {"the window's, set while a preparation runs", nullptr, nullptr, EngineSets::WhileItRuns, window},
        {"the user's variable", "268435456", nullptr, EngineSets::Nothing, window},
        {"the user's variable in octal", "02000000000", nullptr, EngineSets::Nothing, window},
        {"the user's tunable, in hex after another", nullptr,
         "glibc.malloc.mxfast=0:glibc.malloc.trim_threshold=0x10000000", EngineSets::Nothing, window},
        {"the user's tunable over the variable", "131072", "glibc.malloc.trim_threshold=268435456", EngineSets::Nothing,
         window},
    };
    // The child process starts with these in its environment, and glibc reads them then.
    auto setOrUnset = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    const char* const savedTrim = std::getenv("MALLOC_TRIM_THRESHOLD_");
    const char* const savedTunables = std::getenv("GLIBC_TUNABLES");
    const std::string trimBefore = savedTrim ? savedTrim : "", tunablesBefore = savedTunables ? savedTunables : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOrUnset("MALLOC_TRIM_THRESHOLD_", c.trimVariable);
        setOrUnset("GLIBC_TUNABLES", c.tunables);
        EXPECT_EXIT(checkTrimThresholdInAFreshProcess(c.expected, c.engineSets), ::testing::ExitedWithCode(0), "");
    }
    setOrUnset("MALLOC_TRIM_THRESHOLD_", savedTrim ? trimBefore.c_str() : nullptr);
    setOrUnset("GLIBC_TUNABLES", savedTunables ? tunablesBefore.c_str() : nullptr);
#endif
}

TEST(KTHeapPagesTest, TheUsersAllocatorSettingsStayAsTuned) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator takes no settings";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        const char* padVariable;  // MALLOC_TOP_PAD_
        const char* mapVariable;  // MALLOC_MMAP_THRESHOLD_
        const char* tunables;     // GLIBC_TUNABLES
        const char* mapMax;       // MALLOC_MMAP_MAX_
        bool padTuned, mapTuned, anyTuned;
    } cases[] = {
        {"nothing tuned", nullptr, nullptr, nullptr, nullptr, false, false, false},
        {"the top pad by its variable", "0", nullptr, nullptr, nullptr, true, false, true},
        {"the mapping threshold by its variable", nullptr, "65536", nullptr, nullptr, false, true, true},
        {"both by tunables", nullptr, nullptr, "glibc.malloc.mmap_threshold=65536:glibc.malloc.top_pad=0", nullptr,
         true, true, true},
        {"settings the engine does not change", nullptr, nullptr, "glibc.malloc.mxfast=0", "65536", false, false,
         false},
    };
    const char* const names[] = {"MALLOC_TOP_PAD_", "MALLOC_MMAP_THRESHOLD_", "GLIBC_TUNABLES", "MALLOC_MMAP_MAX_"};
    std::string saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    auto setOrUnset = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* values[] = {c.padVariable, c.mapVariable, c.tunables, c.mapMax};
        for (int i = 0; i < 4; ++i) setOrUnset(names[i], values[i]);
        EXPECT_EXIT(checkUsersSettingsInAFreshProcess(c.padTuned, c.mapTuned, c.anyTuned), ::testing::ExitedWithCode(0),
                    "");
    }
    for (int i = 0; i < 4; ++i) setOrUnset(names[i], had[i] ? saved[i].c_str() : nullptr);
#endif
}

TEST(KTHeapPagesTest, APreparationThatCannotStartItsThreadIsLeftOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no heap to prepare";
#else
    if (!threadsCanBeLimited()) GTEST_SKIP() << "no way here to keep a process from starting threads";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkPreparationsWithoutThreadsInAFreshProcess(), ::testing::ExitedWithCode(0), "");
#endif
}
