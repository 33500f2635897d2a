/*
 * Moves and zooms a container inside a fixed view rectangle and clips drawing to that rectangle.
 * The container's position is the scroll offset, and content size and added children are passed on
 * to the container. One finger drags: onTouchMoved shifts the container through setContentOffset
 * and keeps the last step, which onTouchEnded hands to a scheduled deaccelerateScrolling;
 * relocateContainer then brings the content back within its limits. Two fingers zoom by the change
 * in their distance. Wheel input takes the same setContentOffset path but stays within the limits.
 */
#include "extensions/KTScrollView.h"

#include <algorithm>
#include <cmath>

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "actions/KTActionManager.h"
#include "base/KTArray.h"
#include "platform/KTApplication.h"
#include "platform/KTGLView.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrixStack.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::extension {

namespace {

// Share of the view the content may run past each end: 80 points for a view 400 high.
constexpr float kBounceFraction = 0.2f;
constexpr float kAnimatedDuration = 0.15f;
constexpr float kDecelerationRate = 0.95f;
// In points per tick; both axes must be at or below it for the inertia to end.
constexpr float kStopSpeed = 1.0f;
// Drag threshold in inches before the content follows the finger.
constexpr float kMoveInches = 7.0f / 160.0f;

// Can be null, so callers test the result before using it.
KTEGLView* glView() { return KTDirector::sharedDirector()->getOpenGLView(); }

}  // namespace

KTScrollView::KTScrollView() = default;

// The array is null when initWithViewSize was never reached or failed early.
KTScrollView::~KTScrollView() {
    if (m_touches) m_touches->release();
}

// Returns an autoreleased view, or null when initialisation fails. A null container is allowed;
// the initialiser then makes a layer.
KTScrollView* KTScrollView::create(const KTSize& size, KTNode* container) {
    auto* view = new KTScrollView();
    if (view->initWithViewSize(size, container)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool KTScrollView::init() { return initWithViewSize(KTSize(200, 200), nullptr); }

bool KTScrollView::initWithViewSize(const KTSize& size, KTNode* container) {
    if (!KTLayer::init()) return false;
    // Must be set before addChild below, which recognises the container by this pointer and would
    // otherwise try to add it to itself.
    m_container = container;
    if (!m_container) {
        m_container = KTLayer::create();
        if (!m_container) return false;
        m_container->setAnchorIgnoredForPosition(false);
        m_container->setAnchorPoint(KTPoint(0, 0));
    }
    m_viewSize = size;
    // Called on KTNode because this class's setContentSize resizes the container, not the view.
    KTNode::setContentSize(size);
    setTouchEnabled(true);
    // A repeated initialisation keeps the existing array instead of leaking it.
    if (!m_touches) {
        m_touches = new KTArray();
        m_touches->init();
    }
    m_delegate = nullptr;
    m_bounceable = true;
    m_clippingToBounds = true;
    m_direction = kBoth;
    m_container->setPosition(KTPoint(0, 0));
    m_touchLength = 0.0f;
    addChild(m_container);
    // Equal limits lock the zoom at 1 until a wider range is set, because setZoomScale clamps to
    // them.
    m_minScale = m_maxScale = 1.0f;
    return true;
}

// Resizes the visible window only; the container keeps its size and position.
void KTScrollView::setViewSize(const KTSize& size) {
    m_viewSize = size;
    KTNode::setContentSize(size);
}

uint32_t KTScrollView::getTouchCount() const { return m_touches ? m_touches->count() : 0; }

// ---- offsets ----

KTPoint KTScrollView::getContentOffset() { return m_container->getPosition(); }

// An animated target is used as given. A direct one is clamped only when bounce is off, so with
// bounce on the caller may place the content past its ends.
void KTScrollView::setContentOffset(const KTPoint& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedDuration);
        return;
    }
    KTPoint target = offset;
    if (!m_bounceable) {
        const KTPoint lo = minContainerOffset();
        const KTPoint hi = maxContainerOffset();
        // The lower limit wins when the two cross: content 300 in a view of 400 has limits 100 and
        // 0 and is held at 100.
        target.x = std::max(lo.x, std::min(hi.x, target.x));
        target.y = std::max(lo.y, std::min(hi.y, target.y));
    }
    m_container->setPosition(target);
    if (m_delegate) m_delegate->onScrolled(this);
}

