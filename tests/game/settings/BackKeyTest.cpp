// Escape, the desktop's back key, pressed on every screen through the shell: it does what the
// screen's Back, Close, Cancel or Exit control does (sound included), closes an open level list,
// and does nothing on the home screen itself or on the board.

#include <gtest/gtest.h>


#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "game/core/GameLayer.h"
#include "game/screens/AboutLayer.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameSubList.h"
#include "game/screens/LanguageLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/screens/ShareLayer.h"
#include "game/screens/SongsPicker.h"
#include "game/screens/ThemeLayer.h"
#include "game/screens/TileMovement.h"
#include "game/settings/SettingsTest.h"

namespace kite::test {
namespace {

class BackKeyTest;

struct EscapeCase {
    const char* name;
    // Brings the screen up; false when it could not.
    std::function<bool(BackKeyTest*)> open;
    // What Escape left behind, checked after the slides.
    std::function<void(BackKeyTest*)> expect;
    // Sounds Escape plays: the control's tap sound, or none.
    size_t sounds;
};

class BackKeyTest : public SettingsTest, public ::testing::WithParamInterface<EscapeCase> {
public:
    using SettingsTest::adOptions;
    using SettingsTest::botTaps;
    using SettingsTest::clickNode;
    using SettingsTest::clickResult;
    using SettingsTest::game;
    using SettingsTest::home;
    using SettingsTest::more;
    using SettingsTest::openMore;
    using SettingsTest::openTile;
    using SettingsTest::popups;
    using SettingsTest::runUntil;
    using SettingsTest::start;
    using SettingsTest::subScreens;

    // Clicks the settings' ad options tile; the screen, once it is in.
    AdOptions* openAdOptions() {
        if (!openMore()) return nullptr;
        clickNode(more()->getTile(MoreLayer::kAdOptions));
        seconds(0.4);
        return adOptions();
    }
    template <class Screen>
    bool openSub(int tile) {
        return openMore() && openTile<Screen>(tile) != nullptr;
    }
    // A settings sub-screen, and over it the screen one of its rows opens.
    template <class Screen>
    bool openFrom(int tile, std::function<KTNode*(Screen*)> row) {
        Screen* first = openMore() ? openTile<Screen>(tile) : nullptr;
        if (!first) return false;
        clickNode(row(first));
        return subScreens().size() == 2;
    }
    // Back on the settings screen, which takes taps again.
    void expectSettings() {
        EXPECT_TRUE(subScreens().empty());
        EXPECT_EQ(adOptions(), nullptr);
        ASSERT_NE(more(), nullptr);
        EXPECT_TRUE(more()->isVisible());
        EXPECT_TRUE(more()->getMenu()->isEnabled());
    }
    // A round lost after a few taps, its continue offer up.
    bool lose() {
        if (!start(kModeRelay, 0) || botTaps(5) != 5) return false;
        KTSprite* light = lightTileOfOpenRow();
        if (!light) return false;
        clickTile(light);
        return shownOffer() != nullptr;
    }
    GameOver* over() { return dynamic_cast<GameOver*>(resultScreen()); }
    ShareLayer* sharePanel() {
        KTArray* children = scene()->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* panel = dynamic_cast<ShareLayer*>(children->objectAtIndex(i))) return panel;
        }
        return nullptr;
    }
    bool openResult() {
        if (!lose()) return false;
        clickEndGame();
        return runUntil(240, [&] { return over() && over()->getNumberOfRunningActions() == 0; });
    }
};

TEST_P(BackKeyTest, EscapeDoesWhatTheScreensBackControlDoes) {
    SCREEN_OR_SKIP();
    const EscapeCase& c = GetParam();
    ASSERT_NE(readyHome(), nullptr);
    ASSERT_TRUE(c.open(this));
    seconds(0.7);  // slides and the level list's lock are over
    m_sound->played.clear();
    pressEscape();
    EXPECT_EQ(m_sound->played.size(), c.sounds);
    seconds(1);
    c.expect(this);
}

