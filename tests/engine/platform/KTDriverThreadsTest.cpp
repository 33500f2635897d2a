#include "platform/linux/KTDriverThreads.h"
#include "support/ProcessLimit.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// When fewer threads than the driver starts can start, the driver draws without threads of its
// own, said once; the user's own setting stays, an empty one is none. Once the context is open the
// environment is as the user left it.
TEST(DriverThreads, TooFewThreadsHaveTheDriverDrawWithoutThreadsUnlessTheUserChose) {
    SavedThreadsVariable saved;
    const int wanted = driverThreadsWanted();
    ASSERT_GE(wanted, 1);
    const struct {
        const char* what;
        const char* user;
        int startable;
        bool guarded;
    } cases[] = {
        {"all start", nullptr, wanted, false},
        {"none starts", nullptr, 0, true},
        {"one short", nullptr, wanted - 1, true},
        {"empty, none starts", "", 0, true},
        {"the user's own number", "4", 0, false},
        {"the user's zero", "0", 0, false},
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
        g_probeAsked = -1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(guardDriverThreads(fakeProbe), c.guarded);
        const std::string log = testing::internal::GetCapturedStdout();
        const bool userChose = c.user && *c.user;
        EXPECT_EQ(g_probeAsked, userChose ? -1 : wanted);
        EXPECT_EQ(threadsVariable(), c.guarded ? "'0'" : before);
        if (c.guarded) {
            EXPECT_NE(log.find("only " + std::to_string(c.startable) + " of the " + std::to_string(wanted) +
                               " threads the GL driver starts can start"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log, "");
        }
        endDriverThreadsGuard();
        EXPECT_EQ(threadsVariable(), before);
    }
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
