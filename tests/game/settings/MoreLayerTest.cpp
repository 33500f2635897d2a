// The settings screen: its twelve tiles, the sound cycle, the tap animation, badges, the ad
// switch, double clicks and the language change, all through clicks in the window.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/KTInteger.h"
#include "base/KTNotificationCenter.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/ModeKeys.h"
#include "game/core/UserData.h"
#include "game/screens/AboutLayer.h"
#include "game/screens/LanguageLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/SongsPicker.h"
#include "game/screens/ThemeLayer.h"
#include "game/screens/TileMovement.h"
#include "game/screens/AdOptions.h"
#include "game/services/Helper.h"
#include "game/services/LinuxServices.h"
#include "game/services/ServiceSettings.h"
#include "game/settings/SettingsTest.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

class MoreLayerTest : public SettingsTest {};

TEST_F(MoreLayerTest, TwelveTilesInACheckerboardEachWithItsAction) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    // Set before the clicks so that the More Game tile has an address to open.
    ServiceSettings::shared()->setText("maker_page_url", "https://tonvale.example/maker");
    using Opens = std::function<bool(SubScreen*)>;
    // Takes the result of a dynamic_cast to whichever screen type a row names; a null pointer
    // means that a different screen opened.
    auto is = [](auto* typed) { return typed != nullptr; };
    const struct {
        bool black;
        const char* text;
        // Tiles 1 to 11 set either this or "acted", never both. The test loop picks its branch by
        // whether this one is empty.
        Opens opens;  // null: no sub-screen
        // Run after the click and the wait. It checks the tile's effect and, where something
        // opened over the settings, closes it again for the next tile.
        std::function<bool()> acted;
    } tiles[] = {
        {true, "Back", nullptr, nullptr},
        {false, "Ad Options", nullptr, [&] {
             // Up from below while the settings move up and hide; Back brings them down again.
             AdOptions* a = adOptions();
             // The settings must be exactly one screen height up, at 1136, hidden and with their
             // menu off, while the ad options rest at 0.
             if (!a || m->isVisible() || m->getMenu()->isEnabled() || std::abs(m->getPositionY() - 1136) > 0.01f ||
                 std::abs(a->getPositionY()) > 0.01f) {
                 return false;
             }
             clickNode(a->getCell(AdOptions::kBackTag));
             seconds(0.4);
             return adOptions() == nullptr && m->isVisible() && std::abs(m->getPositionY()) < 0.01f;
         }},
        {false, "Profile", [&](SubScreen* s) { return is(dynamic_cast<ProfileLayer*>(s)); }, nullptr},
        {true, "Leaderboard", nullptr, [&] {
             // The count must be exactly 1, so a click that showed the view twice fails here. The
             // popup is then closed, and a failure to close it fails the row too.
             const bool shown = static_cast<LocalLeaderboard*>(PlatformServices::shared()->leaderboard())->viewsShown() == 1;
             return shown && closePopup(LocalLeaderboard::kBoardsTag);
         }},
        {true, "Songs", [&](SubScreen* s) { return is(dynamic_cast<SongsPicker*>(s)); }, nullptr},
        {false, "Tap Animation: ON", nullptr, [&] { return text(m->getLabel(5)) == "Tap Animation: OFF"; }},
        {false, "Sound: Piano", nullptr, [&] { return text(m->getLabel(6)) == "Sound: Default"; }},
        {true, "Tiles Movement", [&](SubScreen* s) { return is(dynamic_cast<TileMovement*>(s)); }, nullptr},
        {true, "Theme", [&](SubScreen* s) { return is(dynamic_cast<ThemeLayer*>(s)); }, nullptr},
        {false, "Language", [&](SubScreen* s) { return is(dynamic_cast<LanguageLayer*>(s)); }, nullptr},
        {false, "More Game", nullptr, [&] { return openedLinks() == std::vector<std::string>{"https://tonvale.example/maker"}; }},
        {true, "About", [&](SubScreen* s) { return is(dynamic_cast<AboutLayer*>(s)); }, nullptr},
    };
    // Starts at 1 because Back has neither function set, and calling an empty std::function
    // throws. Back is tested after the loop, since it leaves this screen.
    for (int i = 1; i < MoreLayer::kTileCount; ++i) {
        SCOPED_TRACE(i);
        KTMenuItemSprite* tile = m->getTile(i);
        const KTPoint centre = worldCentre(tile);
        // Two columns of 320 units: even tiles are centred at 160 and odd ones at 480.
        EXPECT_FLOAT_EQ(centre.x, i % 2 ? 480 : 160);
        // Six rows of 1136 / 6 units, counted down from the top. Tile 2 is in row 1, so its centre
        // is at 1136 - 94.67 - 189.33 = 852.
        EXPECT_NEAR(centre.y, 1136 - 1136.0 / 12 - 1136.0 / 6 * (i / 2), 0.01);
        // A tile reaches 160 by 94.67 units from its centre, so this point lies just inside its
        // lower left corner, away from the text in the middle.
        const KTColor4B corner = pixelAt(centre + KTPoint(-140, -80));
        // The red channel alone is enough to tell black from white.
        EXPECT_EQ(corner.r, tiles[i].black ? 0 : 255);
        EXPECT_EQ(rgb(m->getLabel(i)->getColor()), tiles[i].black ? "255,255,255" : "0,0,0");
        EXPECT_EQ(text(m->getLabel(i)), tiles[i].text);

        clickNode(tile);
        seconds(0.4);
        std::vector<SubScreen*> screens = subScreens();
        if (tiles[i].opens) {
            ASSERT_EQ(screens.size(), 1u);
            EXPECT_TRUE(tiles[i].opens(screens[0]));
            EXPECT_FALSE(m->getMenu()->isEnabled());
            EXPECT_FALSE(m->isVisible());
            EXPECT_FLOAT_EQ(screens[0]->getPositionX(), 0);
            // The settings wait one screen width to the left while a sub-screen is open.
            EXPECT_FLOAT_EQ(m->getPositionX(), -640);
            // Each tile must bring the settings back to where they were, because the next pass
            // reads pixels and clicks on the same screen.
            back(screens[0]);
            EXPECT_TRUE(subScreens().empty());
            EXPECT_TRUE(m->isVisible());
            EXPECT_FLOAT_EQ(m->getPositionX(), 0);
        } else {
            EXPECT_TRUE(screens.empty());
            EXPECT_TRUE(tiles[i].acted());
        }
        EXPECT_TRUE(m->getMenu()->isEnabled());
    }
    // Back: home again, its tiles working.
    EXPECT_EQ(text(m->getLabel(0)), "Back");
    clickNode(m->getTile(0));
    seconds(0.4);
    EXPECT_EQ(more(), nullptr);
    ASSERT_NE(home(), nullptr);
    EXPECT_TRUE(home()->isVisible());
    EXPECT_TRUE(home()->getMenu()->isEnabled());
    EXPECT_FLOAT_EQ(home()->getPositionY(), 0);
    // The count covers the whole test: More Game opened its link once and no other tile opened
    // one.
    EXPECT_EQ(openedLinks().size(), 1u);
}

