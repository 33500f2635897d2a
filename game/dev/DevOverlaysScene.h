#pragma once
// A developer screen for looking at the overlays in the window (`tonvale --scene overlays`):
// buttons for the award card, the share panel, the boost-start tutorial overlay (a second
// press hides it again) and both loading styles (a second press on the bar hides it; the
// full-screen overlay closes with its cancel button). What they report goes to the log.

#include "scene/KTLayer.h"

class DevOverlaysLayer : public kite::KTLayerColor {
public:
    KT_CREATE_FUNC(DevOverlaysLayer)
    bool init() override;
    void onExit() override;

    // Puts a new developer screen in place of the running scene's screens once a scene runs.
    static void openAtNextFrame();

    // The buttons, top to bottom.
    enum Button { kAward, kShare, kTutorial, kLoadingBar, kLoadingFull, kButtonCount };
    kite::KTNode* getButton(int i) const { return i >= 0 && i < kButtonCount ? m_buttons[i] : nullptr; }

private:
    void onAward(kite::KTObject* sender);
    void onShare(kite::KTObject* sender);
    void onTutorial(kite::KTObject* sender);
    void onLoadingBar(kite::KTObject* sender);
    void onLoadingFull(kite::KTObject* sender);
    void onLoadingCancelled();

    kite::KTNode* m_buttons[kButtonCount] = {};  // items of the menu
};
