#pragma once
// LoadingLayer: the overlay that says the game is waiting. A dark translucent layer with five
// dots sweeping across it, either as a thin bar along the top edge that lets touches through,
// or as a full-screen modal layer with a text and an optional cancel button that swallows
// every touch. At most one exists at a time; it is shown and hidden through the static
// operations and lives in the running scene above everything else (z INT_MAX, tag 101).
//
// The scene's child list holds the only reference to a shown overlay, and the process-wide
// pointer is cleared when the overlay is destroyed, however it left the scene (hide, the
// cancel button, a removal by tag, the scene going away). Main thread only.

#include <string>

#include "game/ui/BackKey.h"
#include "game/ui/ScreenIds.h"
#include "scene/KTLayer.h"
#include "scene/KTSelectors.h"

namespace kite {
class KTLabelTTF;
class KTSprite;
}  // namespace kite

class LoadingLayer : public kite::KTLayerColor, public BackKeyTarget {
public:
    enum Style { kBar = 0, kFullScreen = 1 };
    static constexpr int kTag = 101;
    static constexpr int kDotCount = 5;
    static constexpr int kTouchPriority = TouchPriority::kLoading;
    // The cancel button reacts this far outside its own box.
    static constexpr float kCancelMargin = 30;

    // Shows an overlay of the style in the running scene. False, doing nothing, when one is
    // already shown or no scene runs.
    static bool show(int style);
    // show(kBar).
    static bool showDefault();
    // show(kFullScreen) with the text and a cancel button calling target's callback.
    static bool showWithCancel(const std::string& text, kite::KTObject* target, kite::CallFuncSelector callback);
    // Stores the cancel target (retained) and callback; adds the cancel button when both are
    // given and there is none yet. Nothing while no overlay is shown.
    static void setCancelCallback(kite::KTObject* target, kite::CallFuncSelector callback);
    // Removes the shown overlay; nothing when none is shown.
    static void hide();
    // The shown overlay, or null.
    static LoadingLayer* current();

    ~LoadingLayer() override;

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchCancelled(kite::KTTouch* touch, kite::KTEvent* event) override;
    // Escape: the cancel button, as when it is tapped; without one nothing (the overlay keeps
    // the screens under it from the key as from touches).
    void goBack() override;

    // For inspection.
    int getStyle() const { return m_style; }
    kite::KTLabelTTF* getLabel() const { return m_label; }
    kite::KTSprite* getDot(int i) const { return i >= 0 && i < kDotCount ? m_dots[i] : nullptr; }
    kite::KTSprite* getCancelButton() const { return m_cancel; }

private:
    LoadingLayer() = default;
    bool initWithStyle(int style);
    void startDots();
    bool inCancelBox(kite::KTTouch* touch);
    void cancel();

    int m_style = kBar;
    kite::KTLabelTTF* m_label = nullptr;          // a child (full-screen style), or null
    kite::KTSprite* m_dots[kDotCount] = {};       // children
    kite::KTSprite* m_cancel = nullptr;           // a child, or null
    kite::KTObject* m_cancelTarget = nullptr;     // retained
    kite::CallFuncSelector m_cancelCallback = nullptr;
};
