#pragma once
// KTSlider: a horizontal slider of three nine-slice sprites (thumb, progress track,
// background). A drag that starts on the thumb moves the value, which the delegate hears.
// Registered with the touch dispatcher (priority -128, swallowing) while in the running scene.
//
// Ownership: the sprites are children; the delegate is not retained.

#include "scene/KTNodeRGBA.h"
#include "scene/KTTouchDelegate.h"

namespace kite::extension {

class KTScale9Sprite;
class KTSlider;

// Every operation's default does nothing.
class KTSliderDelegate {
public:
    virtual void onSliderValueChanged(KTSlider* slider, float value) {
        (void)slider;
        (void)value;
    }
    // A touch grabbed the thumb.
    virtual void onSliderTouchBegan(KTSlider* slider) { (void)slider; }
    // After every drag step, whether or not the value changed.
    virtual void onSliderTouchMoved(KTSlider* slider) { (void)slider; }
    // The touch ended or was cancelled.
    virtual void onSliderTouchEnded(KTSlider* slider) { (void)slider; }

protected:
    ~KTSliderDelegate() = default;
};

class KTSlider : public KTNodeRGBA, public KTTouchDelegate {
public:
    static constexpr int kTouchPriority = -128;

    // Sized to the progress sprite, anchored at its centre, value 1. Autoreleased; null when a
    // sprite is missing.
    static KTSlider* create(KTScale9Sprite* thumb, KTScale9Sprite* progress, KTScale9Sprite* background);

    // Clamps to the bounds, sizes the track, moves the thumb to the track's end and tells the
    // delegate; nothing when the clamped value is unchanged.
    void setValue(float value);

    virtual float getMargin() const { return m_margin; }
    virtual void setMargin(float margin) { m_margin = margin; }
    // The sprite setters only replace the field; they neither add nor remove children.
    virtual KTScale9Sprite* getThumb() const { return m_thumb; }
    virtual void setThumb(KTScale9Sprite* thumb) { m_thumb = thumb; }
    virtual KTScale9Sprite* getProgress() const { return m_progress; }
    virtual void setProgress(KTScale9Sprite* progress) { m_progress = progress; }
    virtual KTSliderDelegate* getDelegate() const { return m_delegate; }
    virtual void setDelegate(KTSliderDelegate* delegate) { m_delegate = delegate; }

    // Claims touches that begin inside the thumb's box.
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    // Moves the value by the drag's x step over the slider's whole width.
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    // Treated as ended, so the delegate always hears the end of a drag.
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;

    void onEnter() override;
    void onExit() override;

protected:
    KTSlider() = default;
    bool initWithSprites(KTScale9Sprite* thumb, KTScale9Sprite* progress, KTScale9Sprite* background);

    float m_value = 0.0f;
    float m_maximum = 1.0f;
    float m_minimum = 0.0f;
    float m_margin = 28.0f;
    KTScale9Sprite* m_thumb = nullptr;     // a child
    KTScale9Sprite* m_progress = nullptr;  // a child
    KTSliderDelegate* m_delegate = nullptr;
    bool m_registered = false;
};

}  // namespace kite::extension
