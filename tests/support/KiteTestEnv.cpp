#include "support/KiteTestEnv.h"

namespace kite::test {

void KiteTestEnvironment::SetUp() { KTAutoreleasePoolManager::sharedManager()->push(); }

void KiteTestEnvironment::TearDown() { KTAutoreleasePoolManager::purgeSharedManager(); }

void ObjectTest::SetUp() {
    m_liveAtStart = KTObject::liveObjectCount();
    KTAutoreleasePoolManager::sharedManager()->push();
}

void ObjectTest::TearDown() {
    drainPool();
    KTAutoreleasePoolManager::sharedManager()->pop();
    EXPECT_EQ(KTObject::liveObjectCount(), m_liveAtStart) << "objects leaked by this test";
}

void ObjectTest::drainPool() {
    if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
}

}  // namespace kite::test
