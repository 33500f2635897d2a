// The home screen and its level lists, driven through real clicks.

#include <gtest/gtest.h>

#include <string>

#include "base/KTInteger.h"
#include "extensions/KTScale9Sprite.h"
#include "extensions/ZHttpLib.h"
#include "base/KTNotificationCenter.h"
#include "game/ScreenTest.h"
#include "game/core/GameLayer.h"
#include "game/core/LocalizedString.h"
#include "game/core/UserData.h"
#include "game/screens/GameSubList.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/MoreLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/services/CloudConfig.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "game/screens/NewAdLayer.h"
#include "platform/KTUserDefault.h"
#include "scene/KTNodeRGBA.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

namespace kite::test {
namespace {

class HomeLayerTest : public ScreenTest {
protected:
    HomeLayer* home() { return dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag)); }
    GameLayer* game() { return dynamic_cast<GameLayer*>(scene()->getChildByTag(ScreenTag::kGameLayer)); }
    // Waits for a list's scroll to end.
    void settle(GameSubList* list) {
        runUntil(120, [&] { return list->getContainer()->getNumberOfRunningActions() == 0; });
    }
    // The row whose top edge is the list's top edge, -1 when none is.
    static int topRow(GameSubList* list) {
        const float top = list->convertToWorldSpace(KTPoint(0, list->getViewSize().height)).y;
        for (unsigned i = 0; i < list->getHandler()->getCellCount(list); ++i) {
            KTNode* cell = list->cellAtIndex(i);
            if (!cell) continue;
            const float cellTop = cell->convertToWorldSpace(KTPoint(0, cell->getContentSize().height)).y;
            if (std::fabs(cellTop - top) < 0.5f) return static_cast<int>(i);
        }
        return -1;
    }
    static std::string rowText(GameSubList* list, unsigned row) {
        KTNode* cell = list->cellAtIndex(row);
        return cell ? text(cell->getChildByTag(ScreenTag::kCaption)) : "";
    }
    // Clicks a mode tile and returns its list once it has dropped in.
    GameSubList* openList(int tile) {
        clickNode(home()->getTile(tile));
        GameSubList* list = home()->getLevelList(tile);
        if (list) settle(list);
        return list;
    }
};

TEST_F(HomeLayerTest, EightTilesInACheckerboardWithTheirCaptionsAndTheNotes) {
    SCREEN_OR_SKIP();
    HomeLayer* h = home();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getZOrder(), 3);
    const char* captions[] = {"Classic", "Arcade", "Zen", "Rush", "Relay", "Arcade+", "Shuffle", "More"};
    const bool white[] = {true, false, false, true, true, false, false, true};
    for (int i = 0; i < HomeLayer::kTileCount; ++i) {
        SCOPED_TRACE(i);
        KTMenuItemSprite* tile = h->getTile(i);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getTag(), i);
        EXPECT_EQ(text(h->getCaption(i)), captions[i]);
        EXPECT_EQ(rgb(h->getCaption(i)->getColor()), white[i] ? "0,0,0" : "255,255,255");
        // A corner of the tile, clear of its caption, shows the tile's colour.
        const KTPoint centre = worldCentre(tile);
        EXPECT_FLOAT_EQ(centre.x, i % 2 ? 480 : 160);
        EXPECT_FLOAT_EQ(centre.y, 1136 - 142 - 284 * (i / 2));
        const KTColor4B pixel = pixelAt(centre + KTPoint(-120, -110));
        EXPECT_EQ(pixel.r, white[i] ? 255 : 0);
        EXPECT_EQ(pixel.b, white[i] ? 255 : 0);
    }
    // The notes counter: right-aligned 10 units inside the Arcade tile, 15 below its top.
    Sharer::sharedSharer()->getUserData()->setNotes(1234, true);
    h->onDismiss();
    EXPECT_EQ(text(h->getNotesLabel()), "1234");
    KTNodeRGBA* counter = h->getNotesCounter();
    EXPECT_EQ(counter->getParent(), h->getTile(1));
    EXPECT_EQ(counter->getOpacity(), 128);
    KTNode* icon = static_cast<KTNode*>(counter->getChildren()->lastObject());
    const float right = icon->getPositionX() + icon->getContentSize().width * icon->getScaleX() / 2;
    EXPECT_NEAR(counter->getPositionX() + right, 320 - 10, 0.01);
    EXPECT_FLOAT_EQ(counter->getPositionY(), 284 - 15);
    seconds(0.3);
    EXPECT_FLOAT_EQ(counter->getScale(), 1.0f);
    // Half a second in, the promotion step asked for the remote switch (and found no icon).
    EXPECT_GE(CloudConfig::switchRequests(), 1);
    EXPECT_EQ(h->getChildByTag(ScreenTag::kPromotionMenu), nullptr);
}

