// The end of a round: the continue card and the result screen, driven through real clicks on
// real rounds, and the result screen's tables, rewards, sharing and ad rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actions/KTActionManager.h"
#include "extensions/KTControlButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/GameConfig.h"
#include "game/core/HintedKeys.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/RoundRecord.h"
#include "game/core/TextObfuscation.h"
#include "game/core/WallClock.h"
#include "game/core/TextFormat.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/RoundEnd.h"
#include "game/ui/ScreenIds.h"
#include "game/services/AdSetting.h"
#include "game/screens/ShareLayer.h"
#include "game/services/Helper.h"
#include "game/services/AdsGoogle.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/InternalDelegate.h"
#include "game/services/PlatformFolder.h"
#include "game/services/ServiceSettings.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "platform/KTPlist.h"
#include "renderer/KTFrameCapture.h"
#include "renderer/KTRenderTexture.h"
#include "platform/KTUserDefault.h"
#include "scene/KTNodeRGBA.h"

namespace kite::test {
namespace {

class RoundEndTest : public GamePlayTest {
protected:
    static UserData* data() { return Sharer::sharedSharer()->getUserData(); }
    static Helper* helper() { return Sharer::sharedSharer()->getHelper(); }
    static KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    GameScore* offer() { return game() ? dynamic_cast<GameScore*>(game()->getChildByTag(ScreenTag::kResult)) : nullptr; }
    GameOver* over() { return dynamic_cast<GameOver*>(resultScreen()); }

    // Fails the running round on a light tile of its open row after `taps` good taps.
    void failAfter(int taps) {
        ASSERT_NE(game(), nullptr);
        ASSERT_EQ(botTaps(taps), taps);
        KTSprite* light = lightTileOfOpenRow();
        ASSERT_NE(light, nullptr);
        clickTile(light);
        ASSERT_TRUE(game()->isOver());
    }
    // The labels of the events with this id, oldest first.
    static std::vector<std::string> events(const std::string& id) {
        std::vector<std::string> found;
        for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) {
            if (e.id == id) found.push_back(e.label);
        }
        return found;
    }
    // A result screen of a made-up record, shown in the running scene.
    GameOver* showResult(const GameResult& r) {
        GameOver* screen = GameOver::createWithResult(r);
        if (screen) scene()->addChildAtZWithTag(screen, ScreenZ::kResultScreen, ScreenTag::kResult);
        return screen;
    }
    // The record as the round's end judged it (and saved it) before a screen shows it.
    static GameResult judged(GameResult r) {
        RoundRecord::record(r, false);
        return r;
    }
    static GameResult record(int mode, int level, int score, int bestKind = 0) {
        GameResult r;
        r.mode = mode;
        r.subMode = level;
        r.score = score;
        r.bestKind = bestKind;
        r.failedTileColour = KTColor3B{252, 62, 57};
        return r;
    }
    // A point of the card in its own coordinates, as a world point.
    // The colour drawn at a world point, without alpha.
    // The share panel in the running scene, or null.
    ShareLayer* sharePanel() {
        KTArray* children = scene()->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* panel = dynamic_cast<ShareLayer*>(children->objectAtIndex(i))) return panel;
        }
        return nullptr;
    }
    // White, give or take what a faint layer over it takes away.
    bool nearWhite(const KTPoint& world) {
        const KTColor4B c = pixelAt(world);
        return c.r >= 240 && c.g >= 240 && c.b >= 240;
    }
    std::string colourAt(const KTPoint& world) {
        const KTColor4B c = pixelAt(world);
        return rgb(KTColor3B{c.r, c.g, c.b});
    }
    static KTPoint onCard(GameScore* o, float x, float y) { return o->getCard()->convertToWorldSpace(KTPoint(x, y)); }
    // Rating pages the bridge opened (the store stand-in records them in urls.log).
    int ratingPages() {
        int pages = 0;
        for (const std::string& line : linesOf(platformFile("urls.log"))) {
            pages += line.find(R"("store":"rating")") != std::string::npos;
        }
        return pages;
    }
};

// ---- continue card ----

TEST_F(RoundEndTest, CardGrowsOutOfTheFailedTileWithItsLayout) {
    GAME_OR_SKIP();
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(5);
    const KTPoint failed = game()->lastResult().failPosition;
    seconds(0.75);
    GameScore* o = offer();
    ASSERT_NE(o, nullptr);
    // Still on the failed tile, not yet grown.
    EXPECT_NEAR(o->getPanel()->convertToWorldSpace(KTPoint()).x, failed.x, 0.5);
    EXPECT_NEAR(o->getPanel()->convertToWorldSpace(KTPoint()).y, failed.y, 0.5);
    o = shownOffer();
    EXPECT_EQ(o->getPanel()->getScale(), 1);
    EXPECT_EQ(o->getOpacity(), 128);
    const float c = kWidth - 57;
    const float f = 0.162f * c;
    EXPECT_FLOAT_EQ(o->getCardWidth(), c);
    EXPECT_FLOAT_EQ(o->getStripHeight(), f);
    EXPECT_FLOAT_EQ(o->getCard()->getContentSize().height, c + f);
    EXPECT_EQ(text(o->getResultLabel()), "5");
    EXPECT_EQ(text(o->getBestLabel()), "NEW BEST");
    // The buttons sit at -/+ (B/2 + (C - 2B)/6) from the card's middle.
    const float b = 0.412f * c;
    const KTPoint middle = onCard(o, c / 2, 0);
    EXPECT_NEAR(worldCentre(o->getEndGameButton()).x - middle.x, -(b / 2 + (c - 2 * b) / 6), 0.5);
    EXPECT_NEAR(worldCentre(o->getPlayOnButton()).x - middle.x, b / 2 + (c - 2 * b) / 6, 0.5);
    EXPECT_EQ(events("is_play_show"), std::vector<std::string>{"Relay-8\""});
    // The card is white where the phrase band is not; the board behind is dimmed to half.
    EXPECT_EQ(colourAt(onCard(o, 10, c + f - 40)), "255,255,255");
    EXPECT_EQ(std::string(o->getPhraseLabel()->getString()).empty(), false);
}

