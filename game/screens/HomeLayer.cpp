#include "game/screens/HomeLayer.h"

#include <algorithm>

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "base/KTArray.h"
#include "base/KTLog.h"
#include "game/core/GameLayer.h"
#include "game/core/ModeKeys.h"
#include "game/core/SongSequencer.h"
#include "game/screens/ScreenKit.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

int HomeLayer::s_autoMode = -1;
int HomeLayer::s_autoLevel = 0;

namespace {
// The modes this build plays, left to right.
const int kModes[] = {kModeClassic, kModeArcade, kModeZen, kModeRush, kModeRelay, kModeMusic};
constexpr int kModeColumns = static_cast<int>(sizeof kModes / sizeof kModes[0]);
const KTColor3B kDark{32, 32, 32};
constexpr int kPlusVariants = 12;
constexpr int kPlusColumns = 4;
const KTColor3B kWhite{245, 245, 245};
}  // namespace

KTScene* HomeLayer::scene() {
    KTScene* scene = KTScene::create();
    HomeLayer* layer = HomeLayer::create();
    if (!scene || !layer) return scene;
    scene->addChildAtZWithTag(layer, kZOrder, kTag);
    return scene;
}

void HomeLayer::setAutoStart(int mode, int level) {
    s_autoMode = mode;
    s_autoLevel = level;
}

bool HomeLayer::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    KTLayerColor* background = KTLayerColor::createWithColor(KTColor4B{245, 245, 245, 255});
    if (background) addChildAtZ(background, -1);

    if (KTLabelTTF* title = ScreenKit::label("Tonvale", 96, kDark)) {
        title->setPosition(KTPoint(size.width / 2, size.height - 110));
        addChild(title);
    }
    auto* items = KTArray::create();
    // Everything shrinks with a screen shorter than the 640 x 1136 design.
    const float u = std::min(1.0f, size.height / 1136);
    const float columnWidth = size.width / kModeColumns;
    const float buttonWidth = columnWidth - 16, buttonHeight = 96 * u, gap = 16 * u;
    const float top = size.height - 260 * u;
    for (int column = 0; column < kModeColumns; ++column) {
        const int mode = kModes[column];
        const float x = columnWidth * (static_cast<float>(column) + 0.5f);
        const char* modeName = mode == kModeMusic ? "Music" : ModeKeys::modeName(mode);
        if (KTLabelTTF* name = ScreenKit::label(ScreenKit::localized(modeName), 30, kDark)) {
            name->setPosition(KTPoint(x, top + 70 * u));
            addChild(name);
        }
        const int levels = mode == kModeMusic ? 1 : 5;
        for (int level = 0; level < levels; ++level) {
            const char* levelName = mode == kModeMusic ? "Play" : ModeKeys::levelName(ModeKeys::modeIndex(mode, level));
            KTMenuItemSprite* item = ScreenKit::textButton(levelName, buttonWidth, buttonHeight, kDark, kWhite, this,
                                                           menu_selector(HomeLayer::onLevelPressed));
            if (!item) continue;
            item->setTag(mode * 5 + level);
            item->setPosition(KTPoint(x, top - static_cast<float>(level) * (buttonHeight + gap)));
            items->addObject(item);
        }
    }
    // The arcade-plus variants below, kPlusColumns to a row.
    const float plusTop = top - 5 * (buttonHeight + gap) + 28 * u;
    if (KTLabelTTF* name = ScreenKit::label(ScreenKit::localized(ModeKeys::modeName(kModeArcadePlus)), 30, kDark)) {
        name->setPosition(KTPoint(size.width / 2, plusTop));
        addChild(name);
    }
    const float plusWidth = size.width / kPlusColumns;
    for (int variant = 0; variant < kPlusVariants; ++variant) {
        const int row = variant / kPlusColumns, column = variant % kPlusColumns;
        const char* name = ModeKeys::levelName(ModeKeys::modeIndex(kModeArcadePlus, variant));
        KTMenuItemSprite* item = ScreenKit::textButton(name, plusWidth - 16, buttonHeight * 0.75f, kDark, kWhite, this,
                                                       menu_selector(HomeLayer::onLevelPressed));
        if (!item) continue;
        item->setTag(kPlusTagBase + variant);
        item->setPosition(KTPoint(plusWidth * (static_cast<float>(column) + 0.5f),
                                  plusTop - 55 * u - static_cast<float>(row) * (buttonHeight * 0.75f + gap * 0.75f)));
        items->addObject(item);
    }
    m_menu = KTMenu::createWithArray(items);
    if (!m_menu) return false;
    m_menu->setPosition(KTPoint(0, 0));
    addChild(m_menu);
    return true;
}

void HomeLayer::onEnter() {
    KTLayer::onEnter();
    if (s_autoMode >= 0) scheduleOnce(schedule_selector(HomeLayer::autoStart), 0);
}

void HomeLayer::autoStart(float) {
    const int mode = s_autoMode, level = s_autoLevel;
    s_autoMode = -1;
    if (!startGame(mode, level)) engineLog("home: mode %d level %d has no game in this build", mode, level);
}

void HomeLayer::onLevelPressed(KTObject* sender) {
    auto* item = dynamic_cast<KTNode*>(sender);
    if (!item) return;
    SongSequencer::playTapSound(false);
    const int tag = item->getTag();
    if (tag >= kPlusTagBase) startGame(kModeArcadePlus, tag - kPlusTagBase);
    else startGame(tag / 5, tag % 5);
}

bool HomeLayer::startGame(int mode, int level) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return false;
    scene->removeChildByTagWithCleanup(GameLayer::kResultTag, true);
    scene->removeChildByTagWithCleanup(GameLayer::kGameLayerTag, true);
    scene->setTag(mode);
    // A game started before the late start-up (from the command line) still has its songs.
    if (SongSequencer::songCount() == 0) SongSequencer::buildSongCatalogue();
    SongSequencer::advanceSong(mode == kModeMusic);
    GameLayer* game = createGameLayer(mode, level);
    if (!game) return false;
    scene->addChildAtZWithTag(game, 0, GameLayer::kGameLayerTag);
    playExit();
    return true;
}

void HomeLayer::playExit() {
    setVisible(false);
    if (m_menu) m_menu->setEnabled(false);
}

float HomeLayer::playEntrance(float delay) {
    setVisible(false);
    runAction(KTSequence::create(KTDelayTime::create(delay),
                                 KTCallFunc::create(this, callfunc_selector(HomeLayer::entranceDone)), nullptr));
    return delay;
}

void HomeLayer::entranceDone() {
    setVisible(true);
    if (m_menu) m_menu->setEnabled(true);
    if (KTScene* scene = KTDirector::sharedDirector()->getRunningScene()) {
        scene->removeChildByTagWithCleanup(GameLayer::kResultTag, true);
        scene->removeChildByTagWithCleanup(GameLayer::kGameLayerTag, true);
    }
}

float HomeLayer::returnHome(KTScene* scene) {
    if (!scene) return 0;
    if (KTNode* levels = scene->getChildByTag(kLevelListTag)) {
        levels->setVisible(true);
        if (auto* layer = dynamic_cast<KTLayer*>(levels)) layer->setTouchEnabled(true);
        return 0;
    }
    HomeLayer* home = HomeLayer::create();
    if (!home) return 0;
    scene->removeChildByTagWithCleanup(kTag, true);
    scene->addChildAtZWithTag(home, kZOrder, kTag);
    return home->playEntrance(0.4f);
}
