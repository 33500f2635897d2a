#pragma once
// KTButton: the button every game screen is built from. A sprite showing one of three frames
// (normal, selected, disabled) that takes touches straight from the touch dispatcher while it
// is in the running scene, tests hits itself (a rectangle or a circle) and reports both to a
// target's member callback (when it fires) and to an optional delegate (every change of
// state). Modes: 0 click, 1 toggle, 2 hold-to-repeat.
//
// Ownership: the button retains its three frames. It retains neither its target nor its
// delegate; the owner keeps them alive. The touch dispatcher retains the button while it is
// registered (from onEnter to onExit).

#include "base/KTGeometry.h"
#include "scene/KTSelectors.h"
#include "scene/KTSprite.h"
#include "scene/KTTouchDelegate.h"

namespace kite {

class KTButton;
class KTSpriteFrame;
class KTTexture2D;

// Every operation's default does nothing.
class KTButtonDelegate {
public:
    // Became selected: a touch went down on it, or a touch that left came back onto it.
    virtual void onButtonPressed(KTButton* button) { (void)button; }
    // Stopped being selected: the touch ended, was cancelled or moved off it.
    virtual void onButtonReleased(KTButton* button) { (void)button; }
    // Fired; the target's callback has just been called.
    virtual void onButtonClicked(KTButton* button) { (void)button; }
    // The fired state ended: release after hold-to-repeat, or the second tap of a toggle.
    virtual void onButtonRepeatEnded(KTButton* button) { (void)button; }
    virtual void onButtonEnabled(KTButton* button) { (void)button; }
    virtual void onButtonDisabled(KTButton* button) { (void)button; }

protected:
    ~KTButtonDelegate() = default;
};

class KTButton : public KTSprite, public KTTouchDelegate {
public:
    enum Mode : int { kModeClick = 0, kModeToggle = 1, kModeRepeat = 2 };
    static constexpr int kDefaultTouchPriority = -128;

    // `rectOnly` non-zero: the hit test always uses the rectangle, even with a radius set.
    explicit KTButton(int rectOnly = 0);
    ~KTButton() override;

    // Creators: autoreleased, never null. A null name, texture or frame leaves that state
    // without a frame; a file that cannot be loaded does the same.
    static KTButton* create(const char* normalFile, const char* selectedFile, const char* disabledFile,
                            int rectOnly = 0);
    static KTButton* createWithTextures(KTTexture2D* normal, KTTexture2D* selected, KTTexture2D* disabled);
    static KTButton* createWithSpriteFrames(KTSpriteFrame* normal, KTSpriteFrame* selected, KTSpriteFrame* disabled);

    // Plain sprite init (the white texture, no rectangle).
    bool init() override;
    virtual bool initWithFiles(const char* normal, const char* selected, const char* disabled);
    virtual bool initWithTextures(KTTexture2D* normal, KTTexture2D* selected, KTTexture2D* disabled);
    // Names are looked up in the shared sprite-frame cache; unknown names give no frame.
    virtual bool initWithFrameNames(const char* normal, const char* selected, const char* disabled);
    // Stores the frames (the normal one is shown) and sizes the hit rectangle to the content.
    virtual bool initWithFrames(KTSpriteFrame* normal, KTSpriteFrame* selected, KTSpriteFrame* disabled);