// Three parts work together: the action moves the container, the scheduled tick reports each step
// to the delegate, and the callback at the end of the sequence stops the tick.
void KTScrollView::setContentOffsetInDuration(const KTPoint& offset, float duration) {
    m_container->runAction(
        KTSequence::create(KTMoveTo::create(duration, offset),
                           KTCallFuncN::create(this, callfuncN_selector(KTScrollView::stoppedAnimatedScroll)),
                           nullptr));
    schedule(schedule_selector(KTScrollView::performedAnimatedScroll));
}

// Position at which the far edges of view and scaled content meet. View 400 and content 500 at
// scale 2 give -600; content smaller than the view gives a positive value.
KTPoint KTScrollView::minContainerOffset() {
    const KTSize& content = m_container->getContentSize();
    return KTPoint(m_viewSize.width - content.width * m_container->getScaleX(),
                   m_viewSize.height - content.height * m_container->getScaleY());
}

KTPoint KTScrollView::maxContainerOffset() { return KTPoint(0, 0); }

void KTScrollView::updateInset() {
    if (!m_container) return;
    // Always the view's own limits: subclasses' insets do not widen the bounce zone.
    const KTPoint bounce(m_viewSize.width * kBounceFraction, m_viewSize.height * kBounceFraction);
    // Stored values, computed from the sizes and scale at this moment. View 400 and content 1000
    // high give a largest y of 80 and a smallest of -680.
    m_maxInset = KTScrollView::maxContainerOffset() + bounce;
    m_minInset = KTScrollView::minContainerOffset() - bounce;
}

// Corrects just the axes the view scrolls along, with 0 as the upper limit. Content already in
// place causes no call and so no delegate notification.
void KTScrollView::relocateContainer(bool animated) {
    const KTPoint lo = minContainerOffset();
    const KTPoint old = m_container->getPosition();
    KTPoint clamped = old;
    if (m_direction == kBoth || m_direction == kHorizontal) clamped.x = std::max(lo.x, std::min(0.0f, clamped.x));
    if (m_direction == kBoth || m_direction == kVertical) clamped.y = std::max(lo.y, std::min(0.0f, clamped.y));
    if (clamped.x != old.x || clamped.y != old.y) setContentOffset(clamped, animated);
}

// Runs while an animated scroll is in progress. Once a finger drags, setContentOffset does the
// reporting and this tick removes itself.
void KTScrollView::performedAnimatedScroll(float) {
    if (m_dragging) {
        unschedule(schedule_selector(KTScrollView::performedAnimatedScroll));
        return;
    }
    if (m_delegate) m_delegate->onScrolled(this);
}

// Reports once more after the tick is removed, so the delegate sees the final position.
void KTScrollView::stoppedAnimatedScroll(KTNode*) {
    unschedule(schedule_selector(KTScrollView::performedAnimatedScroll));
    if (m_delegate) m_delegate->onScrolled(this);
}

