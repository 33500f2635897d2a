#pragma once
// Moves that write only the axis they change, so that another action or the game may own
// the other axis, and moves to an absolute x or y built on them. Like KTMoveBy they stack:
// whatever else moved the node since the previous update stays in effect.

#include "actions/KTActionInterval.h"

namespace kite {

class KTMoveByExt : public KTMoveBy {
public:
    // Autoreleased.
    static KTMoveByExt* create(float duration, const KTPoint& delta);

    KTObject* copyWithZone(CopyZone* zone) override;
    // A delta with x = 0 sets only y, one with y = 0 only x, any other the whole position.
    void update(float t) override;
    // A KTMoveByExt of the opposite delta.
    KTFiniteTimeAction* reverse() override;
};

// Moves the x to an absolute value; y is never written.
class KTMoveToX : public KTMoveByExt {
public:
    static KTMoveToX* create(float duration, float x);
    bool initWithDuration(float duration, float endValue);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;

    float getEndValue() const { return m_endValue; }

protected:
    float m_endValue = 0.0f;
};

// Moves the y to an absolute value (the inherited end value); x is never written.
class KTMoveToY : public KTMoveToX {
public:
    static KTMoveToY* create(float duration, float y);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
};

}  // namespace kite
