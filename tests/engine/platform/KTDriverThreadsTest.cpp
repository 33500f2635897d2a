#include "platform/linux/KTDriverThreads.h"
#include "support/ProcessLimit.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kite;

namespace {

int g_probeStartable = 0;
int g_probeAsked = 0;
int fakeProbe(int wanted) {
    g_probeAsked = wanted;
    return g_probeStartable;
}

// Puts LP_NUM_THREADS back as it was.
class SavedThreadsVariable {
public:
    SavedThreadsVariable() {
        const char* value = std::getenv("LP_NUM_THREADS");
        m_had = value != nullptr;
        if (value) m_value = value;
    }
    ~SavedThreadsVariable() {
        if (m_had) {
            setenv("LP_NUM_THREADS", m_value.c_str(), 1);
        } else {
            unsetenv("LP_NUM_THREADS");
        }
    }

private:
    bool m_had = false;
    std::string m_value;
};

std::string threadsVariable() {
    const char* value = std::getenv("LP_NUM_THREADS");
    return value ? std::string("'") + value + "'" : "unset";
}

}  // namespace

// LP_NUM_THREADS as the driver reads it: a number in C's notation up to its first other
// character, kept in an unsigned int and at most 32 of each kind; no digits count as not set.
TEST(DriverThreads, TheVariableIsReadAsTheDriverReadsIt) {
    const struct {
        const char* value;
        long cores;
        int wanted;
        bool isNumber;
    } cases[] = {
        {nullptr, 8, 17, false},
        {nullptr, 1, 1, false},
        {nullptr, 64, 65, false},
        {"", 8, 17, false},
        {" ", 8, 17, false},
        {"lots", 8, 17, false},
        {"x3", 8, 17, false},
        {"0", 8, 1, true},
        {"8", 8, 17, true},
        {"2", 1, 5, true},
        {" 3", 8, 7, true},
        {"\t4", 8, 9, true},
        {"+3", 8, 7, true},
        {"3x", 8, 7, true},
        {"1e2", 8, 3, true},
        {"0x4", 8, 9, true},
        {"0x", 8, 1, true},
        {"010", 8, 17, true},
        {"08", 8, 1, true},
        {"33", 8, 65, true},
        {"-1", 8, 65, true},
        {"4294967296", 8, 1, true},
        {"4294967297", 8, 3, true},
        {"99999999999999999999", 8, 65, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : "unset");
        bool isNumber = !c.isNumber;
        EXPECT_EQ(driverThreadsWanted(c.value, c.cores, &isNumber), c.wanted);
        EXPECT_EQ(isNumber, c.isNumber);
    }
}

// The guard stands aside only for a number whose threads can all start and leave the program its
// room; anything else is as not set: the driver draws on the calling thread when the threads it
// would start cannot all start, or would take the address space the program needs.
TEST(DriverThreads, TheGuardWeighsTheValueAgainstTheLimits) {
    constexpr unsigned long long MiB = 1ull << 20;
    const unsigned long long perThread = 72 * MiB;
    const struct {
        const char* what;
        const char* value;
        int startable;
        unsigned long long left;
        bool cannotStart;
        bool noRoom;
    } cases[] = {
        {"unset, all start", nullptr, 17, kNoAddressSpaceLimit, false, false},
        {"unset, one short", nullptr, 16, kNoAddressSpaceLimit, true, false},
        {"not a number, none start", "lots", 0, kNoAddressSpaceLimit, true, false},
        {"blank, none start", " ", 0, kNoAddressSpaceLimit, true, false},
        {"a number, all start", "8", 17, kNoAddressSpaceLimit, false, false},
        {"a number that cannot start", "8", 2, kNoAddressSpaceLimit, true, false},
        {"a smaller number that can", "1", 3, kNoAddressSpaceLimit, false, false},
        {"zero: nothing to start", "0", 0, 0, false, false},
        {"room for all", nullptr, 17, 16 * perThread + kAddressSpaceForTheProgram, false, false},
        {"a byte short", nullptr, 17, 16 * perThread + kAddressSpaceForTheProgram - 1, false, true},
        {"a 1 GB limit", nullptr, 17, 1000000ull * 1024 - 300 * MiB, false, true},
        {"no room, none start", "lots", 0, 0, true, true},
    };
    KTDriverThreadLimits limits;
    limits.bytesPerThread = perThread;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        limits.startable = c.startable;
        limits.addressSpaceLeft = c.left;
        const KTDriverThreadsDecision decision = decideDriverThreads(c.value, 8, limits);
        EXPECT_EQ(decision.cannotStart, c.cannotStart);
        EXPECT_EQ(decision.noRoom, c.noRoom);
        EXPECT_EQ(decision.drawAlone, c.cannotStart || c.noRoom);
    }
}

