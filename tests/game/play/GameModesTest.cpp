#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "extensions/KTLabelBMF.h"
#include "game/core/GameArcade.h"
#include "game/core/GameClassic.h"
#include "game/core/GameZen.h"
#include "game/core/ModeKeys.h"
#include "game/core/ProgressBar.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/services/Helper.h"
#include "platform/KTUserDefault.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

using GameModesTest = GamePlayTest;

// FNV-1a over the visible state of a game: the board (kind, place, colour of every tile), the
// board's offset, the counters and the score text.
class Digest {
public:
    void add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= static_cast<uint64_t>(v >> (8 * i)) & 0xFF;
            m_hash *= 1099511628211ull;
        }
    }
    void add(float v) { add(static_cast<int64_t>(std::lround(static_cast<double>(v) * 100))); }
    void add(const std::string& s) {
        for (char c : s) add(static_cast<int64_t>(c));
    }
    std::string hex() const {
        char text[24];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(m_hash));
        return text;
    }

private:
    uint64_t m_hash = 14695981039346656037ull;
};

std::string digestOf(GameLayer* layer) {
    Digest d;
    d.add(static_cast<int64_t>(layer->getTaps()));
    d.add(static_cast<int64_t>(layer->isOver()));
    d.add(static_cast<int64_t>(layer->getRowsAdded()));
    d.add(layer->getBoardNode()->getPositionY());
    for (KTSprite* tile : layer->getBoard()) {
        d.add(static_cast<int64_t>(tile->getTag()));
        d.add(tile->getPositionX());
        d.add(tile->getPositionY());
        d.add(rgb(tile->getColor()));
    }
    d.add(std::string(layer->getScoreLabel()->getString()));
    d.add(layer->getProgressBar()->getPercentage());
    return d.hex();
}

// Plays a game by a fixed script: a tap on the dark tile every `gap` frames, `taps` times, then
// one wrong tap; returns the digest after `total` frames from the start.
std::string scriptedGame(GamePlayTest* test, GameLayer* layer, int taps, int gap, int total,
                         const std::function<void(int)>& frames, const std::function<bool()>& tapDark,
                         const std::function<KTSprite*()>& wrong, const std::function<void(KTSprite*)>& click) {
    (void)test;
    int used = 0;
    for (int i = 0; i < taps; ++i) {
        if (!tapDark()) break;
        frames(gap - 1);
        used += gap;
    }
    if (KTSprite* tile = wrong()) {
        click(tile);
        used += 1;
    }
    if (total > used) frames(total - used);
    return digestOf(layer);
}

