/*
 * Wraps a KTObjectArrayRecord as a reference-counted object, with most methods passing straight to
 * the ktObjectArray functions. The constructors allocate the record and the destructor frees it,
 * so the methods use data without a null check. Objects from the create functions are
 * autoreleased, while copyWithZone returns one that is not.
 */
#include "base/KTArray.h"

#include <cstdarg>

#include "base/KTDataVisitor.h"
#include "base/KTMacros.h"

namespace kite {

KTArray::KTArray() : data(ktObjectArrayNew(1)) {}

KTArray::KTArray(uint32_t capacity) : data(ktObjectArrayNew(capacity)) {}

KTArray::~KTArray() { ktObjectArrayFree(&data); }

KTArray* KTArray::create() {
    auto* array = new KTArray();
    array->autorelease();
    return array;
}

KTArray* KTArray::createWithCapacity(uint32_t capacity) {
    auto* array = new KTArray(capacity);
    array->autorelease();
    return array;
}

// The arguments are read as KTObject pointers until a null one, so a call without that terminator
// reads past its arguments.
KTArray* KTArray::createWithObjects(KTObject* first, ...) {
    KTArray* array = create();
    if (!first) {
        // Destroyed at once; its destructor takes it out of the pool.
        array->release();
        return nullptr;
    }
    array->addObject(first);
    va_list args;
    va_start(args, first);
    for (KTObject* obj = va_arg(args, KTObject*); obj; obj = va_arg(args, KTObject*)) array->addObject(obj);
    va_end(args);
    return array;
}

bool KTArray::init() { return initWithCapacity(1); }

// The constructor has already made a record, so it is freed first. Calling this on a filled array
// therefore empties it.
bool KTArray::initWithCapacity(uint32_t capacity) {
    ktObjectArrayFree(&data);
    data = ktObjectArrayNew(capacity);
    return true;
}

KTObject* KTArray::objectAtIndex(uint32_t index) const {
    KT_ASSERT(index < data->num, "array index out of range");
    return data->arr[index];
}

// An empty array gives null, unlike objectAtIndex, which requires an index below the count.
KTObject* KTArray::lastObject() const { return data->num > 0 ? data->arr[data->num - 1] : nullptr; }

uint32_t KTArray::indexOfObject(const KTObject* object) const { return ktObjectArrayIndexOfObject(data, object); }

bool KTArray::containsObject(const KTObject* object) const { return ktObjectArrayContainsObject(data, object); }

void KTArray::addObject(KTObject* object) { ktObjectArrayAppendObjectWithResize(data, object); }

void KTArray::addObjectsFromArray(const KTArray* other) {
    if (other) ktObjectArrayAppendArrayWithResize(data, other->data);
}

void KTArray::insertObject(KTObject* object, uint32_t index) { ktObjectArrayInsertObjectAtIndex(data, object, index); }

void KTArray::removeObject(KTObject* object, bool releaseObject) { ktObjectArrayRemoveObject(data, object, releaseObject); }

void KTArray::removeObjectAtIndex(uint32_t index, bool releaseObject) {
    ktObjectArrayRemoveObjectAtIndex(data, index, releaseObject);
}

void KTArray::removeLastObject(bool releaseObject) {
    // On an empty array num - 1 would wrap to 4294967295, so nothing is done.
    if (data->num > 0) ktObjectArrayRemoveObjectAtIndex(data, data->num - 1, releaseObject);
}

void KTArray::fastRemoveObject(KTObject* object) { ktObjectArrayFastRemoveObject(data, object); }

void KTArray::removeObjectsInArray(const KTArray* other) {
    if (other) ktObjectArrayRemoveArray(data, other->data);
}

void KTArray::removeAllObjects() { ktObjectArrayRemoveAllObjects(data); }

KTObject* KTArray::copyWithZone(CopyZone*) {
    auto* result = new KTArray(data->num > 0 ? data->num : 1);
    for (uint32_t i = 0; i < data->num; ++i) {
        KTObject* element = data->arr[i];
        // The copy ends at the first null slot, so it can be shorter than the source.
        if (!element) break;
        KTObject* copied = element->copy();
        if (copied) {
            result->addObject(copied);
            // copy() hands over a reference and addObject takes another; dropping the first leaves
            // the new array as the holder.
            copied->release();
        } else {
            result->addObject(element);  // not copyable: share it
        }
    }
    return result;
}

void KTArray::acceptVisitor(KTDataVisitor& visitor) { visitor.visitArray(this); }

}  // namespace kite
