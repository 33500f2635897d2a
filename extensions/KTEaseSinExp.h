#pragma once
// Two eases that blend the exponential and the sine curves: the standard slide of the
// screens and the table views.

#include "actions/KTActionEase.h"

namespace kite {

// The mean of the exponential-out and sine-out curves; exactly 1 at t = 1.
class KTEaseSinExpOut : public KTActionEase {
public:
    // Autoreleased; null without an inner action.
    static KTEaseSinExpOut* create(KTActionInterval* inner);
    // A new ease around a copy of the inner action; the tag is not copied.
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    // Around the inner action's reverse; null when it has none.
    KTFiniteTimeAction* reverse() override;
};

// The mean of the exponential-in and sine-in curves; 0 at t = 0 and 0.9995 at t = 1.
class KTEaseSinExpIn : public KTActionEase {
public:
    static KTEaseSinExpIn* create(KTActionInterval* inner);
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;
};

}  // namespace kite
