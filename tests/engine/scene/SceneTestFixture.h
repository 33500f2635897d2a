#pragma once
// Fixtures for the scene tests: a leak check that counts from before the test's own pool
// exists (popping that pool destroys it), with a base pool that outlives every test.

#include "base/KTAutoreleasePool.h"
#include "base/KTObject.h"
#include "scene/KTDirector.h"
#include "support/KiteTestEnv.h"

namespace kite::test {

class PoolTest : public ObjectTest {
protected:
    void SetUp() override {
        auto* pools = KTAutoreleasePoolManager::sharedManager();
        if (pools->poolCount() == 0) pools->push();
        const long before = KTObject::liveObjectCount();
        ObjectTest::SetUp();
        m_liveAtStart = before;
    }
};

// Nodes take the director's scheduler and action manager, so the director is made first
// and lives for the whole run.
class SceneTest : public PoolTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();
        PoolTest::SetUp();
    }
};

}  // namespace kite::test