TEST_F(RoundEndTest, PlayOnAtExactlyThePriceSpendsEverythingAndPlayGoesOnFromThatRow) {
    GAME_OR_SKIP();
    data()->setNotes(200, true);  // the price of a first continue below 100 taps
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(5);
    GameScore* o = shownOffer();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getResult().playOnCost, 200);
    KTNode* content = o->getPlayOnContainer()->getChildByTag(ScreenTag::kPlayOnContent);
    EXPECT_EQ(content->getNumberOfRunningActions(), 1u);  // the pulse
    clickNode(o->getPlayOnButton());
    ASSERT_TRUE(runUntil(30, [&] { return !game()->isOver(); }));
    EXPECT_EQ(data()->getNotes(), 0);
    EXPECT_EQ(offer(), nullptr);
    EXPECT_EQ(game()->getContinuesUsed(), 1);
    EXPECT_EQ(events("is_play_on"), std::vector<std::string>{"1"});
    // The round goes on: the next taps count on.
    EXPECT_EQ(botTaps(2), 2);
    EXPECT_EQ(game()->getTaps(), 7);
}

TEST_F(RoundEndTest, BelowThePriceTheCardSaysSoAndEndGameReportsNothingMore) {
    GAME_OR_SKIP();
    data()->setNotes(199, true);
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(5);
    GameScore* o = shownOffer();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getPlayOnContainer()->getChildByTag(ScreenTag::kPlayOnContent)->getNumberOfRunningActions(), 0u);
    clickNode(o->getPlayOnButton());
    EXPECT_TRUE(o->isShowingNotEnough());
    EXPECT_EQ(data()->getNotes(), 199);
    EXPECT_EQ(events("is_play_on"), std::vector<std::string>{"3"});
    seconds(0.6);
    const float c = o->getCardWidth();
    const float b = 0.412f * c;
    EXPECT_NEAR(o->getEndGameButton()->getPreferredSize().width, c - 2 * (c - 2 * b) / 3, 0.01);
    EXPECT_NEAR(o->getEndGameButton()->getPositionX(), 0, 0.01);
    EXPECT_EQ(o->getPlayOnContainer()->getScaleX(), 0);
    clickNode(o->getEndGameButton());
    ASSERT_NE(over(), nullptr);
    EXPECT_EQ(offer(), nullptr);
    EXPECT_EQ(events("is_play_on"), std::vector<std::string>{"3"});
}

TEST_F(RoundEndTest, TheFreeStripContinuesOnceADay) {
    GAME_OR_SKIP();
    data()->setNotes(0, true);
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(3);
    GameScore* o = shownOffer();
    ASSERT_TRUE(o->hasFreeContinue());
    EXPECT_EQ(events("playon_facebook_show").size(), 1u);
    click(onCard(o, o->getCardWidth() / 2, o->getStripHeight() / 2));
    EXPECT_EQ(store()->getIntegerForKey(GameScore::kFreeContinueKey, 0), 0);  // not before it happens
    ASSERT_TRUE(runUntil(90, [&] { return !game()->isOver(); }));
    EXPECT_EQ(store()->getIntegerForKey(GameScore::kFreeContinueKey, 0), GameScore::todayStamp());
    EXPECT_EQ(data()->getNotes(), 0);
    // The same day: no strip, a square card.
    failAfter(2);
    o = shownOffer();
    EXPECT_FALSE(o->hasFreeContinue());
    EXPECT_FLOAT_EQ(o->getCard()->getContentSize().height, o->getCardWidth());
    clickNode(o->getEndGameButton());
    // The next day it is back.
    WallClock::advance(24 * 3600);
    clickResult(GameOver::kAgain);
    seconds(0.2);
    failAfter(2);
    o = shownOffer();
    EXPECT_TRUE(o->hasFreeContinue());
    EXPECT_EQ(GameScore::todayStamp(), 1260000 + 11 * 100 + 348);  // 2026-12-15: day 348 of the year
}

TEST_F(RoundEndTest, OneLeavingGuardForPlayOnTheStripAndEndGame) {
    GAME_OR_SKIP();
    data()->setNotes(100000, true);
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    // Play On twice: one continue, one charge.
    failAfter(2);
    GameScore* o = shownOffer();
    const int price = o->getResult().playOnCost;
    clickNode(o->getPlayOnButton());
    clickNode(o->getPlayOnButton());
    ASSERT_TRUE(runUntil(60, [&] { return !game()->isOver(); }));
    seconds(0.5);
    EXPECT_EQ(data()->getNotes(), 100000 - price);
    EXPECT_EQ(game()->getContinuesUsed(), 1);
    // The strip, then Play On within its second: the free continue alone.
    failAfter(2);
    o = shownOffer();
    click(onCard(o, 20, o->getStripHeight() / 2));
    clickNode(o->getPlayOnButton());
    ASSERT_TRUE(runUntil(90, [&] { return !game()->isOver(); }));
    seconds(0.5);
    EXPECT_EQ(data()->getNotes(), 100000 - price);
    EXPECT_EQ(game()->getContinuesUsed(), 2);
    // Two continues used: the third failure goes straight to the result.
    failAfter(1);
    seconds(1.5);
    EXPECT_EQ(offer(), nullptr);
    ASSERT_NE(over(), nullptr);
    // A new round, a new day: the strip, then End Game within its second does nothing.
    WallClock::advance(24 * 3600);
    clickResult(GameOver::kAgain);
    seconds(0.2);
    failAfter(2);
    o = shownOffer();
    click(onCard(o, 20, o->getStripHeight() / 2));
    clickNode(o->getEndGameButton());
    EXPECT_EQ(dynamic_cast<GameOver*>(resultScreen()), nullptr);
    ASSERT_TRUE(runUntil(90, [&] { return !game()->isOver(); }));
    EXPECT_EQ(game()->getContinuesUsed(), 1);
    EXPECT_EQ(events("is_play_on"), (std::vector<std::string>{"1"}));
}

// ---- result tables ----