// One tick of inertia, begun by onTouchEnded with the last drag step. The step shrinks by 5
// percent per tick: from 20 it falls below 1 after 59 ticks, unless a bound is reached first. A
// new drag cancels it without relocating.
void KTScrollView::deaccelerateScrolling(float) {
    if (m_dragging) {
        unschedule(schedule_selector(KTScrollView::deaccelerateScrolling));
        return;
    }
    m_container->setPosition(m_container->getPosition() + m_scrollDistance);
    KTPoint maxBound, minBound;
    // With bounce on, the content may coast through the bounce zone before it is stopped; with
    // bounce off, the plain limits apply.
    if (m_bounceable) {
        maxBound = m_maxInset;
        minBound = m_minInset;
    } else {
        maxBound = KTPoint(0, 0);
        minBound = minContainerOffset();
    }
    m_scrollDistance = m_scrollDistance * kDecelerationRate;
    // Sets the same position again for the sake of its side effects: the clamp when bounce is off,
    // and the delegate call. The bounds are tested on the position read afterwards.
    setContentOffset(m_container->getPosition(), false);

    const KTPoint p = m_container->getPosition();
    // Only the axes the view scrolls along: a vertical list with bounce off sits exactly on
    // its x limits and must not stop at once.
    const bool checkX = m_direction != kVertical;
    const bool checkY = m_direction != kHorizontal;
    // Touching a bound counts as reaching it, which matters with bounce off, where the clamp
    // leaves the content exactly on the limit.
    const bool outX = checkX && (p.x <= minBound.x || p.x >= maxBound.x);
    const bool outY = checkY && (p.y <= minBound.y || p.y >= maxBound.y);
    const bool slow = std::fabs(m_scrollDistance.x) <= kStopSpeed && std::fabs(m_scrollDistance.y) <= kStopSpeed;
    if (slow || outX || outY) {
        unschedule(schedule_selector(KTScrollView::deaccelerateScrolling));
        // Springs back from the bounce zone; does nothing when the content stopped within its
        // limits.
        relocateContainer(true);
    }
}

// ---- zoom ----

float KTScrollView::getZoomScale() { return m_container->getScale(); }

// Changes the scale while keeping one point of the content in place. Without a pinch, marked by a
// touch length of 0, that point is the middle of the view.
void KTScrollView::setZoomScale(float scale) {
    if (m_container->getScale() == scale) return;
    KTPoint centre;
    if (m_touchLength == 0.0f) {
        centre = convertToWorldSpace(KTPoint(m_viewSize.width * 0.5f, m_viewSize.height * 0.5f));
    } else {
        centre = m_touchPoint;
    }
    // Must be taken before the scale changes; converting it back afterwards shows how far the
    // fixed point has moved.
    const KTPoint inContainer = m_container->convertToNodeSpace(centre);
    m_container->setScale(std::max(m_minScale, std::min(m_maxScale, scale)));
    const KTPoint back = m_container->convertToWorldSpace(inContainer);
    // With view and container at the world origin, going from scale 1 to 2 around (100, 100)
    // carries that point to (200, 200), so the container shifts by (-100, -100).
    const KTPoint offset = m_container->getPosition() + (centre - back);
    // The delegate is told before the shift: it sees the new scale with the old position, and
    // onScrolled follows with the final one.
    if (m_delegate) m_delegate->onZoomed(this);
    setContentOffset(offset, false);
}

void KTScrollView::setZoomScaleAnimated(float scale, bool animated) {
    if (animated) {
        setZoomScaleInDuration(scale, kAnimatedDuration);
    } else {
        setZoomScale(scale);
    }
}

// A zero or negative duration applies the scale at once, and an unchanged scale ends in
// setZoomScale's early return.
void KTScrollView::setZoomScaleInDuration(float scale, float duration) {
    if (duration > 0.0f && m_container->getScale() != scale) {
        // The tween changes nothing by itself: its values arrive in updateTweenValue, which
        // matches on this same key.
        runAction(KTActionTween::create(duration, "zoomScale", m_container->getScale(), scale));
    } else {
        setZoomScale(scale);
    }
}

// Each value goes through setZoomScale, so a tween aimed beyond the scale limits is held at them.
// Other keys are ignored.
void KTScrollView::updateTweenValue(float value, const char* key) {
    if (key && std::string(key) == "zoomScale") setZoomScale(value);
}

// Expects a direct child of the container, because the bounding box is compared in the container's
// coordinates. Offset (-200, -100) at scale 2 with a view of 400 by 300 gives the visible
// rectangle (100, 50, 200, 150).
bool KTScrollView::isNodeVisible(KTNode* node) {
    const KTPoint offset = getContentOffset();
    const float scale = getZoomScale();
    const KTRect visible(-offset.x / scale, -offset.y / scale, m_viewSize.width / scale, m_viewSize.height / scale);
    return visible.intersectsRect(node->getBoundingBox());
}

