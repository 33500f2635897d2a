// The interval actions that change a node's geometry or visibility: rotate, move, curve,
// scale, blink. Opacity and colour are in KTActionIntervalColor.cpp.
#include <cmath>

#include "actions/KTActionCopy.h"
#include "actions/KTActionInterval.h"
#include "scene/KTNode.h"

namespace kite {

using detail::copyIntervalBase;
using detail::copyTarget;

namespace {

// Cubic Bezier for one coordinate: a and d are the end points, b and c the control values. The
// four weights sum to 1, and at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. The curve gives
// exactly a at t = 0 and d at t = 1.
float bezierAt(float a, float b, float c, float d, float t) {
    return std::pow(1.0f - t, 3.0f) * a + 3.0f * t * std::pow(1.0f - t, 2.0f) * b +
           3.0f * std::pow(t, 2.0f) * (1.0f - t) * c + std::pow(t, 3.0f) * d;
}

// The shorter way from `start` to `destination`, with the start folded into one turn.
void shortestRotation(float destination, float& start, float& difference) {
    // The result of fmod keeps the sign of start, so 370 becomes 10 and -370 becomes -10. The node
    // looks the same, as only whole turns are dropped.
    start = start > 0.0f ? std::fmod(start, 360.0f) : std::fmod(start, -360.0f);
    difference = destination - start;
    // Going the other way round saves a full turn. From 10 to 350 the raw difference 340 becomes
    // -20, so the node ends at -10, the same heading as 350. At most one turn is taken off or
    // added, so the result lies within 180 either way only if the raw difference is within 540. A
    // difference of exactly 180 is kept as it is.
    if (difference > 180.0f) difference -= 360.0f;
    if (difference < -180.0f) difference += 360.0f;
}

}  // namespace

// ---- KTRotateTo ----

KTRotateTo* KTRotateTo::create(float duration, float angle) {
    auto* action = new KTRotateTo();
    action->initWithDurationAndAngles(duration, angle, angle);
    action->autorelease();
    return action;
}

bool KTRotateTo::initWithDurationAndAngles(float duration, float angleX, float angleY) {
    initWithDuration(duration);
    m_destinationX = angleX;
    m_destinationY = angleY;
    return true;
}

// Only the destination angles are passed on. Start and difference depend on the target and are
// worked out in startWithTarget.
KTObject* KTRotateTo::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTRotateTo>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDurationAndAngles(m_duration, m_destinationX, m_destinationY);
    return copy;
}

// Must run before update, which uses the start and difference set here. The target must not be
// null. X and Y are solved separately, so they may turn in opposite directions.
void KTRotateTo::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_startX = target->getRotationX();
    shortestRotation(m_destinationX, m_startX, m_differenceX);
    m_startY = target->getRotationY();
    shortestRotation(m_destinationY, m_startY, m_differenceY);
}

void KTRotateTo::update(float t) {
    if (!m_target) return;
    m_target->setRotationX(m_startX + m_differenceX * t);
    m_target->setRotationY(m_startY + m_differenceY * t);
}

// ---- KTRotateBy ----

KTRotateBy* KTRotateBy::create(float duration, float angle) { return create(duration, angle, angle); }

// Differing X and Y angles are allowed; the two-argument overload passes one angle for both.
KTRotateBy* KTRotateBy::create(float duration, float angleX, float angleY) {
    auto* action = new KTRotateBy();
    action->initWithDuration(duration, angleX, angleY);
    action->autorelease();
    return action;
}

bool KTRotateBy::initWithDuration(float duration, float angleX, float angleY) {
    KTActionInterval::initWithDuration(duration);
    m_angleX = angleX;
    m_angleY = angleY;
    return true;
}

KTObject* KTRotateBy::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTRotateBy>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_angleX, m_angleY);
    return copy;
}

// Unlike KTRotateTo, the start is not folded and the angle not shortened, so a turn of 720 really
// makes two full turns.
void KTRotateBy::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_startX = target->getRotationX();
    m_startY = target->getRotationY();
}

// Each update writes start plus a share of the angle, so a rotation set by other code during the
// run is overwritten, unlike in the move actions.
void KTRotateBy::update(float t) {
    if (!m_target) return;
    m_target->setRotationX(m_startX + m_angleX * t);
    m_target->setRotationY(m_startY + m_angleY * t);
}

KTFiniteTimeAction* KTRotateBy::reverse() { return create(m_duration, -m_angleX, -m_angleY); }

