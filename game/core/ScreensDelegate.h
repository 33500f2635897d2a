#pragma once
// ScreensDelegate: what the code below the screens asks of them. A round that ends shows the
// continue offer or the result screen, leaving a game goes back to the home screen, the
// arcade's first round shows the tutorial finger, a notice opens the game's popup and a share
// opens the share panel: the game core and the platform services ask for these through the
// installed delegate and never build a screen themselves. The app installs the screens
// layer's delegate at start (GameScreens::install); until then no screen opens.
//
// Main thread only. The installed delegate is not owned and must outlive its use.

#include <string>

namespace kite {
class KTNode;
class KTScene;
}  // namespace kite

struct GameResult;

class ScreensDelegate {
public:
    virtual ~ScreensDelegate() = default;

    // The installed delegate, or one that opens nothing.
    static ScreensDelegate* shared();
    // Installs `delegate` (null: the one that opens nothing); not retained.
    static void install(ScreensDelegate* delegate);

    // The continue offer of a lost round, placed at the result's fail position and animating in
    // (autoreleased, not yet added); null when it cannot be made.
    virtual kite::KTNode* createContinueOffer(const GameResult& /*result*/) { return nullptr; }
    // The result screen of an ended round, placed at the result's fail position and shown at once
    // (autoreleased, not yet added); null when it cannot be made.
    virtual kite::KTNode* createResultScreen(const GameResult& /*result*/) { return nullptr; }
    // The result screen of a finished race against the clock: with its menu buttons and the
    // full-screen ad when one is due (autoreleased, not yet added); null when it cannot be made.
    virtual kite::KTNode* createFinishScreen(const GameResult& /*result*/) { return nullptr; }
    // Leaving a game for the home screen (HomeLayer::returnFromGame): above 0 when a screen
    // now takes the game away itself, else the game removes itself.
    virtual float returnFromGame(kite::KTScene* /*scene*/) { return 0; }

    // The tutorial finger over the board, its removal, and its analytics event.
    virtual void showTileGuide(kite::KTNode* /*parent*/) {}
    virtual void hideTileGuide() {}
    virtual void logTileGuideEvent(const char* /*kind*/) {}

    // A notice in the game's popup with one button and no delegate, tagged in the running scene
    // (an empty title: none); nothing without a running scene.
    virtual void showNotice(const std::string& /*title*/, const std::string& /*message*/,
                            const std::string& /*button*/, int /*tag*/) {}
    // The share panel with a text and a picture file.
    virtual void showSharePanel(const std::string& /*text*/, const std::string& /*imagePath*/) {}
};
