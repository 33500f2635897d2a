#include "game/screens/GameScore.h"

#include <cstdio>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "game/core/GameLayer.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/screens/GameOver.h"
#include "game/screens/ScreenKit.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
const KTColor3B kWhite{255, 255, 255};
const KTColor3B kDark{32, 32, 32};
const KTColor3B kGreen{83, 215, 105};
}  // namespace

GameScore* GameScore::create(const GameResult& result) {
    auto* screen = new GameScore();
    if (screen->initWithResult(result)) {
        screen->autorelease();
        return screen;
    }
    screen->release();
    return nullptr;
}

bool GameScore::initWithResult(const GameResult& result) {
    if (!KTLayerColor::initWithColor(KTColor4B{0, 0, 0, 0})) return false;
    m_result = result;
    m_failPoint = result.failPosition;
    const KTSize size = getContentSize();
    m_panel = KTNode::create();
    m_panel->setContentSize(KTSize(size.width, 520));
    m_panel->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_panel->setPosition(KTPoint(size.width / 2, size.height / 2));
    addChildAtZ(m_panel, 1);
    KTLayerColor* card = KTLayerColor::createWithColorAndSize(KTColor4B{245, 245, 245, 255}, size.width - 80, 520);
    if (card) {
        card->setPosition(KTPoint(40, 0));
        m_panel->addChild(card);
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s  %d", ScreenKit::localized("Play On").c_str(), result.playOnCost);
    if (KTLabelTTF* title = ScreenKit::label(text, 64, kDark)) {
        title->setPosition(KTPoint(size.width / 2, 430));
        m_panel->addChild(title);
    }
    std::snprintf(text, sizeof text, "%s: %d", ScreenKit::localized("Notes").c_str(),
                  Sharer::sharedSharer()->getUserData()->getNotes());
    m_message = ScreenKit::label(text, 40, kDark);
    if (m_message) {
        m_message->setPosition(KTPoint(size.width / 2, 330));
        m_panel->addChild(m_message);
    }
    KTMenuItemSprite* playOn = ScreenKit::textButton(ScreenKit::localized("Play On"), 420, 110, kGreen, kWhite, this,
                                                     menu_selector(GameScore::onPlayOn));
    KTMenuItemSprite* giveUp = ScreenKit::textButton(ScreenKit::localized("No, thanks"), 420, 90, kDark, kWhite, this,
                                                     menu_selector(GameScore::onGiveUp));
    if (!playOn || !giveUp) return false;
    playOn->setPosition(KTPoint(size.width / 2, 210));
    giveUp->setPosition(KTPoint(size.width / 2, 80));
    m_menu = KTMenu::createWithItems(playOn, giveUp, nullptr);
    if (!m_menu) return false;
    m_menu->setPosition(KTPoint(0, 0));
    m_panel->addChild(m_menu);
    return true;
}

void GameScore::setPanelPosition(const KTPoint& point) {
    m_failPoint = point;
    m_panel->setPosition(point);
    m_panel->setScale(0.2f);
    m_panel->setVisible(false);
}

void GameScore::animateIn(float delay) {
    const KTSize size = getContentSize();
    auto* arrive = KTSpawn::create(KTEaseSineOut::create(KTScaleTo::create(0.5f, 1.0f)),
                                   KTEaseSineOut::create(KTMoveTo::create(0.5f, KTPoint(size.width / 2, size.height / 2))),
                                   nullptr);
    m_panel->runAction(KTSequence::create(KTDelayTime::create(delay), KTShow::create(), arrive, nullptr));
    runAction(KTSequence::create(KTDelayTime::create(delay), KTFadeTo::create(0.5f, 128), nullptr));
}

void GameScore::onPlayOn(KTObject*) {
    if (m_leaving) return;
    UserData* data = Sharer::sharedSharer()->getUserData();
    if (!data->spendNotes(m_result.playOnCost, true)) {
        if (m_message) {
            char text[96];
            std::snprintf(text, sizeof text, "%s (%d)", ScreenKit::localized("Not enough notes").c_str(),
                          data->getNotes());
            m_message->setString(text);
        }
        return;
    }
    m_leaving = true;
    m_menu->setEnabled(false);
    m_panel->runAction(KTFadeOut::create(0.25f));
    runAction(KTSequence::create(KTDelayTime::create(0.25f),
                                 KTCallFunc::create(this, callfunc_selector(GameScore::continueNow)), nullptr));
}

void GameScore::continueNow() {
    auto* game = dynamic_cast<GameLayer*>(getParent());
    retain();
    // The game reads this node's position as the failure point (world coordinates).
    setPosition(getParent() ? getParent()->convertToNodeSpace(m_failPoint) : m_failPoint);
    if (game) game->continueGame(this);
    removeFromParentWithCleanup(true);
    release();
}

void GameScore::onGiveUp(KTObject*) {
    if (m_leaving) return;
    m_leaving = true;
    m_menu->setEnabled(false);
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    GameResult result = m_result;
    result.canContinue = false;
    if (GameLayer* game = dynamic_cast<GameLayer*>(getParent())) game->saveProgress();
    GameOver* screen = scene ? GameOver::createWithResult(result) : nullptr;
    if (screen) scene->addChildAtZWithTag(screen, 2, GameLayer::kResultTag);
    // Removed after the menu's handler returns.
    runAction(KTSequence::create(KTDelayTime::create(0), KTRemoveSelf::create(true), nullptr));
}