TEST_F(GameModesTest, ClassicFinishRecordsTheTimeTheBestAndTheTaps) {
    GAME_OR_SKIP();
    auto* layer = dynamic_cast<GameClassic*>(start(kModeClassic, 0));
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(tapDark()) << i;
        frames(9);
    }
    seconds(1.0);
    auto* screen = dynamic_cast<GameOver*>(resultScreen());
    ASSERT_NE(screen, nullptr);
    const GameResult result = screen->getResult();
    EXPECT_EQ(result.mode, kModeClassic);
    EXPECT_EQ(result.taps, 25);
    EXPECT_EQ(result.score, static_cast<int>(layer->getElapsedTime() * 1000));
    // 24 gaps of 10 frames between the first and the last tap, then the finish slide.
    EXPECT_NEAR(layer->getElapsedTime(), 4.0 + layer->getRowMoveTime(), 0.05);
    EXPECT_TRUE(layer->isOver());
    EXPECT_EQ(text(screen->getResultLabel()), formatPlayTime(static_cast<float>(result.score) / 1000.0f));
    const int index = ModeKeys::modeIndex(kModeClassic, 0);
    EXPECT_FLOAT_EQ(KTUserDefault::sharedUserDefault()->getFloatForKey(ModeKeys::bestKey(index).c_str(), 0),
                    static_cast<float>(result.score) / 1000.0f);
    afterSaves();
    EXPECT_EQ(submittedScore(index, -1), result.score);
    EXPECT_EQ(Sharer::sharedSharer()->getUserData()->getTaps(index), 25);
    // The finish area lies at the bottom of the screen.
    KTPoint finish = layer->getFinishLine()->getParent()->convertToWorldSpace(layer->getFinishLine()->getPosition());
    EXPECT_NEAR(finish.y, 0, 0.5);

    // "Again" plays a new game on the same layer; the result screen goes.
    clickResult(GameOver::kAgain);
    frames(5);
    EXPECT_EQ(resultScreen(), nullptr);
    EXPECT_FALSE(layer->isOver());
    EXPECT_EQ(layer->getTaps(), 0);
    EXPECT_EQ(layer->getFinishLine(), nullptr);
    // A failed game's time of 0 is no best.
    ASSERT_TRUE(tapDark());
    clickTile(lightTileOfOpenRow());
    seconds(1.0);
    auto* offer = dynamic_cast<GameScore*>(layer->getChildByTag(GameLayer::kResultTag));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->getResult().score, 0);
    clickEndGame();
    ASSERT_NE(dynamic_cast<GameOver*>(resultScreen()), nullptr);
    EXPECT_FLOAT_EQ(KTUserDefault::sharedUserDefault()->getFloatForKey(ModeKeys::bestKey(index).c_str(), 0),
                    static_cast<float>(result.score) / 1000.0f);
    EXPECT_EQ(Sharer::sharedSharer()->getUserData()->getTaps(index), 26);

    // "Exit" goes back to a home screen, which removes the game when its entrance ends.
    clickResult(GameOver::kExit);
    seconds(1.6);
    EXPECT_EQ(game(), nullptr);
    EXPECT_EQ(resultScreen(), nullptr);
    ASSERT_NE(scene()->getChildByTag(HomeLayer::kTag), nullptr);
    EXPECT_TRUE(scene()->getChildByTag(HomeLayer::kTag)->isVisible());
}

TEST_F(GameModesTest, ZenRunsOutOfTimeWithTicksABeepAndNoContinue) {
    GAME_OR_SKIP();
    auto* layer = dynamic_cast<GameZen*>(start(kModeZen, 0));
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(tapDark());
        frames(5);
    }
    EXPECT_STREQ(layer->getScoreLabel()->getString(), "12");
    EXPECT_LT(layer->getTimeLeft(), 15.0f);
    EXPECT_EQ(countPlayed("tick.m4a"), 0);
    seconds(16);
    EXPECT_TRUE(layer->isOver());
    EXPECT_EQ(layer->getTimeLeft(), 0.0f);
    // One tick as the time passes each of 6, 5, 4, 3, 2 and 1 seconds left; then the beep.
    EXPECT_EQ(countPlayed("tick.m4a"), 6);
    EXPECT_EQ(countPlayed("beep.m4a"), 1);
    ASSERT_NE(layer->getTimeOutLabel(), nullptr);
    const GameResult& result = layer->lastResult();
    EXPECT_TRUE(result.noContinue);
    EXPECT_EQ(result.score, 12);
    EXPECT_EQ(rgb(result.failedTileColour), "32,32,32");
    EXPECT_EQ(result.bestKind, 1);
    auto* screen = dynamic_cast<GameOver*>(resultScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen->getResultLabel()), "12");
    const int index = ModeKeys::modeIndex(kModeZen, 0);
    EXPECT_EQ(KTUserDefault::sharedUserDefault()->getIntegerForKey(ModeKeys::bestKey(index).c_str(), 0), 12);
    afterSaves();
    EXPECT_EQ(submittedScore(index, -1), 12);
}

