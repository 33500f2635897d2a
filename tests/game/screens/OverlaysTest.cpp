// The overlays over the screens: the daily award card, the share panel, the boost-start
// tutorial overlay and the loading overlay, in the running game.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/KTArray.h"
#include "game/ScreenTest.h"
#include "game/core/LocalizedString.h"
#include "game/app/AppDelegate.h"
#include "game/core/UserData.h"
#include "game/core/GameLayer.h"
#include "game/screens/AwardLayer.h"
#include "game/dev/DevOverlaysScene.h"
#include "game/screens/GameTileGuidLayer.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/LoadingLayer.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ShareLayer.h"
#include "game/services/Helper.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTFileUtils.h"
#include "platform/KTTextRenderer.h"
#include "platform/KTUserDefault.h"
#include "text/KTLabelTTF.h"
#include "scene/KTSprite.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {

// Counts the calls of its member callbacks.
class CallCounter : public KTObject {
public:
    void call() { ++calls; }
    void item(KTObject*) { ++calls; }
    int calls = 0;
};

}  // namespace

namespace kite::test {

class OverlaysTest : public ScreenTest {
protected:
    // Half the pixels of the design size: the overlays are checked by their state and by
    // pixels well inside their areas.
    OverlaysTest() {
        m_windowWidth = kWidth / 2;
        m_windowHeight = kHeight / 2;
    }

    void beforeFirstFrame() override { m_shownWithoutScene = LoadingLayer::show(LoadingLayer::kFullScreen); }

    void TearDown() override {
        LoadingLayer::hide();
        GameTileGuidLayer::purge();
        ScreenTest::TearDown();
    }

    HomeLayer* home() { return dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag)); }
    AwardLayer* award() { return dynamic_cast<AwardLayer*>(scene()->getChildByTag(AwardLayer::kTag)); }
    int notes() { return Sharer::sharedSharer()->getUserData()->getNotes(); }
    KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    KTSize win() { return KTDirector::sharedDirector()->getWinSize(); }

    // The children of the scene of one class.
    template <typename T>
    std::vector<T*> sceneChildren() {
        std::vector<T*> found;
        KTArray* children = scene()->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* child = dynamic_cast<T*>(children->objectAtIndex(i))) found.push_back(child);
        }
        return found;
    }
    ShareLayer* sharePanel() {
        const std::vector<ShareLayer*> panels = sceneChildren<ShareLayer>();
        return panels.empty() ? nullptr : panels.back();
    }

    // The analytics events of an id, in order.
    static std::vector<AnalyticsEvent> events(const std::string& id) {
        std::vector<AnalyticsEvent> found;
        for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) {
            if (e.id == id) found.push_back(e);
        }
        return found;
    }

    // A full-screen white layer standing for a screen under an overlay, above the home screen.
    KTLayerColor* addWhiteScreen() {
        KTLayerColor* white = KTLayerColor::createWithColor(KTColor4B{255, 255, 255, 255});
        scene()->addChildAtZ(white, 50);
        return white;
    }
    TouchCounter* addRecorder(int priority) {
        TouchCounter* recorder = TouchCounter::create(priority);
        scene()->addChildAtZ(recorder, 60);
        return recorder;
    }

    // A press at one point, a move to another and the release there.
    void pressMoveRelease(const KTPoint& from, const KTPoint& to, const std::function<void()>& whilePressed = {}) {
        int x = 0, y = 0;
        toPixel(from, &x, &y);
        push(SDL_MOUSEBUTTONDOWN, x, y);
        frames(1);
        if (whilePressed) whilePressed();
        toPixel(to, &x, &y);
        push(SDL_MOUSEMOTION, x, y);
        frames(1);
        push(SDL_MOUSEBUTTONUP, x, y);
        frames(1);
    }

    bool m_shownWithoutScene = true;
};

// ---- the daily award ----

class AwardTest : public OverlaysTest {
protected:
    AwardTest() { m_awardDue = true; }
};