// The desktop has no leaderboard view: the tile lists each local board's best.
TEST_F(MoreLayerTest, TheLeaderboardTileListsEachLocalBoardsBest) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    clickNode(m->getTile(MoreLayer::kLeaderboard));
    seconds(0.4);
    PopupLayer* popup = PopupLayer::getVisiblePopup(LocalLeaderboard::kBoardsTag);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(text(popup->getTitleLabel()), "Leaderboard");
    // With no score submitted, the popup shows a message in place of an empty list.
    EXPECT_EQ(text(popup->getMessageLabel()), "No scores yet.");
    ASSERT_TRUE(closePopup(LocalLeaderboard::kBoardsTag));

    Helper* helper = Sharer::sharedSharer()->getHelper();
    // Two boards get two scores each, to show which one is kept: Arcade the higher (90 over 77),
    // Classic the lower (12345 over 14250), whichever came first.
    helper->submitScore(ModeKeys::modeIndex(kModeArcade, 0), 77);
    helper->submitScore(ModeKeys::modeIndex(kModeClassic, 1), 14250);
    helper->submitScore(ModeKeys::modeIndex(kModeArcade, 0), 90);
    helper->submitScore(ModeKeys::modeIndex(kModeClassic, 1), 12345);
    helper->submitScore(ModeKeys::modeIndex(kModeRush, 0), 5250);
    clickNode(m->getTile(MoreLayer::kLeaderboard));
    seconds(0.4);
    popup = PopupLayer::getVisiblePopup(LocalLeaderboard::kBoardsTag);
    ASSERT_NE(popup, nullptr);
    // Classic and Rush scores are whole thousandths, so 12345 reads 12.345 and 5250 reads 5.250,
    // while Arcade's 90 is shown as it is. Boards without a score have no line.
    EXPECT_EQ(text(popup->getMessageLabel()), "Arcade Normal: 90\nClassic 50: 12.345\"\nRush Normal: 5.250/s");
    ASSERT_TRUE(closePopup(LocalLeaderboard::kBoardsTag));
    EXPECT_TRUE(m->getMenu()->isEnabled());
}

