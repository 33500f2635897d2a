#pragma once
// PopupLayer: the game's one modal dialog. A dimmed full-window layer with a white rounded
// panel holding an optional title, an optional message and one or two text buttons. It opens
// with a 0.25 s fade and zoom, swallows every touch while it is up (there is no way out but a
// button), reports the released button to its delegate, closes with the reverse animation and
// removes itself.
//
// Ownership: the running scene holds a shown popup; the delegate is not retained. A delegate
// that goes away while its popup is up detaches itself (PopupDelegate's destructor), and the
// popup then reports to nobody.

#include "game/screens/PopupDelegate.h"
#include "game/ui/BackKey.h"
#include "scene/KTLayer.h"
#include "scene/KTWheel.h"

namespace kite {
class KTLabelTTF;
class KTNodeRGBA;
class KTTouch;
}  // namespace kite
class _KTScale9Sprite;

class PopupLayer : public kite::KTLayerColor, public BackKeyTarget, public kite::KTWheelTarget {
public:
    static constexpr float kAnimationSeconds = 0.25f;
    static constexpr float kPanelWidth = 540;
    static constexpr float kButtonHeight = 88;
    static constexpr float kTextWidth = 440;

    // A popup, not yet shown (autoreleased). A null (or empty) title or message takes no room;
    // a null firstText gives "OK"; a null secondText gives one full-width button. Texts are
    // shown as given.
    static PopupLayer* create(const char* title, const char* message, PopupDelegate* delegate,
                              const char* firstText, const char* secondText);

    // Tags the popup and adds it to the running scene above everything, then opens it.
    // Nothing without a running scene.
    void show(int tag);
    // Plays the closing animation; then tells the delegate and removes the popup.
    void close();

    // The button Escape releases (0 or 1; -1 none). A popup with one button closes with it
    // (its OK is its close), a popup with two buttons by default with none, and either way it
    // keeps Escape from the screens under it.
    void setBackButton(int buttonTag) { m_backButton = buttonTag; }
    int getBackButton() const { return m_backButton; }
    // Escape: that button as when it is tapped; nothing while the popup opens or closes.
    void goBack() override;

    // Clears the delegate of every popup of the running scene that reports to `delegate`.
    static void detachDelegate(PopupDelegate* delegate);
    // The running scene's child with that tag when it is a visible popup, else null.
    static PopupLayer* getVisiblePopup(int tag);

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    // Taken, as every touch: nothing under the popup scrolls while it is up.
    bool scrollByWheel(const kite::KTPoint&, float, float) override { return isRunning(); }
    void onTouchMoved(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchCancelled(kite::KTTouch* touch, kite::KTEvent* event) override;

    // For inspection.
    kite::KTNodeRGBA* getPanel() const { return m_panel; }
    kite::KTLabelTTF* getTitleLabel() const { return m_title; }
    kite::KTLabelTTF* getMessageLabel() const { return m_message; }
    _KTScale9Sprite* getFirstButton() const { return m_first; }
    _KTScale9Sprite* getSecondButton() const { return m_second; }
    // A button's caption (null for a missing button).
    kite::KTLabelTTF* getButtonLabel(int buttonTag) const;
    PopupDelegate* getDelegate() const { return m_delegate; }
    // Opening or closing: touches are swallowed and do nothing.
    bool isAnimating() const;

private:
    PopupLayer() = default;
    bool init() override;
    void fill(const char* title, const char* message, const char* firstText, const char* secondText);
    _KTScale9Sprite* addButton(const kite::KTRect& region, const kite::KTRect& insets, float width,
                               const kite::KTPoint& anchor, int tag, const char* text,
                               const kite::KTColor3B& ink);
    _KTScale9Sprite* buttonAt(kite::KTTouch* touch) const;
    void finishTouch();
    void choose(_KTScale9Sprite* button);
    void notifyClosed();

    kite::KTNodeRGBA* m_panel = nullptr;          // a child
    kite::KTLabelTTF* m_title = nullptr;          // a child of the panel
    kite::KTLabelTTF* m_message = nullptr;        // a child of the panel
    _KTScale9Sprite* m_textBackground = nullptr;  // a child of the panel
    _KTScale9Sprite* m_first = nullptr;           // a child of the panel
    _KTScale9Sprite* m_second = nullptr;          // a child of the panel, or null
    _KTScale9Sprite* m_pressed = nullptr;         // m_first, m_second or null
    PopupDelegate* m_delegate = nullptr;          // not retained
    int m_backButton = 0;
};