TEST_F(HomeLayerTest, AModeTileDropsItsLevelsAndARowStartsThatGame) {
    SCREEN_OR_SKIP();
    // A finished game and its result screen are still in the scene: the start removes them.
    KTNode* oldGame = KTNode::create();
    KTNode* oldResult = KTNode::create();
    scene()->addChildAtZWithTag(oldGame, 0, ScreenTag::kGameLayer);
    scene()->addChildAtZWithTag(oldResult, 2, ScreenTag::kResult);
    oldGame->retain();
    oldResult->retain();

    GameSubList* classic = openList(0);
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->getParent(), home()->getTile(0));
    EXPECT_EQ(classic->getTag(), ScreenTag::kLevelList);
    EXPECT_EQ(classic->getHandler()->getCellCount(classic), 5u);
    EXPECT_EQ(topRow(classic), 0);
    const char* names[] = {"25", "50", "Plus", "5 x 5", "6 x 6"};
    for (unsigned r = 0; r < 5; ++r) EXPECT_EQ(rowText(classic, r), names[r]);
    // On a white tile the first row is white with black text, then they alternate.
    EXPECT_EQ(rgb(static_cast<KTSprite*>(classic->cellAtIndex(0)->getChildByTag(ScreenTag::kListBackground))->getColor()),
              "255,255,255");
    EXPECT_EQ(rgb(static_cast<KTSprite*>(classic->cellAtIndex(1)->getChildByTag(ScreenTag::kListBackground))->getColor()),
              "0,0,0");

    // Row "50": the game starts in this scene.
    clickNode(classic->cellAtIndex(1));
    GameLayer* g = game();
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g, oldGame);
    EXPECT_EQ(oldGame->getParent(), nullptr);
    EXPECT_EQ(oldResult->getParent(), nullptr);
    oldGame->release();
    oldResult->release();
    EXPECT_EQ(scene()->getTag(), 0);
    EXPECT_EQ(g->getSubMode(), 1);
    EXPECT_EQ(g->getZOrder(), 0);
    EXPECT_FALSE(classic->isTouchEnabled());
    EXPECT_EQ(MobClickCpp::openLevels().count("Classic-50"), 1u);
    // The home screen flies out and removes itself.
    ASSERT_TRUE(home()->isLeaving());
    EXPECT_FALSE(home()->getMenu()->isEnabled());
    seconds(1.3);
    EXPECT_EQ(home(), nullptr);
}

TEST_F(HomeLayerTest, ListsShowTheRequestedLevelAndTheArcadePlusListHasTwelveRows) {
    SCREEN_OR_SKIP();
    GameSubList* plus = openList(5);
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->getHandler()->getCellCount(plus), 12u);
    EXPECT_EQ(rowText(plus, 11), "Change");
    struct Case {
        int tile, level, top;
    } cases[] = {{5, -1, 0}, {5, 0, 0}, {5, 1, 0}, {5, 4, 3}, {5, 11, 9}, {1, 4, 2}, {1, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tile << " " << c.level);
        GameSubList* list = c.tile == 5 ? plus : home()->getLevelList(1);
        if (!list) {
            seconds(0.6);  // the lock of the list opened before
            list = openList(1);
        }
        GameSubList::showAt(list, c.level);
        settle(list);
        EXPECT_EQ(topRow(list), c.top);
        EXPECT_TRUE(list->isVisible());
    }
    // Hidden again: the rows scroll up out of the tile and the list goes.
    GameSubList::hide(plus);
    EXPECT_FALSE(plus->isTouchEnabled());
    seconds(0.6);
    EXPECT_FALSE(plus->isVisible());
}

TEST_F(HomeLayerTest, TilesWaitWhileAListDropsButItsRowsWorkAtOnce) {
    SCREEN_OR_SKIP();
    clickNode(home()->getTile(2));  // Zen
    GameSubList* zen = home()->getLevelList(2);
    ASSERT_NE(zen, nullptr);
    frames(10);
    clickNode(home()->getTile(4));  // Relay, inside the 0.6 s: nothing
    EXPECT_EQ(home()->getLevelList(4), nullptr);
    EXPECT_TRUE(zen->isVisible());
    // Tapping the open tile again closes and drops its list after the lock.
    seconds(0.6);
    clickNode(home()->getTile(4));
    ASSERT_NE(home()->getLevelList(4), nullptr);
    EXPECT_FALSE(zen->isTouchEnabled());
    // Still sliding in, a row of the list just opened starts its game.
    GameSubList* relay = home()->getLevelList(4);
    frames(3);
    EXPECT_GT(relay->getContainer()->getNumberOfRunningActions(), 0u);
    const KTPoint tileTop = worldCentre(home()->getTile(4)) + KTPoint(0, 284.0f / 3);
    click(tileTop);
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(scene()->getTag(), 4);
    EXPECT_FALSE(relay->isTouchEnabled());
}