// More Game without the makers' page, or one the desktop does not take, says so.
TEST_F(MoreLayerTest, MoreGamesSaysWhenItsLinkIsNotAvailable) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    // The link counts as available only in the last case. In the first two the desktop would
    // accept, so it is the address alone that fails; in the third the address is good and the
    // desktop refuses.
    const struct {
        const char* what;
        const char* address;
        bool desktopTakes;
        bool available;
    } cases[] = {
        {"not set", "", true, false},
        {"not a link the desktop opens", "http://tonvale.example/maker", true, false},
        {"refused by the desktop", "https://tonvale.example/maker", false, false},
        {"opened", "https://tonvale.example/maker", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The address changes while the same settings screen stays open, so the tile has to read
        // it at the click and not when the screen is built.
        ServiceSettings::shared()->setText("maker_page_url", c.address);
        clickWithDesktop(m->getTile(MoreLayer::kMoreGames), c.desktopTakes);
        PopupLayer* popup = PopupLayer::getVisiblePopup(Helper::kLinkPopupTag);
        EXPECT_EQ(popup == nullptr, c.available);
        if (popup) {
            EXPECT_EQ(text(popup->getMessageLabel()), "This link is not available.");
            // Closed in each pass, or the next lookup by this tag could find the old popup.
            EXPECT_TRUE(closePopup(Helper::kLinkPopupTag));
        }
    }
}

TEST_F(MoreLayerTest, TheSoundTileCyclesFromEveryModeAndTheClickSoundsLikeTheNewMode) {
    SCREEN_OR_SKIP();
    // The order of the rows is the order of the cycle: modes 1, 2, 3, 4, 0 and then 1 again.
    const struct {
        int mode;
        const char* text;
        // The label expected on the "effect_sound" event. Mode 4 reports its tile text here,
        // unlike the other modes.
        const char* label;
        const char* played;  // prefix of the click's sound; empty: silent
    } cycle[] = {{1, "Sound: Piano", "sound_piano", "sound"},
                 {2, "Sound: Default", "sound_default", "touch.m4a"},
                 {3, "Sound: Typewriter", "sound_typewriter", "typewriter.wav"},
                 {4, "Piano & no clap", "Piano & no clap", "sound"},
                 {0, "Sound: OFF", "sound_off", ""}};
    // Five starts with five clicks each: every start goes once round the cycle and ends on the
    // mode it began with.
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        // Set before the settings open, so the first label check covers the text that a newly
        // built screen takes from the mode.
        Sharer::sharedSharer()->setSoundMode(cycle[start].mode);
        MoreLayer* m = openMore();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(text(m->getLabel(MoreLayer::kSound)), cycle[start].text);
        for (int step = 1; step <= 5; ++step) {
            // The remainder wraps the cycle. From start 3, mode 4, step 1 gives row 4, which is
            // mode 0, and step 2 gives row 0, which is mode 1.
            const auto& next = cycle[(start + step) % 5];
            // Emptied before each click, so the size check below counts the sounds of this click
            // alone.
            m_sound->played.clear();
            clickNode(m->getTile(MoreLayer::kSound));
            EXPECT_EQ(Sharer::sharedSharer()->getSoundMode(), next.mode);
            EXPECT_EQ(text(m->getLabel(MoreLayer::kSound)), next.text);
            EXPECT_EQ(lastEventLabel("effect_sound"), next.label);
            // An empty prefix marks the silent mode, where the click must play nothing at all.
            if (*next.played) {
                ASSERT_EQ(m_sound->played.size(), 1u);
                // Searching backwards from position 0 can match only at the very start, so a
                // result of 0 means that the name begins with the prefix.
                EXPECT_EQ(m_sound->played[0].rfind(next.played, 0), 0u) << m_sound->played[0];
            } else {
                EXPECT_TRUE(m_sound->played.empty());
            }
        }
        // Leaves the settings so that the next start opens a new screen for its own mode.
        clickNode(m->getTile(MoreLayer::kBack));
        seconds(0.4);
    }
    // Reaching the typewriter counted as the tile's first use.
    EXPECT_FALSE(store()->getBoolForKey("sound_badge", true));
}

