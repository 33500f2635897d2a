/*
 * Exercises the reference-counted object array and the raw pointer array functions: lookup,
 * removal, growth and deep copy. Most checks follow retain counts, since a slot holds its own
 * reference to its object, and a wrong count would mean a leak or an early delete.
 */
#include <gtest/gtest.h>

#include "base/KTArray.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class ArrayTest : public test::ObjectTest {};

// A value that copies itself, standing in for strings and other copyable elements.
class Copyable : public KTObject {
public:
    explicit Copyable(int v) : value(v) {}
    // The copy starts with one reference, which passes to the caller.
    KTObject* copyWithZone(CopyZone*) override { return new Copyable(value); }
    int value;
};

TEST_F(ArrayTest, EmptyArray) {
    KTArray* a = KTArray::create();
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(a->lastObject(), nullptr);
    KTObject probe;
    EXPECT_EQ(a->indexOfObject(&probe), KT_INVALID_INDEX);
}

TEST_F(ArrayTest, DuplicatesAreRetainedPerSlot) {
    auto* obj = new KTObject();
    KTArray* a = KTArray::create();
    a->addObject(obj);
    a->addObject(obj);
    // One reference from new plus one for each of the two slots.
    EXPECT_EQ(obj->retainCount(), 3u);
    a->removeObject(obj);
    EXPECT_EQ(a->count(), 1u);
    EXPECT_EQ(obj->retainCount(), 2u);
    a->removeObject(obj, false);
    EXPECT_EQ(obj->retainCount(), 2u);  // not released: the caller took that reference over
    // Gives up the reference left by the unreleased removal, taking the count from 2 to 1. The two
    // adds below make it 3, the next release 2, and clearing the array 0.
    obj->release();
    a->addObject(obj);
    a->addObject(obj);
    obj->release();
    a->removeAllObjects();  // releases both slots; the object is gone now
}

TEST_F(ArrayTest, OrderOfRemovalsAndInsertion) {
    KTObject a, b, c;
    a.retain(); b.retain(); c.retain();  // stack objects: keep the arrays from deleting them
    KTArray* arr = KTArray::createWithObjects(&a, &b, &c, nullptr);
    ASSERT_NE(arr, nullptr);
    // The last element fills the hole instead of the rest moving down, so a, b, c becomes c, b.
    arr->fastRemoveObject(&a);
    ASSERT_EQ(arr->count(), 2u);
    EXPECT_EQ(arr->objectAtIndex(0), &c);
    EXPECT_EQ(arr->objectAtIndex(1), &b);
    // An index equal to the count is valid and appends.
    arr->insertObject(&a, arr->count());
    EXPECT_EQ(arr->lastObject(), &a);
    arr->insertObject(&a, 0);
    // With a at both ends, the search reports the first match.
    EXPECT_EQ(arr->indexOfObject(&a), 0u);
    arr->removeAllObjects();
    // The null ends the argument list, so an empty list gives no array at all.
    EXPECT_EQ(KTArray::createWithObjects(nullptr), nullptr);
}

TEST_F(ArrayTest, GrowthIsByDoubling) {
    KTArray* arr = KTArray::create();
    KTObject o;
    o.retain();
    for (int i = 0; i < 9; ++i) arr->addObject(&o);
    EXPECT_EQ(arr->capacity(), 16u);
    arr->removeAllObjects();
    // Clearing drops the elements but keeps the storage.
    EXPECT_EQ(arr->capacity(), 16u);

    KTPointerArrayRecord* p = ktPointerArrayNew(1);
    int x = 0;
    ktPointerArrayAppend(p, &x);
    // The append already finds count 0 equal to capacity - 1, so it doubles from 1 to 2 before
    // storing.
    EXPECT_EQ(p->max, 2u);
    ktPointerArrayInsertAtIndex(p, &x, 0);  // count 1 = capacity - 1: doubles first
    EXPECT_EQ(p->max, 4u);
    EXPECT_EQ(p->num, 2u);
    ktPointerArrayRemove(p, &x);
    EXPECT_EQ(p->num, 1u);
    ktPointerArrayFree(p);
}

TEST_F(ArrayTest, DeepCopyCopiesCopyableAndSharesTheRest) {
    auto* plain = new KTObject();
    auto* value = new Copyable(7);
    KTArray* src = KTArray::createWithObjects(value, plain, nullptr);
    auto* copied = static_cast<KTArray*>(src->copy());
    ASSERT_EQ(copied->count(), 2u);
    auto* valueCopy = static_cast<Copyable*>(copied->objectAtIndex(0));
    EXPECT_NE(valueCopy, value);
    EXPECT_EQ(valueCopy->value, 7);
    // The new array holds the only reference to the copy.
    EXPECT_EQ(valueCopy->retainCount(), 1u);
    // Elements that do not copy are kept, retained, instead of dropped or nulled.
    EXPECT_EQ(copied->objectAtIndex(1), plain);
    // One reference from new and one from each array.
    EXPECT_EQ(plain->retainCount(), 3u);
    copied->release();
    plain->release();
    value->release();
}

}  // namespace