TEST_F(HomeLayerTest, ShufflePicksALevelFromTheScreenRandomSourceAndStartsIt) {
    SCREEN_OR_SKIP();
    struct Case {
        unsigned r;
        int mode, level;
    } cases[] = {{0, 0, 0}, {29, 5, 4}, {30, 5, 5}, {37, 5, 7}, {38 + 12, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        HomeLayer* h = home();
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(runUntil(120, [&] { return h->getMenu()->isEnabled(); }));
        scriptScreenRandom({c.r});
        clickNode(h->getTile(HomeLayer::kShuffleTile));
        GameSubList* list = h->getLevelList(c.mode);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        // No tile reacts during the flash, the More tile neither.
        seconds(0.8);
        EXPECT_FALSE(h->getMenu()->isEnabled());
        EXPECT_FALSE(h->getTile(HomeLayer::kMoreTile)->isEnabled());
        EXPECT_EQ(game(), nullptr);
        seconds(0.5);
        ASSERT_NE(game(), nullptr);
        EXPECT_EQ(scene()->getTag(), c.mode);
        EXPECT_EQ(game()->getSubMode(), c.level);
        game()->backToHome();
        seconds(1.6);
    }
    ScreenRandom::setSource(nullptr);
}

// One tap, one round: the rows of the list the shuffle opened do not answer while its pick
// flashes, so no game starts under the one the shuffle starts.
TEST_F(HomeLayerTest, ARowTappedDuringTheShufflesFlashStartsNoSecondRound) {
    SCREEN_OR_SKIP();
    HomeLayer* h = home();
    ASSERT_NE(h, nullptr);
    scriptScreenRandom({7});  // Arcade "Reverse", between "Faster" and "5 x 5"
    clickNode(h->getTile(HomeLayer::kShuffleTile));
    GameSubList* list = h->getLevelList(kModeArcade);
    ASSERT_NE(list, nullptr);
    settle(list);  // the rows in place, the pick still flashing
    EXPECT_FALSE(list->isTouchEnabled());
    m_sound->played.clear();
    for (unsigned row : {1u, 2u, 3u}) clickNode(list->cellAtIndex(row));
    EXPECT_EQ(game(), nullptr);
    EXPECT_TRUE(m_sound->played.empty());
    ASSERT_TRUE(runUntil(120, [&] { return game() != nullptr; }));
    GameLayer* picked = game();
    EXPECT_EQ(picked->getSubMode(), 2);
    seconds(0.5);
    EXPECT_EQ(game(), picked);
    ScreenRandom::setSource(nullptr);
}

TEST_F(HomeLayerTest, AShuffleIntoAListOpenedBeforeStillStartsTheGame) {
    SCREEN_OR_SKIP();
    GameSubList* plus = openList(5);
    ASSERT_NE(plus, nullptr);
    seconds(0.6);
    scriptScreenRandom({37});  // Arcade+ level 7, far down a list that was already built
    clickNode(home()->getTile(HomeLayer::kShuffleTile));
    seconds(1.4);
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(game()->getSubMode(), 7);
}

TEST_F(HomeLayerTest, TheNewPlayersRedDot) {
    SCREEN_OR_SKIP();
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    // A first start marks a new player; the late step of the screen shows the dot by default.
    EXPECT_TRUE(store->getBoolForKey("is_new_user", false));
    EXPECT_EQ(home()->getCaption(1)->getChildByTag(ScreenTag::kBadge), nullptr);
    seconds(1);
    EXPECT_NE(home()->getCaption(1)->getChildByTag(ScreenTag::kBadge), nullptr);
    struct Case {
        bool newUser, redDot, shown;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.newUser << " " << c.redDot);
        store->setBoolForKey("is_new_user", c.newUser);
        store->setBoolForKey("new_red_dot_show", c.redDot);
        home()->refreshBadges();
        KTNode* dot = home()->getCaption(1)->getChildByTag(ScreenTag::kBadge);
        EXPECT_EQ(dot != nullptr, c.shown);
        for (int i = 0; i < HomeLayer::kTileCount; ++i) {
            if (i != 1) {
                EXPECT_EQ(home()->getCaption(i)->getChildByTag(ScreenTag::kBadge), nullptr);
            }
        }
        if (c.shown) {
            EXPECT_EQ(rgb(static_cast<KTSprite*>(dot)->getColor()), "252,62,57");
        }
    }
    // With the flag stored, the Arcade list's "Normal" row carries the dot too.
    GameSubList* arcade = openList(1);
    ASSERT_NE(arcade, nullptr);
    EXPECT_EQ(rowText(arcade, 0), "Normal");
    EXPECT_EQ(arcade->cellAtIndex(0)->getChildByTag(ScreenTag::kCaption)->getChildByTag(ScreenTag::kBadge), nullptr);
    seconds(0.6);
    store->setBoolForKey("new_red_dot_show", true);
    arcade->reload();
    EXPECT_NE(arcade->cellAtIndex(0)->getChildByTag(ScreenTag::kCaption)->getChildByTag(ScreenTag::kBadge), nullptr);
    EXPECT_EQ(arcade->cellAtIndex(1)->getChildByTag(ScreenTag::kCaption)->getChildByTag(ScreenTag::kBadge), nullptr);
}