TEST_F(RoundEndTest, ClassicTimesAgainstTheBestAndTheDailyBest) {
    GAME_OR_SKIP();
    const int index = ModeKeys::modeIndex(kModeClassic, 0);
    const std::string bestKey = ModeKeys::bestKey(index), dailyKey = ModeKeys::dailyBestKey(index);
    const std::string tryKey = ModeKeys::tryKey(index);
    struct Case {
        const char* what;
        int ms;
        float best, daily;  // 0: none saved
        std::string line;
        bool mark;
        float bestAfter, dailyAfter;
        int submitted, tries;
    };
    // The value is a left-to-right isolate.
    const std::string best4150 = "BEST  \u2066" + formatPlayTime(4.15f) + "\u2069";
    const Case cases[] = {
        {"first finish", 4150, 0, 0, "NEW BEST", true, 4.15f, 4.15f, 4150, 0},
        {"equal to the best", 4150, 4.15f, 4.15f, best4150, false, 4.15f, 4.15f, -1, 1},
        // Times have always been kept as milliseconds times 0.001f: the same time again is no best.
        {"equal to a kept best", 15230, 15230 * 0.001f, 15230 * 0.001f,
         "BEST  \u2066" + formatPlayTime(15230 * 0.001f) + "\u2069", false, 15230 * 0.001f, 15230 * 0.001f, -1, 1},
        {"below the daily only", 4500, 4.15f, 5.0f, "DAILY BEST", true, 4.15f, 4.5f, -1, 1},
        {"a new best", 3999, 4.15f, 5.0f, "NEW BEST", true, 3.999f, 3.999f, 3999, 0},
        {"failed, no best", 0, 0, 0, "", false, 0, 0, -1, 0},
        {"failed, a best", 0, 4.15f, 0, best4150, false, 4.15f, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store()->setFloatForKey(bestKey.c_str(), 0);
        store()->setFloatForKey(dailyKey.c_str(), 0);
        store()->setIntegerForKey(tryKey.c_str(), 0);
        std::remove((PlatformFolder::filePath("leaderboard.tsv")).c_str());  // no scores reported yet
        if (c.best > 0) store()->setFloatForKey(bestKey.c_str(), c.best);
        if (c.daily > 0) store()->setFloatForKey(dailyKey.c_str(), c.daily);
        GameOver* s = showResult(judged(record(kModeClassic, 0, c.ms)));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(text(s->getBestLabel()), c.line);
        EXPECT_EQ(s->hasRecordMark(), c.mark);
        EXPECT_FLOAT_EQ(store()->getFloatForKey(bestKey.c_str(), 0), c.bestAfter);
        EXPECT_FLOAT_EQ(store()->getFloatForKey(dailyKey.c_str(), 0), c.dailyAfter);
        store()->waitForWrites();
        frames(2);  // what leaves the game goes on a frame after its save
        EXPECT_EQ(submittedScore(index, -1), c.submitted);
        EXPECT_EQ(store()->getIntegerForKey(tryKey.c_str(), 0), c.tries);
        if (c.ms == 0) {
            EXPECT_EQ(text(s->getResultLabel()), "Failed!");
            EXPECT_EQ(rgb(s->getBackground()->getColor()), "252,62,57");
        } else {
            EXPECT_EQ(text(s->getResultLabel()), formatPlayTime(static_cast<float>(c.ms) / 1000));
            EXPECT_FALSE(s->getBackground()->isVisible());  // the finished board shows through
        }
        EXPECT_EQ(s->getButton(GameOver::kShare)->getActionByTag(0x5053) != nullptr, c.mark);
        s->removeFromParentWithCleanup(true);
    }
}

TEST_F(RoundEndTest, SpeedAndCountResultsByBestKind) {
    GAME_OR_SKIP();
    store()->setFloatForKey(ModeKeys::bestKey(ModeKeys::modeIndex(kModeRush, 0)).c_str(), 10.5f);
    store()->setIntegerForKey(ModeKeys::bestKey(ModeKeys::modeIndex(kModeZen, 1)).c_str(), 40);
    // Values under the title's text still count.
    store()->setIntegerForKey("Arcade Mode", 77);
    struct Case {
        int mode, level, score, kind;
        std::string result, line;
    };
    const Case cases[] = {
        {kModeRush, 0, 12345, 0, "12.345/s", "BEST  \u206610.500/s\u2069"},
        {kModeRush, 0, 12345, 1, "12.345/s", "NEW BEST"},
        {kModeRush, 0, 12345, 2, "12.345/s", "DAILY BEST"},
        {kModeZen, 1, 37, 0, "37", "BEST  \u206640\u2069"},
        {kModeZen, 1, 41, 1, "41", "NEW BEST"},
        {kModeRelay, 2, 9, 2, "9", "DAILY BEST"},
        {kModeArcade, 0, 12, 0, "12", "BEST  \u206677\u2069"},
        {kModeArcadePlus, 6, 5, 0, "5", "BEST  \u20660\u2069"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result + " " + std::to_string(c.kind));
        GameOver* s = showResult(record(c.mode, c.level, c.score, c.kind));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(text(s->getResultLabel()), c.result);
        EXPECT_EQ(text(s->getBestLabel()), c.line);
        EXPECT_EQ(s->hasRecordMark(), c.kind != 0);
        s->removeFromParentWithCleanup(true);
    }
    // Titles: the standard level has none; Zen's 15" has one.
    GameOver* s = showResult(record(kModeZen, 0, 3));
    EXPECT_EQ(text(s->getTitleLabel()), "Zen Mode");
    EXPECT_EQ(text(s->getSubtitleLabel()), "15\"");
    s->removeFromParentWithCleanup(true);
    s = showResult(record(kModeZen, 1, 3));
    EXPECT_EQ(s->getSubtitleLabel(), nullptr);
}

TEST_F(RoundEndTest, ThaiBestsUnderTheTitlesAsWrittenCountAndTheShareTextReadsAsWritten) {
    GAME_OR_SKIP();
    ASSERT_TRUE(Sharer::sharedSharer()->getLocalizedString()->isLanguageAvailable(15));
    Sharer::sharedSharer()->getLocalizedString()->setLanguage(15);
    // "Arcade Mode" and "Classic Mode" as they read; an earlier version kept values under the
    // first with a word joiner inside, which move to it at start.
    const std::string arcade = "โหมดอาร์เคด", classic = "โหมดคลาสสิก";
    for (const std::string& key : {arcade, std::string("โหมดอาร์\u2060เคด")}) {
        SCOPED_TRACE(key);
        store()->removeValueForKey(arcade.c_str());
        store()->setIntegerForKey(key.c_str(), 77);
        HintedKeys::bringForward();
        GameOver* s = showResult(record(kModeArcade, 0, 12));
        ASSERT_NE(s, nullptr);
        EXPECT_NE(text(s->getBestLabel()).find("\u206677\u2069"), std::string::npos) << text(s->getBestLabel());
        s->removeFromParentWithCleanup(true);
    }
    // A time worse than the one under the title is no new best, and is not submitted.
    const int index = ModeKeys::modeIndex(kModeClassic, 0);
    store()->setFloatForKey(classic.c_str(), 4.15f);
    store()->setFloatForKey(ModeKeys::dailyBestKey(index).c_str(), 4.15f);
    GameOver* s = showResult(judged(record(kModeClassic, 0, 5000)));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->hasRecordMark());
    EXPECT_NE(text(s->getBestLabel()).find(formatPlayTime(4.15f)), std::string::npos) << text(s->getBestLabel());
    store()->waitForWrites();
    frames(2);
    EXPECT_EQ(submittedScore(index, -1), -1);
    // The share text takes the title to other programs as it reads.
    clickResult(GameOver::kShare);
    KTFrameCapture::finishWrites();
    ASSERT_NE(sharePanel(), nullptr);
    EXPECT_NE(sharePanel()->getText().find("25 " + classic + "! "), std::string::npos) << sharePanel()->getText();
}