// ---- KTMoveBy / KTMoveTo ----

KTMoveBy* KTMoveBy::create(float duration, const KTPoint& delta) {
    auto* action = new KTMoveBy();
    action->initWithDuration(duration, delta);
    action->autorelease();
    return action;
}

bool KTMoveBy::initWithDuration(float duration, const KTPoint& delta) {
    KTActionInterval::initWithDuration(duration);
    m_delta = delta;
    return true;
}

KTObject* KTMoveBy::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTMoveBy>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_delta);
    return copy;
}

// Both positions begin equal, so the first update sees a shift of zero unless something moved the
// node in between.
void KTMoveBy::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_startPosition = target->getPosition();
    m_previousPosition = m_startPosition;
}

void KTMoveBy::update(float t) {
    if (!m_target) return;
    // Whatever moved the node since the last update (the game, another move) stays in effect.
    const KTPoint current = m_target->getPosition();
    // Shifts the start by the movement that was not ours. With start (0, 0) and delta (100, 0), t
    // = 0.5 puts the node at (50, 0). If the game then moves it to (50, 10), the start becomes (0,
    // 10), and t = 0.75 gives (75, 10).
    m_startPosition = m_startPosition + (current - m_previousPosition);
    const KTPoint next = m_startPosition + m_delta * t;
    m_target->setPosition(next);
    // Must hold the position just written; otherwise the next update would count this action's own
    // movement as an outside one and add it twice.
    m_previousPosition = next;
}

// Negates the offset, so the reversed move leads back from wherever the node is when it starts,
// not from a stored position.
KTFiniteTimeAction* KTMoveBy::reverse() { return create(m_duration, -m_delta); }

KTMoveTo* KTMoveTo::create(float duration, const KTPoint& position) {
    auto* action = new KTMoveTo();
    action->initWithDuration(duration, position);
    action->autorelease();
    return action;
}

// Calls the KTActionInterval version and not KTMoveBy's, since the offset is unknown until a
// target is given. m_delta is filled in by startWithTarget.
bool KTMoveTo::initWithDuration(float duration, const KTPoint& position) {
    KTActionInterval::initWithDuration(duration);
    m_endPosition = position;
    return true;
}

// Copies the absolute end position instead of m_delta, so a copy started on a node elsewhere still
// heads for the same point.
KTObject* KTMoveTo::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTMoveTo>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_endPosition);
    return copy;
}

// KTMoveBy records the start position, and its update then does the moving with this delta. With
// an end of (100, 50) and a node at (30, 50), the delta is (70, 0). Outside movement during the
// run still adds up, so it also shifts the point where the node ends.
void KTMoveTo::startWithTarget(KTNode* target) {
    KTMoveBy::startWithTarget(target);
    m_delta = m_endPosition - target->getPosition();
}

// ---- KTBezierBy / KTBezierTo ----

KTBezierBy* KTBezierBy::create(float duration, const BezierConfig& config) {
    auto* action = new KTBezierBy();
    action->initWithDuration(duration, config);
    action->autorelease();
    return action;
}

bool KTBezierBy::initWithDuration(float duration, const BezierConfig& config) {
    KTActionInterval::initWithDuration(duration);
    m_config = config;
    return true;
}

KTObject* KTBezierBy::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTBezierBy>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_config);
    return copy;
}

// Sets up the same start and previous position pair as KTMoveBy, for the same stacking in update.
void KTBezierBy::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_startPosition = target->getPosition();
    m_previousPosition = m_startPosition;
}

// The curve is evaluated as an offset beginning at 0 and then added to the start position, which
// is first shifted by any outside movement since the last update.
void KTBezierBy::update(float t) {
    if (!m_target) return;
    const float x = bezierAt(0.0f, m_config.controlPoint1.x, m_config.controlPoint2.x, m_config.endPosition.x, t);
    const float y = bezierAt(0.0f, m_config.controlPoint1.y, m_config.controlPoint2.y, m_config.endPosition.y, t);
    const KTPoint current = m_target->getPosition();
    m_startPosition = m_startPosition + (current - m_previousPosition);
    const KTPoint next = m_startPosition + KTPoint(x, y);
    m_target->setPosition(next);
    m_previousPosition = next;
}

