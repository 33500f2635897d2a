#pragma once
// Helpers for the actions' copyWithZone (a subclass passes its own freshly made object down in
// the zone so that each base class fills in its own fields) and for the ease actions of every
// folder: their creator, the copy and reverse of the inner action, and the definition of a
// parameterless curve ease.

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

// A new autoreleased ease initialised with the inner action (and parameters); null when init fails.
template <typename T, typename... Params>
T* createEase(KTActionInterval* inner, Params... params) {
    auto* ease = new T();
    if (!ease->initWithAction(inner, params...)) {
        delete ease;
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

// An autoreleased copy of an ease's inner action.
inline KTActionInterval* innerCopy(KTActionInterval* inner) {
    return static_cast<KTActionInterval*>(inner->copy()->autorelease());
}

// The inner action's reverse as an interval action, or null when it has none.
inline KTActionInterval* innerReverse(KTActionInterval* inner) {
    return dynamic_cast<KTActionInterval*>(inner->reverse());
}

}  // namespace kite::detail

// Creator, copy and reverse of a parameterless ease declared with KT_DECLARE_PLAIN_EASE; the
// reverse is a Reverse around the inner action's reverse; the copy starts untagged.
#define KT_DEFINE_PLAIN_EASE(Name, Reverse)                                                        \
    Name* Name::create(KTActionInterval* inner) { return ::kite::detail::createEase<Name>(inner); } \
    KTObject* Name::copyWithZone(CopyZone* zone) {                                                 \
        auto* copy = ::kite::detail::copyTarget<Name>(zone);                                       \
        copy->initWithAction(::kite::detail::innerCopy(m_inner));                                  \
        return copy;                                                                               \
    }                                                                                              \
    KTFiniteTimeAction* Name::reverse() {                                                          \
        KTActionInterval* reversed = ::kite::detail::innerReverse(m_inner);                        \
        return reversed ? Reverse::create(reversed) : nullptr;                                     \
    }
