#pragma once
// Helpers for the actions' copyWithZone: a subclass passes its own freshly made object down in
// the zone so that each base class fills in its own fields.

#include "actions/KTActionInterval.h"
#include "base/KTObject.h"

namespace kite::detail {

// The zone's object when a subclass passed one, else a new T owned by the caller.
template <typename T>
T* copyTarget(CopyZone* zone) {
    if (zone && zone->copyObject) return static_cast<T*>(zone->copyObject);
    return new T();
}

// Copies the interval base (tag, duration) of `source` into `copy`.
template <typename T>
void copyIntervalBase(KTActionInterval* source, T* copy) {
    CopyZone baseZone(copy);
    source->KTActionInterval::copyWithZone(&baseZone);
}

}  // namespace kite::detail
