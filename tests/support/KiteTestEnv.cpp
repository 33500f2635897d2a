#include "support/KiteTestEnv.h"

namespace kite::test {

void KiteTestEnvironment::TearDown() { KTAutoreleasePoolManager::purgeSharedManager(); }

void ObjectTest::SetUp() {
    KTAutoreleasePoolManager::sharedManager()->push();
    m_liveAtStart = KTObject::liveObjectCount();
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