// Reaches the container and its direct children, not deeper descendants and not the view's own
// scheduled ticks.
void KTScrollView::pause(KTObject*) {
    m_container->pauseSchedulerAndActions();
    KTArray* children = m_container->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        static_cast<KTNode*>(children->objectAtIndex(i))->pauseSchedulerAndActions();
    }
}

void KTScrollView::resume(KTObject*) {
    KTArray* children = m_container->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        static_cast<KTNode*>(children->objectAtIndex(i))->resumeSchedulerAndActions();
    }
    m_container->resumeSchedulerAndActions();
}

// The view rectangle in world points, built from the origin and the product of all scales up the
// tree. Rotation does not enter into the size.
KTRect KTScrollView::getViewRect() {
    const KTPoint origin = convertToWorldSpace(KTPoint(0, 0));
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    for (KTNode* p = m_parent; p; p = p->getParent()) {
        scaleX *= p->getScaleX();
        scaleY *= p->getScaleY();
    }
    KTRect rect(origin.x, origin.y, 0, 0);
    // In a mirrored view the converted origin is the right edge. Origin 500, scale -1 and width
    // 400 become x 100 and width 400, so the result has no negative size.
    if (scaleX < 0.0f) {
        rect.origin.x += scaleX * m_viewSize.width;
        scaleX = -scaleX;
    }
    if (scaleY < 0.0f) {
        rect.origin.y += scaleY * m_viewSize.height;
        scaleY = -scaleY;
    }
    rect.size = KTSize(m_viewSize.width * scaleX, m_viewSize.height * scaleY);
    return rect;
}

// Tested in the view's own space, so scale and rotation are accounted for. Points exactly on the
// border are outside.
bool KTScrollView::isPointInView(const KTPoint& world) {
    const KTPoint p = convertToNodeSpace(world);
    return p.x > 0 && p.x < m_viewSize.width && p.y > 0 && p.y < m_viewSize.height;
}

// Sizes the container, then renews the bounce limits that depend on it. Calls made before there is
// a container are ignored.
void KTScrollView::setContentSize(const KTSize& size) {
    if (!m_container) return;
    m_container->setContentSize(size);
    updateInset();
}

// The counterpart of setContentSize: it reports the container's unscaled size, and the node's own
// size while there is no container.
const KTSize& KTScrollView::getContentSize() const {
    return m_container ? m_container->getContentSize() : m_contentSize;
}

// ---- children ----

void KTScrollView::addChildAtZWithTag(KTNode* child, int z, int tag) {
    if (!child) return;
    // Overrides the child's own anchor settings: its position then means its lower left corner.
    child->setAnchorIgnoredForPosition(false);
    child->setAnchorPoint(KTPoint(0, 0));
    // The container alone goes onto the view itself; other children go inside it and scroll along.
    // A child meant to stay put has to be added through KTLayer's version, as KTScrollFeel does
    // with its indicators.
    if (child == m_container) {
        KTLayer::addChildAtZWithTag(child, z, tag);
    } else {
        m_container->addChildAtZWithTag(child, z, tag);
    }
}

void KTScrollView::addChildAtZ(KTNode* child, int z) {
    if (child) addChildAtZWithTag(child, z, child->getTag());
}

// The shorter forms fill in the child's own z order and tag and end in addChildAtZWithTag, where
// the routing is decided.
void KTScrollView::addChild(KTNode* child) {
    if (child) addChildAtZWithTag(child, child->getZOrder(), child->getTag());
}

// ---- touches ----

void KTScrollView::registerWithTouchDispatcher() {
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_touchPriority, false);
}

void KTScrollView::setTouchEnabled(bool enabled) {
    KTLayer::setTouchEnabled(enabled);
    // Touches left in the array would make the next finger count as the second of a pinch.
    if (!enabled) clearTouches();
}

void KTScrollView::clearTouches() {
    m_dragging = false;
    m_touchMoved = false;
    if (m_touches) m_touches->removeAllObjects();
}