TEST_F(RoundEndTest, FailedTileColoursTheScreenADarkTileGivesBlackWithWhiteText) {
    GAME_OR_SKIP();
    scene()->removeChildByTagWithCleanup(ScreenTag::kHome, true);
    GameResult r = record(kModeArcade, 0, 12);
    r.failedTileColour = KTColor3B{32, 32, 32};
    GameOver* s = showResult(r);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rgb(s->getResultLabel()->getColor()), "255,255,255");
    EXPECT_EQ(rgb(s->getBestLabel()->getColor()), "255,255,255");
    EXPECT_EQ(colourAt(KTPoint(30, 300)), "0,0,0");
    s->removeFromParentWithCleanup(true);
    r.failedTileColour = KTColor3B{0, 150, 200};
    s = showResult(r);
    EXPECT_EQ(colourAt(KTPoint(30, 300)), "0,150,200");
    EXPECT_EQ(rgb(s->getResultLabel()->getColor()), "0,0,0");
}

TEST_F(RoundEndTest, TheDressLayoutNamesTheSightByTaps) {
    GAME_OR_SKIP();
    const std::pair<int, const char*> cases[] = {{50, "Normal sight W&G"}, {51, "Sharp-eyed W&G"},
                                                 {100, "Sharp-eyed W&G"},  {150, "20/20 vision B&B"},
                                                 {250, "Hawk eyes B&B"},   {251, "God's eyes B&B"}};
    for (const auto& [taps, title] : cases) {
        GameResult r = record(kModeArcadePlus, 2, taps, 1);
        r.taps = taps;
        r.dressMode = true;
        GameOver* s = showResult(r);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isDressLayout());
        EXPECT_EQ(text(s->getTitleLabel()), title) << taps;
        EXPECT_FALSE(s->getProductLabel()->isVisible());
        EXPECT_EQ(rgb(s->getBackground()->getColor()), "0,0,0");
        // The record pulses Again in this layout.
        EXPECT_NE(s->getButton(GameOver::kAgain)->getActionByTag(0x5053), nullptr);
        EXPECT_EQ(s->getButton(GameOver::kShare)->getActionByTag(0x5053), nullptr);
        EXPECT_EQ(s->shareText().rfind(taps <= 100 ? "I see white and gold" : "I see blue and black", 0), 0u);
        s->removeFromParentWithCleanup(true);
    }
}

// ---- actions and rewards ----

TEST_F(RoundEndTest, RatingQuestionEveryFiftyRounds) {
    GAME_OR_SKIP();
    ServiceSettings::shared()->setText("store_app_id", "tonvale");
    const int index = ModeKeys::modeIndex(kModeZen, 0);
    data()->setPlays(index, 49, true);
    GameOver* s = showResult(record(kModeZen, 0, 3));
    s->afterEntrance();
    EXPECT_TRUE(popups().empty());
    s->removeFromParentWithCleanup(true);
    data()->setPlays(index, 50, true);
    s = showResult(record(kModeZen, 0, 3));
    s->afterEntrance();
    seconds(0.3);
    PopupLayer* first = PopupLayer::getVisiblePopup(ScreenTag::kRatePopup);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(first->getButtonLabel(1)), "Later");
    EXPECT_TRUE(store()->getBoolForKey("rate", false));
    clickNode(first->getButtonLabel(1));  // Later
    seconds(0.5);
    EXPECT_EQ(ratingPages(), 0);
    EXPECT_TRUE(store()->getBoolForKey(GameConfig::kRateVersionKey, false));
    s->removeFromParentWithCleanup(true);
    // The 100th round: "rate" and the version flag are both set, so nothing is asked.
    data()->setPlays(index, 100, true);
    s = showResult(record(kModeZen, 0, 3));
    s->afterEntrance();
    seconds(0.3);
    EXPECT_TRUE(popups().empty());
    s->removeFromParentWithCleanup(true);
    // A player with "rate" but not the version flag gets the second question; toRate opens the page.
    store()->setBoolForKey(GameConfig::kRateVersionKey, false);
    s = showResult(record(kModeZen, 0, 3));
    s->afterEntrance();
    seconds(0.3);
    ASSERT_EQ(popups().size(), 1u);
    EXPECT_EQ(popups()[0]->getTag(), ScreenTag::kNoticePopup);
    EXPECT_EQ(text(popups()[0]->getButtonLabel(1)), "Never Show Again");
    clickNode(popups()[0]->getButtonLabel(0));
    seconds(0.5);
    EXPECT_EQ(ratingPages(), 1);
    EXPECT_TRUE(store()->getBoolForKey(GameConfig::kRateVersionKey, false));
}