TEST_F(AwardTest, NewPlayerIsCreditedAtTheDecisionAndTheCardFliesToTheCounter) {
    SCREEN_OR_SKIP();
    HomeLayer* screen = home();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen->getNotesLabel()), "0");
    // A post-game panel in the scene hears of the new balance when the card arrives.
    KTNode* panel = KTNode::create();
    KTLabelTTF* panelNotes = KTLabelTTF::createWithString("0", "Arial", 20);
    panel->addChildAtZWithTag(panelNotes, 0, ScreenTag::kNotesLabel);
    scene()->addChildAtZWithTag(panel, 1, ScreenTag::kPostGamePanel);

    ASSERT_TRUE(runUntil(30, [&] { return award() != nullptr; }));
    // The day and the notes are flushed before the card shows: what the store file holds once
    // the writes handed so far have ended is what a game killed at this moment would find.
    KTUserDefault::sharedUserDefault()->waitForWrites();
    const std::string storeFile = KTFileUtils::sharedFileUtils()->getWritablePath() + "UserDefaults.plist";
    const std::string atDecision = storeFile + ".at-decision";
    fs::copy_file(storeFile, atDecision);
    AwardLayer* card = award();
    EXPECT_EQ(text(card->getTitleLabel()), "New-User Award!");
    EXPECT_EQ(text(card->getAmountLabel()), "1000");
    EXPECT_EQ(notes(), 1000);
    EXPECT_EQ(text(screen->getNotesLabel()), "0");  // until the card arrives
    EXPECT_TRUE(events("notes_user").empty());

    // The card takes every click for 2.25 s, then lets them through.
    clickNode(screen->getTile(0));
    EXPECT_EQ(screen->getLevelList(0), nullptr);
    seconds(2.1);
    clickNode(screen->getTile(0));
    EXPECT_EQ(screen->getLevelList(0), nullptr);
    EXPECT_EQ(sceneChildren<AwardLayer>().size(), 1u);  // the second check of the entrance gave nothing
    seconds(0.2);
    clickNode(screen->getTile(0));
    EXPECT_NE(screen->getLevelList(0), nullptr);

    // The arrival: the event with the balance, the counter's pop with the new balance, the panel.
    ASSERT_TRUE(runUntil(60, [&] { return !events("notes_user").empty(); }));
    EXPECT_EQ(events("notes_user").size(), 1u);
    EXPECT_EQ(events("notes_user")[0].counter, 1000);
    EXPECT_EQ(text(screen->getNotesLabel()), "1000");
    EXPECT_GT(screen->getNotesCounter()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(text(panelNotes), "1000");
    EXPECT_EQ(events("abtest_atable_show").size(), 1u);
    seconds(2.1);
    EXPECT_EQ(award(), nullptr);
    EXPECT_EQ(notes(), 1000);

    // A fresh store on the file as it was at the decision.
    KTUserDefault::purgeSharedUserDefault();
    fs::copy_file(atDecision, storeFile, fs::copy_options::overwrite_existing);
    EXPECT_EQ(store()->getIntegerForKey("date_of_award", 0), WallClock::today());
    EXPECT_EQ(UserData::create()->getNotes(), 1000);
}

// A round started before the home screen's award check (as the command line starts one at
// launch) is never covered by the card: the award waits for the home screen it returns to.
TEST_F(AwardTest, ARoundStartedAtOnceIsNotCoveredAndTheAwardWaitsForHome) {
    SCREEN_OR_SKIP();
    ASSERT_NE(home(), nullptr);
    ASSERT_EQ(award(), nullptr);
    ASSERT_TRUE(home()->startGame(kModeClassic, 0));
    seconds(1.5);
    EXPECT_EQ(award(), nullptr);
    EXPECT_EQ(notes(), 0);
    auto* game = dynamic_cast<GameLayer*>(scene()->getChildByTag(ScreenTag::kGameLayer));
    ASSERT_NE(game, nullptr);
    game->backToHome();
    ASSERT_TRUE(runUntil(120, [&] { return award() != nullptr; }));
    EXPECT_EQ(notes(), 1000);
}

