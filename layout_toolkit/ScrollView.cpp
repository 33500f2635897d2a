/*
 * Moves one inner container, at least as large as the view, behind a clipping window, and forwards
 * child, node and layout calls to it. Drags, wheel steps and inertia go through scrollContent,
 * which stops the container at limits that depend on the bounce setting; springing back uses
 * bounceScrollContent with the plain boundaries. A press stops any motion, a release starts a
 * bounce or else an inertia run, and update() advances these frame by frame. The limits are
 * derived from the view's size in onSizeChanged.
 */
#include "layout_toolkit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "scene/KTTouch.h"

namespace kite::ui {

namespace {

// Directions in which the content itself moves, with y pointing up.
const KTPoint kScrollUp(0.0f, 1.0f);
const KTPoint kScrollDown(0.0f, -1.0f);
const KTPoint kScrollLeft(-1.0f, 0.0f);
const KTPoint kScrollRight(1.0f, 0.0f);

constexpr float kBounceTime = 0.2f;
constexpr float kMaxInertiaSpeed = 1000.0f;
constexpr float kShortestInertiaPress = 0.016f;

float lengthOf(const KTPoint& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The vector made a unit one; (1, 0) for a zero vector.
KTPoint normalisedOrRight(const KTPoint& v) {
    const float length = lengthOf(v);
    // Written as a negated test so that a length that is not a number is caught along with zero,
    // before the division.
    if (!(length > 0.0f)) return KTPoint(1.0f, 0.0f);
    return KTPoint(v.x / length, v.y / length);
}

}  // namespace

// ---- inner container ----

const KTSize& ScrollInnerContainer::getLayoutSize() {
    // Answers with the visible view's size, not the container's own, which may be larger; the own
    // size serves only while there is no parent.
    if (Widget* parent = getWidgetParent()) return parent->getSize();
    return m_size;
}

// ---- construction ----

bool ScrollView::init() {
    if (!Layout::init()) return false;
    setTouchEnabled(true);
    setClippingEnabled(true);
    // The container is made in initRenderer, so that must have run within Layout::init by now.
    m_innerContainer->setTouchEnabled(false);
    return true;
}

void ScrollView::initRenderer() {
    Layout::initRenderer();
    m_innerContainer = ScrollInnerContainer::create();
    // The qualified call is needed: this class's own addChildAtZWithTag forwards to the container,
    // which would then be added to itself.
    Layout::addChildAtZWithTag(m_innerContainer, 1, 1);
}

void ScrollView::onEnter() {
    Layout::onEnter();
    // Inertia, bounce and the timing of a press all advance in update(), so they stand still
    // unless it is scheduled.
    scheduleUpdate();
}

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    const float W = m_size.width, H = m_size.height;
    m_topBoundary = H;
    m_bottomBoundary = 0.0f;
    m_leftBoundary = 0.0f;
    m_rightBoundary = W;
    // With bounce on, content may be pulled a third of the view past its edge: for a height of 300
    // its top edge can come down to 200 and its bottom edge up to 100.
    m_bounceTopBoundary = H - H / 3.0f;
    m_bounceBottomBoundary = H / 3.0f;
    m_bounceLeftBoundary = W / 3.0f;
    m_bounceRightBoundary = W - W / 3.0f;
    const KTSize inner = m_innerContainer->getSize();
    // The container is never smaller than the view; the edge checks elsewhere build on this.
    const KTSize grown(std::max(inner.width, W), std::max(inner.height, H));
    m_innerContainer->setSize(grown);
    // For a container anchored at its bottom left this lines up the top edges: a view 300 high
    // with content 500 high gives y = -200, so the beginning of the content shows.
    m_innerContainer->setPosition(KTPoint(0.0f, H - grown.height));
}

void ScrollView::setInnerContainerSize(const KTSize& size) {
    const float W = m_size.width, H = m_size.height;
    // Copied before the resize, because the shifts below need the difference between old and new.
    const KTSize old = m_innerContainer->getSize();
    const KTSize grown(std::max(size.width, W), std::max(size.height, H));
    m_innerContainer->setSize(grown);
    // Horizontally a shift is needed only when the new right edge no longer reaches past the
    // view's. Content shrunk from 500 to 400 at x = -200 in a view 300 wide ends at 200, and the
    // shift of 100 brings it back to 300.
    const bool rightInside = m_innerContainer->getRightInParent() <= W;
    switch (m_direction) {
        // A bottom-left anchored container grows upwards, so moving it by old minus new keeps its
        // top edge in place: from 400 to 500 it moves by -100. Going through scrollContent also
        // sends scroll events.
        case kScrollDirVertical: scrollContent(0.0f, old.height - grown.height); break;
        case kScrollDirHorizontal:
            if (rightInside) scrollContent(old.width - grown.width, 0.0f);
            break;
        case kScrollDirBoth:
            scrollContent(rightInside ? old.width - grown.width : 0.0f, old.height - grown.height);
            break;
        default: break;
    }
    // Keep the content inside its range.
    Layout* inner = m_innerContainer;
    // Positions refer to the anchor point, so an edge is placed by way of the anchor's fraction of
    // the size. As the container is at least as large as the view, lining up one edge cannot open
    // a gap at the opposite one.
    const KTPoint anchor = inner->getAnchorPoint();
    const KTSize innerSize = inner->getSize();
    if (inner->getLeftInParent() > 0.0f) {
        inner->setPosition(KTPoint(anchor.x * innerSize.width, inner->getPositionY()));
    }
    if (inner->getRightInParent() < W) {
        inner->setPosition(KTPoint(W - (1.0f - anchor.x) * innerSize.width, inner->getPositionY()));
    }
    if (inner->getPositionY() > 0.0f) {
        inner->setPosition(KTPoint(inner->getPositionX(), anchor.y * innerSize.height));
    }
    if (inner->getTopInParent() < H) {
        inner->setPosition(KTPoint(inner->getPositionX(), H - (1.0f - anchor.y) * innerSize.height));
    }
}

void ScrollView::setDirection(int direction) { m_direction = direction; }

// ---- the content ----

void ScrollView::addChild(KTNode* child) { m_innerContainer->addChild(child); }
// These forwards hide the container from callers: getChildren lists the content, and
// removeAllChildren empties the container without removing it. Reaching the view's own child list
// takes a qualified Layout call, as in initRenderer.
void ScrollView::addChildAtZ(KTNode* child, int z) { m_innerContainer->addChildAtZ(child, z); }
void ScrollView::addChildAtZWithTag(KTNode* child, int z, int tag) { m_innerContainer->addChildAtZWithTag(child, z, tag); }
KTNode* ScrollView::getChildByTag(int tag) const { return m_innerContainer->getChildByTag(tag); }
KTArray* ScrollView::getChildren() const { return m_innerContainer->getChildren(); }
uint32_t ScrollView::getChildrenCount() const { return m_innerContainer->getChildrenCount(); }
Widget* ScrollView::getChildByName(const char* name) { return m_innerContainer->getChildByName(name); }
void ScrollView::removeChild(KTNode* child) { m_innerContainer->removeChild(child); }
void ScrollView::removeChildWithCleanup(KTNode* child, bool cleanup) {
    m_innerContainer->removeChildWithCleanup(child, cleanup);
}
void ScrollView::removeAllChildren() { m_innerContainer->removeAllChildren(); }
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { m_innerContainer->removeAllChildrenWithCleanup(cleanup); }
void ScrollView::addNode(KTNode* node) { m_innerContainer->addNode(node); }
void ScrollView::addNodeAtZ(KTNode* node, int z) { m_innerContainer->addNodeAtZ(node, z); }
void ScrollView::addNodeAtZWithTag(KTNode* node, int z, int tag) { m_innerContainer->addNodeAtZWithTag(node, z, tag); }
KTNode* ScrollView::getNodeByTag(int tag) { return m_innerContainer->getNodeByTag(tag); }
KTArray* ScrollView::getNodes() { return m_innerContainer->getNodes(); }
void ScrollView::removeNode(KTNode* node) { m_innerContainer->removeNode(node); }
void ScrollView::removeNodeByTag(int tag) { m_innerContainer->removeNodeByTag(tag); }
void ScrollView::removeAllNodes() { m_innerContainer->removeAllNodes(); }
void ScrollView::setLayoutType(int type) { m_innerContainer->setLayoutType(type); }
int ScrollView::getLayoutType() const { return m_innerContainer->getLayoutType(); }
// The view has nothing of its own to arrange, as the layout type is handed to the container; only
// the flag is cleared.
void ScrollView::refreshLayout() { m_doLayoutDirty = false; }

// ---- moving the content ----

void ScrollView::sendScrollEvent(ScrollViewEventType type) {
    if (m_scrollViewEventTarget && m_scrollViewEventSelector) {
        (m_scrollViewEventTarget->*m_scrollViewEventSelector)(this, type);
    }
}

void ScrollView::addEventListenerScrollView(KTObject* target, ScrollViewEventSelector selector) {
    m_scrollViewEventTarget = target;
    m_scrollViewEventSelector = selector;
}

// Checks no limits; callers must have clamped the step already.
void ScrollView::moveChildren(float dx, float dy) {
    m_moveChildPoint = m_innerContainer->getPosition() + KTPoint(dx, dy);
    m_innerContainer->setPosition(m_moveChildPoint);
}

// Moves the content by at most the given step and returns false when a limit cut it short, which
// is how stepAutoScroll learns that inertia has to end. The scrolling event goes out first, even
// if nothing moves in the end.
bool ScrollView::scrollContent(float dx, float dy) {
    sendScrollEvent(kScrolling);
    const float topLimit = m_bounceEnabled ? m_bounceTopBoundary : m_topBoundary;
    const float bottomLimit = m_bounceEnabled ? m_bounceBottomBoundary : m_bottomBoundary;
    const float leftLimit = m_bounceEnabled ? m_bounceLeftBoundary : m_leftBoundary;
    const float rightLimit = m_bounceEnabled ? m_bounceRightBoundary : m_rightBoundary;
    Layout* inner = m_innerContainer;
    float realX = dx, realY = dy;
    bool unclamped = true;
    switch (m_direction) {
        case kScrollDirVertical:
            // With bounce off and the content's bottom edge at -20, a step of 50 would pass the
            // limit of 0, so only 20 is moved. The step's sign is not tested here, so a zero step
            // at the limit reports the edge as well.
            if (inner->getBottomInParent() + dy >= bottomLimit) {
                realY = bottomLimit - inner->getBottomInParent();
                sendScrollEvent(kScrollToBottom);
                unclamped = false;
            }
            if (inner->getTopInParent() + dy <= topLimit) {
                realY = topLimit - inner->getTopInParent();
                sendScrollEvent(kScrollToTop);
                unclamped = false;
            }
            moveChildren(0.0f, realY);
            break;
        case kScrollDirHorizontal:
            if (inner->getRightInParent() + dx <= rightLimit) {
                realX = rightLimit - inner->getRightInParent();
                sendScrollEvent(kScrollToRight);
                unclamped = false;
            }
            if (inner->getLeftInParent() + dx >= leftLimit) {
                realX = leftLimit - inner->getLeftInParent();
                sendScrollEvent(kScrollToLeft);
                unclamped = false;
            }
            moveChildren(realX, 0.0f);
            break;
        case kScrollDirBoth:
            // Here the sign of the step selects the edge, so moving away from an edge does not
            // report it. The axes are clamped separately, and content held at one edge can still
            // slide along the other axis.
            if (dx > 0.0f && inner->getLeftInParent() + dx >= leftLimit) {
                realX = leftLimit - inner->getLeftInParent();
                sendScrollEvent(kScrollToLeft);
                unclamped = false;
            } else if (dx < 0.0f && inner->getRightInParent() + dx <= rightLimit) {
                realX = rightLimit - inner->getRightInParent();
                sendScrollEvent(kScrollToRight);
                unclamped = false;
            }
            if (dy > 0.0f && inner->getBottomInParent() + dy >= bottomLimit) {
                realY = bottomLimit - inner->getBottomInParent();
                sendScrollEvent(kScrollToBottom);
                unclamped = false;
            } else if (dy < 0.0f && inner->getTopInParent() + dy <= topLimit) {
                realY = topLimit - inner->getTopInParent();
                sendScrollEvent(kScrollToTop);
                unclamped = false;
            }
            moveChildren(realX, realY);
            break;
        default:
            break;
    }
    return unclamped;
}

// ---- drags ----

bool ScrollView::scrollByWheel(const KTPoint& location, float notchesX, float notchesY) {
    // A wheel step is refused while the content springs back, so the two do not move it against
    // each other.
    if (!isRunning() || !isEnabled() || !isTouchEnabled() || m_bouncing) return false;
    // The view can be visible itself and still sit under a hidden ancestor, so the whole chain is
    // checked.
    for (KTNode* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    if (!hitTest(location) || !isInsideClippingAncestors(location)) return false;
    const KTSize& inner = m_innerContainer->getSize();
    const KTSize& view = getSize();
    // An axis counts only if the direction allows it and the content is larger than the view on
    // it; with neither axis left nothing is touched, not even running inertia.
    const bool scrollsX = (m_direction == kScrollDirHorizontal || m_direction == kScrollDirBoth) && inner.width > view.width;
    const bool scrollsY = (m_direction == kScrollDirVertical || m_direction == kScrollDirBoth) && inner.height > view.height;
    if (!scrollsX && !scrollsY) return false;
    const KTPoint move = wheelContentMove(notchesX, notchesY, scrollsX, scrollsY);
    const KTPoint before = m_innerContainer->getPosition();
    // Otherwise a slide under way would carry on after the wheel step.
    stopInertia();
    // Within the edges: a wheel step leaves nothing to spring back.
    const bool bounce = m_bounceEnabled;
    m_bounceEnabled = false;
    scrollContent(move.x, move.y);
    m_bounceEnabled = bounce;
    // Tells whether the content really moved, so a step against an edge it already rests on gives
    // false.
    return !m_innerContainer->getPosition().equals(before);
}

void ScrollView::stopInertia() {
    m_autoScroll = false;
    m_autoScrollAddUpTime = 0.0f;
    m_autoScrollOriginalSpeed = 0.0f;
}

void ScrollView::stopBounce() {
    m_bouncing = false;
    m_bounceOriginalSpeed = 0.0f;
    m_leftBounceNeeded = m_topBounceNeeded = m_rightBounceNeeded = m_bottomBounceNeeded = false;
}

void ScrollView::onDragStart(const KTPoint& worldPoint) {
    m_touchBeganPoint = convertToNodeSpace(worldPoint);
    m_touchMovingPoint = m_touchBeganPoint;
    // Pressing catches content that is still sliding or springing back.
    stopInertia();
    stopBounce();
    // update() adds to this time while m_bePressed is set, and the release divides the drag's
    // length by it.
    m_slidTime = 0.0f;
    m_bePressed = true;
}

void ScrollView::onDragMove(const KTPoint& worldPoint) {
    m_touchMovedPoint = convertToNodeSpace(worldPoint);
    const KTPoint delta = m_touchMovedPoint - m_touchMovingPoint;
    // Makes the next delta start here; without it each move would add the whole drag again.
    m_touchMovingPoint = m_touchMovedPoint;
    switch (m_direction) {
        case kScrollDirVertical: scrollContent(0.0f, delta.y); break;
        case kScrollDirHorizontal: scrollContent(delta.x, 0.0f); break;
        case kScrollDirBoth: scrollContent(delta.x, delta.y); break;
        default: break;
    }
}

void ScrollView::onDragEnd(const KTPoint& worldPoint) {
    // Stored first, because startInertiaScroll measures the drag up to this point.
    m_touchEndedPoint = convertToNodeSpace(worldPoint);
    startInertiaScroll();
    m_bePressed = false;
}

void ScrollView::onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) {
    switch (eventKind) {
        case 0: onDragStart(worldPoint); break;
        case 1: {
            const KTPoint start = sender->getTouchStartPosition();
            // Up to this distance the touch stays with the child, so a slightly unsteady tap does
            // not scroll. Beyond it the child loses its focus and the content follows, the first
            // move covering the whole distance since the press.
            if (lengthOf(start - worldPoint) > m_childFocusCancelOffset) {
                sender->setFocused(false);
                onDragMove(worldPoint);
            }
            break;
        }
        case 2:
        case 3: onDragEnd(worldPoint); break;
        default: break;
    }
}

void ScrollView::interceptTouch(int eventKind, Widget* sender, const KTPoint& touchPoint) {
    onChildTouch(eventKind, sender, touchPoint);
}

bool ScrollView::onTouchBegan(KTTouch* touch) {
    // The base call comes first because the hit flag and the start position read next are not set
    // here.
    const bool taken = Layout::onTouchBegan(touch);
    if (m_hit) onDragStart(m_touchStartPos);
    return taken;
}

void ScrollView::onTouchMoved(KTTouch* touch) {
    Layout::onTouchMoved(touch);
    onDragMove(m_touchMovePos);
}

void ScrollView::onTouchEnded(KTTouch* touch) {
    Layout::onTouchEnded(touch);
    onDragEnd(m_touchEndPos);
}

void ScrollView::onTouchCancelled(KTTouch* touch) {
    Layout::onTouchCancelled(touch);
    onDragEnd(touch->getLocation());
}

// ---- inertia and bounce ----

void ScrollView::startInertiaScroll() {
    // Content pulled past an edge springs back instead of sliding on.
    if (startBounceIfNeeded()) return;
    // A press this short gives no usable speed, and the check also keeps the division below away
    // from zero.
    if (!m_inertiaScrollEnabled || m_slidTime <= kShortestInertiaPress) return;
    float distance = 0.0f;
    KTPoint direction;
    switch (m_direction) {
        case kScrollDirVertical:
            distance = m_touchEndedPoint.y - m_touchBeganPoint.y;
            direction = distance >= 0.0f ? kScrollUp : kScrollDown;
            break;
        case kScrollDirHorizontal:
            distance = m_touchEndedPoint.x - m_touchBeganPoint.x;
            direction = distance >= 0.0f ? kScrollRight : kScrollLeft;
            break;
        case kScrollDirBoth: {
            const KTPoint vector = m_touchEndedPoint - m_touchBeganPoint;
            distance = lengthOf(vector);
            direction = normalisedOrRight(vector);
            break;
        }
        default:
            break;
    }
    // The average speed over the whole press, in units per second: 120 in 0.2 s gives 600, while
    // 300 in 0.1 s would give 3000 and is held at 1000. The sign is dropped because the direction
    // vector carries it.
    m_autoScrollOriginalSpeed = std::min(std::fabs(distance) / m_slidTime, kMaxInertiaSpeed);
    m_autoScrollDir = direction;
    m_autoScrollAddUpTime = 0.0f;
    // A constant slowdown: starting at 600 the content stops after 0.6 s and has covered 180
    // units.
    m_autoScrollAcceleration = -1000.0f;
    m_autoScroll = true;
    m_slidTime = 0.0f;
}

void ScrollView::stepAutoScroll(float dt) {
    const float previous = m_autoScrollAddUpTime;
    m_autoScrollAddUpTime += dt;
    // When the speed would reach zero within this step, the slide ends without a last move.
    if (m_autoScrollOriginalSpeed + m_autoScrollAcceleration * m_autoScrollAddUpTime <= 0.0f) {
        stopInertia();
        startBounceIfNeeded();
        return;
    }
    // Mean speed over the step times its duration, so the distance covered does not depend on the
    // frame rate. Starting at 600 with a first step of 0.1 s: (600 - 50) * 0.1 = 55.
    const float offset =
        (m_autoScrollOriginalSpeed + m_autoScrollAcceleration * (2.0f * previous + dt) * 0.5f) * dt;
    // A false result means a limit was reached; with bounce on, that limit lies past the edge, so
    // the content has to spring back.
    if (!scrollContent(offset * m_autoScrollDir.x, offset * m_autoScrollDir.y)) {
        stopInertia();
        startBounceIfNeeded();
    }
}

// Compares with the plain boundaries and not the bounce limits, so any overshoot counts, and sends
// an edge event for each side that is displaced.
bool ScrollView::updateBounceFlags() {
    Layout* inner = m_innerContainer;
    m_bottomBounceNeeded = inner->getBottomInParent() > m_bottomBoundary;
    if (m_bottomBounceNeeded) sendScrollEvent(kScrollToBottom);
    m_topBounceNeeded = inner->getTopInParent() < m_topBoundary;
    if (m_topBounceNeeded) sendScrollEvent(kScrollToTop);
    m_rightBounceNeeded = inner->getRightInParent() < m_rightBoundary;
    if (m_rightBounceNeeded) sendScrollEvent(kScrollToRight);
    m_leftBounceNeeded = inner->getLeftInParent() > m_leftBoundary;
    if (m_leftBounceNeeded) sendScrollEvent(kScrollToLeft);
    return m_bottomBounceNeeded || m_topBounceNeeded || m_rightBounceNeeded || m_leftBounceNeeded;
}

bool ScrollView::startBounceIfNeeded() {
    if (!m_bounceEnabled) return false;
    if (!updateBounceFlags()) return false;
    Layout* inner = m_innerContainer;
    const float W = m_size.width, H = m_size.height;
    const float left = inner->getLeftInParent(), right = inner->getRightInParent();
    const float top = inner->getTopInParent(), bottom = inner->getBottomInParent();
    KTPoint vector;
    // Corners are tested before single edges; otherwise content displaced on both axes would
    // return on only one.
    if (m_topBounceNeeded && m_leftBounceNeeded) {
        vector = KTPoint(0.0f - left, H - top);
    } else if (m_topBounceNeeded && m_rightBounceNeeded) {
        vector = KTPoint(W - right, H - top);
    } else if (m_bottomBounceNeeded && m_leftBounceNeeded) {
        vector = KTPoint(0.0f - left, 0.0f - bottom);
    } else if (m_bottomBounceNeeded && m_rightBounceNeeded) {
        vector = KTPoint(W - right, 0.0f - bottom);
    } else if (m_topBounceNeeded) {
        vector = KTPoint(0.0f, H - top);
    } else if (m_bottomBounceNeeded) {
        vector = KTPoint(0.0f, 0.0f - bottom);
    } else if (m_leftBounceNeeded) {
        vector = KTPoint(0.0f - left, 0.0f);
    } else {
        vector = KTPoint(W - right, 0.0f);
    }
    // The speed follows from the distance, so a spring back takes the same 0.2 s however far it
    // goes. A left edge at 30 gives the vector (-30, 0), a speed of 150 and the direction (-1, 0).
    m_bounceOriginalSpeed = lengthOf(vector) / kBounceTime;
    m_bounceDir = normalisedOrRight(vector);
    m_bouncing = true;
    return true;
}

void ScrollView::stepBounce(float dt) {
    if (m_bounceOriginalSpeed <= 0.0f) {
        stopBounce();
        return;
    }
    const float step = dt * m_bounceOriginalSpeed;
    // False means an edge has arrived at its boundary, which ends the bounce.
    if (!bounceScrollContent(m_bounceDir.x * step, m_bounceDir.y * step)) stopBounce();
}

bool ScrollView::bounceScrollContent(float dx, float dy) {
    Layout* inner = m_innerContainer;
    bool unclamped = true;
    float realX = dx, realY = dy;
    // The edges are the opposite of those in scrollContent: content moving right here is closing a
    // gap at its right side, so the right edge is the one that must stop at the boundary.
    if (dx > 0.0f && inner->getRightInParent() + dx >= m_rightBoundary) {
        realX = m_rightBoundary - inner->getRightInParent();
        sendScrollEvent(kBounceRight);
        unclamped = false;
    } else if (dx < 0.0f && inner->getLeftInParent() + dx <= m_leftBoundary) {
        // With the left edge at 4 and a step of -10 only -4 is moved, so the content does not
        // overshoot the other way.
        realX = m_leftBoundary - inner->getLeftInParent();
        sendScrollEvent(kBounceLeft);
        unclamped = false;
    }
    if (dy > 0.0f && inner->getTopInParent() + dy >= m_topBoundary) {
        realY = m_topBoundary - inner->getTopInParent();
        sendScrollEvent(kBounceTop);
        unclamped = false;
    } else if (dy < 0.0f && inner->getBottomInParent() + dy <= m_bottomBoundary) {
        realY = m_bottomBoundary - inner->getBottomInParent();
        sendScrollEvent(kBounceBottom);
        unclamped = false;
    }
    if (realX == 0.0f && realY == 0.0f && unclamped) return true;
    moveChildren(realX, realY);
    return unclamped;
}

void ScrollView::update(float dt) {
    // Inertia goes before the bounce, so a spring back it starts already takes its first step in
    // the same frame.
    if (m_autoScroll) stepAutoScroll(dt);
    if (m_bouncing) stepBounce(dt);
    if (m_bePressed) m_slidTime += dt;
}

// ---- clone ----

Widget* ScrollView::createCloneInstance() { return ScrollView::create(); }

void ScrollView::copySpecialProperties(Widget* model) {
    auto* view = dynamic_cast<ScrollView*>(model);
    if (!view) return;
    Layout::copySpecialProperties(model);
    // Passes through the usual minimum, so the copy's container is at least as large as its own
    // view. The scroll position and the listener are not among the things copied here.
    setInnerContainerSize(view->getInnerContainerSize());
    setDirection(view->m_direction);
    setBounceEnabled(view->m_bounceEnabled);
    setInertiaScrollEnabled(view->m_inertiaScrollEnabled);
}

void ScrollView::copyClonedWidgetChildren(Widget* model) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(model->getChildren(), object) {
        // Clones are added through this class's addChild and so land in the container that the new
        // view already made for itself.
        if (Widget* child = static_cast<Widget*>(object)->clone()) addChild(child);
    }
}

}  // namespace kite::ui
