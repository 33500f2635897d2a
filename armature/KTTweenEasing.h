#pragma once
// The easing curves of armature key frames, chosen by an easing type: -1 a custom cubic curve
// (four control points, of which the y values shape it), 0 linear, 1 to 30 the sine, quad,
// cubic, quart, quint, expo, circ, elastic, back and bounce curves (in, out, in-out each);
// any other type is sine in-out.

namespace kite::armature::TweenEasing {

enum : int {
    kEaseCustom = -1,
    kEaseLinear = 0,
    kEaseSineIn = 1,
    kEaseSineOut,
    kEaseSineInOut,
    kEaseQuadIn,
    kEaseQuadOut,
    kEaseQuadInOut,
    kEaseCubicIn,
    kEaseCubicOut,
    kEaseCubicInOut,
    kEaseQuartIn,
    kEaseQuartOut,
    kEaseQuartInOut,
    kEaseQuintIn,
    kEaseQuintOut,
    kEaseQuintInOut,
    kEaseExpoIn,
    kEaseExpoOut,
    kEaseExpoInOut,
    kEaseCircIn,
    kEaseCircOut,
    kEaseCircInOut,
    kEaseElasticIn,
    kEaseElasticOut,
    kEaseElasticInOut,
    kEaseBackIn,
    kEaseBackOut,
    kEaseBackInOut,
    kEaseBounceIn,
    kEaseBounceOut,
    kEaseBounceInOut,
};

// The curve's value at t. params holds paramCount values: the custom curve reads the y values
// of four control points (entries 1, 3, 5, 7, so it needs 8), the elastic curves their period
// (entry 0). With fewer parameters a curve acts as with none: the custom curve is linear, the
// elastic period 0.3 (0.45 for in-out).
float apply(int type, const float* params, int paramCount, float t);
inline float apply(int type, float t) { return apply(type, nullptr, 0, t); }

}  // namespace kite::armature::TweenEasing