TEST_F(OverlaysTest, AwardAmountsAndDays) {
    SCREEN_OR_SKIP();
    EXPECT_EQ(award(), nullptr);  // the fixture took today's award
    struct Case {
        bool newUser;
        unsigned r;
        const char* title;
        int amount;
    };
    const Case cases[] = {
        {true, 7, "New-User Award!", 1000},
        {false, 0, "Daily Check-in Award!", 100},
        {false, ScreenRandom::kMax, "Daily Check-in Award!", 400},
        {false, 10737418, "Daily Check-in Award!", 102},  // 101.5 rounds down to 101, then up to even
        {false, 1u << 30, "Daily Check-in Award!", 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        store()->setIntegerForKey("date_of_award", 0);
        store()->setBoolForKey("is_new_user", c.newUser);
        scriptScreenRandom({c.r});
        const int before = notes();
        AwardLayer::checkDailyAward(scene());
        AwardLayer* card = award();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(text(card->getTitleLabel()), c.title);
        EXPECT_EQ(card->getAmount(), c.amount);
        EXPECT_EQ(notes(), before + c.amount);
        EXPECT_EQ(store()->getIntegerForKey("date_of_award", 0), WallClock::today());
        card->removeFromParentWithCleanup(true);
    }

    // The same day again: nothing.
    const int before = notes();
    AwardLayer::checkDailyAward(scene());
    EXPECT_EQ(award(), nullptr);
    EXPECT_EQ(notes(), before);

    // Only equality with the saved day counts: the clock set back to an awarded day awards again.
    WallClock::set(kToday - 86400);
    AwardLayer::checkDailyAward(scene());
    ASSERT_NE(award(), nullptr);
    EXPECT_GT(notes(), before);
}

// The leftmost and rightmost inked x of a one-line label, in the panel's space.
std::pair<float, float> inkSpan(KTLabelTTF* label) {
    const KTFontDefinition definition = label->fontDefinition();
    KTTextRenderRequest request;
    request.text = label->getString();
    request.fontName = definition.fontName;
    request.fontSize = static_cast<float>(definition.fontSize);
    KTTextBitmap bitmap;
    if (!renderTextToBitmap(request, &bitmap) || bitmap.width == 0) return {0, 0};
    int first = bitmap.width, last = -1;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4 + 3] < 64) continue;
            first = std::min(first, x);
            last = std::max(last, x + 1);
        }
    }
    const float shown = label->getContentSize().width * label->getScaleX();
    const float left = label->getPositionX() - label->getAnchorPoint().x * shown;
    return {left + shown * first / bitmap.width, left + shown * last / bitmap.width};
}

// The amount and the words after it stay a space apart whichever way the words run.
// The welcome award goes to the first start whose home screen reaches the award, whatever the
// starts before it did and saved, and only once.
TEST_F(OverlaysTest, TheWelcomeAwardWaitsForTheFirstStartThatReachesIt) {
    // A start as the launch makes it, up to the home screen.
    auto launch = [] {
        AppDelegate::markNewUser();
        AppDelegate::resetDailyBests();
    };
    // Writes from now on never reach the disk, as when the game is killed during them.
    auto killedFromNowOn = [this] {
        store()->waitForWrites();
        KTUserDefault::setFileWriter([](const std::string&, const std::string&) { return false; });
    };
    // The game ends: closed (what the store holds is written at the exit), or killed.
    auto end = [&killedFromNowOn](bool killed) {
        Sharer::purgeSharer();
        if (killed) killedFromNowOn();
        KTUserDefault::purgeSharedUserDefault();
        KTUserDefault::setFileWriter(nullptr);
    };
    enum class FirstRun { ClosedBeforeTheAward, ARoundFromTheCommandLine, KilledDuringTheAwardsSave };
    for (FirstRun run :
         {FirstRun::ClosedBeforeTheAward, FirstRun::ARoundFromTheCommandLine, FirstRun::KilledDuringTheAwardsSave}) {
        SCOPED_TRACE(static_cast<int>(run));
        WallClock::set(kToday);
        end(false);
        fs::remove(store()->getStoreFilePath());
        end(false);
        launch();
        int earned = 0;
        if (run == FirstRun::ARoundFromTheCommandLine) {
            UserData* data = Sharer::sharedSharer()->getUserData();
            data->addPlays(0, 1, false);
            data->addRoundEarnings(0, 140);
            data->save(false);
            earned = 140;
        }
        if (run == FirstRun::KilledDuringTheAwardsSave) {
            killedFromNowOn();
            scriptScreenRandom({7});
            AwardLayer::checkDailyAward(scene());
            ASSERT_NE(award(), nullptr);
            award()->removeFromParentWithCleanup(true);
        }
        end(run == FirstRun::KilledDuringTheAwardsSave);

        // The next start is still a new player's.
        launch();
        EXPECT_TRUE(store()->getBoolForKey("is_new_user", false));
        AwardLayer::checkDailyAward(scene());
        ASSERT_NE(award(), nullptr);
        EXPECT_EQ(award()->getAmount(), AwardLayer::kNewUserAmount);
        EXPECT_EQ(text(award()->getTitleLabel()), "New-User Award!");
        award()->removeFromParentWithCleanup(true);
        EXPECT_EQ(notes(), earned + 1000);

        // Given once: the days after, the same run or a start later, are daily check-ins.
        WallClock::set(kToday + 86400);
        AwardLayer::checkDailyAward(scene());
        ASSERT_NE(award(), nullptr);
        EXPECT_NE(award()->getAmount(), AwardLayer::kNewUserAmount);
        award()->removeFromParentWithCleanup(true);
        end(false);
        WallClock::set(kToday + 2 * 86400);
        launch();
        EXPECT_FALSE(store()->getBoolForKey("is_new_user", true));
        AwardLayer::checkDailyAward(scene());
        ASSERT_NE(award(), nullptr);
        EXPECT_NE(award()->getAmount(), AwardLayer::kNewUserAmount);
        award()->removeFromParentWithCleanup(true);
    }
    // A player of an earlier version, awarded before this one kept any marker of its own, and
    // with no "is_new_user" saved: a returning player.
    end(false);
    fs::remove(store()->getStoreFilePath());
    end(false);
    store()->setIntegerForKey("date_of_award", 1260000);
    store()->setIntegerForKey("daily_best_date", 1260000);
    store()->flush();
    end(false);
    launch();
    EXPECT_FALSE(store()->getBoolForKey("is_new_user", true));
    AwardLayer::checkDailyAward(scene());
    ASSERT_NE(award(), nullptr);
    EXPECT_EQ(text(award()->getTitleLabel()), "Daily Check-in Award!");
}

