/*
 * Checks the reference-counting base class together with the autorelease pools. An object starts
 * with one reference; autorelease leaves the count alone and records a release that the pool
 * carries out when it drains. The tests watch this through the counts and through a probe that
 * reports its destruction. They also cover objects destroyed while a pool still lists them, nested
 * pools, and a pool manager that is purged and made again.
 */
#include <gtest/gtest.h>

#include "base/KTArray.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTObject.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {

// Records its own destruction so tests can see exactly when the last reference went.
class Probe : public KTObject {
public:
    // The counter lives outside the probe, because it is read after the probe is gone.
    explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
    ~Probe() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

class ObjectModelTest : public test::ObjectTest {};

TEST_F(ObjectModelTest, IdsIncreaseByOne) {
    auto* a = new KTObject();
    auto* b = new KTObject();
    // No other object may be created between the two, or the ids would not be neighbours.
    EXPECT_EQ(b->objectId(), a->objectId() + 1);
    EXPECT_GT(a->objectId(), 0u);
    a->release();
    b->release();
}

TEST_F(ObjectModelTest, AutoreleaseKeepsCountAndPoolGivesItBack) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    EXPECT_EQ(p->retainCount(), 1u);
    EXPECT_EQ(p->autoreleaseCount(), 0u);
    p->autorelease();
    EXPECT_EQ(p->retainCount(), 1u);
    EXPECT_EQ(p->autoreleaseCount(), 1u);
    drainPool();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectModelTest, RetainedObjectSurvivesClear) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    p->autorelease();
    // Two references with one release pending: the drain leaves one, which the test gives back
    // itself.
    p->retain();
    drainPool();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->retainCount(), 1u);
    EXPECT_EQ(p->autoreleaseCount(), 0u);
    p->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectModelTest, TwoAutoreleasesGiveBackTwoReferences) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    p->retain();
    p->autorelease();
    // The same object is listed twice, once for each reference. Listing it only once would leave
    // one reference behind after the drain.
    p->autorelease();
    auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool();
    EXPECT_EQ(p->autoreleaseCount(), 2u);
    EXPECT_EQ(pool->pendingCount(), 2u);
    drainPool();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectModelTest, DirectlyDestroyedPendingObjectLeavesPool) {
    auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool();
    // Measured against the starting count, so entries already in the pool do not matter.
    unsigned before = pool->pendingCount();
    auto* obj = new KTObject();
    obj->autorelease();
    EXPECT_EQ(pool->pendingCount(), before + 1);
    // delete bypasses the count, so the destructor itself must take the object off the pool's
    // list; otherwise the drain would release freed memory.
    delete obj;
    EXPECT_EQ(pool->pendingCount(), before);
    drainPool();  // must not touch the destroyed object
}

TEST_F(ObjectModelTest, DestroyedObjectLeavesAnOuterPoolToo) {
    auto* manager = KTAutoreleasePoolManager::sharedManager();
    auto* outer = manager->getCurrentPool();
    unsigned before = outer->pendingCount();
    auto* obj = new KTObject();
    obj->autorelease();  // into the outer pool
    // The new pool is now the current one, so the dying object must be looked up in the pool that
    // really lists it.
    manager->push();
    delete obj;  // while another pool is current
    EXPECT_EQ(outer->pendingCount(), before);
    manager->pop();
    EXPECT_EQ(manager->getCurrentPool(), outer);
}

TEST_F(ObjectModelTest, PopKeepsTheBottomPool) {
    auto* manager = KTAutoreleasePoolManager::sharedManager();
    unsigned pools = manager->poolCount();
    auto* current = manager->getCurrentPool();
    manager->push();
    EXPECT_EQ(manager->poolCount(), pools + 1);
    EXPECT_NE(manager->getCurrentPool(), current);
    manager->pop();
    EXPECT_EQ(manager->poolCount(), pools);
    EXPECT_EQ(manager->getCurrentPool(), current);
}

TEST_F(ObjectModelTest, PurgedManagerIsRecreatedOnAutorelease) {
    // A private manager life: purge, autorelease creates a first pool, purge gives the object back.
    drainPool();
    // With the manager gone there is no pool at all, so the autorelease below has to create both.
    // That is why exactly one pool is expected.
    KTAutoreleasePoolManager::purgeSharedManager();
    int destroyed = 0;
    (new Probe(&destroyed))->autorelease();
    EXPECT_EQ(KTAutoreleasePoolManager::sharedManager()->poolCount(), 1u);
    KTAutoreleasePoolManager::purgeSharedManager();
    EXPECT_EQ(destroyed, 1);
    KTAutoreleasePoolManager::sharedManager()->push();  // what TearDown expects
}

TEST_F(ObjectModelTest, BaseIsEqualIsIdentity) {
    KTObject a;
    KTObject b;
    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_FALSE(a.isEqual(&b));
    // The base class cannot copy itself and returns null, so a caller of copy() has to handle that
    // result.
    EXPECT_EQ(a.copy(), nullptr);
}

#ifdef KITE_DEBUG
// Releases itself once more while being destroyed: the count is already 0.
class SelfReleasing : public KTObject {
public:
    ~SelfReleasing() override { release(); }
};

TEST(ObjectModelDeathTest, OverReleaseAssertsInDebug) {
    // The statement runs in a child process, so the failing assertion ends that process and not
    // the test run; its error output must contain the given text.
    EXPECT_DEATH((new SelfReleasing())->release(), "over-release");
}
#endif

}  // namespace
