/*
 * Turns one-finger touches into container offsets and leaves resistance, easing and indicators to
 * the m_feel helper. A touch that begins inside the view is kept in m_touches. Its moves shift the
 * container, and its end starts inertia, resumes a paused scroll or relocates the content. The
 * drag flags are cleared once m_touches is empty.
 */
#include "extensions/KTScrollViewExt.h"

#include "actions/KTActionManager.h"
#include "base/KTArray.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::extension {

namespace {
constexpr uint8_t kFadeInOpacity = 64;
}

KTScrollViewExt::KTScrollViewExt() : m_feel(this, kFadeInOpacity, KTScrollFeel::Resistance::kAlongDirection) {}

KTScrollViewExt* KTScrollViewExt::create(const KTSize& viewSize, KTNode* container) {
    auto* view = new KTScrollViewExt();
    if (view->initWithViewSize(viewSize, container)) {
        view->autorelease();
        return view;
    }
    // Not autoreleased yet, so the failed view is deleted directly.
    delete view;
    return nullptr;
}

// The qualified call bypasses this class's override, so createIndicators() is not reached from
// here.
bool KTScrollViewExt::init() { return KTScrollView::initWithViewSize(KTSize(200, 200), nullptr); }

bool KTScrollViewExt::initWithViewSize(const KTSize& size, KTNode* container) {
    if (!KTScrollView::initWithViewSize(size, container)) return false;
    updateInset();
    m_feel.createIndicators();
    return true;
}

void KTScrollViewExt::setContentOffset(const KTPoint& offset, bool animated) {
    m_feel.setContentOffset(offset, animated);
}

void KTScrollViewExt::setContentOffsetInDuration(const KTPoint& offset, float duration) {
    m_feel.setContentOffsetInDuration(offset, duration);
}

void KTScrollViewExt::scrollToOffset(const KTPoint& offset) {
    if (getContentOffset().equals(offset)) return;
    m_feel.scrollToOffset(offset);
}

void KTScrollViewExt::registerWithTouchDispatcher() {
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, 0, true);
}

bool KTScrollViewExt::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (!isVisible()) return false;
    // One finger at a time: a second one ends the first (which springs back).
    if (m_touches->count() > 0) onTouchCancelled(static_cast<KTTouch*>(m_touches->objectAtIndex(0)), nullptr);
    // Tested after the cancel above, so a second finger landing outside the view still ends the
    // first drag.
    if (!isPointInView(touch->getLocation())) return false;
    m_touches->addObject(touch);
    m_touchPoint = convertToNodeSpace(touch->getLocation());
    m_touchMoved = false;
    m_dragging = true;
    m_scrollDistance = KTPoint(0, 0);
    m_touchLength = 0.0f;
    // A running scroll is only paused here: the first move stops it for good, while a release
    // without a move resumes it.
    if (m_feel.m_animating) getActionManager()->pauseTarget(m_container);
    return true;
}

void KTScrollViewExt::onTouchMoved(KTTouch* touch, KTEvent*) {
    if (m_feel.m_animating) {
        stoppedAnimatedScroll(m_container);
        m_container->stopAllActions();
        // Undoes the pause from onTouchBegan; otherwise later actions on the container would stay
        // paused.
        getActionManager()->resumeTarget(m_container);
    }
    if (!holdsTouch(touch) || m_touches->count() != 1 || !m_dragging) return;
    const KTPoint newPoint = convertToNodeSpace(touch->getLocation());
    // The first move only sets the reference point. With a touch at x 100, a move to 110 shifts
    // nothing, and the next one to 115 shifts by 5.
    KTPoint move = m_touchMoved ? newPoint - m_touchPoint : KTPoint(0, 0);
    m_touchPoint = newPoint;
    m_touchMoved = true;
    if (m_direction == kHorizontal) move.y = 0;
    if (m_direction == kVertical) move.x = 0;
    move = m_feel.resist(move);
    // Stored after the resistance and the direction filter, so getScrollDistance() reports the
    // step actually requested.
    m_scrollDistance = move;
    setContentOffset(m_container->getPosition() + move, false);
}

void KTScrollViewExt::onTouchEnded(KTTouch* touch, KTEvent*) {
    if (!holdsTouch(touch)) return;
    if (m_feel.m_animating) {
        getActionManager()->resumeTarget(m_container);
    } else if (m_touches->count() == 1 && m_touchMoved) {
        // The selector names the base method, but it is virtual, so this class's override runs.
        schedule(schedule_selector(KTScrollView::deaccelerateScrolling));
    } else {
        relocateContainer(true);
    }
    // Removed only after the branches above, which need the touch still counted and m_touchMoved
    // still set.
    m_touches->removeObject(touch);
    if (m_touches->count() == 0) {
        m_dragging = false;
        m_touchMoved = false;
    }
}

void KTScrollViewExt::onTouchCancelled(KTTouch* touch, KTEvent*) {
    if (!holdsTouch(touch)) return;
    relocateContainer(true);
    m_touches->removeObject(touch);
    if (m_touches->count() == 0) {
        m_dragging = false;
        m_touchMoved = false;
    }
}

}  // namespace kite::extension