// The round's end credits the notes; the screen shows them arriving and credits nothing.
TEST_F(RoundEndTest, NotesFlyToTheCounterTheScreenCreditsNothing) {
    GAME_OR_SKIP();
    data()->setNotes(10, true);
    GameResult r = record(kModeZen, 0, 3);
    r.taps = 0;
    GameOver* s = showResult(r);
    s->afterEntrance();
    EXPECT_EQ(s->getRewardFlight(), nullptr);
    EXPECT_EQ(data()->getNotes(), 10);
    EXPECT_EQ(text(s->getNotesLabel()), "10");
    s->removeFromParentWithCleanup(true);

    r.taps = 7;
    RoundRecord::finish(r);
    EXPECT_EQ(data()->getNotes(), 17);
    s = showResult(r);
    s->afterEntrance();
    ASSERT_NE(s->getRewardFlight(), nullptr);
    EXPECT_EQ(text(s->getNotesLabel()), "10");  // until the notes arrive
    seconds(3);
    EXPECT_FALSE(s->getRewardFlight()->isVisible());
    EXPECT_EQ(text(s->getNotesLabel()), "17");
    EXPECT_EQ(s->getResult().taps, 0);
    s->removeFromParentWithCleanup(true);
    EXPECT_EQ(data()->getNotes(), 17);

    // Leaving before the entrance ends credits nothing more either.
    s = showResult(r);
    s->animateIn(0);
    s->removeFromParentWithCleanup(true);
    EXPECT_EQ(data()->getNotes(), 17);
}

TEST_F(RoundEndTest, ShareSavesOnceFlashesEachTimeAndSharesTheText) {
    GAME_OR_SKIP();
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(5);
    clickEndGame();
    ASSERT_TRUE(runUntil(120, [&] { return over() != nullptr; }));
    clickResult(GameOver::kShare);
    const std::string path = KTFileUtils::sharedFileUtils()->getWritablePath() + GameOver::kScreenshotName;
    // The frame is read back; the share waits for its picture.
    EXPECT_TRUE(over()->isScreenshotPending());
    EXPECT_EQ(sharePanel(), nullptr);
    KTFrameCapture::finishWrites();
    EXPECT_FALSE(over()->isScreenshotPending());
    // Before system 6 the bridge shares through the game's share panel.
    ShareLayer* panel = sharePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getText(), "8\" Relay Mode! 5 pts!! Awesome! Who can beat me in # Tonvale # -> " +
                                    std::string(GameConfig::kDownloadUrl));
    EXPECT_EQ(panel->getImagePath(), path);
    EXPECT_TRUE(KTFileUtils::sharedFileUtils()->isFileExist(path));
    // The flash is white over everything (the panel comes half a second later).
    EXPECT_TRUE(nearWhite(KTPoint(320, 600)));
    seconds(0.8);
    clickNode(panel->getCancelItem());
    seconds(0.3);
    ASSERT_EQ(sharePanel(), nullptr);
    clickResult(GameOver::kShare);
    ASSERT_NE(sharePanel(), nullptr);
    EXPECT_EQ(sharePanel()->getImagePath(), path);
    EXPECT_EQ(countPlayed("camera.wav"), 2);
    int flashes = 0;
    for (uint32_t i = 0; i < scene()->getChildren()->count(); ++i) {
        flashes += static_cast<KTNode*>(scene()->getChildren()->objectAtIndex(i))->getZOrder() == ScreenZ::kFlash;
    }
    EXPECT_EQ(flashes, 2);
    EXPECT_TRUE(nearWhite(KTPoint(320, 600)));
    seconds(1.6);
    EXPECT_FALSE(nearWhite(KTPoint(320, 600)));
    EXPECT_EQ(events("share").size(), 2u);
    EXPECT_EQ(events("share_click")[0], "Relay-8\"");
}

TEST_F(RoundEndTest, AFailedSaveSharesTheTextAloneAndDropsAnOlderPicture) {
    GAME_OR_SKIP();
    const std::string path = KTFileUtils::sharedFileUtils()->getWritablePath() + GameOver::kScreenshotName;
    FILE* old = std::fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("an older round", old);
    std::fclose(old);
    GameOver::setScreenshotFailsForTesting(true);
    GameOver* s = showResult(record(kModeZen, 0, 3));
    clickResult(GameOver::kShare);
    KTFrameCapture::finishWrites();
    GameOver::setScreenshotFailsForTesting(false);
    ASSERT_NE(sharePanel(), nullptr);
    EXPECT_EQ(sharePanel()->getImagePath(), "");
    EXPECT_FALSE(KTFileUtils::sharedFileUtils()->isFileExist(path));
    EXPECT_EQ(s->getScreenshotPath(), "");
}

// The picture's name a link of the player's into a folder that is not there (a drive not
// mounted): the save fails, the text is shared alone, and the link stays.
TEST_F(RoundEndTest, AFailedSaveThroughALinkLeavesTheLink) {
    GAME_OR_SKIP();
    const std::string name = KTFileUtils::sharedFileUtils()->getWritablePath() + GameOver::kScreenshotName;
    const std::string target = path("unmounted/pictures/shot.jpg");
    std::filesystem::create_symlink(target, name);
    GameOver* s = showResult(record(kModeZen, 0, 3));
    clickResult(GameOver::kShare);
    KTFrameCapture::finishWrites();
    seconds(0.1);
    ASSERT_NE(sharePanel(), nullptr);
    EXPECT_EQ(sharePanel()->getImagePath(), "");
    EXPECT_EQ(s->getScreenshotPath(), "");
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(std::filesystem::read_symlink(name), target);
}

// Share reads back the frame the player sees; the picture is the one drawing the scene again
// into a texture of the window's size gives (a window of the design size: one pixel a unit).
class SharePictureTest : public RoundEndTest {
protected:
    SharePictureTest() { useHalfWindow(false); }
    void expectThePictureIsTheScene();
};

