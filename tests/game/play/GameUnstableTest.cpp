#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "extensions/KTButton.h"
#include "game/core/GameUnstable.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameTileGuidLayer.h"
#include "game/screens/PopupLayer.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace kite::test {
namespace {

constexpr float kS = 15, kM = 25, kD = 0.005f;  // the arcade's speeds on 284-unit tiles

class GameUnstableTest : public GamePlayTest {
protected:
    void TearDown() override {
        GameTileGuidLayer::purge();
        GamePlayTest::TearDown();
    }
    GameUnstable* startUnstable() { return dynamic_cast<GameUnstable*>(startMode(kModeArcadePlus, GameUnstable::kVariant)); }
    static void setNotes(int notes) { Sharer::sharedSharer()->getUserData()->setNotes(notes, true); }
    // One frame of scrolling with the board held in place: only the speed moves.
    static void stepInPlace(GameUnstable* g) {
        g->getBoardNode()->setPositionY(0);
        g->scrollStep(1.0f / 60);
    }
};

TEST_F(GameUnstableTest, BuiltAsVariantSixWithItsCapsAndSteps) {
    GAME_OR_SKIP();
    UserData* data = Sharer::sharedSharer()->getUserData();
    const int index = ModeKeys::modeIndex(kModeArcadePlus, GameUnstable::kVariant);
    ASSERT_EQ(index, 31);
    const int plays = data->getPlays(index);
    GameUnstable* g = startUnstable();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(scene()->getTag(), kModeArcadePlus);
    EXPECT_EQ(g->getMode(), kModeArcadePlus);
    EXPECT_EQ(g->getSubMode(), 6);
    EXPECT_EQ(g->getArcadeKind(), 5);
    EXPECT_EQ(g->boardColumns(), 4u);
    EXPECT_EQ(g->boardRows(), 4u);
    EXPECT_EQ(data->getPlays(index), plays + 1);
    EXPECT_FLOAT_EQ(g->getStartSpeed(), kS);
    EXPECT_FLOAT_EQ(g->getMaxSpeed(), kM);
    EXPECT_FLOAT_EQ(g->getBaseStep(), kD);
    EXPECT_FLOAT_EQ(g->getSpeedStep(), 6 * kD);
    EXPECT_FLOAT_EQ(g->getUpperCap(), 31.875f);
    EXPECT_FLOAT_EQ(g->getLowerCap(), 19.125f);
    EXPECT_FLOAT_EQ(g->getUpperBound(), kM);
    EXPECT_FLOAT_EQ(g->getLowerBound(), kS);
}

class ShortScreenUnstableTest : public GameUnstableTest {
protected:
    ShortScreenUnstableTest() {
        m_windowWidth = kWidth;
        m_windowHeight = 853;
    }
};

// On a 640 x 853 screen the arcade's speeds scale with the tiles, and the caps and steps with them.
TEST_F(ShortScreenUnstableTest, CapsAndStepsFollowTheScaledSpeeds) {
    GAME_OR_SKIP();
    GameUnstable* g = startUnstable();
    ASSERT_NE(g, nullptr);
    ASSERT_NEAR(g->getTileHeight(), 213.25f, 0.1f);
    EXPECT_NEAR(g->getStartSpeed(), 11.27f, 0.01f);
    EXPECT_NEAR(g->getBaseStep(), 0.00376f, 0.00001f);
    EXPECT_NEAR(g->getSpeedStep(), 6 * 0.00376f, 0.0001f);
    EXPECT_NEAR(g->getUpperCap(), 18.78f * 1.275f, 0.02f);
    EXPECT_NEAR(g->getLowerCap(), 11.27f * 1.275f, 0.02f);
    EXPECT_FLOAT_EQ(g->getUpperBound(), g->getMaxSpeed());
    EXPECT_FLOAT_EQ(g->getLowerBound(), g->getStartSpeed());
}

// Real play: the speed at a few frames after the first tap, the turn on passing 25, a wrong tap.
TEST_F(GameUnstableTest, PlayedSpeedsTurnAtTheUpperBoundAndAWrongTapFails) {
    GAME_OR_SKIP();
    GameUnstable* g = startUnstable();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    EXPECT_TRUE(g->isStarted());
    EXPECT_EQ(g->getTaps(), 1);
    EXPECT_FLOAT_EQ(g->getCurrentSpeed(), kS);
    const struct {
        int frame;
        float speed;
    } instants[] = {{1, 15.03f}, {10, 15.3f}, {100, 18.0f}, {300, 24.0f}, {334, 25.02f}};
    int done = 0;
    for (const auto& at : instants) {
        play(g, at.frame - done);
        done = at.frame;
        ASSERT_FALSE(g->isOver()) << "frame " << at.frame;
        EXPECT_NEAR(g->getCurrentSpeed(), at.speed, 0.002f) << "frame " << at.frame;
        EXPECT_GT(g->getSpeedStep(), 0) << "frame " << at.frame;
        EXPECT_FLOAT_EQ(g->getUpperBound(), kM);
    }
    // The next frame sees 25.02 > 25: the bounds rise by 5 % and the speed turns down.
    play(g, 1);
    EXPECT_FLOAT_EQ(g->getUpperBound(), 26.25f);
    EXPECT_FLOAT_EQ(g->getLowerBound(), 15.75f);
    EXPECT_LT(g->getSpeedStep(), 0);
    EXPECT_NEAR(g->getCurrentSpeed(), 24.99f, 0.002f);
    play(g, 100);
    EXPECT_NEAR(g->getCurrentSpeed(), 21.99f, 0.005f);
    ASSERT_FALSE(g->isOver());
    EXPECT_GT(g->getTaps(), 20);

    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    const int taps = g->getTaps();
    clickTile(light);
    EXPECT_TRUE(g->isOver());
    EXPECT_EQ(g->lastResult().mode, kModeArcadePlus);
    EXPECT_EQ(g->lastResult().subMode, 6);
    EXPECT_EQ(g->lastResult().score, taps);
}

// The swing over many turns: every frame moves the speed by exactly one step, the direction
// follows the bounds, and the bounds stop at 1.275 times the arcade's speeds.
TEST_F(GameUnstableTest, SwingsBetweenTheBoundsUpToTheCaps) {
    GAME_OR_SKIP();
    GameUnstable* g = startUnstable();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    struct Turn {
        float speed, upper, lower;
        bool down;
    };
    std::vector<Turn> turns;
    float last = g->getCurrentSpeed();
    float lowest = last, highest = last;
    for (int i = 0; i < 20000; ++i) {
        const float step = g->getSpeedStep();
        stepInPlace(g);
        const float v = g->getCurrentSpeed();
        ASSERT_NEAR(std::fabs(v - last), 6 * kD, 1e-4f) << "frame " << i;
        if ((g->getSpeedStep() > 0) != (step > 0)) turns.push_back({last, g->getUpperBound(), g->getLowerBound(), step > 0});
        ASSERT_LE(g->getUpperBound(), 31.875f);
        ASSERT_LE(g->getLowerBound(), 19.125f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        last = v;
    }
    ASSERT_GE(turns.size(), 12u);
    // First turn: down on passing 25, bounds 26.25 and 15.75; then up below 15.75.
    EXPECT_TRUE(turns[0].down);
    EXPECT_GT(turns[0].speed, kM);
    EXPECT_FLOAT_EQ(turns[0].upper, 26.25f);
    EXPECT_FLOAT_EQ(turns[0].lower, 15.75f);
    EXPECT_FALSE(turns[1].down);
    EXPECT_LT(turns[1].speed, 15.75f);
    EXPECT_GT(turns[1].speed, 15.75f - 6 * kD - 1e-4f);
    EXPECT_TRUE(turns[2].down);
    EXPECT_NEAR(turns[2].upper, 27.5625f, 1e-3f);
    EXPECT_NEAR(turns[2].lower, 16.5375f, 1e-3f);
    // Turns alternate and, once capped, happen just past the caps.
    for (size_t i = 1; i < turns.size(); ++i) EXPECT_NE(turns[i].down, turns[i - 1].down) << i;
    EXPECT_FLOAT_EQ(g->getUpperBound(), 31.875f);
    EXPECT_FLOAT_EQ(g->getLowerBound(), 19.125f);
    EXPECT_LT(highest, 31.875f + 6 * kD + 1e-3f);
    EXPECT_GT(highest, 31.875f);
    EXPECT_EQ(lowest, kS);  // the first tap's speed; later turns stay above 15.75 - one step
}

// The direction comes from the bounds and points up at each start. A game that ends while the
// speed falls starts again ("Again") climbing from 15, and a speed below the lower bound always
// climbs, whatever the direction was.
TEST_F(GameUnstableTest, UpwardAfterEachStartAndBelowTheLowerBound) {
    GAME_OR_SKIP();
    GameUnstable* g = startUnstable();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    while (g->getSpeedStep() > 0) stepInPlace(g);  // past 25: falling now
    for (int i = 0; i < 50; ++i) stepInPlace(g);
    ASSERT_LT(g->getSpeedStep(), 0);
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    ASSERT_TRUE(g->isOver());
    ASSERT_LT(g->getSpeedStep(), 0);

    // "Again" on the result screen.
    GameOver* over = giveUp();
    ASSERT_NE(over, nullptr);
    clickResult(GameOver::kAgain);
    frames(1);
    ASSERT_EQ(game(), g);
    EXPECT_FALSE(g->isOver());
    EXPECT_GT(g->getSpeedStep(), 0);
    EXPECT_FLOAT_EQ(g->getUpperBound(), kM);
    EXPECT_FLOAT_EQ(g->getLowerBound(), kS);
    ASSERT_TRUE(tapDark());
    EXPECT_FLOAT_EQ(g->getCurrentSpeed(), kS);
    int steps = 0;
    for (int frame : {1, 2, 3, 60}) {
        for (; steps < frame; ++steps) stepInPlace(g);
        EXPECT_NEAR(g->getCurrentSpeed(), kS + frame * 6 * kD, 1e-3f) << frame;
        EXPECT_GT(g->getSpeedStep(), 0) << frame;
    }

    // Below the lower bound while climbing: it keeps climbing (flipping the direction here would
    // send it down and leave it flip-flopping at the bound).
    g->setCurrentSpeed(kS - 0.001f);
    for (int i = 0; i < 5; ++i) {
        const float before = g->getCurrentSpeed();
        stepInPlace(g);
        EXPECT_NEAR(g->getCurrentSpeed() - before, 6 * kD, 1e-4f) << i;
    }
}

// After "Play On" the first tap restarts at 15; the arcade's catch-up (six base steps a frame)
// climbs to the lower bound, then the swing goes on upward.
TEST_F(GameUnstableTest, PlayOnCatchesUpToTheLowerBound) {
    GAME_OR_SKIP();
    GameUnstable* g = startUnstable();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    while (g->getSpeedStep() > 0) stepInPlace(g);
    ASSERT_FLOAT_EQ(g->getLowerBound(), 15.75f);
    ASSERT_TRUE(runUntil(1200, [&] { return g->isOver(); }));  // no more taps: a missed tile
    seconds(1.5);
    clickPlayOn();
    seconds(0.5);
    EXPECT_FALSE(g->isOver());
    EXPECT_FLOAT_EQ(g->getResumeSpeed(), 15.75f);
    EXPECT_GT(g->getSpeedStep(), 0);
    ASSERT_TRUE(tapDark());
    EXPECT_FLOAT_EQ(g->getCurrentSpeed(), kS);
    frames(1);
    EXPECT_NEAR(g->getCurrentSpeed(), kS + 6 * kD, 1e-4f);
    EXPECT_FLOAT_EQ(g->getSpeedStep(), 6 * kD);  // the base step is used only inside the call
    play(g, 30);  // 15.75 reached after about 25 frames; then the swing climbs on
    EXPECT_FLOAT_EQ(g->getResumeSpeed(), 0);
    EXPECT_GT(g->getSpeedStep(), 0);
    EXPECT_NEAR(g->getCurrentSpeed(), kS + 31 * 6 * kD, 0.04f);
    EXPECT_FALSE(g->isOver());
}

// A variant whose tap count a test can set.
class CountedUnstable : public GameUnstable {
public:
    static CountedUnstable* create() {
        auto* layer = new CountedUnstable();
        if (!layer->initUnstable()) {
            layer->release();
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    void setTaps(int taps) { m_taps = taps; }
};

// The end of a boost run resets the bounds, then raises both by 5 % for each threshold of tapped
// tiles reached (24, 72, 125, 184, 248), each held at its cap.
TEST_F(GameUnstableTest, BoostRunEndRaisesTheBoundsPerThreshold) {
    GAME_OR_SKIP();
    CountedUnstable* g = CountedUnstable::create();
    ASSERT_NE(g, nullptr);
    scene()->addChild(g);
    g->startGame();
    const struct {
        int taps, raises;
    } cases[] = {{0, 0},   {23, 0},  {24, 1},  {71, 1},  {72, 2},   {124, 2},
                 {125, 3}, {130, 3}, {183, 3}, {184, 4}, {248, 5},  {100000, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taps);
        g->setCurrentSpeed(30);  // bounds raised by play before the run are forgotten
        for (int i = 0; i < 3000; ++i) stepInPlace(g);
        g->setTaps(c.taps);
        g->endBoostRun();
        const float k = std::pow(1.05f, static_cast<float>(c.raises));
        EXPECT_NEAR(g->getUpperBound(), std::min(kM * k, 31.875f), 1e-3f);
        EXPECT_NEAR(g->getLowerBound(), std::min(kS * k, 19.125f), 1e-3f);
    }
    g->removeFromParentWithCleanup(true);
}

// Bought runs end to end: the bounds follow the tiles the run tapped, and play goes on upward.
TEST_F(GameUnstableTest, BoughtBoostRunsRaiseTheBounds) {
    GAME_OR_SKIP();
    const struct {
        int best, offer, rows, raises;
    } cases[] = {{100, 0, 50, 1}, {260, 1, 130, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        KTUserDefault* store = KTUserDefault::sharedUserDefault();
        store->setBoolForKey("is_first_use_boost_start", false);
        store->setIntegerForKey(ModeKeys::bestKey(31).c_str(), c.best);
        setNotes(10000);
        GameUnstable* g = startUnstable();
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->getBoostButton(c.offer), nullptr);
        ASSERT_EQ(g->getBoostButton(c.offer)->getTag(), c.rows);
        g->onBoostStartTapped(g->getBoostButton(c.offer));
        ASSERT_TRUE(g->isBoostRunning());
        ASSERT_TRUE(runUntil(20000, [&] { return !g->isBoostRunning(); }));
        // The run may tap the row it stops on as well.
        EXPECT_GE(g->getTaps(), c.rows);
        EXPECT_LE(g->getTaps(), c.rows + 1);
        const float k = std::pow(1.05f, static_cast<float>(c.raises));
        EXPECT_NEAR(g->getUpperBound(), kM * k, 1e-3f);
        EXPECT_NEAR(g->getLowerBound(), kS * k, 1e-3f);
        EXPECT_GT(g->getSpeedStep(), 0);
        ASSERT_TRUE(tapDark());  // the start speed and one frame of catching up
        EXPECT_NEAR(g->getCurrentSpeed(), kS + 6 * kD, 1e-4f);
        play(g, 200);
        EXPECT_FALSE(g->isOver());
        EXPECT_GT(g->getCurrentSpeed(), kS + 0.5f);
    }
}

}  // namespace
}  // namespace kite::test