TEST_F(MoreLayerTest, TapAnimationOffWritesBothKeysAndTheNextGameHasNoTapAnimation) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    clickNode(m->getTile(MoreLayer::kTapAnimation));
    EXPECT_EQ(text(m->getLabel(MoreLayer::kTapAnimation)), "Tap Animation: OFF");
    // Both keys are read with true as the default, so each must really have been stored as false.
    EXPECT_FALSE(store()->getBoolForKey("notifycation_message", true));
    EXPECT_FALSE(store()->getBoolForKey("tap_animation", true));
    // Looks in the file itself, because the two reads above could be answered from memory before
    // anything is saved.
    EXPECT_NE(storedFile().find("tap_animation"), std::string::npos);  // flushed
    EXPECT_EQ(lastEventLabel("setting"), "notifycation_message_off");
    // The checks below call back(), which is undefined on an empty list, so the test has to stop
    // here if no event was recorded.
    ASSERT_FALSE(MobClickCpp::recentEvents().empty());
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "notification_msg_off");
    EXPECT_EQ(MobClickCpp::recentEvents().back().attributes.at("notification_off"), "Off");
    clickNode(m->getTile(MoreLayer::kBack));

    // A tapped tile keeps its size: no shrink-and-grow animation runs on it.
    GameLayer* g = start(0, 1);
    ASSERT_NE(g, nullptr);
    KTSprite* tile = g->getTappableTile(0);
    ASSERT_NE(tile, nullptr);
    // Taken before the click, because the tile is compared with its own earlier size and not with
    // a fixed number.
    const float scale = tile->getScaleX();
    clickTile(tile);
    EXPECT_FLOAT_EQ(tile->getScaleX(), scale);
    // Needed beside the size check: an animation that has just begun may not have changed the
    // scale yet.
    EXPECT_EQ(tile->getNumberOfRunningActions(), 0u);

    // And on again.
    readyHome();
    m = openMore();
    ASSERT_NE(m, nullptr);
    // This is a newly opened screen, so OFF has to come from the stored setting and not from the
    // label clicked earlier.
    EXPECT_EQ(text(m->getLabel(MoreLayer::kTapAnimation)), "Tap Animation: OFF");
    clickNode(m->getTile(MoreLayer::kTapAnimation));
    // Here the default is false, so the true must come from the store.
    EXPECT_TRUE(store()->getBoolForKey("tap_animation", false));
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "notification_msg_on");
}

TEST_F(MoreLayerTest, AdsOffShowAdRemovedOnADisabledTile) {
    SCREEN_OR_SKIP();
    // Done before the settings open, so the tile is built for a player without ads.
    Sharer::sharedSharer()->getUserData()->setAdEnabled(false);
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(text(m->getLabel(MoreLayer::kAdOptions)), "Ad Removed");
    EXPECT_FALSE(m->getTile(MoreLayer::kAdOptions)->isEnabled());
    // A click on the disabled tile must have no effect, which is checked after the time a slide
    // would take.
    clickNode(m->getTile(MoreLayer::kAdOptions));
    seconds(0.4);
    EXPECT_TRUE(subScreens().empty());
}

TEST_F(MoreLayerTest, BadgesOnThemeForNoticesAndOnAboutUntilItIsVisited) {
    SCREEN_OR_SKIP();
    store()->setIntegerForKey("NEW_VERSION", 20);
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    // The badge is a child of the tile's label, so a null result means that the tile has none.
    auto badge = [&](int tile) { return m->getLabel(tile)->getChildByTag(ScreenTag::kBadge); };
    EXPECT_EQ(badge(MoreLayer::kTheme), nullptr);
    ASSERT_NE(badge(MoreLayer::kAbout), nullptr);
    // The badge sits on the label's top-right corner.
    EXPECT_FLOAT_EQ(badge(MoreLayer::kAbout)->getPositionX(), m->getLabel(MoreLayer::kAbout)->getContentSize().width);

    KTNotificationCenter* centre = KTNotificationCenter::sharedNotificationCenter();
    // A count above zero brings the Theme badge. Further down, a count of 0 takes it away again,
    // while a visit to the screen does not.
    centre->postNotification("kNotificationMessageUpdate", KTInteger::create(2));
    EXPECT_NE(badge(MoreLayer::kTheme), nullptr);
    centre->postNotification("kNotificationMessageUpdate", KTNode::create());  // not a count: ignored
    EXPECT_NE(badge(MoreLayer::kTheme), nullptr);
    // A visit of the theme screen keeps it.
    ThemeLayer* theme = openTile<ThemeLayer>(MoreLayer::kTheme);
    ASSERT_NE(theme, nullptr);
    back(theme);
    EXPECT_NE(badge(MoreLayer::kTheme), nullptr);
    centre->postNotification("kNotificationMessageUpdate", KTInteger::create(0));
    EXPECT_EQ(badge(MoreLayer::kTheme), nullptr);

    // The first visit of About removes its badge for good.
    AboutLayer* about = openTile<AboutLayer>(MoreLayer::kAbout);
    ASSERT_NE(about, nullptr);
    // Checked while About is still open: the badge goes with the visit itself, not with the way
    // back.
    EXPECT_EQ(badge(MoreLayer::kAbout), nullptr);
    EXPECT_TRUE(Sharer::sharedSharer()->getUserData()->isNewVersionNoticeSeen());
    back(about);
    clickNode(m->getTile(MoreLayer::kBack));
    m = openMore();
    ASSERT_NE(m, nullptr);
    // The settings were left and opened again, so this shows that the visit is remembered beyond
    // the first screen's labels.
    EXPECT_EQ(m->getLabel(MoreLayer::kAbout)->getChildByTag(ScreenTag::kBadge), nullptr);
}