// What a Share saves of a result screen, against the scene drawn into a texture.
void SharePictureTest::expectThePictureIsTheScene() {
    GameOver* s = showResult(record(kModeArcade, 2, 31));
    seconds(3);
    // Nothing moves between the two pictures.
    KTDirector::sharedDirector()->pause();
    const std::string reference = path("reference.jpg");
    const KTSize size = KTDirector::sharedDirector()->getWinSize();
    KTRenderTexture* texture = KTRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    ASSERT_NE(texture, nullptr);
    texture->begin();
    scene()->visit();
    texture->end();
    KTImage* drawn = texture->readPixelsToImage(true);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->saveToFile(reference.c_str(), true));
    drawn->release();

    ASSERT_TRUE(s->captureScreenshot());
    // The headless window keeps the frame after it is presented: it is read as the next frame
    // starts, before that frame draws the flash over it.
    frames(2);
    KTFrameCapture::finishWrites();
    KTDirector::sharedDirector()->resume();
    ASSERT_FALSE(s->getScreenshotPath().empty());
    KTImage* expected = new KTImage();
    KTImage* shared = new KTImage();
    ASSERT_TRUE(expected->initWithImageFile(reference.c_str(), KTImageFormat::JPEG));
    ASSERT_TRUE(shared->initWithImageFile(s->getScreenshotPath().c_str(), KTImageFormat::JPEG));
    ASSERT_EQ(shared->getWidth(), expected->getWidth());
    ASSERT_EQ(shared->getHeight(), expected->getHeight());
    // The two JPEGs round a few colours of the edges differently, no more.
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < expected->getDataLen(); ++i) {
        if (i % 4 == 3) continue;
        const int difference = std::abs(expected->getData()[i] - shared->getData()[i]);
        worst = std::max(worst, difference);
        total += difference;
    }
    EXPECT_LE(worst, 8);
    EXPECT_LT(total / static_cast<double>(expected->getDataLen()), 0.05);
    // The flash came after the read-back: it is in the scene, not in the picture.
    EXPECT_TRUE(nearWhite(KTPoint(320, 600)));
    expected->release();
    shared->release();
}

TEST_F(SharePictureTest, ThePictureSharedIsTheSceneAsDrawnIntoATexture) {
    GAME_OR_SKIP();
    expectThePictureIsTheScene();
}

// The director's statistics are drawn over the frame after the scene: they are never in it.
TEST_F(SharePictureTest, ThePictureLeavesTheStatisticsOut) {
    GAME_OR_SKIP();
    KTDirector::sharedDirector()->setDisplayStats(true);
    expectThePictureIsTheScene();
    KTDirector::sharedDirector()->setDisplayStats(false);
}

TEST_F(RoundEndTest, InterstitialRule) {
    GAME_OR_SKIP();
    struct Case {
        const char* what;
        bool adsOn;
        int kind;  // 0 banner, 1 pop-up
        int plays;
        float seconds;
        bool mayContinue, quick, continueScreen;
        int shown, preloaded;
    };
    const Case cases[] = {
        {"ads off", false, 1, 5, 100, false, true, false, 0, 0},
        {"banner family, result", true, 0, 5, 100, false, true, false, 0, 0},
        {"banner family, continue card", true, 0, 5, 100, true, true, true, 1, 0},
        {"pop-up, 2 plays 89 s", true, 1, 2, 89, false, true, false, 0, 1},
        {"pop-up, 3 plays", true, 1, 3, 0, false, true, false, 1, 0},
        {"pop-up, 90 s", true, 1, 0, 90, false, true, false, 1, 0},
        {"may continue, no quick ads", true, 1, 3, 90, true, false, true, 0, 0},
    };
    ServiceSettings::shared()->setText("ad_interstitial_phone", "full");
    helper()->configureAds(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data()->setAdEnabled(c.adsOn);
        data()->setAdKind(kModeZen, c.kind);
        store()->setBoolForKey("POP_AD_QUICKLY", c.quick);
        data()->init();  // reads the quick-ads flag again
        AdSetting* ads = Sharer::sharedSharer()->getAdSetting();
        ads->resetCounters();
        ads->addPlays(c.plays);
        ads->addPlayTime(c.seconds);
        // Nothing loaded: a show waits for a load, a preload only loads.
        AdsGoogle* wrapper = InternalDelegate::sharedDelegate()->adsGoogle();
        wrapper->init2();
        auto* network = static_cast<FakeAdNetwork*>(PlatformServices::shared()->adNetwork());
        network->clearCalls();
        GameResult r = record(kModeZen, 0, 3);
        r.canContinue = c.mayContinue;
        RoundEnd::showInterstitialIfDue(r, c.continueScreen);
        const bool loads = std::count_if(network->calls().begin(), network->calls().end(),
                                         [](const std::string& call) { return call.rfind("load ", 0) == 0; }) > 0;
        EXPECT_EQ(wrapper->isShowPending() ? 1 : 0, c.shown);
        EXPECT_EQ(loads && !wrapper->isShowPending() ? 1 : 0, c.preloaded);
        // A shown interstitial starts the pacing again as it appears; the player closes it.
        frames(2);
        if (c.shown) {
            EXPECT_EQ(ads->getPlays(), 0);
        }
        if (auto* ad = dynamic_cast<FakeAdLayer*>(scene()->getChildByTag(FakeAdLayer::kTag))) ad->close();
        frames(2);
    }
}

// ---- whole rounds by clicks ----

// A round started before midnight that ends after it counts for the day it ends in, whether or
// not the day before had a daily best; the next start, on that day, keeps the result.
TEST_F(RoundEndTest, ARoundEndingAfterMidnightCountsForTheNewDay) {
    GAME_OR_SKIP();
    const int index = ModeKeys::modeIndex(kModeRelay, 0);
    const std::string dailyKey = ModeKeys::dailyBestKey(index);
    std::tm local{};
    const std::time_t today = kToday;
    localtime_r(&today, &local);
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    const std::time_t beforeMidnight = std::mktime(&local);
    for (int yesterdaysDaily : {20, 0}) {
        SCOPED_TRACE(yesterdaysDaily);
        WallClock::set(beforeMidnight);
        AppDelegate::resetDailyBests();
        const int dayBefore = WallClock::today();
        store()->setIntegerForKey(ModeKeys::bestKey(index).c_str(), 100);
        store()->setIntegerForKey(dailyKey.c_str(), yesterdaysDaily);
        ASSERT_NE(start(kModeRelay, 0), nullptr);
        ASSERT_EQ(botTaps(5), 5);
        WallClock::advance(60);
        ASSERT_NE(WallClock::today(), dayBefore);
        store()->setIntegerForKey("date_of_award", WallClock::today());  // no award card on the way home
        clickTile(lightTileOfOpenRow());
        ASSERT_TRUE(game()->isOver());
        EXPECT_EQ(game()->lastResult().bestKind, 2);
        EXPECT_EQ(store()->getIntegerForKey(dailyKey.c_str(), 0), 5);
        GameOver* s = giveUp();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(text(s->getBestLabel()), "DAILY BEST");
        AppDelegate::resetDailyBests();  // the next start, still on the new day
        EXPECT_EQ(store()->getIntegerForKey(dailyKey.c_str(), 0), 5);
        clickResult(GameOver::kExit);
        seconds(1.6);
    }
}