// A view that has left the scene must not keep touches whose end it may not be told about.
void KTScrollView::onExit() {
    clearTouches();
    KTLayer::onExit();
}

// Moves and ends of touches that were refused, or dropped by clearTouches, are ignored through
// this test.
bool KTScrollView::holdsTouch(KTTouch* touch) const { return m_touches && m_touches->containsObject(touch); }

namespace {
// The axis position after a wheel move: within the limits, and never further out than a content
// already beyond them (springing back) is.
float wheelTarget(float from, float move, float lo, float hi) {
    // With limits -600 and 0, a move of -50 from -580 stops at -600. Content at 30, past the end,
    // stays at 30 for a move of +20 and goes to -20 for -50.
    return std::max(std::min(lo, from), std::min(std::max(hi, from), from + move));
}
}  // namespace

// True only when the content moved, so false also covers a view already at its end. Refused while
// a finger is down, as both would move the container.
bool KTScrollView::scrollByWheel(const KTPoint& location, float notchesX, float notchesY) {
    if (!m_container || !isRunning() || !isTouchEnabled() || !isVisibleInTree() || m_touches->count() > 0) return false;
    if (!isPointInView(location)) return false;
    // Scrolled out of sight in a clipping scroll view around it: not under the pointer.
    for (KTNode* p = m_parent; p; p = p->getParent()) {
        auto* around = dynamic_cast<KTScrollView*>(p);
        if (around && around->isClippingToBounds() && !around->isPointInView(location)) return false;
    }
    const KTPoint lo = minContainerOffset();
    const KTPoint hi = maxContainerOffset();
    // An axis takes part when the content is longer than the view along it; otherwise the limits
    // coincide or cross.
    const bool scrollsX = m_direction != kVertical && lo.x < hi.x;
    const bool scrollsY = m_direction != kHorizontal && lo.y < hi.y;
    // Each axis of the view as the screen shows it: the direction its content moves in.
    const KTAffineTransform t = getNodeToWorldTransform();
    // World directions of the view's own axes, with the scale removed. For a view turned by 90
    // degrees, x becomes (0, 1) and is driven by the vertical screen move.
    const KTPoint alongX = pointNormalize(KTPoint(t.a, t.b));
    const KTPoint alongY = pointNormalize(KTPoint(t.c, t.d));
    const auto across = [](const KTPoint& d) { return std::fabs(d.x) >= std::fabs(d.y); };
    const bool screenX = (scrollsX && across(alongX)) || (scrollsY && across(alongY));
    const bool screenY = (scrollsX && !across(alongX)) || (scrollsY && !across(alongY));
    const KTPoint onScreen = wheelContentMove(notchesX, notchesY, screenX, screenY);
    const KTPoint from = m_container->getPosition();
    // The screen move is projected onto each view axis by a dot product; an axis that does not
    // scroll keeps its position.
    const KTPoint to(scrollsX ? wheelTarget(from.x, onScreen.x * alongX.x + onScreen.y * alongX.y, lo.x, hi.x) : from.x,
                     scrollsY ? wheelTarget(from.y, onScreen.x * alongY.x + onScreen.y * alongY.y, lo.y, hi.y) : from.y);
    if (to.equals(from)) return false;
    setContentOffset(to, false);
    return true;
}

