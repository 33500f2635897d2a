/*
 * Crops a sprite to a fraction of its recorded full width. Setting a texture rectangle records the
 * full widths, and setPercentage derives the visible ones from them, so repeated changes do not
 * accumulate. The animation methods build a tween that comes back through updateTweenValue into
 * setPercentage.
 */
#include "extensions/KTProgressBar.h"

#include <cmath>
#include <cstring>

#include "actions/KTActionInterval.h"

namespace kite {

KTProgressBar::KTProgressBar() = default;

void KTProgressBar::setTextureRectRotated(const KTRect& rect, bool rotated, const KTSize& untrimmedSize) {
    KTSprite::setTextureRectRotated(rect, rotated, untrimmedSize);
    // Read after the base call, which has stored the new rectangle and content size by then.
    m_fullRectWidth = m_rect.size.width;
    m_fullContentWidth = m_contentSize.width;
}

void KTProgressBar::setPercentage(float percentage) {
    if (percentage == m_percentage) return;
    // NaN would spread into the rectangle and the vertices.
    const float shown = std::isnan(percentage) ? 0.0f : clampFloat(percentage, 0.0f, 1.0f);
    m_percentage = shown;

    KTRect rect = m_rect;
    rect.size.width = shown * m_fullRectWidth;
    // Trimmed margins outside the texture rectangle keep their width.
    const KTSize size(rect.size.width + (m_fullContentWidth - m_fullRectWidth), m_contentSize.height);
    // The base version is called because the override would record the cropped width as the full
    // one. With a full rectangle of 100 and full content of 110, a value of 0.25 gives widths of
    // 25 and 35.
    KTSprite::setTextureRectRotated(rect, m_rectRotated, size);
}

void KTProgressBar::setThumb(KTNode* thumb) {
    if (m_thumb) {
        m_thumb->removeFromParentWithCleanup(true);
        m_thumb = nullptr;
    }
    if (!thumb) return;
    thumb->setAnchorIgnoredForPosition(true);
    addChildAtZ(thumb, 1);
    m_thumb = thumb;
}

KTFiniteTimeAction* KTProgressBar::makeTween(float duration, float target) {
    // The start value is fixed when the tween is made, so after a delay it still begins from the
    // percentage at the time of the call.
    return KTActionTween::create(duration, "percentage", m_percentage, target);
}

void KTProgressBar::runProgressAction(KTFiniteTimeAction* action) {
    action->setTag(m_actionTag);
    // The new action is not running yet, so only the earlier one with this tag is stopped.
    stopActionByTag(m_actionTag);
    runAction(action);
}

void KTProgressBar::animateTo(float duration, float target) { runProgressAction(makeTween(duration, target)); }

void KTProgressBar::animateToThen(KTFiniteTimeAction* action, float duration, float target) {
    if (!action) {
        animateTo(duration, target);
        return;
    }
    runProgressAction(KTSequence::createWithTwoActions(makeTween(duration, target), action));
}

void KTProgressBar::animateToAfterDelay(KTFiniteTimeAction* action, float delay, float duration, float target) {
    // The argument list ends at the first null, so a null action simply closes the sequence after
    // the tween.
    runProgressAction(KTSequence::create(KTDelayTime::create(delay), makeTween(duration, target), action, nullptr));
}

void KTProgressBar::updateTweenValue(float value, const char* key) {
    if (key && std::strcmp(key, "percentage") == 0) setPercentage(value);
}

}  // namespace kite
