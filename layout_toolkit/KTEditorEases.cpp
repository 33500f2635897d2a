/*
 * Reshapes the elapsed fraction t of a wrapped interval action: update computes a curve value from
 * t and passes it to the update of m_inner, which does the actual work. The cubic and circle
 * curves are free functions that inOut joins into their two-half forms, while the quadratic,
 * quartic and quintic in-out forms write out both halves themselves. The Bezier ease alone has
 * parameters of its own, so its copy and reverse are written by hand to carry them along.
 */
#include "layout_toolkit/KTEditorEases.h"

#include <algorithm>
#include <cmath>

#include "actions/KTActionCopy.h"

namespace kite::extension {

using detail::copyTarget;
using detail::createEase;
using detail::innerCopy;
using detail::innerReverse;

namespace {

// The in-out form of a curve: the in curve over the first half, the out curve over the second.
template <typename In, typename Out>
float inOut(float t, In in, Out out) {
    // Doubling t gives each half its own run from 0 to 1, and halving the result makes the halves
    // meet at 0.5. With the cubic pair, t = 0.75 gives u = 1.5, out(0.5) = 0.875 and so 0.9375.
    const float u = t * 2.0f;
    return u < 1.0f ? 0.5f * in(u) : 0.5f * out(u - 1.0f) + 0.5f;
}

float cubicIn(float t) { return t * t * t; }
float cubicOut(float t) {
    const float s = t - 1.0f;
    return s * s * s + 1.0f;
}
// The clamp keeps a t above 1 from putting a negative number under the root, which would give NaN.
// For t = 0.6 the root is 0.8 and the result 0.2.
float circleIn(float t) {
    // The root and the subtraction in double precision, the result rounded to float.
    const double rest = std::max(0.0, 1.0 - static_cast<double>(std::pow(t, 2.0f)));
    return static_cast<float>(1.0 - std::sqrt(rest));
}
// Clamped as in circleIn; here the root would go negative for a t below 0.
float circleOut(float t) { return std::sqrt(std::max(0.0f, 1.0f - (t - 1.0f) * (t - 1.0f))); }

}  // namespace

// ---- Bezier ----

KTEaseBezierAction* KTEaseBezierAction::create(KTActionInterval* inner) {
    return createEase<KTEaseBezierAction>(inner);
}

void KTEaseBezierAction::setBezierParams(float p0, float p1, float p2, float p3) {
    m_p0 = p0;
    m_p1 = p1;
    m_p2 = p2;
    m_p3 = p3;
}

KTObject* KTEaseBezierAction::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTEaseBezierAction>(zone);
    copy->initWithAction(innerCopy(m_inner));
    // initWithAction takes the inner action alone, so the control values are carried over
    // separately; left at 0 they would hold the copied inner action at fraction 0.
    copy->setBezierParams(m_p0, m_p1, m_p2, m_p3);
    return copy;
}

void KTEaseBezierAction::update(float t) {
    const float s = 1.0f - t;
    // With control values 0, 0, 1, 1 and t = 0.5 the terms are 0, 0, 0.375 and 0.125, so the inner
    // action gets 0.5.
    m_inner->update(std::pow(s, 3.0f) * m_p0 + 3.0f * t * std::pow(s, 2.0f) * m_p1 +
                    3.0f * std::pow(t, 2.0f) * s * m_p2 + std::pow(t, 3.0f) * m_p3);
}

KTFiniteTimeAction* KTEaseBezierAction::reverse() {
    KTActionInterval* reversed = innerReverse(m_inner);
    // Checked before create, so that no ease is built around a null action.
    if (!reversed) return nullptr;
    KTEaseBezierAction* ease = create(reversed);
    ease->setBezierParams(m_p3, m_p2, m_p1, m_p0);
    return ease;
}

// ---- Power and circle curves ----

