/*
 * Drives a host scroll view's container and keeps two indicators in step with it. Offset, drag
 * flag, last step and bounce limits live in the host; the busy flags, insets and indicators live
 * here. A direct move ends in setContentOffset, which places the container, tells the delegate and
 * updates the indicators. An eased move runs as an action on the container, with a scheduled tick
 * reporting progress and a callback ending it. Inertia runs tick by tick in deaccelerateScrolling
 * and hands over to relocateContainer. Many steps are called on m_host rather than directly, so
 * the host's own versions take part.
 */
#include "extensions/KTScrollFeel.h"

#include <algorithm>
#include <cmath>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "base/KTLog.h"
#include "extensions/KTEaseSinExp.h"
#include "extensions/KTScale9Sprite.h"
#include "extensions/KTScrollView.h"

namespace kite::extension {

namespace {

// Opacity held while the indicator follows the content; the fade-in may aim at another value.
constexpr uint8_t kScrollingOpacity = 128;
constexpr float kFadeInDuration = 0.2f;
constexpr float kFadeOutDelay = 0.1f;
constexpr float kFadeOutDuration = 0.25f;
constexpr float kOutOfBoundsBrake = 0.75f;
// In points per tick, because the scroll distance is added to the position once per tick.
constexpr float kOutOfBoundsMaxSpeed = 35.0f;
// Much higher than the usual m_stopSpeed, so the content turns back soon after it passes an end.
constexpr float kOutOfBoundsStopSpeed = 10.0f;

// Drag factor past an end: half speed at the end, less as the overshoot grows, never negative.
float resistanceFactor(float overshoot, float span) { return std::max(0.0f, 1.0f - overshoot / span) * 0.5f; }

}  // namespace

// Needs the host's view size: the vertical indicator's x is taken from it here, and
// updateIndicator later changes only y.
void KTScrollFeel::createIndicators() {
    const KTSize& view = m_host->m_viewSize;
    const KTRect capInsets(8, 9, 1, 2);
    m_verticalIndicator = KTScale9Sprite::create("scroll_indicator.png");
    m_horizontalIndicator = KTScale9Sprite::create("scroll_indicator.png");
    // Both or neither: if one creation fails, the other pointer is dropped too, and the
    // autoreleased sprite goes with its pool.
    if (!m_verticalIndicator || !m_horizontalIndicator) {
        KTLOG("scroll view: no \"scroll_indicator.png\"; the scroll indicators are left out");
        m_verticalIndicator = m_horizontalIndicator = nullptr;
        return;
    }
    for (KTScale9Sprite* indicator : {m_verticalIndicator, m_horizontalIndicator}) {
        indicator->setCapInsets(capInsets);
        indicator->setOpacity(0);
        // Invisible is the resting state that updateIndicator looks for before it starts a
        // fade-in.
        indicator->setVisible(false);
        // On the view itself, not in the container: they stay put while the content moves.
        m_host->KTLayer::addChildAtZWithTag(indicator, 1, -1);
    }
    m_verticalIndicator->setAnchorPoint(KTPoint(1, 0));
    m_verticalIndicator->setPosition(KTPoint(view.width, 0));
    m_horizontalIndicator->setAnchorPoint(KTPoint(0, 0));
}

// The qualified call takes the scroll view's own limit, so a host whose override leads here does
// not recurse.
KTPoint KTScrollFeel::minOffset() { return m_host->KTScrollView::minContainerOffset() + m_bottomInset; }

// The animated path passes the offset on unclamped. The direct path moves the container before it
// notifies, because the indicators are computed from the new position.
void KTScrollFeel::setContentOffset(const KTPoint& offset, bool animated) {
    if (animated) {
        m_host->setContentOffsetInDuration(offset, kAnimatedDuration);
        return;
    }
    KTPoint target = offset;
    if (!m_host->m_bounceable) {
        const KTPoint lo = m_host->minContainerOffset();
        const KTPoint hi = m_host->maxContainerOffset();
        // The lower limit is applied last and so wins when content is shorter than the view: view
        // 400 and content 300 give limits 100 and 0, and any y becomes 100.
        target.x = std::max(lo.x, std::min(hi.x, target.x));
        target.y = std::max(lo.y, std::min(hi.y, target.y));
    }
    m_host->m_container->setPosition(target);
    if (m_host->m_delegate) m_host->m_delegate->onScrolled(m_host);
    updateIndicators();
}

// isBusy holds from here until stoppedAnimatedScroll, unless scrollToOffset clears the flag.
void KTScrollFeel::setContentOffsetInDuration(const KTPoint& offset, float duration) {
    m_animating = true;
    KTNode* container = m_host->m_container;
    // One eased scroll at a time: two would both move the container and end at neither target.
    container->stopActionByTag(kScrollActionTag);
    // The callback belongs to the tagged sequence, so stopping the tag drops it as well, and a
    // replaced scroll does not report its end.
    KTAction* move = KTSequence::create(
        KTEaseSinExpOut::create(KTMoveTo::create(duration, offset)),
        KTCallFuncN::create(m_host, callfuncN_selector(KTScrollView::stoppedAnimatedScroll)), nullptr);
    move->setTag(kScrollActionTag);
    container->runAction(move);
    // The action moves the container without going through setContentOffset; this tick does the
    // reporting meanwhile.
    m_host->schedule(schedule_selector(KTScrollView::performedAnimatedScroll));
}

void KTScrollFeel::performedAnimatedScroll() {
    if (m_host->m_dragging) {
        m_host->unschedule(schedule_selector(KTScrollView::performedAnimatedScroll));
        return;
    }
    if (m_host->m_delegate) m_host->m_delegate->onScrolled(m_host);
    updateIndicators();
}

// The final report comes after the tick is gone, so the delegate hears the end position once more.
// The fade-outs queued first survive updateIndicators if the indicators already stand at
// kScrollingOpacity; otherwise updateIndicator stops their actions.
void KTScrollFeel::stoppedAnimatedScroll() {
    m_animating = false;
    hideIndicators();
    m_host->unschedule(schedule_selector(KTScrollView::performedAnimatedScroll));
    if (m_host->m_delegate) m_host->m_delegate->onScrolled(m_host);
    updateIndicators();
}

// Half a second per 1000 points, within limits: 1200 points take 0.6 s, 100 points take 0.2 s
// rather than 0.05 s, and 2000 or more take 1 s.
float KTScrollFeel::scrollDuration(float distanceY) {
    return std::max(0.2f, std::min(1.0f, std::fabs(distanceY) / 1000.0f * 0.5f));
}

// Ignored during inertia or a busy eased scroll. Since this scroll clears the busy flag, a second
// call may replace it midway.
void KTScrollFeel::scrollToOffset(const KTPoint& offset) {
    if (isBusy()) return;
    const float duration = scrollDuration(offset.y - m_host->getContentOffset().y);
    m_host->setContentOffsetInDuration(offset, duration);
    // A programmatic scroll is neither busy nor stopped by a touch.
    m_animating = false;
}

// The lowest container position shows the content's upper end: with view 400 and content 1000, y
// is -600 and the upper edges meet.
void KTScrollFeel::scrollToTop() {
    scrollToOffset(KTPoint(m_host->getContentOffset().x, m_host->minContainerOffset().y));
}

void KTScrollFeel::scrollToBottom() {
    scrollToOffset(KTPoint(m_host->getContentOffset().x, m_host->maxContainerOffset().y));
}

// Moves to the smallest x with y unchanged, so the vertical distance is 0 and the scroll takes the
// minimum 0.2 s.
void KTScrollFeel::scrollToLeft() {
    scrollToOffset(KTPoint(m_host->minContainerOffset().x, m_host->getContentOffset().y));
}

void KTScrollFeel::scrollToRight() {
    scrollToOffset(KTPoint(m_host->maxContainerOffset().x, m_host->getContentOffset().y));
}

// Brings the container back within its limits on the axes it scrolls along. If it is already
// there, the indicators fade at once; otherwise an animated move fades them when it ends.
void KTScrollFeel::relocateContainer(bool animated) {
    const KTPoint lo = m_host->minContainerOffset();
    const KTPoint hi = m_host->maxContainerOffset();
    const KTPoint old = m_host->m_container->getPosition();
    KTPoint clamped = old;
    const int direction = m_host->m_direction;
    if (direction != KTScrollView::kVertical) clamped.x = std::max(lo.x, std::min(hi.x, clamped.x));
    if (direction != KTScrollView::kHorizontal) clamped.y = std::max(lo.y, std::min(hi.y, clamped.y));
    if (clamped.x == old.x && clamped.y == old.y) {
        hideIndicators();
    } else {
        m_host->setContentOffset(clamped, animated);
    }
}

// One tick of inertia. It moves by the last step, shrinks the step, and stops when slow or at a
// bound. A drag ends it without relocating, since the finger now holds the content; clearing
// m_outOfBounds lets the next run brake afresh.
void KTScrollFeel::deaccelerateScrolling() {
    KTScrollView* h = m_host;
    if (h->m_dragging) {
        m_decelerating = false;
        m_outOfBounds = false;
        h->unschedule(schedule_selector(KTScrollView::deaccelerateScrolling));
        return;
    }
    KTNode* container = h->m_container;
    container->setPosition(container->getPosition() + h->m_scrollDistance);
    const KTPoint hi = h->maxContainerOffset();
    const KTPoint lo = h->minContainerOffset();
    const KTPoint maxBound = h->m_bounceable ? h->m_maxInset : hi;
    const KTPoint minBound = h->m_bounceable ? h->m_minInset : lo;

    h->m_scrollDistance = h->m_scrollDistance * m_decelerationRate;
    // The container is already there; this call clamps it when bounce is off and sends the
    // notifications. The position is therefore read again below.
    h->setContentOffset(container->getPosition(), false);
    m_decelerating = true;

    const KTPoint p = container->getPosition();
    if (!m_outOfBounds) {
        // Past an end but still inside the bounce zone.
        const bool inZoneY = (p.y > hi.y && p.y < h->m_maxInset.y) || (p.y < lo.y && p.y > h->m_minInset.y);
        const bool inZoneX = (p.x > hi.x && p.x < h->m_maxInset.x) || (p.x < lo.x && p.x > h->m_minInset.x);
        if (inZoneY || inZoneX) {
            // This flag makes the brake a one-time cut on entering the bounce zone. At rate 0.95,
            // a y step of 60 is 57 here, 42.75 after the brake and 35 after the cap.
            m_outOfBounds = true;
            h->m_scrollDistance.y = std::max(-kOutOfBoundsMaxSpeed,
                                             std::min(kOutOfBoundsMaxSpeed, h->m_scrollDistance.y * kOutOfBoundsBrake));
        }
    }
    float stopSpeed = m_stopSpeed;
    if (m_outOfBounds) {
        // Three extra decays per tick on top of the normal one: 35 becomes about 30 in this tick,
        // then about 24.4 in the next.
        h->m_scrollDistance = h->m_scrollDistance * (m_decelerationRate * m_decelerationRate * m_decelerationRate);
        stopSpeed = kOutOfBoundsStopSpeed;
    }

    // Only the axes the view scrolls along: a vertical list sits exactly on its x limits.
    const bool checkX = h->m_direction != KTScrollView::kVertical;
    const bool checkY = h->m_direction != KTScrollView::kHorizontal;
    // Equality counts as out, so content clamped onto a limit with bounce off ends the run.
    const bool outX = checkX && (p.x <= minBound.x || p.x >= maxBound.x);
    const bool outY = checkY && (p.y <= minBound.y || p.y >= maxBound.y);
    const bool slow =
        std::fabs(h->m_scrollDistance.x) <= stopSpeed && std::fabs(h->m_scrollDistance.y) <= stopSpeed;
    if (slow || outX || outY) {
        m_decelerating = false;
        m_outOfBounds = false;
        h->unschedule(schedule_selector(KTScrollView::deaccelerateScrolling));
        h->relocateContainer(true);
    }
}

// Scales one axis of the step and leaves the other as it is. A host that scrolls both ways gets
// the step back unchanged unless the resistance is kVertical.
KTPoint KTScrollFeel::resist(KTPoint move) {
    bool vertical;
    if (m_resistance == Resistance::kVertical) {
        vertical = true;
    } else if (m_host->m_direction == KTScrollView::kVertical) {
        vertical = true;
    } else if (m_host->m_direction == KTScrollView::kHorizontal) {
        vertical = false;
    } else {
        return move;
    }
    const KTPoint offset = m_host->getContentOffset();
    const KTPoint lo = m_host->minContainerOffset();
    const KTPoint hi = m_host->maxContainerOffset();
    const KTSize& content = m_host->getContentSize();
    const float pos = vertical ? offset.y : offset.x;
    const float minP = vertical ? lo.y : lo.x;
    const float maxP = vertical ? hi.y : hi.x;
    const float viewSpan = vertical ? m_host->m_viewSize.height : m_host->m_viewSize.width;
    float contentSpan = vertical ? content.height : content.width;
    // Empty content has no length to measure the overshoot against.
    if (contentSpan <= 0.0f) contentSpan = viewSpan;
    if (viewSpan <= 0.0f) return move;
    float& step = vertical ? move.y : move.x;
    if (pos < minP) {
        // With a view span of 400 and an overshoot of 100 the factor is 0.375, so a 20-point step
        // becomes 7.5.
        step *= resistanceFactor(minP - pos, viewSpan);
    } else if (minP > maxP) {
        // Short content rests at minP, above maxP, so this case must come before the maxP test.
        // Content 100 in a view of 400 rests at 300; at 350 the factor is (1 - 50/100) * 0.5 =
        // 0.25.
        if (pos > minP) step *= resistanceFactor(std::fabs(minP - pos), contentSpan);
    } else if (pos > maxP) {
        step *= resistanceFactor(std::fabs(maxP - pos), viewSpan);
    }
    return move;
}

// ---- indicators ----

bool KTScrollFeel::hasHorizontal() const { return m_host->m_direction != KTScrollView::kVertical; }
bool KTScrollFeel::hasVertical() const { return m_host->m_direction != KTScrollView::kHorizontal; }

void KTScrollFeel::updateIndicators() {
    if (hasHorizontal()) updateIndicator(m_horizontalIndicator, false);
    if (hasVertical()) updateIndicator(m_verticalIndicator, true);
}

// A hidden indicator is just shown and faded in; its length and place follow from the next call
// on.
void KTScrollFeel::updateIndicator(KTScale9Sprite* indicator, bool vertical) {
    if (!indicator) return;
    const KTSize& content = m_host->getContentSize();
    const float viewSpan = vertical ? m_host->m_viewSize.height : m_host->m_viewSize.width;
    const float contentSpan = vertical ? content.height : content.width;
    const float range = contentSpan - viewSpan;
    if (!indicator->isVisible()) {
        if (range > 0.0f) {
            indicator->setVisible(true);
            indicator->stopAllActions();
            fadeIn(indicator);
        }
        return;
    }
    // Content that fits has nothing to indicate (and no range to divide by).
    if (range <= 0.0f) return;
    const KTPoint offset = m_host->getContentOffset();
    const KTPoint lo = m_host->minContainerOffset();
    const KTPoint hi = m_host->maxContainerOffset();
    const float pos = vertical ? offset.y : offset.x;
    const float minP = vertical ? lo.y : lo.x;
    const float maxP = vertical ? hi.y : hi.x;
    const KTSize image = indicator->getOriginalSize();
    // View 400 and content 1000 give a length of 160. An overshoot of 100 shortens it to 60, but
    // never below the image's own size.
    float length = viewSpan / contentSpan * viewSpan;
    if (pos < minP) {
        length -= minP - pos;
    } else if (pos > maxP) {
        length -= pos - maxP;
    }
    length = std::max(length, vertical ? image.height : image.width);
    // Maps the position from -range..0 to 0..1. With range 600, length 160 and view 400, position
    // -150 gives t = 0.75 and places the indicator at 60.
    const float t = std::max(0.0f, std::min(1.0f, (pos + range) / range));
    const float along = (viewSpan - length) * (1.0f - t);
    if (vertical) {
        indicator->setContentSize(KTSize(image.width, length));
        indicator->setPositionY(along);
    } else {
        indicator->setContentSize(KTSize(length, image.height));
        indicator->setPositionX(along);
    }
    // Stops a fade still in progress, which would otherwise keep changing the opacity set here.
    if (indicator->getOpacity() != kScrollingOpacity) {
        indicator->setOpacity(kScrollingOpacity);
        indicator->stopAllActions();
    }
}

void KTScrollFeel::fadeIn(KTScale9Sprite* indicator) {
    if (!indicator || !indicator->isVisible()) return;
    indicator->runAction(KTEaseSineOut::create(KTFadeTo::create(kFadeInDuration, m_fadeInOpacity)));
}

// Ends in KTHide, so the next updateIndicator finds the indicator invisible and starts again with
// a fade-in.
void KTScrollFeel::fadeOut(KTScale9Sprite* indicator) {
    if (!indicator || !indicator->isVisible()) return;
    indicator->runAction(KTSequence::create(KTDelayTime::create(kFadeOutDelay),
                                            KTEaseSinExpIn::create(KTFadeTo::create(kFadeOutDuration, 0)),
                                            KTHide::create(), nullptr));
}

// Does not reveal a hidden indicator: fadeIn skips it, and making it visible is left to
// updateIndicator.
void KTScrollFeel::showIndicators() {
    if (hasHorizontal()) fadeIn(m_horizontalIndicator);
    if (hasVertical()) fadeIn(m_verticalIndicator);
}

void KTScrollFeel::hideIndicators() {
    if (hasHorizontal()) fadeOut(m_horizontalIndicator);
    if (hasVertical()) fadeOut(m_verticalIndicator);
}

}  // namespace kite::extension