TEST_F(HomeLayerTest, ALanguageChangeRelabelsTheTilesAndDropsTheLists) {
    SCREEN_OR_SKIP();
    GameSubList* classic = openList(0);
    ASSERT_NE(classic, nullptr);
    Sharer::sharedSharer()->getLocalizedString()->setLanguage(3);  // French
    KTNotificationCenter::sharedNotificationCenter()->postNotification("kNotificationLanguageChanged",
                                                                       KTInteger::create(3));
    EXPECT_EQ(home()->getLevelList(0), nullptr);
    EXPECT_EQ(text(home()->getCaption(0)), "Classique");
    EXPECT_EQ(text(home()->getCaption(6)), "Aléatoire");
    EXPECT_LE(home()->getCaption(0)->getContentSize().width * home()->getCaption(0)->getScaleX(), 320 - 80 + 0.01);
    seconds(0.6);
    GameSubList* again = openList(2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rowText(again, 2), "Plus");
}

TEST_F(HomeLayerTest, LeavingAGameBringsAHomeScreenBackWithItsEntrance) {
    SCREEN_OR_SKIP();
    GameSubList* zen = openList(2);
    ASSERT_NE(zen, nullptr);
    clickNode(zen->cellAtIndex(0));
    GameLayer* g = game();
    ASSERT_NE(g, nullptr);
    seconds(1.5);
    ASSERT_EQ(home(), nullptr);
    KTNode* result = KTNode::create();
    scene()->addChildAtZWithTag(result, 2, ScreenTag::kResult);
    g->backToHome();
    HomeLayer* h = home();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getZOrder(), 3);
    // The tiles come in from the sides and stay off until 0.4 + 1.1 s.
    EXPECT_FLOAT_EQ(h->getTile(0)->getPositionX(), -320);
    EXPECT_FLOAT_EQ(h->getTile(1)->getPositionX(), 960);
    seconds(1.4);
    EXPECT_FALSE(h->getMenu()->isEnabled());
    EXPECT_EQ(game(), g);
    EXPECT_FLOAT_EQ(h->getTile(7)->getPositionX(), 480);
    seconds(0.2);
    EXPECT_TRUE(h->getMenu()->isEnabled());
    EXPECT_EQ(game(), nullptr);
    EXPECT_EQ(scene()->getChildByTag(ScreenTag::kResult), nullptr);
    EXPECT_FLOAT_EQ(h->playEntrance(0.25f), 1.35f);
}

TEST_F(HomeLayerTest, ThePostGamePanelTakesTheHomeScreensPlace) {
    SCREEN_OR_SKIP();
    GameSubList* zen = openList(2);
    clickNode(zen->cellAtIndex(1));
    GameLayer* g = game();
    ASSERT_NE(g, nullptr);
    seconds(1.5);
    auto* panel = KTLayer::create();
    KTLabelTTF* notes = ScreenKit::label("", 30, KTColor3B{0, 0, 0});
    panel->addChildAtZWithTag(notes, 0, ScreenTag::kNotesLabel);
    panel->setVisible(false);
    panel->pauseSchedulerAndActions();
    scene()->addChildAtZWithTag(panel, 4, ScreenTag::kPostGamePanel);
    Sharer::sharedSharer()->getUserData()->setNotes(77, true);
    g->backToHome();
    EXPECT_EQ(home(), nullptr);
    EXPECT_EQ(game(), nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isTouchEnabled());
    EXPECT_EQ(text(notes), "77");
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "abtest_atable_show");
}

