#pragma once
// KTProgressBar: a sprite that shows a fraction (0 to 1) of its texture rectangle, cropped
// from the right, and can animate that fraction with a tween of the key "percentage". The
// rectangle the sprite shows when its frame is set is what 100% shows.
//
// No creator of its own: a subclass constructs it and initialises the sprite part. The bar
// owns its thumb as a child; it never moves it.

#include "actions/KTActionTween.h"
#include "scene/KTSprite.h"

namespace kite {

class KTFiniteTimeAction;

// Tag of every progress animation a bar runs; a new one stops the one before.
inline constexpr int kProgressBarActionTag = 783634597;

class KTProgressBar : public KTSprite, public KTActionTweenDelegate {
public:
    KTProgressBar();

    virtual float getPercentage() const { return m_percentage; }
    // Clamps to 0..1 (NaN counts as 0), crops the texture rectangle to that share of its full
    // width and shrinks the node from the right. Nothing when `percentage` equals the stored
    // value exactly.
    virtual void setPercentage(float percentage);
    // Replaces the thumb (removed with cleanup); null only removes the present one.
    virtual void setThumb(KTNode* thumb);
    KTNode* getThumb() const { return m_thumb; }

    // Tweens the percentage from its present value to `target`.
    virtual void animateTo(float duration, float target);
    // The tween, then `action` (null: just the tween).
    virtual void animateToThen(KTFiniteTimeAction* action, float duration, float target);
    // A delay, the tween, then `action` (null ends after the tween).
    virtual void animateToAfterDelay(KTFiniteTimeAction* action, float delay, float duration, float target);

    // "percentage" sets the percentage through the virtual setter; other keys are ignored.
    void updateTweenValue(float value, const char* key) override;

    // Also records the rectangle and content widths as the full (100%) widths.
    void setTextureRectRotated(const KTRect& rect, bool rotated, const KTSize& untrimmedSize) override;

    float getFullRectWidth() const { return m_fullRectWidth; }
    float getFullContentWidth() const { return m_fullContentWidth; }

protected:
    // Stops the running progress animation and runs `action` under the bar's tag.
    void runProgressAction(KTFiniteTimeAction* action);
    KTFiniteTimeAction* makeTween(float duration, float target);

    float m_percentage = 1.0f;
    float m_fullContentWidth = 0.0f;
    float m_fullRectWidth = 0.0f;
    KTNode* m_thumb = nullptr;  // a child; not retained beyond that
    int m_actionTag = kProgressBarActionTag;
};

}  // namespace kite