TEST_F(OverlaysTest, AwardAmountAndWordsStayApartInBothDirections) {
    SCREEN_OR_SKIP();
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    for (int language : {0, 13}) {  // English, Arabic
        SCOPED_TRACE(LocalizedString::languageCode(language));
        strings->saveLanguage(language);
        strings->loadStrings();
        AwardLayer* card = AwardLayer::create("Award", 1000);
        ASSERT_NE(card, nullptr);
        const auto amount = inkSpan(card->getAmountLabel());
        const auto words = inkSpan(card->getNotesLabel());
        ASSERT_GT(amount.second, amount.first);
        ASSERT_GT(words.second, words.first);
        const float gap = words.first - amount.second;
        EXPECT_GT(gap, 10) << "\"" << card->getAmountLabel()->getString() << "\" \""
                          << card->getNotesLabel()->getString() << "\"";
        EXPECT_LT(gap, 30);
    }
    strings->saveLanguage(0);
    strings->loadStrings();
}

// ---- the share panel ----

TEST_F(OverlaysTest, SharePanelSlidesUpSwallowsClicksAndCancelSharesNothing) {
    SCREEN_OR_SKIP();
    const std::string picture = KTFileUtils::sharedFileUtils()->fullPathForFilename("wuse.jpg");
    Sharer::sharedSharer()->getHelper()->share("My score", picture);  // system 5.0: the game's panel
    ShareLayer* panel = sharePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getText(), "My score");
    EXPECT_EQ(panel->getImagePath(), picture);
    seconds(0.4);
    EXPECT_EQ(panel->getPanel()->getPositionY(), -ShareLayer::kPanelHeight);  // still waiting
    seconds(0.4);
    EXPECT_EQ(panel->getPanel()->getPositionY(), 0);
    EXPECT_EQ(panel->getOpacity(), 160);

    // A click above the panel reaches nothing under it.
    clickNode(home()->getTile(0));
    EXPECT_EQ(home()->getLevelList(0), nullptr);

    // An icon pressed is tinted; released outside it, it shares nothing and gets its colour back.
    MenuItemSprite* twitter = panel->getChoice(ShareLayer::kTwitter);
    auto imageColour = [](MenuItemSprite* item) { return rgb(static_cast<KTSprite*>(item->getNormalImage())->getColor()); };
    pressMoveRelease(worldCentre(twitter), KTPoint(win().width / 2, win().height - 100),
                     [&] { EXPECT_EQ(imageColour(twitter), "166,166,166"); });
    EXPECT_EQ(imageColour(twitter), "255,255,255");
    EXPECT_EQ(sharePanel(), panel);

    // Cancel: the panel slides away in 0.25 s and nothing is shared.
    clickNode(panel->getCancelItem());
    seconds(0.2);
    EXPECT_EQ(sharePanel(), panel);
    seconds(0.1);
    EXPECT_EQ(sharePanel(), nullptr);
    EXPECT_FALSE(fs::exists(path("data/tonvale/platform/shared")));
    EXPECT_FALSE(fs::exists(path("data/tonvale/platform/album")));
}

