#pragma once
// SubScreen: the base of the screens opened from the settings screen (songs, tile movement,
// theme, language, profile, statistics, about, credits, ad options). It slides in from the
// right while the screen it was opened from slides out to the left, and back the same way;
// closing to the settings screen gives that screen its tiles again.
//
// The frame most of them share: a full-screen layer in the screen grey, a white title bar
// 100 units high with a grey line one screen pixel high along its lower edge, the title
// centred in it, and the back button (tag 98) at its left; content rows are 88 units high,
// white, separated by the same grey lines. Pressed rows turn blue and ease back to white.
//
// Ownership: added to the previous screen's parent; the previous screen is its user object
// (retained) until the slide-out ends.

#include <string>

#include "base/KTTypes.h"
#include "extensions/KTButton.h"
#include "game/ui/BackKey.h"
#include "scene/KTLayer.h"
#include "scene/KTSelectors.h"

namespace kite {
class KTButton;
class KTLabelTTF;
class KTSprite;
}  // namespace kite

class SubScreen : public kite::KTLayer, public BackKeyTarget {
public:
    static constexpr float kSlideSeconds = 0.35f;
    static constexpr float kTitleBarHeight = 100;
    static constexpr float kRowHeight = 88;
    static constexpr int kBackTag = 98;
    static const kite::KTColor3B kScreenColour;  // (229,229,229)
    static const kite::KTColor3B kLineColour;    // (178,178,178)
    static const kite::KTColor3B kBackTint;      // (21,126,252), also pressed row buttons
    static const kite::KTColor3B kRowPressed;    // (21,126,251), pressed table rows

    // The previous screen moves left by the window width and hides; this screen is added to
    // its parent one width to the right and slides in. Nothing without a previous screen in a
    // scene, or when this screen is already shown.
    virtual void showFrom(kite::KTNode* previous);
    // Slides out to the right (from wherever a slide back left it) and removes itself; the
    // previous screen comes back (visible) from the left and, when it is the settings screen,
    // takes taps again. Only the first call does anything.
    virtual void close();

    // Escape: the back button, as when it is tapped.
    void goBack() override { BackKeyRouter::press(m_back); }
    // Not once the screen is closing: Escape then goes to the screen coming back under it.
    bool takesBackKey() const override { return !m_closing; }

    kite::KTNode* getPrevious() const;
    kite::KTLabelTTF* getTitle() const { return m_title; }
    bool isClosing() const { return m_closing; }
    // The slide-in (or any other action of the screen itself) still runs.
    bool isSliding() { return getNumberOfRunningActions() > 0; }
    // Its own slide-in still runs (not the slide back after a screen opened over it closed).
    bool isSlidingIn();

    // ---- pieces of the frame ----
    // A region of "whiteBlock.png" of that size and colour, anchored at (0,0).
    static kite::KTSprite* block(const kite::KTSize& size, const kite::KTColor3B& colour);
    // A grey line one screen pixel high, anchored at (0,0).
    static kite::KTSprite* line(float width);
    // "back.png" tinted, hit radius 60, tag 98, calling target's selector.
    static kite::KTButton* backButton(kite::KTObject* target, kite::MenuSelector selector,
                                      const kite::KTColor3B& tint);
    // A button showing `text` in the interface font at 30, tinted like the back button, taking
    // touches on its label and 30 design points around it, anchored at its right edge's middle
    // (Confirm, Reset).
    static kite::KTButton* textButton(const std::string& text, kite::KTObject* target, kite::MenuSelector selector);
    // A full-width row button (w x 88 of the tile texture) anchored at its top-left corner.
    static kite::KTButton* rowButton(float width, float top, int tag);
    // The pressed feedback of a row's background, and its 0.35 s sine-out tint back to white.
    static void pressRow(kite::KTNode* background, const kite::KTColor3B& colour = kRowPressed);
    static void releaseRow(kite::KTNode* background);

protected:
    // The whole frame: ground, title bar with its line, the localized title and the back
    // button calling `onBack`. False when an image or the font is missing.
    bool buildFrame(const char* titleKey, kite::MenuSelector onBack);
    // Called when the slide-out has moved the screen away, just before it is removed.
    virtual void onSlidOut() {}
    // The back button's work: ignored during the slide-in and once closing (not while the screen
    // slides back into view: a back press there is the player's next step back); the sender (a
    // button) or else the back button is disabled so a second tap cannot close twice; the click
    // sound; close().
    void leaveBy(kite::KTObject* sender);

    kite::KTLabelTTF* m_title = nullptr;  // a child, when the frame has one
    kite::KTButton* m_back = nullptr;     // a child, when the frame has one

private:
    void slideOutDone();
    void previousBack(kite::KTNode* previous);
    bool m_closing = false;
    float m_previousX = 0;
};

// A sub-screen whose rows are buttons (profile, about): a pressed row turns blue and white again
// when released.
class RowButtonScreen : public SubScreen, public kite::KTButtonDelegate {
public:
    void onButtonPressed(kite::KTButton* button) override;
    void onButtonReleased(kite::KTButton* button) override;
};
