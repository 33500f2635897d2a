/*
 * Receives progress through update, bends it by a curve and passes the result to the inner
 * action's update. Starting and stopping are forwarded too, so the inner action is started on the
 * node before progress reaches it. Creators allocate an ease and run initWithAction, which must
 * succeed before the ease is started, updated, copied or reversed, since those steps all use
 * m_inner. A copy wraps a copy of the inner action, and a reverse wraps the inner action's reverse
 * in the matching opposite curve. Back and elastic curves leave the 0..1 range on the way, so
 * inner actions receive values below 0 or above 1.
 */
#include "actions/KTActionEase.h"

#include "actions/KTActionCopy.h"
#include <cmath>

#include "base/KTLog.h"
#include "base/KTMacros.h"

namespace kite {

using detail::copyIntervalBase;
using detail::copyTarget;
using detail::createEase;
using detail::innerCopy;
using detail::innerReverse;

namespace {

constexpr float kPi = 3.1415927f;
// A quarter turn: t from 0 to 1 times this sweeps the sine eases through one quarter of the wave.
constexpr float kHalfPi = 1.5707964f;
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackInOutOvershoot = 2.5949094f;  // 1.70158 x 1.525

}  // namespace

// ---- KTActionEase ----

KTActionEase::~KTActionEase() { KT_SAFE_RELEASE(m_inner); }

KTActionEase* KTActionEase::create(KTActionInterval* inner) { return createEase<KTActionEase>(inner); }

// A refused init returns before anything is changed, so an ease that already had an inner action
// keeps it together with its duration.
bool KTActionEase::initWithAction(KTActionInterval* inner) {
    if (!inner) {
        engineLog("KTActionEase::initWithAction: no inner action");
        return false;
    }
    // The duration is read once, here; a later change to the inner action's duration is not
    // followed. The call also resets this ease's clock.
    initWithDuration(inner->getDuration());
    // Retained before the old one is released, so passing the current inner action again cannot
    // destroy it in between.
    inner->retain();
    KT_SAFE_RELEASE(m_inner);
    m_inner = inner;
    return true;
}

KTObject* KTActionEase::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTActionEase>(zone);
    CopyZone baseZone(copy);
    KTActionInterval::copyWithZone(&baseZone);
    // The copied inner action is autoreleased; the retain inside initWithAction is what keeps it
    // alive for the copy.
    copy->initWithAction(innerCopy(m_inner));
    return copy;
}

// The base start comes first because the inner action is handed m_target, not the parameter.
void KTActionEase::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_inner->startWithTarget(m_target);
}

void KTActionEase::stop() {
    m_inner->stop();
    KTActionInterval::stop();
}

// The plain ease has no curve. Subclasses override this and forward exactly one reshaped value per
// call.
void KTActionEase::update(float t) { m_inner->update(t); }

KTFiniteTimeAction* KTActionEase::reverse() {
    KTActionInterval* reversed = innerReverse(m_inner);
    return reversed ? KTActionEase::create(reversed) : nullptr;
}

// ---- KTEaseRateAction / KTEaseOut ----

bool KTEaseRateAction::initWithAction(KTActionInterval* inner, float rate) {
    // The rate is stored only after the base has accepted the inner action, so a refused init
    // leaves the old rate in place.
    if (!KTActionEase::initWithAction(inner)) return false;
    m_rate = rate;
    return true;
}

KTEaseOut* KTEaseOut::create(KTActionInterval* inner, float rate) { return createEase<KTEaseOut>(inner, rate); }

KTObject* KTEaseOut::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTEaseOut>(zone);
    copy->initWithAction(innerCopy(m_inner), m_rate);
    return copy;
}

// With a rate of 2, t = 0.25 becomes 0.5, so the inner action runs ahead early and slows towards
// the end.
void KTEaseOut::update(float t) { m_inner->update(std::pow(t, 1.0f / m_rate)); }

// The reciprocal rate gives the inverse curve: a rate of 2 reverses to 0.5, and t^(1/0.5) is t
// squared.
KTFiniteTimeAction* KTEaseOut::reverse() {
    KTActionInterval* reversed = innerReverse(m_inner);
    return reversed ? create(reversed, 1.0f / m_rate) : nullptr;
}

// ---- Plain-curve eases ----