    // ---- configuration ----
    virtual void setTarget(KTObject* target, MenuSelector callback);
    virtual void clearTarget();
    virtual KTButtonDelegate* getDelegate() const { return m_delegate; }
    virtual void setDelegate(KTButtonDelegate* delegate) { m_delegate = delegate; }
    // Touch enabled and priority take effect at the next onEnter.
    virtual bool isTouchEnabled() const { return m_touchEnabled; }
    virtual void setTouchEnabled(bool enabled) { m_touchEnabled = enabled; }
    virtual int getTouchPriority() const { return m_touchPriority; }
    virtual void setTouchPriority(int priority) { m_touchPriority = priority; }
    virtual bool isEnabled() const { return m_enabled; }
    // Shows the normal or disabled frame (when a disabled frame is stored) and tells the
    // delegate; nothing when unchanged. Disabling also stops a running repeat and ends a hold
    // (no release is sent; the normal or disabled frame shows).
    virtual void setEnabled(bool enabled);
    virtual int getMode() const { return m_mode; }
    virtual void setMode(int mode) { m_mode = mode; }
    virtual bool isSelected() const { return m_selected; }
    // Unselecting always stops the repeat. On a disabled button only the flag changes
    // otherwise.
    virtual void setSelected(bool selected);
    // The fired flag in toggle mode; false in the other modes.
    virtual bool isToggled() const;
    // Writes the fired flag in any mode; sends nothing, changes no frame.
    virtual void setToggled(bool toggled) { m_fired = toggled; }
    virtual float getRepeatInterval() const { return m_repeatInterval; }
    // Seconds between repeats in hold-to-repeat mode; 0 repeats every frame.
    virtual void setRepeatInterval(float seconds) { m_repeatInterval = seconds; }
    virtual KTRect getHitRect() const { return m_hitRect; }
    // Sets the radius to 0.
    virtual void setHitRect(const KTRect& rect);
    virtual float getHitRadius() const { return m_hitRadius; }
    // Sets the rectangle to zero.
    virtual void setHitRadius(float radius);
    // Retain the new frame, release the old one (null clears); shown at once when it matches
    // the present state.
    virtual void setNormalFrame(KTSpriteFrame* frame);
    virtual void setSelectedFrame(KTSpriteFrame* frame);
    virtual void setDisabledFrame(KTSpriteFrame* frame);

    // ---- events ----
    // Sets the fired flag, calls the target's callback, tells the delegate.
    virtual void fire();
    virtual void onRepeatTick(float elapsed);
    // Clears the fired flag and tells the delegate; nothing unless fired.
    virtual void endRepeat();

    // ---- touches (targeted, swallowing) ----
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    // Like a release: a cancelled touch that still holds the button fires it.
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;
    // Circle (strictly inside) when a radius is set and the button is not rect-only, else
    // the hit rectangle (edges included), in the button's node space.
    virtual bool containsTouch(KTTouch* touch);

    void onEnter() override;
    // Leaves the touch dispatcher when onEnter registered, whatever touch-enabled says now.
    void onExit() override;
    // The sprite's own handling; the stored normal frame is replaced by a copy with the new
    // rectangle (frames may be shared with the sprite-frame cache), and without a radius the
    // hit rectangle takes the new size.
    void setTextureRect(const KTRect& rect) override;

    KTSpriteFrame* getNormalFrame() const { return m_normalFrame; }
    KTSpriteFrame* getSelectedFrame() const { return m_selectedFrame; }
    KTSpriteFrame* getDisabledFrame() const { return m_disabledFrame; }
    bool isFired() const { return m_fired; }
    bool isRegisteredForTouches() const { return m_registered; }

protected:
    // Shows `frame` (when not null).
    void show(KTSpriteFrame* frame);
    void stopRepeat();
    // The button and every ancestor are visible.
    bool isShownInTree() const;

    int m_rectOnly = 0;
    KTObject* m_target = nullptr;  // not retained
    MenuSelector m_callback = nullptr;
    KTButtonDelegate* m_delegate = nullptr;  // not retained
    bool m_touchEnabled = true;
    int m_touchPriority = kDefaultTouchPriority;
    int m_mode = kModeClick;
    bool m_fired = false;
    bool m_enabled = true;
    bool m_selected = false;
    KTRect m_hitRect;
    float m_hitRadius = 0.0f;
    float m_repeatInterval = 0.0f;
    KTSpriteFrame* m_normalFrame = nullptr;    // retained
    KTSpriteFrame* m_selectedFrame = nullptr;  // retained
    KTSpriteFrame* m_disabledFrame = nullptr;  // retained
    // Whether onEnter registered the button with the touch dispatcher.
    bool m_registered = false;
};

}  // namespace kite