TEST_F(OverlaysTest, ShareChoicesHandTheTextAndPictureToTheBridge) {
    SCREEN_OR_SKIP();
    ServiceSettings::shared()->setList("compose_services", {"twitter"});
    ServiceSettings::shared()->setFlag("wechat_installed", true);
    const std::string picture = KTFileUtils::sharedFileUtils()->fullPathForFilename("wuse.jpg");
    struct Case {
        int choice;
        const char* made;  // the platform files the choice leaves
        const char* copy;  // the copy of the picture among them
    };
    const Case cases[] = {
        {ShareLayer::kTwitter, "shared/1.txt", "shared/1.jpg"},
        {ShareLayer::kWechat, "messaging/1.json", "messaging/1.jpg"},
        {ShareLayer::kSave, "album/IMG_1.jpg", "album/IMG_1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        Sharer::sharedSharer()->getHelper()->share("My score", picture);
        seconds(0.8);
        ASSERT_NE(sharePanel(), nullptr);
        clickNode(sharePanel()->getChoice(c.choice));
        seconds(0.3);
        EXPECT_EQ(sharePanel(), nullptr);
        EXPECT_TRUE(fs::exists(path(std::string("data/tonvale/platform/") + c.made)));
        EXPECT_EQ(readFile(path(std::string("data/tonvale/platform/") + c.copy)).empty(), false);
    }
    EXPECT_NE(platformFile("shared/1.txt").find("service: twitter\n\nMy score"), std::string::npos);
}

// ---- the tutorial overlay ----

TEST_F(OverlaysTest, TutorialOverlayShowsOnceVeilsAllButTheSquareAndTakesTheTaps) {
    SCREEN_OR_SKIP();
    scene()->removeChildByTagWithCleanup(HomeLayer::kTag, true);
    KTLayerColor* board = addWhiteScreen();
    TouchCounter* game = addRecorder(0);
    TouchCounter* sameLevel = addRecorder(GameTileGuidLayer::kTouchPriority);
    TouchCounter* justAbove = addRecorder(GameTileGuidLayer::kTouchPriority + 1);
    auto* counter = new CallCounter();
    KTMenuItemSprite* item = ScreenKit::textButton("Go", 30, 30, KTColor3B{0, 0, 255}, KTColor3B{255, 255, 255}, counter,
                                                   menu_selector(CallCounter::item));
    KTMenu* menu = KTMenu::createWithItems(item, nullptr);
    menu->setPosition(KTPoint(0, 0));
    const KTPoint centre(win().width / 2, win().height / 2);
    item->setPosition(KTPoint(centre.x + 75, centre.y + 75));
    scene()->addChildAtZ(menu, 70);

    // Hiding an overlay that is not shown changes nothing.
    store()->setBoolForKey("is_first_use_boost_start", true);
    GameTileGuidLayer::hide();
    EXPECT_TRUE(store()->getBoolForKey("is_first_use_boost_start", false));

    GameTileGuidLayer::showIn(board);
    GameTileGuidLayer::showIn(board);
    frames(1);
    EXPECT_EQ(board->getChildrenCount(), 1u);
    const std::vector<AnalyticsEvent> shows = events("must_boost_start_show");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].attributes.at("click_type"), "show");
    EXPECT_EQ(shows[0].counter, 0);

    // The veil outside the square, the board inside it.
    const KTColor4B outside = pixelAt(KTPoint(centre.x - 30, centre.y - 30));
    const KTColor4B inside = pixelAt(KTPoint(centre.x + 30, centre.y + 50));
    EXPECT_NEAR(outside.r, 55, 2);  // white under black at 200 / 255
    EXPECT_EQ(rgb(KTColor3B{inside.r, inside.g, inside.b}), "255,255,255");
    EXPECT_NEAR(pixelAt(KTPoint(centre.x + 30, centre.y + 110)).r, 55, 2);

    // A click in the clear square reaches nothing at -125 or above; the menu at -128 still works.
    click(KTPoint(centre.x + 30, centre.y + 50));
    click(item->getPosition());
    EXPECT_EQ(game->began + sameLevel->began + justAbove->began, 0);
    EXPECT_EQ(counter->calls, 1);

    GameTileGuidLayer::hide();
    EXPECT_FALSE(GameTileGuidLayer::isShown());
    EXPECT_FALSE(store()->getBoolForKey("is_first_use_boost_start", true));
    click(KTPoint(centre.x + 30, centre.y + 50));
    EXPECT_EQ(sameLevel->began, 1);
    counter->release();
}