// A stopped process (a suspend, a debugger, a frozen desktop) is time the round did not run:
// the frame after a 20 s stop moves the round on by one bounded step at most.
TEST_F(GameModesTest, ARoundIsWhereItWasAfterTheProcessStood) {
    GAME_OR_SKIP();
    // One frame, and what the round's clock had not counted yet of its interval.
    const float step = 1.0f / 60 + 0.05f;
    auto* zen = dynamic_cast<GameZen*>(start(kModeZen, 1));
    ASSERT_NE(zen, nullptr);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tapDark());
        frames(5);
    }
    const float left = zen->getTimeLeft();
    s_now += 20.0;
    frames(1);
    EXPECT_FALSE(zen->isOver());
    EXPECT_EQ(resultScreen(), nullptr);
    EXPECT_GE(zen->getTimeLeft(), left - step);

    auto* classic = dynamic_cast<GameClassic*>(start(kModeClassic, 0));
    ASSERT_NE(classic, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tapDark());
        frames(5);
    }
    const float elapsed = classic->getElapsedTime();
    s_now += 20.0;
    frames(1);
    EXPECT_LE(classic->getElapsedTime(), elapsed + step);
    EXPECT_FALSE(classic->isOver());
}

// The round's clock is the player's time: at any frame rate, however slow, it follows wall time
// (a slow frame counts whole, so a Zen 15" round lasts 15 s and a Classic time is the time
// played), and stops of 1, 5 and 20 s in the middle of frames count not at all.
TEST_F(GameModesTest, RoundClocksKeepWallTimeAtAnyFrameRateAndLeaveStopsOut) {
    GAME_OR_SKIP();
    const std::vector<double> intervals = {1.0 / 60, 0.2, 0.5, 0.51, 0.75, 1.0, 2.0};
    const double stops[] = {1.0, 5.0, 20.0};
    struct Mode {
        const char* name;
        int mode, level;
        size_t roundOf;  // the intervals a round plays, so that its time does not run out
    } modes[] = {{"zen 15", kModeZen, 0, 7},
                 {"zen 30", kModeZen, 1, 7},
                 {"classic", kModeClassic, 0, 7},
                 {"relay", kModeRelay, 0, 5}};
    for (const Mode& m : modes) {
        for (size_t first = 0; first < intervals.size(); first += m.roundOf) {
            GameLayer* g = start(m.mode, m.level);
            ASSERT_NE(g, nullptr);
            ASSERT_TRUE(tapDark());  // the first tap starts the clock
            auto* zen = dynamic_cast<GameZen*>(g);
            auto* classic = dynamic_cast<GameClassic*>(g);
            ASSERT_TRUE(zen || classic);
            auto counted = [&] { return zen ? zen->getTotalTime() - zen->getTimeLeft() : classic->getElapsedTime(); };
            const float before = counted();
            // At each rate a frame with a stop in it and a frame without.
            double played = 0;
            for (size_t i = first; i < std::min(first + m.roundOf, intervals.size()); ++i) {
                const double interval = intervals[i], stop = stops[i % std::size(stops)];
                SCOPED_TRACE(testing::Message() << m.name << " at frames of " << interval << " s, a stop of " << stop);
                frameWithStop(interval, stop);
                frameAfter(interval);
                played += 2 * interval;
                ASSERT_FALSE(g->isOver());
                // Within what the clock's interval holds back.
                EXPECT_NEAR(counted() - before, played, 0.06);
            }
            if (!zen) continue;
            // Left alone, the timed round ends when its time is played, not later.
            const double interval = intervals.back();
            while (!g->isOver() && played < 100) {
                frameAfter(interval);
                played += interval;
            }
            EXPECT_TRUE(g->isOver());
            EXPECT_NEAR(before + played, zen->getTotalTime(), interval + 0.06);
        }
    }
}

