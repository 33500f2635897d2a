#include <gtest/gtest.h>

#include <vector>

#include "base/KTSet.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class SetTest : public test::ObjectTest {};
}  // namespace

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

TEST_F(SetTest, IteratesInAddressOrderAndCopiesRetain) {
    std::vector<KTObject*> objs;
    for (int i = 0; i < 6; ++i) objs.push_back(new KTObject());
    KTSet* set = KTSet::create();
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) set->addObject(*it);
    for (KTObject* o : objs) o->release();  // the set keeps them alive

    const KTObject* previous = nullptr;
    int n = 0;
    for (KTObject* member : *set) {
        EXPECT_LT(previous, member);
        previous = member;
        ++n;
    }
    EXPECT_EQ(n, 6);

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
