/*
 * Offers arrays as bare records whose fields callers can read, with free functions doing the
 * changes. A record comes from its New function and goes back through its Free function, because
 * the slot block is a separate allocation. Functions that grow an array may move that block, so
 * slot addresses do not outlast them.
 */
#pragma once
// Plain growable arrays: the object array retains what it holds, the pointer array owns nothing.
// Indices are unsigned 32-bit; a search that finds nothing returns KT_INVALID_INDEX.
// Index checks are debug assertions; callers pass indices below the count.

#include <cstdint>

namespace kite {

class KTObject;

constexpr uint32_t KT_INVALID_INDEX = 0xFFFFFFFFu;

// num counts the used slots and max the allocated ones; num may equal max, and max is at least 1.
struct KTObjectArrayRecord {
    uint32_t num;
    uint32_t max;
    KTObject** arr;
};

// Between calls num stays below max, because append writes first and grows afterwards.
struct KTPointerArrayRecord {
    uint32_t num;
    uint32_t max;
    void** arr;
};

KTObjectArrayRecord* ktObjectArrayNew(uint32_t capacity);
void ktObjectArrayFree(KTObjectArrayRecord** arr);
void ktObjectArrayRemoveAllObjects(KTObjectArrayRecord* arr);
void ktObjectArrayDoubleCapacity(KTObjectArrayRecord* arr);
void ktObjectArrayEnsureExtraCapacity(KTObjectArrayRecord* arr, uint32_t extra);
uint32_t ktObjectArrayIndexOfObject(const KTObjectArrayRecord* arr, const KTObject* object);
bool ktObjectArrayContainsObject(const KTObjectArrayRecord* arr, const KTObject* object);
// Needs a free slot beforehand; the WithResize form makes one.
void ktObjectArrayAppendObject(KTObjectArrayRecord* arr, KTObject* object);
void ktObjectArrayAppendObjectWithResize(KTObjectArrayRecord* arr, KTObject* object);
void ktObjectArrayAppendArray(KTObjectArrayRecord* arr, const KTObjectArrayRecord* other);
void ktObjectArrayAppendArrayWithResize(KTObjectArrayRecord* arr, const KTObjectArrayRecord* other);
void ktObjectArrayInsertObjectAtIndex(KTObjectArrayRecord* arr, KTObject* object, uint32_t index);
// Keeps the order of the rest; pass false to drop the slot without giving back its reference.
void ktObjectArrayRemoveObjectAtIndex(KTObjectArrayRecord* arr, uint32_t index, bool releaseObject = true);
void ktObjectArrayFastRemoveObjectAtIndex(KTObjectArrayRecord* arr, uint32_t index);
void ktObjectArrayFastRemoveObject(KTObjectArrayRecord* arr, KTObject* object);
void ktObjectArrayRemoveObject(KTObjectArrayRecord* arr, KTObject* object, bool releaseObject = true);
void ktObjectArrayRemoveArray(KTObjectArrayRecord* arr, const KTObjectArrayRecord* other);

KTPointerArrayRecord* ktPointerArrayNew(uint32_t capacity);
void ktPointerArrayFree(KTPointerArrayRecord* arr);
void ktPointerArrayRemoveAll(KTPointerArrayRecord* arr);
bool ktPointerArrayContains(const KTPointerArrayRecord* arr, const void* value);
void ktPointerArrayInsertAtIndex(KTPointerArrayRecord* arr, void* value, uint32_t index);
void ktPointerArrayAppend(KTPointerArrayRecord* arr, void* value);
void ktPointerArrayRemoveAtIndex(KTPointerArrayRecord* arr, uint32_t index);
void ktPointerArrayRemove(KTPointerArrayRecord* arr, const void* value);

}  // namespace kite