// What a finished round earns reaches the settings file in one save when the round ends, before
// the result screen's entrance is over; the leaderboard hears of a best only once it is saved, on
// a later frame;
// a round continued on the way earns its taps once.
TEST_F(RoundEndTest, ARoundsEarningsAreOnDiskWhenItEnds) {
    GAME_OR_SKIP();
    const int index = ModeKeys::modeIndex(kModeRelay, 0);
    struct Saved {
        int best = 0, daily = 0, taps = 0, plays = 0, notes = 0;
    };
    auto savedIn = [&](const std::string& file) {
        KTDictionary* values = KTPlist::createDictionaryFromData(file.data(), file.size());
        auto text = [&](const std::string& key) {
            auto* v = values ? dynamic_cast<KTString*>(values->objectForKey(key)) : nullptr;
            return v ? v->getString() : std::string();
        };
        Saved s;
        s.best = std::atoi(text(ModeKeys::bestKey(index)).c_str());
        s.daily = std::atoi(text(ModeKeys::dailyBestKey(index)).c_str());
        s.taps = std::atoi(text(ModeKeys::tapsKey(index)).c_str());
        s.plays = std::atoi(text(ModeKeys::playsKey(index)).c_str());
        std::string notes = text("kTC");
        if (!notes.empty()) scrambleString(notes, 0, static_cast<int>(notes.size()) - 1, 0, UserData::kNotesKey);
        s.notes = std::atoi(notes.c_str());
        if (values) values->release();
        return s;
    };
    auto saved = [&] { return savedIn(diskText()); };
    // The leaderboard's hook, which notes whether the score it is given is saved already.
    struct Hook : AdsScoresDelegate {
        AdsScoresDelegate* inner = AdsScoresDelegate::shared();
        std::function<bool(int)> savedBest;
        std::vector<bool> savedAtSubmit;
        void showAd(bool show, bool fullScreen) override { inner->showAd(show, fullScreen); }
        bool submitScore(int i, int score, uint64_t round) override {
            savedAtSubmit.push_back(savedBest(score));
            return inner->submitScore(i, score, round);
        }
        void addPlays(int count) override { inner->addPlays(count); }
        void addPlayTime(float seconds) override { inner->addPlayTime(seconds); }
        void requestInterstitial(bool force) override { inner->requestInterstitial(force); }
    } hook;
    // The file as it is when the score goes out, each save taking a while (a slow disk).
    // (A later round's save may hold a better best by then: the score is kept either way.)
    hook.savedBest = [&](int score) { return savedIn(readFile(store()->getStoreFilePath())).best >= score; };
    KTUserDefault::setFileWriter([](const std::string& file, const std::string& contents) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return KTPlist::writeFileAtomically(file, contents);
    });
    struct Uninstall {
        AdsScoresDelegate* inner;
        ~Uninstall() {
            AdsScoresDelegate::install(inner);
            KTUserDefault::setFileWriter(nullptr);
        }
    } uninstall{hook.inner};
    AdsScoresDelegate::install(&hook);

    // Ended on the continue card.
    data()->setNotes(50, true);
    Saved before = saved();
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(3);
    clickEndGame();
    ASSERT_NE(over(), nullptr);
    EXPECT_GT(over()->getNumberOfRunningActions(), 0u);  // its entrance runs
    Saved after = saved();
    EXPECT_EQ(after.best, 3);
    EXPECT_EQ(after.daily, 3);
    EXPECT_EQ(after.plays, before.plays + 1);
    EXPECT_EQ(after.taps, before.taps + 3);
    EXPECT_EQ(after.notes, 53);
    ASSERT_TRUE(runUntil(120, [&] { return hook.savedAtSubmit.size() == 1; }));
    EXPECT_EQ(hook.savedAtSubmit, std::vector<bool>{true});
    clickResult(GameOver::kExit);
    seconds(1.6);
    EXPECT_EQ(data()->getNotes(), 53);

    // Continued twice: the third end offers no card and finishes the round.
    before = saved();
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(2);
    playOn();
    failAfter(2);
    playOn();
    const int balance = data()->getNotes();
    failAfter(2);
    EXPECT_EQ(offer(), nullptr);
    after = saved();
    EXPECT_EQ(after.best, 6);
    EXPECT_EQ(after.plays, before.plays + 1);
    EXPECT_EQ(after.taps, before.taps + 6);
    EXPECT_EQ(after.notes, balance + 6);
    ASSERT_TRUE(runUntil(120, [&] { return hook.savedAtSubmit.size() == 3; }));
    EXPECT_EQ(hook.savedAtSubmit, (std::vector<bool>{true, true, true}));
    ASSERT_TRUE(runUntil(120, [&] { return over() != nullptr && over()->getNumberOfRunningActions() == 0; }));
    seconds(3);
    EXPECT_EQ(data()->getNotes(), balance + 6);
    EXPECT_EQ(data()->getTaps(index), before.taps + 6);
    EXPECT_EQ(saved().notes, balance + 6);
}