// Walks the same curve backwards. The control points swap places, and each point is taken relative
// to the old end, which is the new origin. With end (100, 0) and controls (20, 50) and (80, 50),
// the result has end (-100, 0) and controls (-20, 50) and (-80, 50).
KTFiniteTimeAction* KTBezierBy::reverse() {
    BezierConfig reversed;
    reversed.endPosition = -m_config.endPosition;
    reversed.controlPoint1 = m_config.controlPoint2 - m_config.endPosition;
    reversed.controlPoint2 = m_config.controlPoint1 - m_config.endPosition;
    return create(m_duration, reversed);
}

KTBezierTo* KTBezierTo::create(float duration, const BezierConfig& config) {
    auto* action = new KTBezierTo();
    action->initWithDuration(duration, config);
    action->autorelease();
    return action;
}

// Keeps the absolute points in m_toConfig. The inherited m_config, which update reads, is derived
// from them at start.
bool KTBezierTo::initWithDuration(float duration, const BezierConfig& config) {
    KTActionInterval::initWithDuration(duration);
    m_toConfig = config;
    return true;
}

KTObject* KTBezierTo::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTBezierTo>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_toConfig);
    return copy;
}

// The base call comes first because it sets m_startPosition, which is subtracted here to make the
// points relative. From (10, 10), an end of (110, 10) becomes (100, 0). m_toConfig stays
// unchanged, so a later start from another position derives the offsets afresh.
void KTBezierTo::startWithTarget(KTNode* target) {
    KTBezierBy::startWithTarget(target);
    m_config.controlPoint1 = m_toConfig.controlPoint1 - m_startPosition;
    m_config.controlPoint2 = m_toConfig.controlPoint2 - m_startPosition;
    m_config.endPosition = m_toConfig.endPosition - m_startPosition;
}

// ---- KTScaleTo ----

KTScaleTo* KTScaleTo::create(float duration, float scale) { return createXY(duration, scale, scale); }

KTScaleTo* KTScaleTo::createXY(float duration, float scaleX, float scaleY) {
    auto* action = new KTScaleTo();
    action->initWithDuration(duration, scaleX, scaleY);
    action->autorelease();
    return action;
}

bool KTScaleTo::initWithDuration(float duration, float scaleX, float scaleY) {
    KTActionInterval::initWithDuration(duration);
    m_endScaleX = scaleX;
    m_endScaleY = scaleY;
    return true;
}

KTObject* KTScaleTo::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTScaleTo>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_endScaleX, m_endScaleY);
    return copy;
}

// The deltas depend on the node's scale at this moment, so they are recomputed on each start. From
// 2 to 0.5 the delta is -1.5.
void KTScaleTo::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_startScaleX = target->getScaleX();
    m_startScaleY = target->getScaleY();
    m_deltaX = m_endScaleX - m_startScaleX;
    m_deltaY = m_endScaleY - m_startScaleY;
}

// Writes values based on the start scale, so a scale set elsewhere during the run lasts only until
// the next update.
void KTScaleTo::update(float t) {
    if (!m_target) return;
    m_target->setScaleX(m_startScaleX + m_deltaX * t);
    m_target->setScaleY(m_startScaleY + m_deltaY * t);
}

// ---- KTBlink ----

KTBlink* KTBlink::create(float duration, int times) {
    auto* action = new KTBlink();
    action->initWithDuration(duration, times);
    action->autorelease();
    return action;
}

bool KTBlink::initWithDuration(float duration, int times) {
    KTActionInterval::initWithDuration(duration);
    m_times = times;
    return true;
}

KTObject* KTBlink::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTBlink>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_times);
    return copy;
}

// Remembers the visibility for stop, which must not run on a target before this has recorded it.
void KTBlink::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_originalVisible = target->isVisible();
}

// The restore needs m_target, so it is done before handing over to the base class.
void KTBlink::stop() {
    if (m_target) m_target->setVisible(m_originalVisible);
    KTActionInterval::stop();
}

// Leaves the visibility alone once the action is done. With 2 times a slice is 0.5: t = 0.1 hides
// the node, t = 0.3 shows it, and t = 0.5 wraps to 0 and hides it again. The comparison is strict,
// so the exact middle of a slice still counts as hidden.
void KTBlink::update(float t) {
    if (!m_target || isDone()) return;
    const float slice = 1.0f / static_cast<float>(m_times);
    const float m = std::fmod(t, slice);
    m_target->setVisible(m > slice / 2.0f);
}

// The reverse is an equal blink: its slices also begin hidden, so the phases are not mirrored.
KTFiniteTimeAction* KTBlink::reverse() { return create(m_duration, m_times); }

}  // namespace kite