// ---- the loading overlay ----

TEST_F(OverlaysTest, LoadingShowsOneAtATimeAndForgetsAnOverlayRemovedByTag) {
    SCREEN_OR_SKIP();
    EXPECT_FALSE(m_shownWithoutScene);  // no scene ran yet
    LoadingLayer::hide();               // nothing shown: nothing happens
    EXPECT_EQ(LoadingLayer::current(), nullptr);

    ASSERT_TRUE(LoadingLayer::showDefault());
    LoadingLayer* bar = LoadingLayer::current();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(scene()->getChildByTag(LoadingLayer::kTag), bar);
    EXPECT_FLOAT_EQ(bar->getContentSize().height, 0.08f * win().width);
    EXPECT_FLOAT_EQ(bar->getPositionY(), win().height - 0.08f * win().width);
    EXPECT_FALSE(LoadingLayer::show(LoadingLayer::kFullScreen));
    EXPECT_EQ(LoadingLayer::current(), bar);
    EXPECT_EQ(bar->getStyle(), LoadingLayer::kBar);

    // Removed with the scene's own call, the overlay is forgotten: show works again.
    scene()->removeChildByTagWithCleanup(LoadingLayer::kTag, true);
    EXPECT_EQ(LoadingLayer::current(), nullptr);
    LoadingLayer::hide();
    ASSERT_TRUE(LoadingLayer::show(LoadingLayer::kFullScreen));
    LoadingLayer::hide();
    EXPECT_EQ(scene()->getChildByTag(LoadingLayer::kTag), nullptr);
}

TEST_F(OverlaysTest, LoadingBarLetsClicksThroughAndTheFullScreenBlocksThem) {
    SCREEN_OR_SKIP();
    scene()->removeChildByTagWithCleanup(HomeLayer::kTag, true);
    TouchCounter* below = addRecorder(TouchPriority::kMenu);
    const KTPoint underBar(win().width / 2, win().height - 0.04f * win().width);
    ASSERT_TRUE(LoadingLayer::showDefault());
    click(underBar);
    EXPECT_EQ(below->began, 1);
    LoadingLayer::hide();

    ASSERT_TRUE(LoadingLayer::show(LoadingLayer::kFullScreen));  // no cancel button
    click(underBar);
    click(KTPoint(win().width - 40, 40));
    EXPECT_EQ(below->began, 1);
    EXPECT_NE(LoadingLayer::current(), nullptr);
}

TEST_F(OverlaysTest, LoadingCancelReactsTo30UnitsAroundItsButton) {
    SCREEN_OR_SKIP();
    struct Case {
        float off;  // where the release lands, left of the button's box
        bool cancels;
    };
    for (const Case& c : {Case{20, true}, Case{40, false}}) {
        SCOPED_TRACE(c.off);
        auto* target = new CallCounter();
        ASSERT_TRUE(LoadingLayer::showWithCancel("Waiting", target, callfunc_selector(CallCounter::call)));
        LoadingLayer* overlay = LoadingLayer::current();
        EXPECT_EQ(text(overlay->getLabel()), "Waiting");
        LoadingLayer::setCancelCallback(target, callfunc_selector(CallCounter::call));
        EXPECT_EQ(overlay->getChildrenCount(), LoadingLayer::kDotCount + 2u);  // one button, not two
        KTSprite* button = overlay->getCancelButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getOpacity(), 128);
        const KTRect box = button->getBoundingBox();
        EXPECT_FLOAT_EQ(box.getMaxX(), win().width - 30);
        EXPECT_FLOAT_EQ(box.getMinY(), 30);
        pressMoveRelease(worldCentre(button), KTPoint(box.getMinX() - c.off, box.getMidY()),
                         [&] { EXPECT_EQ(button->getOpacity(), 255); });
        EXPECT_EQ(target->calls, c.cancels ? 1 : 0);
        EXPECT_EQ(LoadingLayer::current() == nullptr, c.cancels);
        if (!c.cancels) {
            EXPECT_EQ(button->getOpacity(), 128);
        }
        LoadingLayer::hide();
        target->release();
    }
}