namespace {
unsigned long long g_roomLeft = kNoAddressSpaceLimit;
KTDriverThreadLimits fakeAddressSpace() {
    KTDriverThreadLimits limits;
    limits.addressSpaceLeft = g_roomLeft;
    limits.bytesPerThread = 72ull << 20;
    return limits;
}
}  // namespace

// What the guard does with the environment: it sets LP_NUM_THREADS=0 only when it must, says so
// or a value the driver does not read in one line, and once the context is open the variable is
// as the user left it.
TEST(DriverThreads, TheGuardSetsTheVariableOnlyWhenItMustAndPutsItBack) {
    SavedThreadsVariable saved;
    const int wanted = driverThreadsWanted(nullptr, sysconf(_SC_NPROCESSORS_ONLN));
    if (wanted < 3) GTEST_SKIP() << "the driver starts no threads of its own on one core";
    const struct {
        const char* what;
        const char* user;
        int startable;
        unsigned long long room;
        bool guarded;
        const char* line;  // part of the one log line, null: none
    } cases[] = {
        {"all start", nullptr, 1000, kNoAddressSpaceLimit, false, nullptr},
        {"none starts", nullptr, 0, kNoAddressSpaceLimit, true, "threads the GL driver starts can start"},
        {"empty, none starts", "", 0, kNoAddressSpaceLimit, true, "threads the GL driver starts can start"},
        {"not a number, all start", "lots", 1000, kNoAddressSpaceLimit, false, "'lots' is no number it reads"},
        {"not a number, none starts", "lots", 0, kNoAddressSpaceLimit, true, "'lots' is no number it reads"},
        {"the user's number, it starts", "4", 1000, kNoAddressSpaceLimit, false, nullptr},
        {"the user's number, it cannot start", "8", 3, kNoAddressSpaceLimit, true, "of the 17 threads the GL driver "
                                                                                    "starts for LP_NUM_THREADS=8"},
        {"the user's zero", "0", 0, 0, false, nullptr},
        {"no room", nullptr, 1000, 500ull << 20, true, "MiB of address space left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user) {
            setenv("LP_NUM_THREADS", c.user, 1);
        } else {
            unsetenv("LP_NUM_THREADS");
        }
        const std::string before = threadsVariable();
        g_probeStartable = c.startable;
        g_roomLeft = c.room;
        testing::internal::CaptureStdout();
        EXPECT_EQ(guardDriverThreads(fakeProbe, fakeAddressSpace), c.guarded);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(threadsVariable(), c.guarded ? "'0'" : before);
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        endDriverThreadsGuard();
        EXPECT_EQ(threadsVariable(), before);
    }
}

// The address space the process may still map, as the guard reads it: a limit set in a child
// (above what it maps now, so the sanitizers' reservations fit) leaves the driver's threads too
// little room beside the program, and the guard has the driver draw alone.
TEST(DriverThreads, UnderAnAddressSpaceLimitTheGuardKeepsRoomForTheProgram) {
    EXPECT_EQ(currentAddressSpace().addressSpaceLeft, kNoAddressSpaceLimit);
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("LP_NUM_THREADS");
        g_probeStartable = 1000;  // every thread starts: only the room decides
        unsigned long long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%llu", &pages) != 1) _exit(77);
        std::fclose(statm);
        const unsigned long long inUse = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
        const rlim_t limit = inUse + (1ull << 30);
        const rlimit addressSpace{limit, limit};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(77);
        const KTDriverThreadLimits limits = currentAddressSpace();
        if (limits.addressSpaceLeft > (1ull << 30) || limits.addressSpaceLeft < (900ull << 20)) _exit(1);
        if (limits.bytesPerThread < (64ull << 20)) _exit(2);
        if (driverThreadsWanted() < 3) _exit(0);  // one core: no threads to weigh
        if (!guardDriverThreads(fakeProbe)) _exit(3);
        _exit(std::string(std::getenv("LP_NUM_THREADS")) == "0" ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot limit the address space here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The probe itself: threads start where they may, none where the user may run no more processes
// (as root, only after giving up root, which the kernel does not hold to the limit), and then the
// guard has the driver draw without threads.
TEST(DriverThreads, NoThreadCanStartUnderAProcessLimitAndTheGuardSeesIt) {
    EXPECT_EQ(threadsThatCanStart(3), 3);
    EXPECT_EQ(threadsThatCanStart(0), 0);
    const int status = kite_test::inAChildWithOneProcess([] {
        if (threadsThatCanStart(4) != 0) return 1;
        unsetenv("LP_NUM_THREADS");
        if (!guardDriverThreads()) return 2;
        const char* value = std::getenv("LP_NUM_THREADS");
        if (!value || std::string(value) != "0") return 3;
        endDriverThreadsGuard();
        return std::getenv("LP_NUM_THREADS") ? 4 : 0;
    });
    if (status == kite_test::kNoProcessLimit) GTEST_SKIP() << "no way here to keep a process from starting threads";
    EXPECT_EQ(status, 0);
}
