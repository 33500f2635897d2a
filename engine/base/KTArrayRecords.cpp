/*
 * Implements two growable arrays as plain records that free functions create, change and free.
 * Both use the same helpers to allocate and double the slot block, and abort when that memory is
 * not available. Object arrays retain on insertion and normally release on removal, so a removal
 * can run a destructor that comes back into the same array; pointer arrays only move addresses
 * about.
 */
#include "base/KTArrayRecords.h"

#include <cstdlib>
#include <cstring>

#include "base/KTMacros.h"
#include "base/KTObject.h"

namespace kite {

namespace {

template <typename T>
T* allocSlots(uint32_t capacity, bool zeroed) {
    void* p = zeroed ? std::calloc(capacity, sizeof(T)) : std::malloc(capacity * sizeof(T));
    if (!p) {
        engineLog("array: cannot allocate %u slots", capacity);
        std::abort();
    }
    return static_cast<T*>(p);
}

// Takes both fields by reference so that block and capacity change together. realloc may move the
// block, so a slot address taken earlier must not be used afterwards.
template <typename T>
void growSlots(T*& slots, uint32_t& max) {
    uint32_t newMax = max * 2;
    void* p = std::realloc(slots, newMax * sizeof(T));
    if (!p) {
        engineLog("array: cannot grow to %u slots", newMax);
        std::abort();
    }
    slots = static_cast<T*>(p);
    max = newMax;
}

}  // namespace

KTObjectArrayRecord* ktObjectArrayNew(uint32_t capacity) {
    // Doubling 0 would stay 0 and the reserve loop would never end, so the smallest capacity is 1.
    if (capacity == 0) capacity = 1;
    auto* arr = static_cast<KTObjectArrayRecord*>(std::malloc(sizeof(KTObjectArrayRecord)));
    arr->num = 0;
    arr->max = capacity;
    arr->arr = allocSlots<KTObject*>(capacity, true);
    return arr;
}

void ktObjectArrayFree(KTObjectArrayRecord** arr) {
    if (!arr || !*arr) return;
    // Comes before the frees because destructors started here may still look at the array.
    ktObjectArrayRemoveAllObjects(*arr);
    std::free((*arr)->arr);
    std::free(*arr);
    *arr = nullptr;
}

// The count drops before the release, so a destructor no longer finds its object in that slot. The
// count is read afresh on each pass, so objects appended by such a destructor are released as
// well. The capacity is kept.
void ktObjectArrayRemoveAllObjects(KTObjectArrayRecord* arr) {
    while (arr->num > 0) {
        KTObject* obj = arr->arr[--arr->num];
        if (obj) obj->release();
    }
}

void ktObjectArrayDoubleCapacity(KTObjectArrayRecord* arr) { growSlots(arr->arr, arr->max); }

// Doubles until the extra entries fit: with 3 of 4 slots used and 6 more wanted, 9 are needed, so
// the capacity goes 4, 8, 16.
void ktObjectArrayEnsureExtraCapacity(KTObjectArrayRecord* arr, uint32_t extra) {
    while (arr->max < arr->num + extra) ktObjectArrayDoubleCapacity(arr);
}

// Linear search by address; the first of several duplicates wins.
uint32_t ktObjectArrayIndexOfObject(const KTObjectArrayRecord* arr, const KTObject* object) {
    for (uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == object) return i;
    }
    return KT_INVALID_INDEX;
}

bool ktObjectArrayContainsObject(const KTObjectArrayRecord* arr, const KTObject* object) {
    return ktObjectArrayIndexOfObject(arr, object) != KT_INVALID_INDEX;
}

// Does not grow the block, so the caller must have reserved a slot. The array takes a reference of
// its own.
void ktObjectArrayAppendObject(KTObjectArrayRecord* arr, KTObject* object) {
    KT_ASSERT(object != nullptr, "arrays hold no null objects");
    KT_ASSERT(arr->num < arr->max, "append without room");
    object->retain();
    arr->arr[arr->num++] = object;
}

void ktObjectArrayAppendObjectWithResize(KTObjectArrayRecord* arr, KTObject* object) {
    ktObjectArrayEnsureExtraCapacity(arr, 1);
    ktObjectArrayAppendObject(arr, object);
}

void ktObjectArrayAppendArray(KTObjectArrayRecord* arr, const KTObjectArrayRecord* other) {
    // Read the count first: appending an array to itself doubles it once.
    uint32_t count = other->num;
    for (uint32_t i = 0; i < count; ++i) ktObjectArrayAppendObject(arr, other->arr[i]);
}

void ktObjectArrayAppendArrayWithResize(KTObjectArrayRecord* arr, const KTObjectArrayRecord* other) {
    ktObjectArrayEnsureExtraCapacity(arr, other->num);
    ktObjectArrayAppendArray(arr, other);
}