const EscapeCase kCases[] = {
    {"home", [](BackKeyTest*) { return true; },
     [](BackKeyTest* t) {
         ASSERT_NE(t->home(), nullptr);
         EXPECT_TRUE(t->home()->isVisible());
         EXPECT_EQ(t->more(), nullptr);
         EXPECT_EQ(t->popups().size(), 0u);
     },
     0},
    {"level list",
     [](BackKeyTest* t) {
         t->clickNode(t->home()->getTile(kModeArcade));
         return t->home()->getLevelList(kModeArcade) != nullptr;
     },
     [](BackKeyTest* t) {
         EXPECT_FALSE(t->home()->getLevelList(kModeArcade)->isVisible());
         EXPECT_EQ(t->game(), nullptr);
         EXPECT_TRUE(t->home()->getMenu()->isEnabled());
     },
     1},
    {"settings", [](BackKeyTest* t) { return t->openMore() != nullptr; },
     [](BackKeyTest* t) {
         EXPECT_EQ(t->more(), nullptr);
         ASSERT_NE(t->home(), nullptr);
         EXPECT_TRUE(t->home()->isVisible());
         EXPECT_TRUE(t->home()->getMenu()->isEnabled());
     },
     1},
    {"songs", [](BackKeyTest* t) { return t->openSub<SongsPicker>(MoreLayer::kSongs); },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"tile movement", [](BackKeyTest* t) { return t->openSub<TileMovement>(MoreLayer::kTilesMovement); },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"theme", [](BackKeyTest* t) { return t->openSub<ThemeLayer>(MoreLayer::kTheme); },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"language", [](BackKeyTest* t) { return t->openSub<LanguageLayer>(MoreLayer::kLanguage); },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"profile", [](BackKeyTest* t) { return t->openSub<ProfileLayer>(MoreLayer::kProfile); },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"statistics",
     [](BackKeyTest* t) {
         return t->openFrom<ProfileLayer>(MoreLayer::kProfile, [](ProfileLayer* p) -> KTNode* { return p->getRow(0); });
     },
     [](BackKeyTest* t) {
         ASSERT_EQ(t->subScreens().size(), 1u);
         EXPECT_NE(dynamic_cast<ProfileLayer*>(t->subScreens()[0]), nullptr);
         EXPECT_TRUE(t->subScreens()[0]->isVisible());
     },
     1},
    {"about", [](BackKeyTest* t) { return t->openSub<AboutLayer>(MoreLayer::kAbout); },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"credits",
     [](BackKeyTest* t) {
         return t->openFrom<AboutLayer>(MoreLayer::kAbout, [](AboutLayer* a) -> KTNode* { return a->getRows()[0]; });
     },
     [](BackKeyTest* t) {
         ASSERT_EQ(t->subScreens().size(), 1u);
         auto* about = dynamic_cast<AboutLayer*>(t->subScreens()[0]);
         ASSERT_NE(about, nullptr);
         for (KTButton* row : about->getRows()) EXPECT_TRUE(row->isEnabled());
     },
     1},
    {"ad options", [](BackKeyTest* t) { return t->openAdOptions() != nullptr; },
     [](BackKeyTest* t) { t->expectSettings(); }, 1},
    {"ad options notice",
     [](BackKeyTest* t) {
         KTUserDefault::sharedUserDefault()->setBoolForKey(AdOptions::kShowAboutKey, true);
         return t->openAdOptions() && t->popups().size() == 1;
     },
     [](BackKeyTest* t) {
         // Its OK: the notice goes, the screen stays, and it comes again next time.
         EXPECT_TRUE(t->popups().empty());
         EXPECT_NE(t->adOptions(), nullptr);
         EXPECT_TRUE(KTUserDefault::sharedUserDefault()->getBoolForKey(AdOptions::kShowAboutKey, false));
     },
     0},
    {"reset question",
     [](BackKeyTest* t) {
         auto* profile = t->openMore() ? t->openTile<ProfileLayer>(MoreLayer::kProfile) : nullptr;
         if (!profile) return false;
         Sharer::sharedSharer()->getUserData()->setNotes(77, true);
         t->clickNode(profile->getReset());
         return t->popups().size() == 1;
     },
     [](BackKeyTest* t) {
         // Its Cancel: nothing is erased and the profile stays.
         EXPECT_TRUE(t->popups().empty());
         EXPECT_EQ(Sharer::sharedSharer()->getUserData()->getNotes(), 77);
         ASSERT_EQ(t->subScreens().size(), 1u);
         EXPECT_NE(dynamic_cast<ProfileLayer*>(t->subScreens()[0]), nullptr);
     },
     0},
    {"board before the first tap", [](BackKeyTest* t) { return t->start(kModeClassic, 0) != nullptr; },
     [](BackKeyTest* t) {
         ASSERT_NE(t->game(), nullptr);
         EXPECT_FALSE(t->game()->isOver());
         EXPECT_EQ(t->home(), nullptr);
         EXPECT_EQ(t->botTaps(3), 3);
     },
     0},
    {"board during a round",
     [](BackKeyTest* t) { return t->start(kModeZen, 0) != nullptr && t->botTaps(3) == 3; },
     [](BackKeyTest* t) {
         ASSERT_NE(t->game(), nullptr);
         EXPECT_FALSE(t->game()->isOver());
         EXPECT_EQ(t->home(), nullptr);
     },
     0},
    {"continue offer", [](BackKeyTest* t) { return t->lose(); },
     [](BackKeyTest* t) {
         // Its End Game: the result screen follows.
         EXPECT_TRUE(t->runUntil(120, [&] { return t->over() != nullptr; }));
     },
     0},
    {"result", [](BackKeyTest* t) { return t->openResult(); },
     [](BackKeyTest* t) {
         // Its Exit: a new home screen, the round gone when its entrance ends.
         ASSERT_TRUE(t->runUntil(240, [&] { return t->home() && t->game() == nullptr; }));
         EXPECT_EQ(t->over(), nullptr);
     },
     1},
    {"share panel",
     [](BackKeyTest* t) {
         if (!t->openResult()) return false;
         t->clickResult(GameOver::kShare);
         return t->runUntil(120, [&] {
             ShareLayer* panel = t->sharePanel();
             return panel && panel->getPanel()->getNumberOfRunningActions() == 0 && panel->getPanel()->getPositionY() == 0;
         });
     },
     [](BackKeyTest* t) {
         // Its Cancel: the panel goes, the result screen stays.
         EXPECT_EQ(t->sharePanel(), nullptr);
         EXPECT_NE(t->over(), nullptr);
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Screens, BackKeyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

class BackKeyListTest : public BackKeyTest {};
class BackKeySlideTest : public BackKeyTest {};

// Escape again right after a screen opened from a settings sub-screen closed (a profile table,
// the credits), at any moment of the slides: the closing screen lets it by, and the screen under
// it, shown again and sliding back, goes back to the settings as its back button does.
TEST_F(BackKeySlideTest, EscapeWhileAClosingScreenSlidesOutGoesToTheScreenUnderIt) {
    SCREEN_OR_SKIP();
    ASSERT_NE(openMore(), nullptr);
    for (const double after : {0.0, 0.1, 0.2, 0.3, 0.5}) {
        for (const bool credits : {false, true}) {
            SCOPED_TRACE(std::string(credits ? "credits" : "profile table") + " after " + std::to_string(after));
            SubScreen* first = nullptr;
            if (credits) {
                auto* about = openTile<AboutLayer>(MoreLayer::kAbout);
                ASSERT_NE(about, nullptr);
                clickNode(about->getRows()[0]);
                first = about;
            } else {
                auto* profile = openTile<ProfileLayer>(MoreLayer::kProfile);
                ASSERT_NE(profile, nullptr);
                clickNode(profile->getRow(1));
                first = profile;
            }
            seconds(0.4);
            ASSERT_EQ(subScreens().size(), 2u);
            pressEscape();
            ASSERT_TRUE(subScreens().back()->isClosing());
            EXPECT_TRUE(first->isVisible());
            seconds(after);
            m_sound->played.clear();
            pressEscape();
            EXPECT_EQ(m_sound->played.size(), 1u);
            seconds(1);
            expectSettings();
            ASSERT_NE(more(), nullptr);
            EXPECT_EQ(more()->getPositionX(), 0);
        }
    }
}

// A level list takes taps from the tap that opened it on, while the tiles stay locked for a
// while: Escape closes it as early, and the tiles then react at once (a tap after the lock's
// end reaches the tile, not a row of the closing list).
TEST_F(BackKeyListTest, EscapeClosesAListFromTheTapThatOpenedIt) {
    SCREEN_OR_SKIP();
    for (const double after : {0.0, 0.33, 0.53}) {
        SCOPED_TRACE(after);
        HomeLayer* h = readyHome();
        ASSERT_NE(h, nullptr);
        clickNode(h->getTile(kModeArcade));
        GameSubList* list = h->getLevelList(kModeArcade);
        ASSERT_TRUE(list && list->isVisible() && list->isTouchEnabled());
        seconds(after);
        ASSERT_FALSE(h->getMenu()->isEnabled());
        m_sound->played.clear();
        pressEscape();
        EXPECT_EQ(m_sound->played.size(), 1u);
        EXPECT_FALSE(list->isTouchEnabled());
        EXPECT_TRUE(h->getMenu()->isEnabled());
        seconds(0.62 - after);
        clickNode(h->getTile(kModeArcade));
        EXPECT_EQ(game(), nullptr);
        // The tile dropped the list in again: no pending hide takes it away.
        seconds(0.7);
        EXPECT_TRUE(list->isVisible() && list->isTouchEnabled());
        // Closed again, for the next round.
        pressEscape();
        seconds(1);
        ASSERT_FALSE(list->isVisible());
    }
}

// The shuffle's flash keeps its list, whose rows take no taps until the picked game starts:
// Escape leaves both alone.
TEST_F(BackKeyListTest, EscapeLeavesTheShufflesPickAlone) {
    SCREEN_OR_SKIP();
    HomeLayer* h = readyHome();
    ASSERT_NE(h, nullptr);
    scriptScreenRandom({7});  // Arcade, its third row
    clickNode(h->getTile(HomeLayer::kShuffleTile));
    GameSubList* list = h->getLevelList(kModeArcade);
    ASSERT_TRUE(list && list->isVisible());
    for (const double at : {0.0, 0.7}) {
        SCOPED_TRACE(at);
        seconds(at);
        m_sound->played.clear();
        pressEscape();
        EXPECT_TRUE(m_sound->played.empty());
        EXPECT_TRUE(list->isVisible());
        EXPECT_FALSE(list->isTouchEnabled());
    }
    ASSERT_TRUE(runUntil(60, [&] { return game() != nullptr; }));
    EXPECT_EQ(scene()->getTag(), kModeArcade);
    EXPECT_EQ(game()->getSubMode(), 2);
}

}  // namespace
}  // namespace kite::test