KT_DEFINE_PLAIN_EASE(KTEaseExponentialIn, KTEaseExponentialOut)
KT_DEFINE_PLAIN_EASE(KTEaseExponentialOut, KTEaseExponentialIn)
KT_DEFINE_PLAIN_EASE(KTEaseExponentialInOut, KTEaseExponentialInOut)
KT_DEFINE_PLAIN_EASE(KTEaseSineIn, KTEaseSineOut)
KT_DEFINE_PLAIN_EASE(KTEaseSineOut, KTEaseSineIn)
KT_DEFINE_PLAIN_EASE(KTEaseSineInOut, KTEaseSineInOut)
KT_DEFINE_PLAIN_EASE(KTEaseBackIn, KTEaseBackOut)
KT_DEFINE_PLAIN_EASE(KTEaseBackOut, KTEaseBackIn)
KT_DEFINE_PLAIN_EASE(KTEaseBackInOut, KTEaseBackInOut)
KT_DEFINE_PLAIN_EASE(KTEaseBounceIn, KTEaseBounceOut)
KT_DEFINE_PLAIN_EASE(KTEaseBounceOut, KTEaseBounceIn)
KT_DEFINE_PLAIN_EASE(KTEaseBounceInOut, KTEaseBounceInOut)

void KTEaseExponentialIn::update(float t) {
    // Stops 0.001 short of the end; callers' layouts are tuned to that.
    m_inner->update(t == 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f)) - 0.001f);
}

void KTEaseExponentialOut::update(float t) {
    m_inner->update(t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t));
}

void KTEaseExponentialInOut::update(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) {
        m_inner->update(0.5f * std::exp2(10.0f * (u - 1.0f)));
    } else {
        m_inner->update(0.5f * (2.0f - std::exp2(-10.0f * (u - 1.0f))));
    }
}

void KTEaseSineIn::update(float t) { m_inner->update(1.0f - std::cos(t * kHalfPi)); }

// At t = 0.5 this gives about 0.707, where the in form gives about 0.293.
void KTEaseSineOut::update(float t) { m_inner->update(std::sin(t * kHalfPi)); }

void KTEaseSineInOut::update(float t) { m_inner->update(-0.5f * (std::cos(kPi * t) - 1.0f)); }

// Pulls back before moving forward: t = 0.5 gives about -0.088, and the result stays negative
// until t passes about 0.63.
void KTEaseBackIn::update(float t) {
    m_inner->update(t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot));
}

// The in curve mirrored around the end: with v = -0.5 at t = 0.5 the result is about 1.088, an
// overshoot that settles at 1.
void KTEaseBackOut::update(float t) {
    const float v = t - 1.0f;
    m_inner->update(v * v * ((kBackOvershoot + 1.0f) * v + kBackOvershoot) + 1.0f);
}

void KTEaseBackInOut::update(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) {
        m_inner->update(u * u * ((kBackInOutOvershoot + 1.0f) * u - kBackInOutOvershoot) * 0.5f);
    } else {
        // v runs from -1 to 0 over the second half. At t = 0.5 it is -1, which gives 0.5, the
        // value the first branch approaches.
        const float v = u - 2.0f;
        m_inner->update(v * v * ((kBackInOutOvershoot + 1.0f) * v + kBackInOutOvershoot) * 0.5f + 1.0f);
    }
}

// ---- Elastic eases ----

bool KTEaseElastic::initWithAction(KTActionInterval* inner, float period) {
    if (!KTActionEase::initWithAction(inner)) return false;
    m_period = period;
    return true;
}

// Reached only when t is neither 0 nor 1, so a period of 0 stays visible through getPeriod until
// such an update. A copy or reverse made before then receives the 0 and replaces it by itself.
float KTEaseElastic::usablePeriod() {
    if (m_period == 0.0f) m_period = kDefaultPeriod * 1.5f;
    return m_period;
}

// Creator, copy and reverse of an elastic ease. Unlike the plain-curve macro it carries m_period
// along, so a custom period survives both copying and reversing.
#define KT_DEFINE_ELASTIC_EASE(Name, Reverse)                                                  \
    Name* Name::create(KTActionInterval* inner) { return createEase<Name>(inner, kDefaultPeriod); } \
    Name* Name::createWithPeriod(KTActionInterval* inner, float period) {                      \
        return createEase<Name>(inner, period);                                                \
    }                                                                                          \
    KTObject* Name::copyWithZone(CopyZone* zone) {                                             \
        auto* copy = copyTarget<Name>(zone);                                                   \
        copy->initWithAction(innerCopy(m_inner), m_period);                                    \
        return copy;                                                                           \
    }                                                                                          \
    KTFiniteTimeAction* Name::reverse() {                                                      \
        KTActionInterval* reversed = innerReverse(m_inner);                                    \
        return reversed ? Reverse::createWithPeriod(reversed, m_period) : nullptr;             \
    }