// Rush, left alone after its first tap, misses a row after the same time of play at any frame
// rate, with the board as far on and as fast as at 60 frames a second: the board takes one step
// for every sixtieth of a second played, and a stop in the first frame adds none.
TEST_F(GameModesTest, RushBoardKeepsItsPaceAtAnyFrameRateAndLeavesStopsOut) {
    GAME_OR_SKIP();
    struct End {
        double seconds;
        float speed, y;
    };
    auto playUntilOver = [&](double interval, double stop) {
        auto* rush = dynamic_cast<GameArcade*>(start(kModeRush, 0));
        EXPECT_NE(rush, nullptr);
        if (!rush || !tapDark()) return End{-1, 0, 0};
        int played = 0;
        if (stop > 0) {
            frameWithStop(interval, stop);
            ++played;
        }
        while (!rush->isOver() && played < 2000) {
            frameAfter(interval);
            ++played;
        }
        EXPECT_TRUE(rush->isOver());
        return End{played * interval, rush->getCurrentSpeed(), rush->getBoardNode()->getPositionY()};
    };
    const End reference = playUntilOver(1.0 / 60, 0);
    ASSERT_GT(reference.seconds, 0.3);
    struct Case {
        double interval, stop;
    } cases[] = {{0.2, 1.0}, {0.51, 5.0}, {0.75, 20.0}, {2.0, 5.0}};
    for (const Case& c : cases) {
        const double interval = c.interval, stop = c.stop;
        SCOPED_TRACE(testing::Message() << "frames of " << interval << " s, a stop of " << stop << " s");
        const End end = playUntilOver(interval, stop);
        // The miss comes in the frame that holds the step it comes at.
        EXPECT_GE(end.seconds, reference.seconds - 1.0 / 60);
        EXPECT_LT(end.seconds, reference.seconds + interval);
        EXPECT_FLOAT_EQ(end.speed, reference.speed);
        EXPECT_FLOAT_EQ(end.y, reference.y);
    }
}

