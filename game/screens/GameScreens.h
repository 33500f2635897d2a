#pragma once
// GameScreens: the screens' side of what the game core and the platform services ask of them
// (ScreensDelegate): the continue offer, the result screens, the way home, the tutorial finger,
// notices in the game's popup and the share panel. Stateless; main thread only.

#include "game/core/ScreensDelegate.h"

class GameScreens : public ScreensDelegate {
public:
    // Installs the one GameScreens as the ScreensDelegate (the app does at start).
    static void install();

    kite::KTNode* createContinueOffer(const GameResult& result) override;
    kite::KTNode* createResultScreen(const GameResult& result) override;
    kite::KTNode* createFinishScreen(const GameResult& result) override;
    float returnFromGame(kite::KTScene* scene) override;
    void showTileGuide(kite::KTNode* parent) override;
    void hideTileGuide() override;
    void logTileGuideEvent(const char* kind) override;
    void showNotice(const std::string& title, const std::string& message, const std::string& button,
                    int tag) override;
    void showSharePanel(const std::string& text, const std::string& imagePath) override;
};
