/*
 * Turns one stored key value into an engine action and wraps that action in an ease. The move,
 * scale, rotation, fade and tint frames build their own action and pass it through
 * getEasingAction, which picks the wrapper from m_easingType: the Bezier case with its parameters,
 * or a lookup in kEases. A caller with a plain ActionFrame pointer can use the form with a source;
 * it ends in the kind's own getAction(duration) unless both frames are rotations.
 */
#include "layout_toolkit/ActionFrame.h"

#include "actions/KTActionEase.h"
#include "armature/TextConversions.h"
#include "base/KTLog.h"
#include "layout_toolkit/KTEditorEases.h"

namespace kite::extension {

namespace {

constexpr float kElasticPeriod = 0.3f;

// The in, out and in-out forms of one curve, for tween types 1 to 30 in threes.
using EaseMaker = KTActionInterval* (*)(KTActionInterval*);

template <typename Ease>
KTActionInterval* make(KTActionInterval* inner) {
    return Ease::create(inner);
}

template <typename Ease>
KTActionInterval* makeElastic(KTActionInterval* inner) {
    return Ease::createWithPeriod(inner, kElasticPeriod);
}

// The order is the tween type's meaning: type t is entry t - 1, so type 23 reads index 22, the
// elastic out form. An entry inserted or moved here changes the ease of saved layouts.
constexpr EaseMaker kEases[] = {
    make<KTEaseSineIn>,           make<KTEaseSineOut>,           make<KTEaseSineInOut>,
    make<KTEaseQuadraticActionIn>, make<KTEaseQuadraticActionOut>, make<KTEaseQuadraticActionInOut>,
    make<KTEaseCubicActionIn>,    make<KTEaseCubicActionOut>,    make<KTEaseCubicActionInOut>,
    make<KTEaseQuarticActionIn>,  make<KTEaseQuarticActionOut>,  make<KTEaseQuarticActionInOut>,
    make<KTEaseQuinticActionIn>,  make<KTEaseQuinticActionOut>,  make<KTEaseQuinticActionInOut>,
    make<KTEaseExponentialIn>,    make<KTEaseExponentialOut>,    make<KTEaseExponentialInOut>,
    make<KTEaseCircleActionIn>,   make<KTEaseCircleActionOut>,   make<KTEaseCircleActionInOut>,
    makeElastic<KTEaseElasticIn>, makeElastic<KTEaseElasticOut>, makeElastic<KTEaseElasticInOut>,
    make<KTEaseBackIn>,           make<KTEaseBackOut>,           make<KTEaseBackInOut>,
    make<KTEaseBounceIn>,         make<KTEaseBounceOut>,         make<KTEaseBounceInOut>,
};
constexpr int kEaseCount = static_cast<int>(sizeof(kEases) / sizeof(kEases[0]));
constexpr int kBezierEase = -1;

}  // namespace

KTActionInterval* ActionFrame::getAction(float /*duration*/) {
    engineLog("Need a definition of <getAction> for ActionFrame");
    return nullptr;
}

// Drops the source and calls the virtual one-argument form, so a kind that overrides only that
// form still answers with its own action.
KTActionInterval* ActionFrame::getAction(float duration, ActionFrame* /*source*/) { return getAction(duration); }

void ActionFrame::setEasingParameter(const std::vector<float>& parameters) { m_easingParameter = parameters; }

KTActionInterval* ActionFrame::getEasingAction(KTActionInterval* action) {
    if (!action) return nullptr;
    if (m_easingType == kBezierEase) {
        if (m_easingParameter.size() < 4) {
            // One flag for the whole process: after the first short parameter list, later ones
            // pass silently.
            static bool logged = false;
            if (!logged) {
                logged = true;
                engineLog("ActionFrame: a Bezier tween needs four parameters, this one has %zu; the action is not eased",
                          m_easingParameter.size());
            }
            return action;
        }
        KTEaseBezierAction* ease = KTEaseBezierAction::create(action);
        ease->setBezierParams(m_easingParameter[0], m_easingParameter[1], m_easingParameter[2],
                              m_easingParameter[3]);
        return ease;
    }
    if (m_easingType >= 1 && m_easingType <= kEaseCount) return kEases[m_easingType - 1](action);
    return action;
}

KTActionInterval* ActionMoveFrame::getAction(float duration) {
    return getEasingAction(KTMoveTo::create(duration, m_position));
}

KTActionInterval* ActionScaleFrame::getAction(float duration) {
    return getEasingAction(KTScaleTo::createXY(duration, m_scaleX, m_scaleY));
}

KTActionInterval* ActionRotationFrame::getAction(float duration) {
    return getEasingAction(KTRotateTo::create(duration, m_rotation));
}

// From 0 to 270 degrees this turns by +270, the long way round. The difference lands on m_rotation
// only when the node stands at the source's angle as the action starts, so the source's value has
// to be applied first.
KTActionInterval* ActionRotationFrame::getAction(float duration, ActionFrame* source) {
    auto* from = dynamic_cast<ActionRotationFrame*>(source);
    if (!from) return getAction(duration);
    return getEasingAction(KTRotateBy::create(duration, m_rotation - from->m_rotation));
}

int ActionFadeFrame::getOpacity() const { return floatToInt(m_opacity); }

KTActionInterval* ActionFadeFrame::getAction(float duration) {
    // The mask wraps instead of clamping: 255 stays 255, but 256 becomes 0.
    return getEasingAction(KTFadeTo::create(duration, static_cast<uint8_t>(getOpacity() & 0xff)));
}

KTActionInterval* ActionTintFrame::getAction(float duration) {
    return getEasingAction(KTTintTo::create(duration, m_color.r, m_color.g, m_color.b));
}

}  // namespace kite::extension
