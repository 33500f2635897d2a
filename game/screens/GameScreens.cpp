/*
 * Answers each ScreensDelegate request by building the matching screen or passing the call on. The
 * three create methods return a node without adding it to a scene, so the caller must attach it,
 * and null when it could not be built.
 */
#include "game/screens/GameScreens.h"

#include "game/core/GameResult.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameTileGuidLayer.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/PopupLayer.h"
#include "game/screens/ShareLayer.h"

using namespace kite;

void GameScreens::install() {
    // Built on the first call and kept until the program ends, so the pointer handed over stays
    // valid.
    static GameScreens screens;
    ScreensDelegate::install(&screens);
}

KTNode* GameScreens::createContinueOffer(const GameResult& result) {
    GameScore* offer = GameScore::create(result);
    if (!offer) return nullptr;
    // The screen has no parent yet, so this stores the world point and GameScore::onEnter converts
    // it later.
    offer->setPanelPosition(result.failPosition);
    offer->animateIn(0.75f);
    return offer;
}

KTNode* GameScreens::createResultScreen(const GameResult& result) {
    GameOver* screen = GameOver::createWithResult(result);
    if (!screen) return nullptr;
    screen->setPosition(result.failPosition);
    screen->animateIn(0);
    return screen;
}

// Unlike createResultScreen, this neither positions nor animates the screen, and it runs the ad
// rule at once.
KTNode* GameScreens::createFinishScreen(const GameResult& result) {
    GameOver* screen = GameOver::createWithResult(result);
    if (!screen) return nullptr;
    screen->addMenuButtons();
    screen->showInterstitialIfDue();
    return screen;
}

float GameScreens::returnFromGame(KTScene* scene) { return HomeLayer::returnFromGame(scene); }

void GameScreens::showTileGuide(KTNode* parent) { GameTileGuidLayer::showIn(parent); }

void GameScreens::hideTileGuide() { GameTileGuidLayer::hide(); }

void GameScreens::logTileGuideEvent(const char* kind) { GameTileGuidLayer::logEvent(kind); }

void GameScreens::showNotice(const std::string& title, const std::string& message, const std::string& button, int tag) {
    // An empty title is passed on as null.
    const char* heading = title.empty() ? nullptr : title.c_str();
    if (PopupLayer* popup = PopupLayer::create(heading, message.c_str(), nullptr, button.c_str(), nullptr)) {
        popup->show(tag);
    }
}

void GameScreens::showSharePanel(const std::string& text, const std::string& imagePath) {
    if (ShareLayer* panel = ShareLayer::create(text, imagePath)) panel->show(1.0f);
}
