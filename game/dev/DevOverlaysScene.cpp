/*
 * Shows a tiled backdrop with a column of buttons, each of which opens one of the game's overlays.
 * init pairs captions, callbacks and stored items by the index of the Button enum. The tutorial
 * and loading bar callbacks ask the overlay class whether it is showing and toggle it, so this
 * layer keeps no state of its own about them. onExit takes the tutorial and loading overlays down.
 */
#include "game/dev/DevOverlaysScene.h"

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "game/core/Sharer.h"
#include "game/screens/AwardLayer.h"
#include "game/dev/DevScreen.h"
#include "game/screens/GameTileGuidLayer.h"
#include "game/screens/LoadingLayer.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ShareLayer.h"
#include "game/services/Helper.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
// The player's stored setting that onTutorial saves and puts back around hiding the overlay.
const char kTutorialKey[] = "is_first_use_boost_start";
constexpr float kButtonWidth = 420;
constexpr float kButtonHeight = 88;
constexpr int kBoardColumns = 4;
constexpr int kBoardRows = 6;
}  // namespace

void DevOverlaysLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevOverlaysLayer::init() {
    if (!initWithColor(KTColor4B{240, 240, 240, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();

    // A board of light and dark tiles for the tutorial overlay to darken.
    const float tileW = win.width / kBoardColumns, tileH = win.height / kBoardRows;
    for (int row = 0; row < kBoardRows; ++row) {
        for (int column = 0; column < kBoardColumns; ++column) {
            // One dark tile per row, shifting from row to row: rows 0 to 5 are dark in columns 1,
            // 0, 3, 2, 1 and 0.
            const bool dark = column == (row * 3 + 1) % kBoardColumns;
            const KTColor4B ink = dark ? KTColor4B{30, 30, 30, 255} : KTColor4B{255, 255, 255, 255};
            // Two units smaller than its cell and moved in by one, so a thin line of the
            // background separates neighbouring tiles.
            KTLayerColor* tile = KTLayerColor::createWithColorAndSize(ink, tileW - 2, tileH - 2);
            if (!tile) return false;
            tile->setPosition(KTPoint(column * tileW + 1, row * tileH + 1));
            addChild(tile);
        }
    }

    const char* const captions[kButtonCount] = {"Award card", "Share panel", "Tutorial overlay", "Loading bar",
                                                "Loading, full screen"};
    // Must stay in the order of the captions and of the Button enum, since one index picks the
    // caption, the callback and the m_buttons slot.
    const MenuSelector actions[kButtonCount] = {
        menu_selector(DevOverlaysLayer::onAward), menu_selector(DevOverlaysLayer::onShare),
        menu_selector(DevOverlaysLayer::onTutorial), menu_selector(DevOverlaysLayer::onLoadingBar),
        menu_selector(DevOverlaysLayer::onLoadingFull)};
    KTMenu* menu = KTMenu::create();
    if (!menu) return false;
    // With the menu at the origin, the items' positions are the layer's own coordinates.
    menu->setPosition(KTPoint(0, 0));
    for (int i = 0; i < kButtonCount; ++i) {
        KTMenuItemSprite* item = ScreenKit::textButton(captions[i], kButtonWidth, kButtonHeight,
                                                       KTColor3B{21, 126, 252}, KTColor3B{255, 255, 255}, this, actions[i]);
        if (!item) return false;
        // Steps down by 88 + 24 = 112: in a window 960 high the centres are at 720, 608, 496, 384
        // and 272.
        item->setPosition(KTPoint(win.width / 2, win.height * 0.75f - i * (kButtonHeight + 24)));
        menu->addChild(item);
        // Not retained: the menu keeps the item alive.
        m_buttons[i] = item;
    }
    addChildAtZ(menu, 1);
    return true;
}

// The loading overlay holds this layer as its cancel target, so it must not stay up after the
// layer has gone.
void DevOverlaysLayer::onExit() {
    GameTileGuidLayer::purge();
    LoadingLayer::hide();
    KTLayerColor::onExit();
}

void DevOverlaysLayer::onAward(KTObject*) {
    // The card alone: nothing is credited and the day is not stamped.
    AwardLayer* award = AwardLayer::create(ScreenKit::localized("Daily Check-in Award!"), 250);
    if (!award) return;
    award->scheduleOnce(schedule_selector(AwardLayer::playBurst), 0.2f);
    award->showIn(getParent());
}

void DevOverlaysLayer::onShare(KTObject*) {
    // The bridge's own path: Save copies the picture into the album folder of the game's data.
    const std::string picture = KTFileUtils::sharedFileUtils()->fullPathForFilename("wuse.jpg");
    Sharer::sharedSharer()->getHelper()->share("A picture from the overlays screen", picture);
    // The panel goes in at the screens' level, under this screen: lift it above.
    KTNode* scene = getParent();
    KTArray* children = scene ? scene->getChildren() : nullptr;
    // Without a parent or a child list the loop does not run. A panel at this layer's level or
    // higher keeps its place; a lower one moves to one level above.
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        auto* panel = dynamic_cast<ShareLayer*>(children->objectAtIndex(i));
        if (panel && panel->getZOrder() < getZOrder()) scene->reorderChild(panel, getZOrder() + 1);
    }
}

void DevOverlaysLayer::onTutorial(KTObject*) {
    if (GameTileGuidLayer::isShown()) {
        // Hiding retires the tutorial for the player: keep the setting as it was.
        KTUserDefault* store = KTUserDefault::sharedUserDefault();
        // A key that was never stored reads as true, and is then written back as true.
        const bool firstUse = store->getBoolForKey(kTutorialKey, true);
        GameTileGuidLayer::hide();
        store->setBoolForKey(kTutorialKey, firstUse);
    } else {
        GameTileGuidLayer::showIn(this);
    }
}

void DevOverlaysLayer::onLoadingBar(KTObject*) {
    if (LoadingLayer::current()) {
        LoadingLayer::hide();
    } else {
        LoadingLayer::showDefault();
    }
}

void DevOverlaysLayer::onLoadingFull(KTObject*) {
    // A loading bar that is still up is taken down before the full-screen style replaces it.
    LoadingLayer::hide();
    LoadingLayer::showWithCancel("Loading...", this, callfunc_selector(DevOverlaysLayer::onLoadingCancelled));
}

void DevOverlaysLayer::onLoadingCancelled() { engineLog("overlays: loading cancelled"); }