TEST_F(OverlaysTest, LoadingDotsRunInStepOnA361SecondCycle) {
    SCREEN_OR_SKIP();
    ASSERT_TRUE(LoadingLayer::showDefault());
    LoadingLayer* bar = LoadingLayer::current();
    // The frames at which dots 0 and 4 come into view and leave it.
    std::vector<int> shown[2], hidden[2];
    bool wasVisible[2] = {false, false};
    for (int frame = 0; frame < 260; ++frame) {
        frames(1);
        for (int k = 0; k < 2; ++k) {
            const bool visible = bar->getDot(k * 4)->isVisible();
            if (visible != wasVisible[k]) (visible ? shown[k] : hidden[k]).push_back(frame);
            wasVisible[k] = visible;
        }
    }
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(shown[k].size(), 2u);
        ASSERT_EQ(hidden[k].size(), 1u);
        EXPECT_NEAR((shown[k][1] - shown[k][0]) / 60.0, 3.61, 1.5 / 60);
    }
    // The last dot leaves 0.8 s after the first, and both start the next cycle together.
    EXPECT_NEAR((hidden[1][0] - hidden[0][0]) / 60.0, 0.8, 1.5 / 60);
    EXPECT_EQ(shown[1][1], shown[0][1]);
}

// ---- the developer screen ----

TEST_F(OverlaysTest, DeveloperScreenShowsEveryOverlayAboveItself) {
    SCREEN_OR_SKIP();
    DevOverlaysLayer::openAtNextFrame();
    frames(2);
    const std::vector<DevOverlaysLayer*> screens = sceneChildren<DevOverlaysLayer>();
    ASSERT_EQ(screens.size(), 1u);
    DevOverlaysLayer* dev = screens[0];
    const int before = notes();

    clickNode(dev->getButton(DevOverlaysLayer::kAward));
    ASSERT_NE(award(), nullptr);
    EXPECT_GT(award()->getZOrder(), dev->getZOrder());
    EXPECT_EQ(notes(), before);  // the card alone: nothing credited
    award()->removeFromParentWithCleanup(true);

    clickNode(dev->getButton(DevOverlaysLayer::kShare));
    ASSERT_NE(sharePanel(), nullptr);
    EXPECT_GT(sharePanel()->getZOrder(), dev->getZOrder());
    seconds(0.8);
    clickNode(sharePanel()->getCancelItem());
    seconds(0.3);
    EXPECT_EQ(sharePanel(), nullptr);

    // The tutorial overlay comes and goes without retiring the player's tutorial.
    clickNode(dev->getButton(DevOverlaysLayer::kTutorial));
    EXPECT_TRUE(GameTileGuidLayer::isShown());
    clickNode(dev->getButton(DevOverlaysLayer::kTutorial));
    EXPECT_FALSE(GameTileGuidLayer::isShown());
    EXPECT_TRUE(store()->getBoolForKey("is_first_use_boost_start", true));

    clickNode(dev->getButton(DevOverlaysLayer::kLoadingBar));
    ASSERT_NE(LoadingLayer::current(), nullptr);
    EXPECT_EQ(LoadingLayer::current()->getStyle(), LoadingLayer::kBar);
    clickNode(dev->getButton(DevOverlaysLayer::kLoadingBar));
    EXPECT_EQ(LoadingLayer::current(), nullptr);
    clickNode(dev->getButton(DevOverlaysLayer::kLoadingFull));
    ASSERT_NE(LoadingLayer::current(), nullptr);
    clickNode(LoadingLayer::current()->getCancelButton());
    EXPECT_EQ(LoadingLayer::current(), nullptr);
}

}  // namespace kite::test