KT_DEFINE_PLAIN_EASE(KTEaseQuadraticActionIn, KTEaseQuadraticActionIn)
KT_DEFINE_PLAIN_EASE(KTEaseQuadraticActionOut, KTEaseQuadraticActionOut)
KT_DEFINE_PLAIN_EASE(KTEaseQuadraticActionInOut, KTEaseQuadraticActionInOut)
KT_DEFINE_PLAIN_EASE(KTEaseCubicActionIn, KTEaseCubicActionIn)
KT_DEFINE_PLAIN_EASE(KTEaseCubicActionOut, KTEaseCubicActionOut)
KT_DEFINE_PLAIN_EASE(KTEaseCubicActionInOut, KTEaseCubicActionInOut)
KT_DEFINE_PLAIN_EASE(KTEaseQuarticActionIn, KTEaseQuarticActionIn)
KT_DEFINE_PLAIN_EASE(KTEaseQuarticActionOut, KTEaseQuarticActionOut)
KT_DEFINE_PLAIN_EASE(KTEaseQuarticActionInOut, KTEaseQuarticActionInOut)
KT_DEFINE_PLAIN_EASE(KTEaseQuinticActionIn, KTEaseQuinticActionIn)
KT_DEFINE_PLAIN_EASE(KTEaseQuinticActionOut, KTEaseQuinticActionOut)
KT_DEFINE_PLAIN_EASE(KTEaseQuinticActionInOut, KTEaseQuinticActionInOut)
KT_DEFINE_PLAIN_EASE(KTEaseCircleActionIn, KTEaseCircleActionIn)
KT_DEFINE_PLAIN_EASE(KTEaseCircleActionOut, KTEaseCircleActionOut)
KT_DEFINE_PLAIN_EASE(KTEaseCircleActionInOut, KTEaseCircleActionInOut)

void KTEaseQuadraticActionIn::update(float t) { m_inner->update(std::pow(t, 2.0f)); }

void KTEaseQuadraticActionOut::update(float t) { m_inner->update(-t * (t - 2.0f)); }

void KTEaseQuadraticActionInOut::update(float t) {
    const float u = t * 2.0f;
    // The second half is a parabola that starts at 0.5 for u = 1 and peaks at 1 for u = 2.
    m_inner->update(u < 1.0f ? 0.5f * std::pow(u, 2.0f) : -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f));
}

void KTEaseCubicActionIn::update(float t) { m_inner->update(cubicIn(t)); }

void KTEaseCubicActionOut::update(float t) { m_inner->update(cubicOut(t)); }

void KTEaseCubicActionInOut::update(float t) { m_inner->update(inOut(t, cubicIn, cubicOut)); }

void KTEaseQuarticActionIn::update(float t) { m_inner->update(std::pow(t, 4.0f)); }

void KTEaseQuarticActionOut::update(float t) { m_inner->update(1.0f - std::pow(1.0f - t, 4.0f)); }

void KTEaseQuarticActionInOut::update(float t) {
    const float u = t * 2.0f;
    // In the second half u - 2 runs from -1 to 0; the even power drops the sign, so the value
    // climbs from 0.5 to 1.
    m_inner->update(u < 1.0f ? 0.5f * std::pow(u, 4.0f) : 1.0f - 0.5f * std::pow(u - 2.0f, 4.0f));
}

void KTEaseQuinticActionIn::update(float t) { m_inner->update(std::pow(t, 5.0f)); }

// The odd power keeps the sign of t - 1: t = 0.5 gives -0.03125 + 1 = 0.96875.
void KTEaseQuinticActionOut::update(float t) { m_inner->update(std::pow(t - 1.0f, 5.0f) + 1.0f); }

void KTEaseQuinticActionInOut::update(float t) {
    const float u = t * 2.0f;
    m_inner->update(u < 1.0f ? 0.5f * std::pow(u, 5.0f) : 0.5f * std::pow(u - 2.0f, 5.0f) + 1.0f);
}

void KTEaseCircleActionIn::update(float t) { m_inner->update(circleIn(t)); }

void KTEaseCircleActionOut::update(float t) { m_inner->update(circleOut(t)); }

void KTEaseCircleActionInOut::update(float t) { m_inner->update(inOut(t, circleIn, circleOut)); }

}  // namespace kite::extension