void ktObjectArrayInsertObjectAtIndex(KTObjectArrayRecord* arr, KTObject* object, uint32_t index) {
    KT_ASSERT(index <= arr->num, "insert index out of range");
    KT_ASSERT(object != nullptr, "arrays hold no null objects");
    ktObjectArrayEnsureExtraCapacity(arr, 1);
    uint32_t remaining = arr->num - index;
    // The ranges overlap, hence memmove. Inserting at 1 into 4 entries moves 3 of them up;
    // inserting at the end moves none.
    if (remaining > 0) std::memmove(&arr->arr[index + 1], &arr->arr[index], sizeof(KTObject*) * remaining);
    object->retain();
    arr->arr[index] = object;
    arr->num++;
}

void ktObjectArrayRemoveObjectAtIndex(KTObjectArrayRecord* arr, uint32_t index, bool releaseObject) {
    KT_ASSERT(index < arr->num, "remove index out of range");
    // Release before closing the gap: a destructor running now still finds the object at its index.
    if (releaseObject && arr->arr[index]) arr->arr[index]->release();
    arr->num--;
    // The count is already reduced: removing index 1 of 5 gives 4 - 1 = 3 entries to move down.
    uint32_t remaining = arr->num - index;
    if (remaining > 0) std::memmove(&arr->arr[index], &arr->arr[index + 1], sizeof(KTObject*) * remaining);
}

// Constant-time removal that gives up the order: the last entry fills the hole, so removing index
// 1 from A, B, C, D leaves A, D, C.
void ktObjectArrayFastRemoveObjectAtIndex(KTObjectArrayRecord* arr, uint32_t index) {
    KT_ASSERT(index < arr->num, "remove index out of range");
    if (arr->arr[index]) arr->arr[index]->release();
    uint32_t last = --arr->num;
    arr->arr[index] = arr->arr[last];
}

void ktObjectArrayFastRemoveObject(KTObjectArrayRecord* arr, KTObject* object) {
    uint32_t index = ktObjectArrayIndexOfObject(arr, object);
    if (index != KT_INVALID_INDEX) ktObjectArrayFastRemoveObjectAtIndex(arr, index);
}

void ktObjectArrayRemoveObject(KTObjectArrayRecord* arr, KTObject* object, bool releaseObject) {
    uint32_t index = ktObjectArrayIndexOfObject(arr, object);
    if (index != KT_INVALID_INDEX) ktObjectArrayRemoveObjectAtIndex(arr, index, releaseObject);
}

// Each entry of other takes out at most one match, so A, A, B minus A leaves A, B.
void ktObjectArrayRemoveArray(KTObjectArrayRecord* arr, const KTObjectArrayRecord* other) {
    for (uint32_t i = 0; i < other->num; ++i) ktObjectArrayRemoveObject(arr, other->arr[i], true);
}

KTPointerArrayRecord* ktPointerArrayNew(uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    auto* arr = static_cast<KTPointerArrayRecord*>(std::malloc(sizeof(KTPointerArrayRecord)));
    arr->num = 0;
    arr->max = capacity;
    arr->arr = allocSlots<void*>(capacity, false);
    return arr;
}

void ktPointerArrayFree(KTPointerArrayRecord* arr) {
    if (!arr) return;
    std::free(arr->arr);
    std::free(arr);
}

void ktPointerArrayRemoveAll(KTPointerArrayRecord* arr) { arr->num = 0; }

bool ktPointerArrayContains(const KTPointerArrayRecord* arr, const void* value) {
    for (uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) return true;
    }
    return false;
}

void ktPointerArrayInsertAtIndex(KTPointerArrayRecord* arr, void* value, uint32_t index) {
    KT_ASSERT(index <= arr->num, "insert index out of range");
    // Grows while one slot is still free, so the count stays below the capacity after the insert:
    // at 3 of 4 the block becomes 8 before the write.
    if (arr->num + 1 == arr->max) growSlots(arr->arr, arr->max);
    uint32_t remaining = arr->num - index;
    if (remaining > 0) std::memmove(&arr->arr[index + 1], &arr->arr[index], sizeof(void*) * remaining);
    arr->arr[index] = value;
    arr->num++;
}

void ktPointerArrayAppend(KTPointerArrayRecord* arr, void* value) {
    // Writes before checking, relying on the free slot that creation, insert and append itself
    // leave behind.
    arr->arr[arr->num++] = value;
    if (arr->num >= arr->max) growSlots(arr->arr, arr->max);
}

void ktPointerArrayRemoveAtIndex(KTPointerArrayRecord* arr, uint32_t index) {
    KT_ASSERT(index < arr->num, "remove index out of range");
    arr->num--;
    uint32_t remaining = arr->num - index;
    if (remaining > 0) std::memmove(&arr->arr[index], &arr->arr[index + 1], sizeof(void*) * remaining);
}

// Removes the first match only.
void ktPointerArrayRemove(KTPointerArrayRecord* arr, const void* value) {
    for (uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) {
            ktPointerArrayRemoveAtIndex(arr, i);
            return;
        }
    }
}

}  // namespace kite
