#pragma once
// KTArray: the reference-counted list that retains its elements.
// Iterate with KT_ARRAY_FOREACH or by index from 0 to count() - 1.

#include "base/KTArrayRecords.h"
#include "base/KTObject.h"

namespace kite {

class KTArray : public KTObject {
public:
    KTArray();
    explicit KTArray(uint32_t capacity);
    ~KTArray() override;

    // Autoreleased creators.
    static KTArray* create();
    static KTArray* createWithCapacity(uint32_t capacity);
    // A list of objects ended by nullptr; null when the first object is null.
    static KTArray* createWithObjects(KTObject* first, ...);

    bool init();
    bool initWithCapacity(uint32_t capacity);

    uint32_t count() const { return data->num; }
    uint32_t capacity() const { return data->max; }
    KTObject* objectAtIndex(uint32_t index) const;
    KTObject* lastObject() const;
    uint32_t indexOfObject(const KTObject* object) const;
    bool containsObject(const KTObject* object) const;

    void addObject(KTObject* object);
    void addObjectsFromArray(const KTArray* other);
    void insertObject(KTObject* object, uint32_t index);

    void removeObject(KTObject* object, bool releaseObject = true);
    void removeObjectAtIndex(uint32_t index, bool releaseObject = true);
    void removeLastObject(bool releaseObject = true);
    void fastRemoveObject(KTObject* object);
    void removeObjectsInArray(const KTArray* other);
    void removeAllObjects();

    // A new array owned by the caller holding a copy of every element. Elements that do not
    // copy (boxed integers, booleans, sets) are shared, retained, rather than dropped.
    KTObject* copyWithZone(CopyZone* zone) override;
    void acceptVisitor(KTDataVisitor& visitor) override;

    KTObjectArrayRecord* data;
};

}  // namespace kite

// Walks an array from the first element, stopping early at a null slot.
#define KT_ARRAY_FOREACH(array, object)                                                               \
    if ((array) && (array)->data->num > 0)                                                            \
        for (::kite::KTObject **kt_arr_start__ = (array)->data->arr, **kt_arr_cur__ = kt_arr_start__, \
                              **kt_arr_end__ = kt_arr_start__ + (array)->data->num;                  \
             kt_arr_cur__ < kt_arr_end__ && (((object) = *kt_arr_cur__) != nullptr);                 \
             ++kt_arr_cur__)