// The round's end never waits for the disk: with the save held (a slow disk), the result screen
// comes and frames go on, and the new best reaches the leaderboard and the analytics only once
// the writer reports the save done. A save that fails sends nothing; the notice says it.
TEST_F(RoundEndTest, TheRoundsEndNeverWaitsForTheDiskAndAFailedSaveSendsNothing) {
    GAME_OR_SKIP();
    struct Hook : AdsScoresDelegate {
        AdsScoresDelegate* inner = AdsScoresDelegate::shared();
        std::vector<int> scores;
        void showAd(bool show, bool fullScreen) override { inner->showAd(show, fullScreen); }
        bool submitScore(int i, int score, uint64_t round) override {
            scores.push_back(score);
            return inner->submitScore(i, score, round);
        }
        void addPlays(int count) override { inner->addPlays(count); }
        void addPlayTime(float seconds) override { inner->addPlayTime(seconds); }
        void requestInterstitial(bool force) override { inner->requestInterstitial(force); }
    } hook;
    // Each save waits until the test lets it go (at most 20 s), then succeeds or fails.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false, succeed = true, held = false;
    };
    auto gate = std::make_shared<Gate>();
    KTUserDefault::setFileWriter([gate](const std::string& file, const std::string& contents) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->held = true;
        gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
        gate->held = false;
        return gate->succeed && KTPlist::writeFileAtomically(file, contents);
    });
    struct Uninstall {
        AdsScoresDelegate* inner;
        std::shared_ptr<Gate> gate;
        ~Uninstall() {
            {
                std::lock_guard<std::mutex> lock(gate->mutex);
                gate->open = true;
            }
            gate->changed.notify_all();
            KTUserDefault::sharedUserDefault()->waitForWrites();
            AdsScoresDelegate::install(inner);
            KTUserDefault::setFileWriter(nullptr);
        }
    } uninstall{hook.inner, gate};
    AdsScoresDelegate::install(&hook);
    const auto release = [&](bool succeed) {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
            gate->succeed = succeed;
        }
        gate->changed.notify_all();
    };
    const auto held = [&] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->held;
    };
    const size_t bests = events("new_best").size();

    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(4);
    clickEndGame();
    frames(3);
    ASSERT_NE(over(), nullptr);
    EXPECT_TRUE(held()) << "the frame waited for the save";
    EXPECT_TRUE(hook.scores.empty());
    EXPECT_EQ(events("new_best").size(), bests);
    release(true);
    store()->waitForWrites();  // however long the writer takes to be run
    ASSERT_TRUE(runUntil(120, [&] { return !hook.scores.empty(); }));
    EXPECT_EQ(hook.scores, std::vector<int>{4});
    EXPECT_EQ(events("new_best").size(), bests + 1);
    clickResult(GameOver::kExit);
    seconds(1.6);

    // A better round whose save fails: nothing goes out, and the notice tells the player.
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = false;
    }
    ASSERT_NE(start(kModeRelay, 0), nullptr);
    failAfter(6);
    clickEndGame();
    ASSERT_TRUE(runUntil(120, [&] { return held(); }));
    release(false);
    store()->waitForWrites();
    seconds(1.2);
    EXPECT_EQ(hook.scores, std::vector<int>{4});
    EXPECT_EQ(events("new_best").size(), bests + 1);
    EXPECT_TRUE(store()->hasUnsavedChanges());

    // The game ends before another frame: its last save holds the round, which then goes out.
    release(true);
    m_controller->shutdown();
    EXPECT_EQ(hook.scores, (std::vector<int>{4, 6}));
    EXPECT_EQ(events("new_best").size(), bests + 2);
}

TEST_F(RoundEndTest, EveryModeEndsOnItsResultAgainRestartsExitGoesHome) {
    GAME_OR_SKIP();
    data()->setNotes(0, true);
    struct Case {
        int mode, level;
        bool card;
    };
    const Case cases[] = {{kModeClassic, 1, true}, {kModeRush, 0, true},       {kModeZen, 0, true},
                          {kModeRelay, 1, true},   {kModeArcadePlus, 0, true}, {kModeArcadePlus, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.level));
        ASSERT_NE(start(c.mode, c.level), nullptr);
        for (int round = 0; round < 2; ++round) {
            failAfter(3);
            if (c.card) {
                ASSERT_NE(shownOffer(), nullptr);
                clickEndGame();
            } else {
                seconds(0.8);
                EXPECT_EQ(offer(), nullptr);
            }
            ASSERT_TRUE(runUntil(60, [&] { return over() != nullptr; }));
            GameOver* s = over();
            EXPECT_EQ(s->getResult().mode, c.mode);
            EXPECT_EQ(s->isDressLayout(), !c.card);
            if (round == 0) {
                clickResult(GameOver::kAgain);
                seconds(0.2);
                EXPECT_EQ(resultScreen(), nullptr);
                ASSERT_NE(game(), nullptr);
                EXPECT_FALSE(game()->isOver());
                EXPECT_EQ(game()->getTaps(), 0);
            }
        }
        clickResult(GameOver::kExit);
        seconds(1.6);
        EXPECT_EQ(game(), nullptr);
        EXPECT_EQ(resultScreen(), nullptr);
        ASSERT_NE(scene()->getChildByTag(ScreenTag::kHome), nullptr);
        EXPECT_TRUE(MobClickCpp::openLevels().empty());
    }
    EXPECT_EQ(MobClickCpp::breachCount(), 0);
}

TEST_F(RoundEndTest, AgainWithoutAGameGoesHomeAsExitDoes) {
    GAME_OR_SKIP();
    GameOver* s = showResult(record(kModeZen, 0, 3));
    ASSERT_NE(s, nullptr);
    clickResult(GameOver::kAgain);
    seconds(1.6);
    EXPECT_EQ(resultScreen(), nullptr);
    EXPECT_NE(scene()->getChildByTag(ScreenTag::kHome), nullptr);
}

TEST(TextFormatTest, FillsByItsOwnConversionsAndFallsBack) {
    const char* english = "%s! %s %s!! Awesome!";
    EXPECT_EQ(fillFormat("%s: %s %s", english, {"a", "b", "c"}), "a: b c");
    EXPECT_EQ(fillFormat("%d%% %.2f %f", "x", {3, 1.5, 2.0}), "3% 1.50 2.000000");
    // A translation that asks for other values falls back to the English text.
    for (const char* bad : {"%s %s", "%s %s %s %s", "%d %s %s", "%n %s %s", "%x", "%", "%.f %s %s", "%5s %s %s"}) {
        EXPECT_EQ(fillFormat(bad, english, {"a", "b", "c"}), "a! b c!! Awesome!") << bad;
    }
    // Neither fits: the English text as it stands.
    EXPECT_EQ(fillFormat("%s", "plain", {1}), "plain");
    EXPECT_TRUE(formatFits("%d notes", {7}));
    EXPECT_FALSE(formatFits("%d notes", {"7"}));
}

}  // namespace
}  // namespace kite::test