// A hidden ancestor hides the view as well, so the whole parent chain is checked.
bool KTScrollView::isVisibleInTree() const {
    for (const KTNode* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

// Needs two held touches. Measuring in the container's space cancels the current scale: the
// starting length is D0/s0 and the present one D/s, so the scale onTouchMoved asks for is s0 *
// D/D0. Fingers going from 100 to 150 apart give 1.5 times the starting scale, however many move
// events arrive between.
float KTScrollView::pinchLength() {
    auto* a = static_cast<KTTouch*>(m_touches->objectAtIndex(0));
    auto* b = static_cast<KTTouch*>(m_touches->objectAtIndex(1));
    return pointDistance(m_container->convertToNodeSpace(a->getLocation()),
                         m_container->convertToNodeSpace(b->getLocation()));
}

bool KTScrollView::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (!isVisible()) return false;
    // Once a drag has passed its threshold, further touches are refused, so a scroll does not turn
    // into a zoom halfway.
    if (m_touches->count() > 2 || m_touchMoved) return false;
    if (!isPointInView(touch->getLocation())) return false;
    if (!m_touches->containsObject(touch)) m_touches->addObject(touch);
    if (m_touches->count() == 1) {
        m_touchPoint = convertToNodeSpace(touch->getLocation());
        m_touchMoved = false;
        // Besides starting the drag, this flag makes a running deaccelerateScrolling or
        // performedAnimatedScroll remove itself at its next tick.
        m_dragging = true;
        m_scrollDistance = KTPoint(0, 0);
        m_touchLength = 0.0f;
    } else if (m_touches->count() == 2) {
        auto* a = static_cast<KTTouch*>(m_touches->objectAtIndex(0));
        auto* b = static_cast<KTTouch*>(m_touches->objectAtIndex(1));
        m_touchPoint = (convertToNodeSpace(a->getLocation()) + convertToNodeSpace(b->getLocation())) * 0.5f;
        m_touchLength = pinchLength();
        // Sends onTouchMoved to the zoom branch. It stays false after one finger lifts, so the
        // remaining finger does not scroll.
        m_dragging = false;
    }
    return true;
}

void KTScrollView::onTouchMoved(KTTouch* touch, KTEvent*) {
    if (!isVisible() || !holdsTouch(touch)) return;
    if (m_touches->count() == 1 && m_dragging) {
        const KTPoint newPoint = convertToNodeSpace(touch->getLocation());
        KTPoint move = newPoint - m_touchPoint;
        float distance;
        // Movement across the scroll direction does not count towards the threshold; a view that
        // scrolls both ways uses the full length.
        if (m_direction == kVertical) {
            distance = move.y;
        } else if (m_direction == kHorizontal) {
            distance = move.x;
        } else {
            distance = pointLength(move);
        }
        if (!m_touchMoved) {
            KTEGLView* view = glView();
            const float scale = view ? (view->getScaleX() + view->getScaleY()) / 2.0f : 1.0f;
            // Points times the view scale, divided by the DPI, gives inches. At scale 2 and 160
            // DPI, 3 points are 6/160 and ignored, while 4 points are 8/160 and start the drag.
            // Returning before m_touchPoint is updated lets small moves add up.
            if (std::fabs(distance * scale / static_cast<float>(KTDevice::getDPI())) < kMoveInches) return;
            move = KTPoint(0, 0);  // the content does not jump by the threshold
        }
        m_touchPoint = newPoint;
        m_touchMoved = true;
        // Outside the view the content stays still while m_touchPoint keeps following the finger,
        // so there is no jump when it comes back.
        if (getViewRect().containsPoint(convertToWorldSpace(newPoint))) {
            if (m_direction == kHorizontal) move.y = 0;
            if (m_direction == kVertical) move.x = 0;
            // Kept as the starting speed of the inertia after release.
            m_scrollDistance = move;
            setContentOffset(m_container->getPosition() + move, false);
        }
    } else if (m_touches->count() == 2 && !m_dragging) {
        // Two touches that began on the same point have no length to compare with.
        if (m_touchLength > 0.0f) setZoomScale(m_container->getScale() * pinchLength() / m_touchLength);
    }
}

void KTScrollView::onTouchEnded(KTTouch* touch, KTEvent*) {
    if (!isVisible() || !holdsTouch(touch)) return;
    // Must be tested before the touch is removed and the flags are cleared. The drag flag is false
    // by the first tick, which would otherwise cancel itself.
    if (m_touches->count() == 1 && m_touchMoved) schedule(schedule_selector(KTScrollView::deaccelerateScrolling));
    m_touches->removeObject(touch);
    if (m_touches->count() == 0) {
        m_dragging = false;
        m_touchMoved = false;
    }
}

// Unlike onTouchEnded, starts no inertia: the content stays where the last move left it.
void KTScrollView::onTouchCancelled(KTTouch* touch, KTEvent*) {
    if (!isVisible() || !holdsTouch(touch)) return;
    m_touches->removeObject(touch);
    if (m_touches->count() == 0) {
        m_dragging = false;
        m_touchMoved = false;
    }
}

// ---- drawing ----

void KTScrollView::visitChildren() {
    if (m_children && m_children->count() > 0) {
        // The split below relies on this order: children with negative z are drawn behind the
        // view's own draw, and the same index continues with the rest in front.
        sortChildren();
        uint32_t i = 0;
        for (; i < m_children->count(); ++i) {
            auto* child = static_cast<KTNode*>(m_children->objectAtIndex(i));
            if (child->getZOrder() >= 0) break;
            child->visit();
        }
        draw();
        for (; i < m_children->count(); ++i) static_cast<KTNode*>(m_children->objectAtIndex(i))->visit();
    } else {
        draw();
    }
}

void KTScrollView::visit() {
    if (!m_visible) return;
    pushMatrix();
    KTGridEffect* grid = beginGridVisit(true);
    transform();
    // Clipping encloses the children and the view's own drawing, and ends before the matrix is
    // popped.
    beforeDraw();
    visitChildren();
    afterDraw();
    endGridVisit(grid);
    popMatrix();
}

void KTScrollView::beforeDraw() { beginClipping(false); }

void KTScrollView::afterDraw() { endClipping(); }

// Limits drawing to the view rectangle through the scissor test and records what endClipping must
// put back. Rounding outward covers partly touched units: x 10.4 with width 20.3 becomes x 10 with
// width 21.
void KTScrollView::beginClipping(bool roundOutward) {
    if (!m_clippingToBounds) return;
    // Reset on each visit so that endClipping does not restore a rectangle left from an earlier
    // one.
    m_scissorRestored = false;
    KTEGLView* view = glView();
    if (!view) return;
    KTRect rect = getViewRect();
    if (roundOutward) {
        const float x = std::floor(rect.origin.x);
        const float y = std::floor(rect.origin.y);
        rect = KTRect(x, y, std::ceil(rect.size.width + (rect.origin.x - x)),
                      std::ceil(rect.size.height + (rect.origin.y - y)));
    }
    // An enabled scissor belongs to an enclosing clip, so this view may show only where the two
    // overlap. Its own 0..400 inside an outer 100..300 leaves x 100 and width 200.
    if (view->isScissorEnabled()) {
        m_scissorRestored = true;
        m_parentScissorRect = view->getScissorRect();
        const KTRect& p = m_parentScissorRect;
        const float x0 = std::max(rect.getMinX(), p.getMinX());
        const float y0 = std::max(rect.getMinY(), p.getMinY());
        const float x1 = std::min(rect.getMaxX(), p.getMaxX());
        const float y1 = std::min(rect.getMaxY(), p.getMaxY());
        // Outside the enclosing box nothing of this view shows.
        if (x1 > x0 && y1 > y0) {
            view->setScissorInPoints(x0, y0, x1 - x0, y1 - y0);
        } else {
            // An empty box hides everything, whereas the subtraction above could give a negative
            // size, which glScissor rejects.
            view->setScissorInPoints(x0, y0, 0, 0);
        }
    } else {
        KT_GL(Enable(GL_SCISSOR_TEST));
        view->setScissorInPoints(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    }
}

// Must pair with beginClipping under the same m_clippingToBounds value. For a nested view the
// outer rectangle is put back and the test stays on, so what the enclosing view draws next is
// still clipped.
void KTScrollView::endClipping() {
    if (!m_clippingToBounds) return;
    KTEGLView* view = glView();
    if (!view) return;
    if (m_scissorRestored) {
        view->setScissorInPoints(m_parentScissorRect.origin.x, m_parentScissorRect.origin.y,
                                 m_parentScissorRect.size.width, m_parentScissorRect.size.height);
    } else {
        KT_GL(Disable(GL_SCISSOR_TEST));
    }
}

}  // namespace kite::extension
