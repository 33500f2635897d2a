/*
 * Turns the interval's progress into a float and hands it, with the key, to the target through
 * KTActionTweenDelegate. The difference between the ends is worked out at init and again at each
 * start, and update measures back from the end value.
 */
#include "actions/KTActionTween.h"

#include "actions/KTActionCopy.h"
#include "base/KTLog.h"
#include "scene/KTNode.h"

namespace kite {

using detail::copyIntervalBase;
using detail::copyTarget;

KTActionTween* KTActionTween::create(float duration, const char* key, float from, float to) {
    auto* tween = new KTActionTween();
    if (!tween->initWithDuration(duration, key, from, to)) {
        // Deleted directly, since it has not been given to the autorelease pool yet.
        delete tween;
        return nullptr;
    }
    tween->autorelease();
    return tween;
}

bool KTActionTween::initWithDuration(float duration, const char* key, float from, float to) {
    if (!KTActionInterval::initWithDuration(duration)) return false;
    m_key = key ? key : "";
    m_from = from;
    m_to = to;
    m_delta = to - from;
    return true;
}

KTObject* KTActionTween::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTActionTween>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_key.c_str(), m_from, m_to);
    return copy;
}

void KTActionTween::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_delta = m_to - m_from;
    // Said once per run rather than on every frame's update.
    if (target && !dynamic_cast<KTActionTweenDelegate*>(target)) {
        engineLog("KTActionTween \"%s\": node %u is not a tween delegate; its values are dropped", m_key.c_str(),
                  target->objectId());
    }
}

void KTActionTween::update(float t) {
    auto* delegate = dynamic_cast<KTActionTweenDelegate*>(m_target);
    if (!delegate) return;
    // From 20 to 80 the delta is 60, so t = 0.25 sends 80 - 60 x 0.75 = 35, and t = 0 sends 20.
    delegate->updateTweenValue(m_to - m_delta * (1.0f - t), m_key.c_str());
}

KTFiniteTimeAction* KTActionTween::reverse() { return create(m_duration, m_key.c_str(), m_to, m_from); }

}  // namespace kite