// Clicks on the frozen picture of a stopped process are queued and reach the game in the first
// pump after it goes on, before the frame that leaves the stop out: they act on nothing, and
// neither do their drags and releases, however short the stop. Clicks after that frame count,
// and so do clicks made while frames were merely slow, however slow.
TEST_F(GameModesTest, PressesMadeWhileTheProcessStoodDoNotCountAndThoseInSlowFramesDo) {
    GAME_OR_SKIP();
    auto pushClick = [&](KTSprite* tile, bool release) {
        int x = 0, y = 0;
        toPixel(tile->getParent()->convertToWorldSpace(tile->getPosition()), &x, &y);
        push(SDL_MOUSEBUTTONDOWN, x, y);
        push(SDL_MOUSEMOTION, x, y + 3);
        if (release) push(SDL_MOUSEBUTTONUP, x, y + 3);
        return KTPoint(static_cast<float>(x), static_cast<float>(y + 3));
    };
    for (int mode : {kModeClassic, kModeZen}) {
        SCOPED_TRACE(mode);
        GameLayer* g = start(mode, 0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(tapDark());
        frames(5);
        const int taps = g->getTaps();
        KTSprite* tile = g->getTappableTile(0);
        ASSERT_NE(tile, nullptr);
        for (double stop : {0.3, 20.0}) {
            SCOPED_TRACE(stop);
            // Pressed and released during the stop.
            pushClick(tile, true);
            standStill(stop);
            frames(1);
            EXPECT_EQ(g->getTaps(), taps);
            EXPECT_EQ(g->getTappableTile(0), tile);
            EXPECT_FALSE(g->isOver());
            // Pressed during the stop, released after it.
            const KTPoint at = pushClick(tile, false);
            standStill(stop);
            frames(1);
            push(SDL_MOUSEBUTTONUP, static_cast<int>(at.x), static_cast<int>(at.y));
            frames(1);
            EXPECT_EQ(g->getTaps(), taps);
            EXPECT_EQ(g->getTappableTile(0), tile);
        }
        // The game runs again: a click counts; so do clicks in frames of 0.2 to 2 s.
        ASSERT_TRUE(tapDark());
        EXPECT_EQ(g->getTaps(), taps + 1);
        for (double interval : {0.2, 0.51, 0.75, 2.0}) {
            SCOPED_TRACE(interval);
            KTSprite* next = g->getTappableTile(0);
            ASSERT_NE(next, nullptr);
            pushClick(next, true);
            frameAfter(interval);
            EXPECT_NE(g->getTappableTile(0), next);
        }
        EXPECT_EQ(g->getTaps(), taps + 5);
        EXPECT_FALSE(g->isOver());
    }
}

TEST_F(GameModesTest, RelayRefillsTheTimeOnlyForTheTouchThatFinishedTheLap) {
    GAME_OR_SKIP();
    auto* layer = dynamic_cast<GameRelay*>(start(kModeRelay, 0));
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->getTotalTime(), 8.0f);
    EXPECT_STREQ(layer->getScoreLabel()->getString(), "8.000\"");
    for (int i = 0; i < 49; ++i) {
        ASSERT_TRUE(tapDark());
        frames(3);
    }
    EXPECT_LT(layer->getTimeLeft(), 6.0f);
    EXPECT_FALSE(layer->getLapLabel()->isVisible());
    ASSERT_TRUE(tapDark());  // the 50th tile; the frame that took it counted down once
    EXPECT_NEAR(layer->getTimeLeft(), 8.0f, 0.05f);
    EXPECT_TRUE(layer->getLapLabel()->isVisible());
    seconds(0.5);
    EXPECT_NEAR(layer->getProgressBar()->getPercentage(), 0.0f, 1e-4);
    seconds(1.0);
    EXPECT_FALSE(layer->getLapLabel()->isVisible());
    const float left = layer->getTimeLeft();
    EXPECT_LT(left, 7.0f);
    // Half the lap time left shows yellow, nearly none nearly red.
    EXPECT_EQ(rgb(GameRelay::timeColour(0.5f)), "255,255,0");
    EXPECT_EQ(rgb(GameRelay::timeColour(1.0f)), "0,255,0");
    EXPECT_EQ(rgb(GameRelay::timeColour(0.1f)), "255,51,0");
    // A wrong touch with 50 taps counted ends the game without a new lap.
    clickTile(lightTileOfOpenRow());
    EXPECT_TRUE(layer->isOver());
    EXPECT_EQ(layer->getTaps(), 50);
    EXPECT_FLOAT_EQ(layer->getTimeLeft(), left);
    EXPECT_FALSE(layer->lastResult().noContinue);
    EXPECT_TRUE(layer->lastResult().canContinue);
}

// The same script gives the same game in every run and every build.
// The stored digests were taken in a window of one pixel a design unit (touches land on whole pixels).
class GameModesFullWindowTest : public GameModesTest {
protected:
    GameModesFullWindowTest() { useHalfWindow(false); }
};

TEST_F(GameModesFullWindowTest, ScriptedGamesEndInTheStoredState) {
    GAME_OR_SKIP();
    auto frames = [this](int n) { this->frames(n); };
    auto tap = [this]() { return this->tapDark(); };
    auto wrong = [this]() { return this->lightTileOfOpenRow(); };
    auto click = [this](KTSprite* tile) { this->clickTile(tile); };
    struct Case {
        int mode, level, taps, gap, total;
        const char* digest;
    } cases[] = {
        {kModeClassic, 1, 30, 7, 400, "808b4a654ce4a712"},
        {kModeZen, 2, 40, 5, 400, "a5ae019f757e2238"},
        {kModeRelay, 4, 55, 4, 400, "edc4f80f5564875f"},
    };
    for (const Case& c : cases) {
        GameRandom::seed(777);
        GameLayer* layer = start(c.mode, c.level);
        ASSERT_NE(layer, nullptr);
        std::string digest = scriptedGame(this, layer, c.taps, c.gap, c.total, frames, tap, wrong, click);
        EXPECT_EQ(digest, c.digest) << "mode " << c.mode;
        EXPECT_TRUE(layer->isOver());
        // Back home for the next mode.
        game()->backToHome();
        seconds(0.5);
    }
}

}  // namespace
}  // namespace kite::test
