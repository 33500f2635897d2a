/*
 * Keeps one autorelease pool under the whole test program and another per test, and compares the
 * live-object count before and after each test. Desktop links go to a list shared by the process,
 * which keeps its entries from test to test.
 */
#include "support/KiteTestEnv.h"

#include "platform/KTDesktop.h"

namespace kite::test {

std::vector<std::string>& desktopLinks() {
    static std::vector<std::string> links;
    return links;
}

bool& desktopTakesLinks() {
    static bool takes = true;
    return takes;
}

void recordDesktopLinks() {
    KTDesktop::setOpener([](const std::string& url) {
        desktopLinks().push_back(url);
        return desktopTakesLinks();
    });
}

void KiteTestEnvironment::SetUp() {
    KTAutoreleasePoolManager::sharedManager()->push();
    // No test opens a browser.
    recordDesktopLinks();
}

void KiteTestEnvironment::TearDown() { KTAutoreleasePoolManager::purgeSharedManager(); }

void ObjectTest::SetUp() {
    m_liveAtStart = KTObject::liveObjectCount();
    KTAutoreleasePoolManager::sharedManager()->push();
}

void ObjectTest::TearDown() {
    // Pending autoreleased objects have to go before the count, or they would pass for leaks.
    drainPool();
    KTAutoreleasePoolManager::sharedManager()->pop();
    EXPECT_EQ(KTObject::liveObjectCount(), m_liveAtStart) << "objects leaked by this test";
}

void ObjectTest::drainPool() {
    if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
}

}  // namespace kite::test
