/*
 * Moves a node by a share of a delta, measured from a start position that shifts along with any
 * movement made by others between updates. The moves to an absolute x or y only work out their
 * delta when they start and then rely on the same update.
 */
#include "extensions/KTMoveByExt.h"

#include "actions/KTActionCopy.h"
#include "scene/KTNode.h"

namespace kite {

using detail::copyIntervalBase;
using detail::copyTarget;

// ---- KTMoveByExt ----

KTMoveByExt* KTMoveByExt::create(float duration, const KTPoint& delta) {
    auto* action = new KTMoveByExt();
    action->initWithDuration(duration, delta);
    action->autorelease();
    return action;
}

KTObject* KTMoveByExt::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTMoveByExt>(zone);
    copyIntervalBase(this, copy);
    copy->KTMoveBy::initWithDuration(m_duration, m_delta);
    return copy;
}

void KTMoveByExt::update(float t) {
    if (!m_target) return;
    const KTPoint current = m_target->getPosition();
    // Adds what others moved since the last update. With start x 0, delta 10 and a last written x
    // of 5, a node now found at 8 shifts the start to 3, so t = 0.6 gives 9.
    m_startPosition = m_startPosition + (current - m_previousPosition);
    const KTPoint next = m_startPosition + m_delta * t;
    if (m_delta.x == 0.0f) {
        m_target->setPositionY(next.y);
    } else if (m_delta.y == 0.0f) {
        m_target->setPositionX(next.x);
    } else {
        m_target->setPosition(next);
    }
    // The next update compares the node's position with this one to find outside movement.
    m_previousPosition = next;
}

KTFiniteTimeAction* KTMoveByExt::reverse() { return create(m_duration, -m_delta); }

// ---- KTMoveToX ----

KTMoveToX* KTMoveToX::create(float duration, float x) {
    auto* action = new KTMoveToX();
    action->initWithDuration(duration, x);
    action->autorelease();
    return action;
}

bool KTMoveToX::initWithDuration(float duration, float endValue) {
    // The zero delta is a placeholder until startWithTarget knows where the node stands.
    KTMoveBy::initWithDuration(duration, pointZero);
    m_endValue = endValue;
    return true;
}

KTObject* KTMoveToX::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTMoveToX>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_endValue);
    return copy;
}

void KTMoveToX::startWithTarget(KTNode* target) {
    KTMoveBy::startWithTarget(target);
    // Measured at each start, so a node at x 30 with an end value of 100 gets a delta of 70. The
    // zero y keeps the movement on the x axis.
    m_delta = KTPoint(m_endValue - target->getPositionX(), 0.0f);
}

// ---- KTMoveToY ----

KTMoveToY* KTMoveToY::create(float duration, float y) {
    auto* action = new KTMoveToY();
    action->initWithDuration(duration, y);
    action->autorelease();
    return action;
}

KTObject* KTMoveToY::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTMoveToY>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_endValue);
    return copy;
}

void KTMoveToY::startWithTarget(KTNode* target) {
    KTMoveBy::startWithTarget(target);
    m_delta = KTPoint(0.0f, m_endValue - target->getPositionY());
}

}  // namespace kite