KT_DEFINE_ELASTIC_EASE(KTEaseElasticIn, KTEaseElasticOut)
KT_DEFINE_ELASTIC_EASE(KTEaseElasticOut, KTEaseElasticIn)
KT_DEFINE_ELASTIC_EASE(KTEaseElasticInOut, KTEaseElasticInOut)

#undef KT_DEFINE_ELASTIC_EASE

void KTEaseElasticIn::update(float t) {
    // The ends are passed through exactly: at t = 0 the formula would leave a small remainder of
    // the wave.
    if (t == 0.0f || t == 1.0f) {
        m_inner->update(t);
        return;
    }
    const float p = usablePeriod();
    const float v = t - 1.0f;
    // A sine wave growing by powers of two. With a period of 0.3, t = 0.7 gives 0.125 and t = 0.85
    // about -0.354.
    m_inner->update(-std::exp2(10.0f * v) * std::sin((v - p / 4.0f) * (kPi * 2.0f) / p));
}

void KTEaseElasticOut::update(float t) {
    if (t == 0.0f || t == 1.0f) {
        m_inner->update(t);
        return;
    }
    const float p = usablePeriod();
    // The wave decays around 1: with a period of 0.3, t = 0.15 gives about 1.354 and t = 0.3 gives
    // 0.875.
    m_inner->update(std::exp2(-10.0f * t) * std::sin((t - p / 4.0f) * (kPi * 2.0f) / p) + 1.0f);
}

void KTEaseElasticInOut::update(float t) {
    if (t == 0.0f || t == 1.0f) {
        m_inner->update(t);
        return;
    }
    const float p = usablePeriod();
    const float s = p / 4.0f;
    // v runs from -1 to 1, and its sign picks the growing or the decaying half; both give 0.5 at v
    // = 0.
    const float v = t * 2.0f - 1.0f;
    if (v < 0.0f) {
        m_inner->update(-0.5f * std::exp2(10.0f * v) * std::sin((v - s) * (kPi * 2.0f) / p));
    } else {
        m_inner->update(std::exp2(-10.0f * v) * std::sin((v - s) * (kPi * 2.0f) / p) * 0.5f + 1.0f);
    }
}

// ---- Bounce eases ----

float KTEaseBounce::bounceTime(float t) {
    // The bounds are compared in double precision, the offsets taken in single.
    if (t < 1.0 / 2.75) return 7.5625f * t * t;
    // Each later arc is the same parabola moved to its own centre and raised so that it reaches 1
    // at both its edges. Here the lowest point is 0.75, at t = 1.5/2.75; t = 0.5 gives 0.765625.
    if (t < 2.0 / 2.75) {
        const float u = t - 1.5f / 2.75f;
        return 7.5625f * u * u + 0.75f;
    }
    if (t < 2.5 / 2.75) {
        const float u = t - 2.25f / 2.75f;
        return 7.5625f * u * u + 0.9375f;
    }
    // The last arc dips to 0.984375 and ends at 1 when t is 1.
    const float u = t - 2.625f / 2.75f;
    return 7.5625f * u * u + 0.984375f;
}

// The out curve flipped in time and in value, so the small bounces come first.
void KTEaseBounceIn::update(float t) { m_inner->update(1.0f - bounceTime(1.0f - t)); }

void KTEaseBounceOut::update(float t) { m_inner->update(bounceTime(t)); }

// At t = 0.25 the first half gives (1 - 0.765625) x 0.5, about 0.117; at t = 0.75 the second gives
// about 0.883.
void KTEaseBounceInOut::update(float t) {
    if (t < 0.5f) {
        m_inner->update((1.0f - bounceTime(1.0f - t * 2.0f)) * 0.5f);
    } else {
        m_inner->update(bounceTime(t * 2.0f - 1.0f) * 0.5f + 0.5f);
    }
}

}  // namespace kite
