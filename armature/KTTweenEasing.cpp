/*
 * Maps a linear percent t to an eased one, choosing the curve by type number. Most curves run from
 * about 0 at t = 0 to about 1 at t = 1; the back and elastic ones leave that range on the way. The
 * custom curve and the elastic ones read the parameters. There is no shared state, and a type
 * without a case gets the sine in-out curve.
 */
#include "armature/KTTweenEasing.h"

#include <cmath>

namespace kite::armature::TweenEasing {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = kPi / 2.0f;

float bounceOut(float t) {
    const double td = t;
    // 7.5625 is 2.75 squared, so the first arc reaches 1 at t = 1/2.75. The later arcs are the
    // same parabola moved sideways and raised: t = 0.5 becomes about -0.045 and gives about 0.766.
    if (td < 1.0 / 2.75) return 7.5625f * t * t;
    if (td < 2.0 / 2.75) {
        t -= 0.54545456f;
        return 7.5625f * t * t + 0.75f;
    }
    if (td < 2.5 / 2.75) {
        t -= 0.8181818f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return 7.5625f * t * t + 0.984375f;
}

float sineInOut(float t) { return -0.5f * (std::cos(kPi * t) - 1.0f); }

float elasticPeriod(const float* params, int paramCount) {
    return (params && paramCount >= 1) ? params[0] : 0.3f;
}

}  // namespace

float apply(int type, const float* params, int paramCount, float t) {
    switch (type) {
    case kEaseCustom: {
        // The curve is a cubic Bezier polynomial in t, built from the four values at the odd
        // places; the even places are not read. With fewer than eight parameters t passes through
        // unchanged. Odd values 0, 0, 1, 1 at t = 0.5 give 0.375 + 0.125 = 0.5.
        if (!params || paramCount < 8) return t;
        const float c = 1.0f - t;
        return c * c * c * params[1] + c * c * (3.0f * params[3] * t) + c * (3.0f * params[5] * t * t) +
               params[7] * t * t * t;
    }
    case kEaseLinear:
        return t;
    case kEaseSineIn:
        return 1.0f - std::cos(t * kHalfPi);
    case kEaseSineOut:
        return std::sin(t * kHalfPi);
    case kEaseSineInOut:
        return sineInOut(t);
    case kEaseQuadIn:
        return t * t;
    case kEaseQuadOut:
        return -t * (t - 2.0f);
    case kEaseQuadInOut: {
        // The in-out curves double t and join two half-size curves at 0.5. Here t = 0.75 gives u =
        // 1.5 and a result of 0.875.
        const float u = t * 2.0f;
        if (u < 1.0f) return 0.5f * u * u;
        return -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
    }
    case kEaseCubicIn:
        return t * t * t;
    case kEaseCubicOut: {
        // The out curves measure from the end, so v runs from -1 to 0: t = 0.5 gives -0.125 + 1 =
        // 0.875.
        const float v = t - 1.0f;
        return v * v * v + 1.0f;
    }
    case kEaseCubicInOut: {
        const float u = t * 2.0f;
        if (u < 1.0f) return 0.5f * u * u * u;
        const float v = u - 2.0f;
        return 0.5f * (v * v * v + 2.0f);
    }
    case kEaseQuartIn:
        return t * t * t * t;
    case kEaseQuartOut: {
        const float v = t - 1.0f;
        // An even power loses the sign of v, so the result is negated here, unlike in the cubic
        // and quintic cases.
        return -(v * v * v * v - 1.0f);
    }
    case kEaseQuartInOut: {
        const float u = t * 2.0f;
        if (u < 1.0f) return 0.5f * u * u * u * u;
        const float v = u - 2.0f;
        return -0.5f * (v * v * v * v - 2.0f);
    }
    case kEaseQuintIn:
        return t * t * t * t * t;
    case kEaseQuintOut: {
        const float v = t - 1.0f;
        return v * v * v * v * v + 1.0f;
    }
    case kEaseQuintInOut: {
        const float u = t * 2.0f;
        if (u < 1.0f) return 0.5f * u * u * u * u * u;
        const float v = u - 2.0f;
        return 0.5f * (v * v * v * v * v + 2.0f);
    }
    case kEaseExpoIn:
        return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
    case kEaseExpoOut:
        // The power is still about 0.001 at t = 1, so the end is returned exactly.
        return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case kEaseExpoInOut: {
        const float u = t * 2.0f;
        if (u < 1.0f) return 0.5f * std::pow(2.0f, 10.0f * (u - 1.0f));
        return 0.5f * (2.0f - std::pow(2.0f, -10.0f * (u - 1.0f)));
    }
    case kEaseCircIn:
        // t has to stay within 0 to 1, as beyond it the root would be of a negative number.
        return static_cast<float>(-(std::sqrt(1.0 - static_cast<double>(t) * t) - 1.0));
    case kEaseCircOut: {
        const float v = t - 1.0f;
        return std::sqrt(1.0f - v * v);
    }
    case kEaseCircInOut: {
        const double u = t * 2.0f;
        if (u < 1.0) return static_cast<float>(-0.5 * (std::sqrt(1.0 - u * u) - 1.0));
        const double v = u - 2.0;
        return static_cast<float>(0.5 * (std::sqrt(1.0 - v * v) + 1.0));
    }
    case kEaseElasticIn: {
        const float period = elasticPeriod(params, paramCount);
        if (t == 0.0f || t == 1.0f) return t;
        const float v = t - 1.0f;
        // The quarter-period shift puts the sine at its peak of 1 when v reaches 0, so the swing
        // grows into the end value.
        return std::pow(2.0f, 10.0f * v) * std::sin(-(v - period / 4.0f) * 2.0f * kPi / period);
    }
    case kEaseElasticOut: {
        const float period = elasticPeriod(params, paramCount);
        if (t == 0.0f || t == 1.0f) return t;
        return std::pow(2.0f, -10.0f * t) * std::sin((t - period / 4.0f) * 2.0f * kPi / period) + 1.0f;
    }
    case kEaseElasticInOut: {
        float period = elasticPeriod(params, paramCount);
        // The wave below divides by the period, so 0 is replaced.
        if (period == 0.0f) period = 0.45f;
        if (t == 0.0f || t == 1.0f) return t;
        const float v = 2.0f * t - 1.0f;
        const float wave = std::sin((v - period / 4.0f) * 2.0f * kPi / period);
        // At v = 0 the wave is -1 and the other branch gives -0.5 + 1 = 0.5, which is also where
        // this half ends.
        if (v < 0.0f) return -0.5f * std::pow(2.0f, 10.0f * v) * wave;
        return 0.5f * std::pow(2.0f, -10.0f * v) * wave + 1.0f;
    }
    case kEaseBackIn:
        // The factors differ by 1, so t = 1 gives 1. At t = 0.5 the result is about -0.088, a pull
        // back below the start.
        return t * t * (2.70158f * t - 1.70158f);
    case kEaseBackOut: {
        const float v = t - 1.0f;
        return v * v * (2.70158f * v + 1.70158f) + 1.0f;
    }
    case kEaseBackInOut: {
        const float u = t * 2.0f;
        if (u < 1.0f) return 0.5f * u * u * (3.5949094f * u - 2.5949094f);
        const float v = u - 2.0f;
        return 0.5f * v * v * (3.5949094f * v + 2.5949094f) + 1.0f;
    }
    case kEaseBounceIn:
        // The bounce played backwards: both time and value are mirrored.
        return 1.0f - bounceOut(1.0f - t);
    case kEaseBounceOut:
        return bounceOut(t);
    case kEaseBounceInOut:
        // Each half is a bounce at half size; t = 0.25 gives (1 - 0.765625) * 0.5, about 0.117.
        if (t < 0.5f) return (1.0f - bounceOut(1.0f - t * 2.0f)) * 0.5f;
        return bounceOut(t * 2.0f - 1.0f) * 0.5f + 0.5f;
    default:
        return sineInOut(t);
    }
}

}  // namespace kite::armature::TweenEasing
