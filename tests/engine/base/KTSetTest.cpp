#include <gtest/gtest.h>

#include <vector>

#include "base/KTSet.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class SetTest : public test::ObjectTest {};

TEST_F(SetTest, MembershipAndReferenceCounts) {
    KTSet* set = KTSet::create();
    auto* obj = new KTObject();
    set->addObject(obj);
    set->addObject(obj);
    set->addObject(nullptr);
    EXPECT_EQ(set->count(), 1);
    EXPECT_EQ(obj->retainCount(), 2u);
    set->removeObject(obj);
    EXPECT_FALSE(set->containsObject(obj));
    EXPECT_EQ(obj->retainCount(), 1u);

    set->removeObject(obj);  // not a member: untouched
    EXPECT_EQ(obj->retainCount(), 1u);
    obj->release();
}

TEST_F(SetTest, IteratesInInsertionOrderAndCopiesRetain) {
    std::vector<KTObject*> objs;
    for (int i = 0; i < 6; ++i) objs.push_back(new KTObject());
    KTSet* set = KTSet::create();
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) set->addObject(*it);
    set->addObject(objs[5]);  // already a member: keeps its place
    for (KTObject* o : objs) o->release();  // the set keeps them alive

    std::vector<KTObject*> seen(set->begin(), set->end());
    EXPECT_EQ(seen, std::vector<KTObject*>(objs.rbegin(), objs.rend()));

    // Removing one keeps the others in order.
    objs[3]->retain();
    set->removeObject(objs[3]);
    seen.assign(set->begin(), set->end());
    EXPECT_EQ(seen, (std::vector<KTObject*>{objs[5], objs[4], objs[2], objs[1], objs[0]}));
    set->addObject(objs[3]);
    objs[3]->release();
    EXPECT_EQ(*(set->end() - 1), objs[3]);

    KTSet* copy = set->copy();
    EXPECT_EQ(copy->count(), 6);
    EXPECT_EQ(objs[0]->retainCount(), 2u);
    set->removeAllObjects();
    EXPECT_EQ(set->count(), 0);
    EXPECT_EQ(objs[0]->retainCount(), 1u);
    copy->release();  // frees the members

    // A set does not copy through the generic protocol: containers share it.
    KTObject* asObject = set;
    EXPECT_EQ(asObject->copy(), nullptr);
}

}  // namespace