TEST_F(HomeLayerTest, MoreSlidesTheSettingsInAndBack) {
    SCREEN_OR_SKIP();
    HomeLayer* h = home();
    clickNode(h->getTile(HomeLayer::kMoreTile));
    auto* more = dynamic_cast<MoreLayer*>(scene()->getChildByTag(ScreenTag::kMore));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->getZOrder(), 100);
    EXPECT_FALSE(h->getMenu()->isEnabled());
    EXPECT_FALSE(KTUserDefault::sharedUserDefault()->getBoolForKey("more_badge_5", true));
    seconds(0.4);
    EXPECT_FLOAT_EQ(more->getPositionY(), 0);
    EXPECT_FALSE(h->isVisible());
    EXPECT_FLOAT_EQ(h->getPositionY(), 1136);
    clickNode(more->getBackTile());
    EXPECT_TRUE(h->isVisible());
    EXPECT_TRUE(h->getMenu()->isEnabled());
    seconds(0.4);
    EXPECT_FLOAT_EQ(h->getPositionY(), 0);
    EXPECT_EQ(scene()->getChildByTag(ScreenTag::kMore), nullptr);
    // The tiles work again.
    ASSERT_NE(openList(3), nullptr);
}

TEST_F(HomeLayerTest, TheSocialPageQuestionOpensThePageAndIsNotAskedAgain) {
    SCREEN_OR_SKIP();
    KTUserDefault::sharedUserDefault()->setBoolForKey("popup_facebook", true);
    auto* h = HomeLayer::create();
    ASSERT_NE(h, nullptr);
    scene()->removeChildByTagWithCleanup(HomeLayer::kTag, true);
    scene()->addChildAtZWithTag(h, HomeLayer::kZOrder, HomeLayer::kTag);
    PopupLayer* popup = PopupLayer::getVisiblePopup(ScreenTag::kSocialPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(text(popup->getTitleLabel()), "Like us on Facebook.");
    EXPECT_EQ(text(popup->getButtonLabel(0)), "Like");
    EXPECT_EQ(text(popup->getButtonLabel(1)), "No");
    seconds(0.3);
    click(worldCentre(popup->getFirstButton()));
    EXPECT_FALSE(KTUserDefault::sharedUserDefault()->getBoolForKey("popup_facebook", true));
    EXPECT_EQ(linesOf(platformFile("urls.log")).size(), 1u);  // one link recorded
    seconds(0.3);
    EXPECT_EQ(PopupLayer::getVisiblePopup(ScreenTag::kSocialPopup), nullptr);
}

TEST_F(HomeLayerTest, APromotionIconIsShownClickedAndGoneWithTheGame) {
    SCREEN_OR_SKIP();
    // The switch is on and the sequel is not installed.
    KTUserDefault::sharedUserDefault()->setStringForKey(extension::ZHttpFileLib::kSwitchKey, "1|0");
    ServiceSettings::shared()->setText("sequel_home_url", "https://sequel.example/c?s=2");
    // The daily check's popup has had its shows: it does not cover the icon.
    KTUserDefault::sharedUserDefault()->setIntegerForKey(NewAdLayer::kShowsKey, NewAdLayer::kMaxShows);
    seconds(0.5);  // the screen's own promotion step has run (and found the icon)
    EXPECT_NE(home()->getChildByTag(ScreenTag::kPromotionMenu), nullptr);
    // The settings screen calls it again when it closes: the icon is built anew.
    home()->showPromotionIcon();
    KTNode* menu = home()->getChildByTag(ScreenTag::kPromotionMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "AD_homeicon_show_ios");
    seconds(0.9);
    // Bounced to 0.3 of the window's width.
    auto* item = static_cast<KTNode*>(menu->getChildren()->objectAtIndex(0));
    EXPECT_NEAR(item->getContentSize().width * menu->getScale(), 0.3f * 640, 0.01);
    clickNode(item);
    EXPECT_EQ(openedLinks(), std::vector<std::string>{"https://sequel.example/c?s=2"});
    EXPECT_EQ(KTUserDefault::sharedUserDefault()->getIntegerForKey("kx2_click_ios", 0), 1);
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "AD_homeicon_click_ios");
    GameSubList* relay = openList(4);
    clickNode(relay->cellAtIndex(0));
    EXPECT_EQ(home()->getChildByTag(ScreenTag::kPromotionMenu), nullptr);
}

}  // namespace
}  // namespace kite::test
