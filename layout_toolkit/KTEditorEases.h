#pragma once
// The ease actions of the editor's action timelines that the engine lacks: a cubic Bezier ease
// with four control values, and power (2 to 5) and circle curves in their in, out and in-out
// forms. Each wraps an interval action and hands it a reshaped fraction of elapsed time; the
// in-out forms run the in curve over the first half and the out curve over the second.
//
// create returns an autoreleased ease, or null for a null inner action. reverse is an ease of the
// same class around the inner action's reverse (null when it has none); copies start untagged.

#include "actions/KTActionEase.h"

namespace kite::extension {

// (1 - t)^3 p0 + 3t(1 - t)^2 p1 + 3t^2(1 - t) p2 + t^3 p3: from p0 at t = 0 to p3 at t = 1.
// The control values are 0 until set; a copy keeps them and the reverse has them in the
// opposite order.
class KTEaseBezierAction : public KTActionEase {
public:
    static KTEaseBezierAction* create(KTActionInterval* inner);
    virtual void setBezierParams(float p0, float p1, float p2, float p3);

    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

    float getP0() const { return m_p0; }
    float getP1() const { return m_p1; }
    float getP2() const { return m_p2; }
    float getP3() const { return m_p3; }

private:
    float m_p0 = 0.0f;
    float m_p1 = 0.0f;
    float m_p2 = 0.0f;
    float m_p3 = 0.0f;
};

KT_DECLARE_PLAIN_EASE(KTEaseQuadraticActionIn);     // t^2
KT_DECLARE_PLAIN_EASE(KTEaseQuadraticActionOut);    // -t(t - 2)
KT_DECLARE_PLAIN_EASE(KTEaseQuadraticActionInOut);
KT_DECLARE_PLAIN_EASE(KTEaseCubicActionIn);         // t^3
KT_DECLARE_PLAIN_EASE(KTEaseCubicActionOut);        // (t - 1)^3 + 1
KT_DECLARE_PLAIN_EASE(KTEaseCubicActionInOut);
KT_DECLARE_PLAIN_EASE(KTEaseQuarticActionIn);       // t^4
KT_DECLARE_PLAIN_EASE(KTEaseQuarticActionOut);      // 1 - (1 - t)^4
KT_DECLARE_PLAIN_EASE(KTEaseQuarticActionInOut);
KT_DECLARE_PLAIN_EASE(KTEaseQuinticActionIn);       // t^5
KT_DECLARE_PLAIN_EASE(KTEaseQuinticActionOut);      // (t - 1)^5 + 1
KT_DECLARE_PLAIN_EASE(KTEaseQuinticActionInOut);
KT_DECLARE_PLAIN_EASE(KTEaseCircleActionIn);        // 1 - sqrt(1 - t^2)
KT_DECLARE_PLAIN_EASE(KTEaseCircleActionOut);       // sqrt(1 - (t - 1)^2)
KT_DECLARE_PLAIN_EASE(KTEaseCircleActionInOut);

}  // namespace kite::extension
