/*
 * Remaps progress through the mean of an exponential and a sine curve before passing it to the
 * inner action; copying and reversing wrap a new inner action in the same ease.
 */
#include "extensions/KTEaseSinExp.h"

#include <cmath>

#include "actions/KTActionCopy.h"

namespace kite {

using detail::createEase;
using detail::innerCopy;
using detail::innerReverse;

namespace {

constexpr float kHalfPi = 1.5707964f;

}  // namespace

// ---- KTEaseSinExpOut ----

KTEaseSinExpOut* KTEaseSinExpOut::create(KTActionInterval* inner) { return createEase<KTEaseSinExpOut>(inner); }

KTObject* KTEaseSinExpOut::copyWithZone(CopyZone* zone) {
    auto* copy = detail::copyTarget<KTEaseSinExpOut>(zone);
    copy->initWithAction(innerCopy(m_inner));
    return copy;
}

void KTEaseSinExpOut::update(float t) {
    // At t = 1 the formula alone gives 1 - 1/1024, short of the end, hence the special case.
    const float exponential = t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    m_inner->update((exponential + std::sin(t * kHalfPi)) * 0.5f);
}

// Stays an Out ease, so the reversed motion also starts fast and ends slowly.
KTFiniteTimeAction* KTEaseSinExpOut::reverse() {
    KTActionInterval* reversed = innerReverse(m_inner);
    return reversed ? create(reversed) : nullptr;
}

// ---- KTEaseSinExpIn ----

KTEaseSinExpIn* KTEaseSinExpIn::create(KTActionInterval* inner) { return createEase<KTEaseSinExpIn>(inner); }

KTObject* KTEaseSinExpIn::copyWithZone(CopyZone* zone) {
    auto* copy = detail::copyTarget<KTEaseSinExpIn>(zone);
    copy->initWithAction(innerCopy(m_inner));
    return copy;
}

void KTEaseSinExpIn::update(float t) {
    // Without the zero case the start would be slightly negative (1/1024 - 0.001); t = 0.5 gives
    // (0.03025 + 0.29289) / 2, about 0.162.
    const float exponential = t == 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f)) - 0.001f;
    m_inner->update((exponential + (1.0f - std::cos(t * kHalfPi))) * 0.5f);
}

KTFiniteTimeAction* KTEaseSinExpIn::reverse() {
    KTActionInterval* reversed = innerReverse(m_inner);
    return reversed ? create(reversed) : nullptr;
}

}  // namespace kite
