#include "game/screens/GameOver.h"

#include <cstdio>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "game/core/GameLayer.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/ScreenKit.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
const KTColor3B kWhite{255, 255, 255};
const KTColor3B kDark{32, 32, 32};
}  // namespace

GameOver* GameOver::createWithResult(const GameResult& result) {
    auto* screen = new GameOver();
    if (screen->initWithResult(result)) {
        screen->autorelease();
        return screen;
    }
    screen->release();
    return nullptr;
}

bool GameOver::recordClassicTime(int modeIndex, int milliseconds) {
    if (milliseconds <= 0) return false;
    const std::string bestKey = ModeKeys::bestKey(modeIndex);
    const std::string dailyKey = ModeKeys::dailyBestKey(modeIndex);
    if (bestKey.empty()) return false;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const float time = static_cast<float>(milliseconds) / 1000.0f;
    const float best = store->getFloatForKey(bestKey.c_str(), 0.0f);
    const float daily = store->getFloatForKey(dailyKey.c_str(), 0.0f);
    bool newBest = false;
    if (!(best > 0) || time < best) {
        store->setFloatForKey(bestKey.c_str(), time);
        Sharer::sharedSharer()->getHelper()->submitScore(modeIndex, milliseconds);
        newBest = true;
    }
    if (!(daily > 0) || time < daily) store->setFloatForKey(dailyKey.c_str(), time);
    store->flush();
    return newBest;
}

bool GameOver::initWithResult(const GameResult& result) {
    const bool finished = result.mode == kModeClassic ? result.score > 0 : true;
    const KTColor3B fill = result.mode == kModeClassic && finished ? KTColor3B{83, 215, 105} : KTColor3B{252, 62, 57};
    if (!KTLayerColor::initWithColor(KTColor4B{fill.r, fill.g, fill.b, 255})) return false;
    m_result = result;
    const int index = ModeKeys::modeIndex(result.mode, result.subMode);
    Sharer* sharer = Sharer::sharedSharer();
    UserData* data = sharer->getUserData();
    data->addTaps(index, result.taps, true);

    char text[64];
    if (result.mode == kModeClassic) {
        m_newBest = recordClassicTime(index, result.score);
        m_scoreText = result.score > 0 ? formatPlayTime(static_cast<float>(result.score) / 1000.0f)
                                       : ScreenKit::localized("Failed");
    } else if (result.mode == kModeRush) {
        std::snprintf(text, sizeof text, "%.3f/s", static_cast<double>(result.score) / 1000.0);
        m_scoreText = text;
        m_newBest = result.bestKind == 1;
    } else {
        std::snprintf(text, sizeof text, "%d", result.score);
        m_scoreText = text;
        m_newBest = result.bestKind == 1;
    }

    const KTSize size = getContentSize();
    std::string title = std::string(ScreenKit::localized(ModeKeys::modeName(result.mode))) + "  " +
                        ModeKeys::levelName(index);
    if (KTLabelTTF* label = ScreenKit::label(title, 56, kWhite)) {
        label->setPosition(KTPoint(size.width / 2, size.height * 0.78f));
        addChild(label);
    }
    if (KTLabelTTF* label = ScreenKit::label(m_scoreText, 120, kWhite)) {
        label->setPosition(KTPoint(size.width / 2, size.height * 0.62f));
        addChild(label);
    }
    std::string best = m_newBest ? ScreenKit::localized("New Best") : ScreenKit::localized("Best") + " " + data->getBestText(index);
    if (KTLabelTTF* label = ScreenKit::label(best, 48, kWhite)) {
        label->setPosition(KTPoint(size.width / 2, size.height * 0.5f));
        addChild(label);
    }
    if (!result.quietResult && result.mode != kModeMusic && ModeKeys::modeName(result.mode)[0] != '\0') {
        MobClickCpp::event("gameover_page_show", ModeKeys::modeLabel(result.mode, result.subMode).c_str());
    }
    // The round's analytics level and page view end with its result.
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (auto* game = scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kGameLayerTag)) : nullptr) {
        game->finishAnalyticsLevel();
    }
    addMenuButtons(false);
    return true;
}

void GameOver::addMenuButtons(bool pulse) {
    if (m_menu) return;
    const KTSize size = getContentSize();
    KTMenuItemSprite* exit = ScreenKit::textButton(ScreenKit::localized("Exit"), 260, 110, kDark, kWhite, this,
                                                   menu_selector(GameOver::onExitPressed));
    KTMenuItemSprite* again = ScreenKit::textButton(ScreenKit::localized("Again"), 260, 110, kWhite, kDark, this,
                                                    menu_selector(GameOver::onAgain));
    if (!exit || !again) return;
    exit->setPosition(KTPoint(size.width / 2 - 150, size.height * 0.3f));
    again->setPosition(KTPoint(size.width / 2 + 150, size.height * 0.3f));
    m_menu = KTMenu::createWithItems(exit, again, nullptr);
    if (!m_menu) return;
    m_menu->setPosition(KTPoint(0, 0));
    addChildAtZ(m_menu, 1);
    if (pulse) {
        again->runAction(KTRepeatForever::create(
            KTSequence::create(KTScaleTo::create(0.4f, 1.08f), KTScaleTo::create(0.4f, 1.0f), nullptr)));
    }
}

void GameOver::showInterstitialIfDue() {}

void GameOver::animateIn(float delay) {
    const KTPoint from = getPosition();
    setVisible(false);
    setScale(0.2f);
    setPosition(KTPoint(from.x - getContentSize().width / 2, from.y - getContentSize().height / 2));
    auto* arrive = KTSpawn::create(KTEaseSineOut::create(KTScaleTo::create(0.5f, 1.0f)),
                                   KTEaseSineOut::create(KTMoveTo::create(0.5f, KTPoint(0, 0))), nullptr);
    runAction(KTSequence::create(KTDelayTime::create(delay), KTShow::create(), arrive, nullptr));
}

void GameOver::onAgain(KTObject*) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    auto* game = scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kGameLayerTag)) : nullptr;
    if (!game) return;
    if (m_menu) m_menu->setEnabled(false);
    // The game removes this screen shortly after its start.
    game->startGame();
}

void GameOver::onExitPressed(KTObject*) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return;
    if (m_menu) m_menu->setEnabled(false);
    auto* game = dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kGameLayerTag));
    if (game) {
        game->backToHome();
    } else {
        HomeLayer::returnFromGame(scene);
    }
}