TEST_F(MoreLayerTest, ADoubleClickOnATileOpensOneScreen) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    for (int tile : {MoreLayer::kAdOptions, MoreLayer::kProfile, MoreLayer::kSongs, MoreLayer::kTilesMovement,
                     MoreLayer::kTheme, MoreLayer::kLanguage, MoreLayer::kAbout}) {
        SCOPED_TRACE(tile);
        clickNode(m->getTile(tile));
        // No time is run between the clicks, so this one comes while the first click's slide is
        // under way.
        clickNode(m->getTile(tile));
        // Another tile during the slide does nothing either.
        clickNode(m->getTile(tile == MoreLayer::kSongs ? MoreLayer::kTheme : MoreLayer::kSongs));
        seconds(0.4);
        // The ad options are found through their own lookup and closed with their own Back cell,
        // so they can't share the checks for sub-screens below.
        if (tile == MoreLayer::kAdOptions) {
            ASSERT_NE(adOptions(), nullptr);
            clickNode(adOptions()->getCell(AdOptions::kBackTag));
            seconds(0.4);
            EXPECT_EQ(adOptions(), nullptr);
            EXPECT_TRUE(subScreens().empty());
            continue;
        }
        // A size of exactly 1 rules out both a second copy of the screen and the other tile's
        // screen.
        ASSERT_EQ(subScreens().size(), 1u);
        back(subScreens()[0]);
        EXPECT_TRUE(subScreens().empty());
    }
}

TEST_F(MoreLayerTest, ALanguageChangeRelabelsEveryTile) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    // Switched away from the starting ON, so the relabelling has to follow the current setting.
    clickNode(m->getTile(MoreLayer::kTapAnimation));  // OFF
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    strings->setLanguage(5);  // German
    // Posted by hand, as no language screen takes part here. The strings are switched first
    // because the tiles look up their new texts when they hear this.
    KTNotificationCenter::sharedNotificationCenter()->postNotification("kNotificationLanguageChanged",
                                                                       KTInteger::create(5));
    // The keys stand in tile order, and the two tiles that show a state use the key of their
    // present state.
    const char* keys[] = {"Back",        "Ad Options",  "Profile", "Leaderboard", "Songs",     "Tap Animation: OFF",
                          "Sound: Piano", "Tiles Movement", "Theme", "Language",  "More Game", "About"};
    for (int i = 0; i < MoreLayer::kTileCount; ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(text(m->getLabel(i)), strings->getString(keys[i]));
        // Every label fits its tile.
        const KTLabelTTF* label = m->getLabel(i);
        // The drawn width, scale included, may be at most 270 units, which is a tile's 320 less
        // 50. The 0.01 allows for rounding.
        EXPECT_LE(label->getContentSize().width * label->getScaleX(), 320 - 50 + 0.01);
    }
    // Shows that German really has its own text, since the loop would also pass if each lookup
    // gave back its key.
    EXPECT_NE(strings->getString("Songs"), "Songs");
    // The tap-animation tile still toggles in the new language.
    clickNode(m->getTile(MoreLayer::kTapAnimation));
    // The setting was OFF, so the click must turn it ON; the toggle can't depend on the English
    // wording of the label.
    EXPECT_EQ(text(m->getLabel(MoreLayer::kTapAnimation)), strings->getString("Tap Animation: ON"));
}

}  // namespace
}  // namespace kite::test
