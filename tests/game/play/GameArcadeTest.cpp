/*
 * Drives the arcade, rush and music games by clicks, stepped frames and some direct calls, and
 * checks their speeds, scores, failures, continues, bought runs and event extras. The tests share
 * one pattern: write the stored best, notes, flags or event record, start a game, act on it, then
 * read the layer, its last result or the stored values. The writes come before the start, because
 * that state outlives a single game and decides what the new one shows. Small subclasses of the
 * arcade game take the running layer's place in the scene where a test needs another tile kind or
 * access to protected members.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "base/KTArray.h"
#include "effects/KTParticleSystemQuad.h"
#include "extensions/KTButton.h"
#include "extensions/KTLabelBMF.h"
#include "game/core/GameArcade.h"
#include "game/core/GameMusic.h"
#include "game/core/GameRush.h"
#include "game/core/ModeKeys.h"
#include "game/core/ProgressBar.h"
#include "game/core/Sharer.h"
#include "game/core/TimeLimitedEvent.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameTileGuidLayer.h"
#include "game/screens/PopupLayer.h"
#include "extensions/KTScale9Sprite.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

// The fixture for the arcade-style modes: it adds shortcuts for writing stored progress and
// reading the running game to the clicks and frame stepping of GamePlayTest.
class GameArcadeTest : public GamePlayTest {
protected:
    // The tips overlay is purged first, while whatever the base teardown dismantles is still in
    // place.
    void TearDown() override {
        GameTileGuidLayer::purge();
        GamePlayTest::TearDown();
    }
    // Gives null when the running game is not a GameArcade, so a caller that dereferences it must
    // have started the right mode.
    GameArcade* arcade() { return dynamic_cast<GameArcade*>(game()); }
    // The key depends on both mode and level, so a best set for level 0 brings no offers to level
    // 4. The tests call this before start().
    static void setBest(int mode, int level, int best) {
        KTUserDefault::sharedUserDefault()->setIntegerForKey(ModeKeys::bestKey(ModeKeys::modeIndex(mode, level)).c_str(),
                                                             best);
    }
    static void setNotes(int notes) { Sharer::sharedSharer()->getUserData()->setNotes(notes, true); }
    std::string score() { return game()->getScoreLabel()->getString(); }
    // Pays for a continue on the offer the game shows, as the player does.
    void playOn(GameLayer* g) {
        // A failed ASSERT here leaves only this helper, not the calling test. The check matters
        // because the click goes to the game on screen, whichever layer the caller passed in.
        ASSERT_EQ(g, game());
        clickPlayOn();
        seconds(0.5);
    }
};

// Runs the same game in an 853-high window. The size is set in the constructor, which GoogleTest
// runs before SetUp.
class ShortScreenTest : public GameArcadeTest {
protected:
    ShortScreenTest() {
        m_windowWidth = kWidth;
        m_windowHeight = 853;
    }
};

// Expected speeds for one level: the speed at the first tap, the cap, and what each frame adds.
struct SpeedCase {
    int level;
    float start, max, step;
};

// The step gets a much tighter tolerance than the speeds, since steps are as small as 0.0025 and
// 0.01 would let any of them pass. EXPECT is used so that one wrong value still lets the other two
// be reported.
void expectSpeeds(GameArcade* g, const SpeedCase& c) {
    EXPECT_NEAR(g->getStartSpeed(), c.start, 0.01f) << "level " << c.level;
    EXPECT_NEAR(g->getMaxSpeed(), c.max, 0.01f) << "level " << c.level;
    EXPECT_NEAR(g->getSpeedStep(), c.step, 0.00001f) << "level " << c.level;
}

TEST_F(GameArcadeTest, SpeedsByLevelAndTheSpeedUpFromTheFirstTap) {
    GAME_OR_SKIP();
    // 5 x 5 and 6 x 6 boards have shorter tiles (227.2 and 189.3): their speeds scale too.
    const float k5 = 227.2f / 284, k6 = 1136.0f / 6 / 284;
    // The factors divide a level's tile height by the 284 of level 0. Level 3 has k5 = 0.8, so it
    // expects a start of 13.2, a cap of 22 and a step of 0.004. Level 4 has k6 = 0.667, which
    // gives 11, 18.33 and 0.00333.
    const SpeedCase cases[] = {{0, 15, 25, 0.005f},
                               {1, 20, 30, 0.01f},
                               {2, 15, 25, 0.0025f},
                               {3, 16.5f * k5, 27.5f * k5, 0.005f * k5},
                               {4, 16.5f * k6, 27.5f * k6, 0.005f * k6}};
    for (const SpeedCase& c : cases) {
        ASSERT_NE(start(kModeArcade, c.level), nullptr);
        expectSpeeds(arcade(), c);
        EXPECT_FALSE(arcade()->getProgressBar()->isVisible());
    }
    // The loop ends with level 4 running, so level 0 is started again for the checks on a tile of
    // full height.
    GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->getTileHeight(), 284);
    EXPECT_EQ(score(), "00");
    ASSERT_TRUE(tapDark());
    EXPECT_TRUE(g->isStarted());
    // The tap itself adds no speed. The gain comes per frame: 20 frames at 0.005 take 15 to 15.1.
    const float atTap = g->getCurrentSpeed();
    EXPECT_FLOAT_EQ(atTap, 15);
    frames(20);
    EXPECT_NEAR(g->getCurrentSpeed(), atTap + 20 * 0.005f, 0.001f);
    EXPECT_EQ(score(), "01");
    // The cap: 2000 steps after the start speed.
    g->setCurrentSpeed(24.999f);
    // One more step would give 25.004, so reading exactly 25 proves that the speed is clamped and
    // not merely close to the cap.
    g->scrollStep(1.0f / 60);
    EXPECT_FLOAT_EQ(g->getCurrentSpeed(), 25);
}

TEST_F(ShortScreenTest, SpeedsScaleWithTheTileHeight) {
    GAME_OR_SKIP();
    GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    // Four rows share the window height: 853 / 4 = 213.25. Against 284 that is a factor of 0.751,
    // which turns 15 into about 11.26, 25 into 18.77 and 0.005 into 0.00375, all within the
    // tolerances below.
    ASSERT_NEAR(g->getTileHeight(), 213.25f, 0.1f);
    expectSpeeds(g, {0, 11.27f, 18.78f, 0.00376f});
    // Rush scales its start speed and step in the same way but has no practical cap: its maximum
    // is the largest float.
    auto* rush = dynamic_cast<GameRush*>(start(kModeRush, 0));
    ASSERT_NE(rush, nullptr);
    EXPECT_NEAR(rush->getStartSpeed(), 11.27f, 0.01f);
    EXPECT_NEAR(rush->getSpeedStep(), 0.00376f, 0.00001f);
    EXPECT_EQ(rush->getMaxSpeed(), FLT_MAX);
}

// After a continue the speed climbs back six steps a frame (one plus five) until it is back,
// then one step a frame.
TEST_F(GameArcadeTest, CatchUpAddsFiveStepsOncePerFrame) {
    GAME_OR_SKIP();
    GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    g->setCurrentSpeed(15);
    // A resume speed above zero switches the catch-up on. The game sets it back to zero once the
    // speed is reached, and the loop below waits for that, with 1000 frames as a bound against
    // running forever.
    g->setResumeSpeed(22);
    int catchUpFrames = 0;
    float last = 15;
    while (g->getResumeSpeed() > 0 && catchUpFrames < 1000) {
        g->getBoardNode()->setPositionY(0);  // keep the board in place: only the speed matters
        g->scrollStep(1.0f / 60);
        // The frame that ends the catch-up is left out, because the resume speed already reads
        // zero by then.
        if (g->getResumeSpeed() > 0) {
            EXPECT_NEAR(g->getCurrentSpeed() - last, 0.03f, 0.0001f);
        }
        last = g->getCurrentSpeed();
        ++catchUpFrames;
    }
    // After 233 frames the speed is 15 + 233 x 0.03 = 21.99, still short of 22, so one more frame
    // is needed.
    EXPECT_EQ(catchUpFrames, 234);  // (22 - 15) / 0.03, rounded up
    EXPECT_GE(g->getCurrentSpeed(), 22);
    g->getBoardNode()->setPositionY(0);
    g->scrollStep(1.0f / 60);
    EXPECT_NEAR(g->getCurrentSpeed() - last, 0.005f, 0.0001f);
}

// A test variant with a second tappable kind, as the variants have.
class KindFourArcade : public GameArcade {
public:
    // Two-step creation: a layer whose init fails is released and null is returned. A good one is
    // autoreleased, so the caller must add it to the scene before the pool drains.
    static KindFourArcade* create() {
        auto* layer = new KindFourArcade();
        if (!layer->initArcade(0, 5)) {
            layer->release();
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    // A null tile counts as not tappable. Tag 1 is the usual dark tile and tag 4 the extra kind.
    bool isTappable(KTSprite* tile) override { return tile && (tile->getTag() == 1 || tile->getTag() == 4); }
};

// Lets a recoloured tile scroll past untapped, once as the normal kind and once as kind 4, and
// checks that its colour reaches both the layer and the result.
TEST_F(GameArcadeTest, AMissedTappableTileFailsWithItsOwnColour) {
    GAME_OR_SKIP();
    for (int kind : {1, 4}) {
        SCOPED_TRACE(kind);
        GameArcade* g = nullptr;
        if (kind == 1) {
            g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
        } else {
            // The normal start sets up the scene. Its game layer is then removed, and the variant
            // goes in under the same tag, with its mode set before startGame runs.
            ASSERT_NE(start(kModeArcade, 0), nullptr);
            scene()->removeChildByTagWithCleanup(GameLayer::kGameLayerTag, true);
            g = KindFourArcade::create();
            ASSERT_NE(g, nullptr);
            g->setMode(kModeArcade);
            g->startGame();
            scene()->addChildAtZWithTag(g, 0, GameLayer::kGameLayerTag);
            frames(1);
        }
        ASSERT_NE(g, nullptr);
        // The first accepted tap sets the board moving, without which no tile could be missed. It
        // is also the single point in the score below.
        ASSERT_TRUE(tapDark());
        // The next open row's dark tile becomes the test kind, in its own colour.
        KTSprite* next = g->getTappableTile(0);
        ASSERT_NE(next, nullptr);
        const KTColor3B colour{10, 20, 200};
        next->setColor(colour);
        // The tag changes only for kind 4. In the other pass the tile stays a normal dark one and
        // differs in colour alone.
        if (kind == 4) next->setTag(4);
        ASSERT_TRUE(runUntil(600, [&] { return g->isOver(); }));
        EXPECT_EQ(rgb(g->getMissedTileColour()), rgb(colour));
        seconds(1);  // the slide back and the flashes
        // The board slides back until the missed tile is in view again: for a tile height of 284
        // it ends at 1.5 x 284 + 1 = 427.
        EXPECT_NEAR(g->boardY(next), 1.5f * g->getTileHeight() + 1, 0.5f);
        EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(colour));
        EXPECT_EQ(g->lastResult().mode, kModeArcade);
        EXPECT_EQ(g->lastResult().score, 1);
        EXPECT_GT(g->lastResult().finalSpeed, 0);
    }
}

// End to end: miss, continue, the first tap restarts at the start speed and catches up.
TEST_F(GameArcadeTest, MissContinueAndCatchUp) {
    GAME_OR_SKIP();
    GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tapDark());
    ASSERT_TRUE(runUntil(600, [&] { return g->isOver(); }));
    seconds(1.5);
    ASSERT_TRUE(g->lastResult().canContinue);
    // Read before the continue, because the first tap afterwards drops the current speed back to
    // the start speed.
    const float failSpeed = g->getCurrentSpeed();
    playOn(g);
    // The continue stores the speed at the miss as the catch-up target, and the start label
    // returns because the game waits for a tap.
    EXPECT_FLOAT_EQ(g->getResumeSpeed(), failSpeed);
    EXPECT_TRUE(g->getStartLabel()->isVisible());
    ASSERT_TRUE(tapDark());
    EXPECT_FALSE(g->isOver());
    EXPECT_FLOAT_EQ(g->getCurrentSpeed(), 15);
    frames(1);
    // The first frame adds the normal step and five catch-up steps: 15 + 6 x 0.005 = 15.03.
    EXPECT_NEAR(g->getCurrentSpeed(), 15 + 6 * 0.005f, 0.001f);
    // The three taps before the miss are kept and the restarting tap adds one. The miss itself
    // counts for nothing.
    EXPECT_EQ(g->getTaps(), 4);
    EXPECT_EQ(score(), "04");
}

// The table follows one rule in whole numbers: the short offer is a quarter of the best but at
// least 50 rows, at 3 notes a row, and the long one is half of it but at least 100, at 5 a row. A
// best of 203 gives 50 and 101 rows for 150 and 505 notes; 204 is the first to lift the short
// offer, to 51 rows for 153.
TEST(BoostOffersTest, RowsAndCostsByBest) {
    struct Case {
        int best, shortRows, shortCost, longRows, longCost;
    } cases[] = {{51, 50, 150, 100, 500},     {100, 50, 150, 100, 500},    {201, 50, 150, 100, 500},
                 {203, 50, 150, 101, 505},    {204, 51, 153, 102, 510},    {1000, 250, 750, 500, 2500},
                 {1200, 300, 900, 600, 3000}};
    for (const Case& c : cases) {
        BoostOffers o = BoostOffers::forBest(c.best);
        EXPECT_EQ(o.rows[0], c.shortRows) << c.best;
        EXPECT_EQ(o.cost[0], c.shortCost) << c.best;
        EXPECT_EQ(o.rows[1], c.longRows) << c.best;
        EXPECT_EQ(o.cost[1], c.longCost) << c.best;
    }
}

// A translation is used as a format string for one integer, so a wrong conversion in it would be
// undefined behaviour. Text that does not fit gives way to the English, while an escaped percent
// sign is allowed and does not count as a number.
TEST(BoostOffersTest, TranslationsNeedExactlyOneNumber) {
    const char* english = "You have %d notes now.";
    EXPECT_EQ(formatCount("Tienes %d notas.", english, 7), "Tienes 7 notas.");
    EXPECT_EQ(formatCount("100%% %d", english, 7), "100% 7");
    // In order: no number, two numbers, a string conversion, an unfinished conversion, and one
    // that would write to memory.
    for (const char* bad : {"Tienes notas.", "%d de %d", "%s notas", "%", "%n"}) {
        EXPECT_EQ(formatCount(bad, english, 7), "You have 7 notes now.") << bad;
    }
}

TEST_F(GameArcadeTest, OffersOnTheBoard) {
    GAME_OR_SKIP();
    struct Case {
        int level, best;
        bool shown;
    } cases[] = {{0, 50, false}, {0, 100, true}, {0, 203, true}, {4, 100, true}};
    setNotes(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.best));
        // With the first-use tips off, both offers can show. With them on, only the one the tips
        // point at does.
        KTUserDefault::sharedUserDefault()->setBoolForKey("is_first_use_boost_start", false);
        setBest(kModeArcade, c.level, c.best);
        GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, c.level));
        ASSERT_NE(g, nullptr);
        KTButton* shortOffer = g->getBoostButton(0);
        if (!c.shown) {
            // A hidden offer may take two forms: the button was never made, or the node that holds
            // it is invisible.
            EXPECT_TRUE(shortOffer == nullptr || !shortOffer->getParent()->isVisible());
            continue;
        }
        ASSERT_NE(shortOffer, nullptr);
        BoostOffers o = BoostOffers::forBest(c.best);
        const size_t columns = g->boardColumns();
        const size_t startRows = static_cast<size_t>(g->getStartRows());
        // The board is a flat list, row after row from the bottom. The short offer sits in column
        // 2 of the second row above the start rows, the long one in column 0 of the row after.
        // With 4 columns and 1 start row these would be cells 10 and 12.
        const size_t cells[2] = {(startRows + 1) * columns + 2, (startRows + 2) * columns};
        for (int i = 0; i < 2; ++i) {
            KTButton* b = g->getBoostButton(i);
            // The button's tag carries the number of rows it buys.
            EXPECT_EQ(b->getTag(), o.rows[i]);
            EXPECT_EQ(g->getBoostCost(i), o.cost[i]);
            EXPECT_TRUE(b->getParent()->isVisible());
            // The offer must lie on the dark tile of its row, so that tile is also what
            // getTappableTile finds there. Index 0 is the open row, hence i + 1.
            EXPECT_EQ(g->getBoard()[cells[i]]->getTag(), 1);
            EXPECT_EQ(g->getTappableTile(i + 1), g->getBoard()[cells[i]]);
        }
        // Every row above the start rows still has exactly one dark tile.
        const auto& board = g->getBoard();
        // Placing an offer fixes where the dark tile goes, which could leave a row with two or
        // none. Only full rows are counted. The loop variable hides the fixture's start() in here.
        for (size_t start = startRows * columns; start + columns <= board.size(); start += columns) {
            int dark = 0;
            for (size_t i = start; i < start + columns; ++i) dark += board[i]->getTag() == 1;
            EXPECT_EQ(dark, 1) << "row at " << start;
        }
    }
}

// A best of 100 offers 50 rows for 150 notes and 100 rows for 500. The test first has notes for
// neither, then for the short one only.
TEST_F(GameArcadeTest, FirstUseTipsAndTooFewNotes) {
    GAME_OR_SKIP();
    setBest(kModeArcade, 0, 100);
    setNotes(120);  // pays neither offer: no tips, no pulse
    GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(GameTileGuidLayer::isShown());
    EXPECT_EQ(g->getBoostButton(0)->getNumberOfRunningActions(), 0u);
    // The handler is called directly, so the refusal is tested apart from the click.
    g->onBoostStartTapped(g->getBoostButton(0));
    EXPECT_FALSE(g->isBoostRunning());
    ASSERT_EQ(popups().size(), 1u);
    PopupLayer* notice = popups()[0];
    EXPECT_EQ(notice->getTag(), -1);
    EXPECT_EQ(text(notice->getTitleLabel()), "Not enough notes");
    // rfind from position 0 asks whether the message starts with this text. The rest of it is left
    // open.
    EXPECT_EQ(text(notice->getMessageLabel()).rfind("You have 120 notes now.\n", 0), 0u) << text(notice->getMessageLabel());
    EXPECT_EQ(text(notice->getButtonLabel(0)), "OK");
    EXPECT_EQ(notice->getSecondButton(), nullptr);
    EXPECT_EQ(Sharer::sharedSharer()->getUserData()->getNotes(), 120);
    // The notice is modal: it is closed before anything else takes a tap.
    seconds(0.3);
    clickNode(notice->getFirstButton());
    seconds(0.3);
    EXPECT_TRUE(popups().empty());

    setNotes(200);  // pays the short offer: the tips go there
    g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(GameTileGuidLayer::isShown());
    EXPECT_TRUE(g->getBoostButton(0)->getParent()->isVisible());
    EXPECT_FALSE(g->getBoostButton(1)->getParent()->isVisible());
    EXPECT_NE(g->getBoostButton(0)->getChildByTag(GameArcade::kFingerTag), nullptr);
    // The tutorial overlay takes the taps on the board: only the offer can start the game.
    ASSERT_TRUE(tapDark());
    // tapDark's true result only says that a click was made. The overlay took it, so the game has
    // not started.
    EXPECT_FALSE(g->isStarted());
    EXPECT_TRUE(GameTileGuidLayer::isShown());
    clickNode(g->getBoostButton(0));
    EXPECT_TRUE(g->isBoostRunning());
    seconds(0.5);  // the run's first tap
    EXPECT_FALSE(GameTileGuidLayer::isShown());
    // The default passed is true, so a missing entry would fail as well: the first purchase must
    // really have stored false.
    EXPECT_FALSE(KTUserDefault::sharedUserDefault()->getBoolForKey("is_first_use_boost_start", true));
}

TEST_F(GameArcadeTest, HundredRowRunProfile) {
    GAME_OR_SKIP();
    GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(g, nullptr);
    // Starts the run without the button, and the checks follow before any frame passes, so they
    // see the plan for 100 rows and not its progress.
    g->startBoostRun(100);
    EXPECT_NEAR(g->getBrakePoint(), 13935.9f, 0.5f);
    EXPECT_NEAR(g->getResumeSpeed(), 21.07f, 0.01f);
    EXPECT_EQ(g->getAccelerationRows(), 165);
}

// A bought run: notes spent, touches ignored, every row tapped once, the start label after it.
TEST_F(GameArcadeTest, BoostRunsScoreTheirRows) {
    GAME_OR_SKIP();
    struct Case {
        int best, offer, rows;
    } cases[] = {{100, 1, 100}, {1000, 0, 250}, {1200, 1, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        KTUserDefault::sharedUserDefault()->setBoolForKey("is_first_use_boost_start", false);
        setBest(kModeArcade, 0, c.best);
        setNotes(10000);
        GameArcade* g = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
        ASSERT_NE(g, nullptr);
        // 10000 notes cover the dearest of these offers, 3000. The cost is read before the
        // purchase, while the offer is sure to be there.
        const int cost = g->getBoostCost(c.offer);
        g->onBoostStartTapped(g->getBoostButton(c.offer));
        ASSERT_TRUE(g->isBoostRunning());
        EXPECT_EQ(Sharer::sharedSharer()->getUserData()->getNotes(), 10000 - cost);
        frames(30);
        // A click on a light tile during the run neither fails nor counts.
        const int before = g->getTaps();
        if (KTSprite* light = lightTileOfOpenRow()) clickTile(light);
        EXPECT_FALSE(g->isOver());
        // The run goes on tapping while the click takes its frames, so the count may rise by up to
        // two. An exact comparison would fail on the run's own taps.
        EXPECT_LE(g->getTaps() - before, 2);
        ASSERT_TRUE(runUntil(20000, [&] { return !g->isBoostRunning(); }));
        EXPECT_FALSE(g->isOver());
        EXPECT_EQ(g->getTaps(), c.rows);
        EXPECT_EQ(score(), std::to_string(c.rows));
        EXPECT_TRUE(g->getStartLabel()->isVisible());
        // The run ends in a waiting state and not in a running game: the next tap is the player's
        // and starts it.
        EXPECT_FALSE(g->isStarted());
        // The player takes over at the start speed and catches up.
        ASSERT_TRUE(tapDark());
        EXPECT_TRUE(g->isStarted());
        EXPECT_EQ(g->getTaps(), c.rows + 1);
    }
}

TEST_F(GameArcadeTest, RushSpeedScoreAndContinue) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameRush*>(start(kModeRush, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(score(), "0.000/s");
    EXPECT_EQ(g->getBoostButton(0), nullptr);
    // Speed is in units per frame at 60 frames a second, so 25 x 60 / 284 = 5.2817 tiles a second.
    EXPECT_NEAR(g->tilesPerSecond(25), 5.2817f, 0.0001f);
    ASSERT_TRUE(tapDark());
    const float atTap = g->getCurrentSpeed();
    frames(20);
    EXPECT_NEAR(g->getCurrentSpeed(), atTap + 20 * 0.005f, 0.001f);
    g->setCurrentSpeed(25);
    // Refreshes the label by hand, so that it shows exactly speed 25 and not what later frames
    // add.
    g->updateSpeedLabel(0);
    EXPECT_EQ(score(), "5.282/s");
    // Miss, continue, then a wrong tap before any new accepted tap keeps the top speed.
    ASSERT_TRUE(runUntil(1200, [&] { return g->isOver(); }));
    seconds(1.5);
    // The rush score is in thousandths of a tile per second. 5.2817 is cut to 5281, and the speed
    // only grows from there until the miss.
    const int first = g->lastResult().score;
    EXPECT_GE(first, 5281);
    EXPECT_EQ(g->lastResult().mode, kModeRush);
    playOn(g);
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    // No frames are run in between: a wrong tap ends the game within the click.
    ASSERT_TRUE(g->isOver());
    EXPECT_GE(g->lastResult().score, first);
    char text[32];
    // Builds the label's text from the stored score, so a score of 5300 must read 5.300/s. This
    // holds the label and the result to the same number.
    std::snprintf(text, sizeof text, "%.3f/s", g->lastResult().score / 1000.0);
    EXPECT_EQ(score(), text);

    // A wrong tap before the first accepted tap of a game scores 0.
    g = dynamic_cast<GameRush*>(start(kModeRush, 0));
    ASSERT_NE(g, nullptr);
    light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    EXPECT_EQ(g->lastResult().score, 0);
}

TEST_F(GameArcadeTest, MusicFinishesOnTheTapAfterTheLastNote) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameMusic*>(start(kModeMusic, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSongLength(), 3000);
    g->setSong(3000, "test-song", "Test Song", "C1 D1 E1");
    // Feeds the taps straight to the game, adding rows when no tile is open. Passes 0 to 2999 play
    // the 3000 notes, the check at 3000 finds the song unfinished, and that pass makes the
    // finishing tap.
    for (int i = 0; i < 3001; ++i) {
        if (i == 3000) {
            EXPECT_FALSE(g->isSongFinished());
        }
        while (g->getTappableTile(0) == nullptr) g->addRow();
        g->onTileTapped(g->getTappableTile(0));
        // The board stays small: passed rows go back to the pool.
        while (g->getBoard().size() > 4 * g->boardColumns()) static_cast<GameLayer*>(g)->GameLayer::removeBottomRow();
    }
    EXPECT_TRUE(g->isSongFinished());
    g->failAt(KTPoint(10, 10), TileColors[3]);
    EXPECT_EQ(g->lastResult().mode, kModeMusic);
    // The finishing tap counts too, hence 3001 and not the song length.
    EXPECT_EQ(g->lastResult().score, 3001);
    EXPECT_EQ(g->lastResult().subMode, 1);
    // A finished song reports its own colour in place of the one given to failAt.
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[4]));
    EXPECT_EQ(KTUserDefault::sharedUserDefault()->getStringForKey("music_finished", ""), "test-song");
}


// ---------------------------------------------------------------------------------------------
// Time-limited event

// An arcade-plus variant (kind 5) at a level, with a way to place event decorations.
class EventArcade : public GameArcade {
public:
    static EventArcade* create(int level, int kind) {
        auto* layer = new EventArcade();
        if (!layer->initArcade(level, kind)) {
            layer->release();
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    // The map holds a plain pointer, so the retain keeps the button alive. It is needed most for a
    // button that is never added to a node.
    void decorate(KTSprite* tile, KTButton* decoration) {
        decoration->retain();
        m_eventDecorations[tile] = decoration;
    }
    // The kind is used as the index of the list and must be 0, 1 or 2, the lists that listedCount
    // adds up. The retain gives the list its own reference.
    void listDecoration(int kind, KTNode* node) {
        node->retain();
        m_decorationLists[kind].push_back(node);
    }
    size_t decorationCount() const { return m_eventDecorations.size(); }
    size_t listedCount() const {
        return m_decorationLists[0].size() + m_decorationLists[1].size() + m_decorationLists[2].size();
    }
};

class TimeLimitEventTest : public GameArcadeTest {
protected:
    void TearDown() override {
        // The event record is shared by the whole process, so it goes back to its disabled state
        // here. Otherwise an enabled event would reach later tests, including the one that expects
        // it to be off.
        if (TimeLimitEvent* event = TimeLimitEvent::sharedEvent()) event->setForTesting(false, -1, "");
        GameArcadeTest::TearDown();
    }
    // Puts a game of this level and arcade kind in place of the one running.
    EventArcade* swapIn(int level, int kind) {
        scene()->removeChildByTagWithCleanup(GameLayer::kGameLayerTag, true);
        EventArcade* g = EventArcade::create(level, kind);
        if (!g) return nullptr;
        g->setMode(kModeArcade);
        // Clears the recorded events before the new game starts, so that counts cover this game
        // only.
        MobClickCpp::reset();
        g->startGame();
        scene()->addChildAtZWithTag(g, 0, GameLayer::kGameLayerTag);
        frames(1);
        return g;
    }
    // A normal game is started first because swapIn needs a scene to put its layer in.
    EventArcade* startEventGame(int level) { return start(kModeArcade, 0) ? swapIn(level, 5) : nullptr; }
    static int countEvents(const std::string& id) {
        int n = 0;
        for (const auto& e : MobClickCpp::recentEvents()) n += e.id == id;
        return n;
    }
    // Looks at direct children only. A node without children may have no array at all, hence the
    // check in the loop condition.
    static int countSnow(KTNode* node) {
        int n = 0;
        KTArray* children = node->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            n += dynamic_cast<KTParticleSnow*>(children->objectAtIndex(i)) != nullptr;
        }
        return n;
    }
};

TEST_F(TimeLimitEventTest, TheRecordStartsDisabled) {
    TimeLimitEvent* event = TimeLimitEvent::sharedEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event, TimeLimitEvent::sharedEvent());
    EXPECT_FALSE(event->isEnabled());
    EXPECT_EQ(event->getSubMode(), -1);
    EXPECT_EQ(event->getText(), "");
}

// Off, for another variant, or enabled for a game that is not an arcade-plus variant: no label,
// no event, no flag.
TEST_F(TimeLimitEventTest, AGameTheEventDoesNotApplyToShowsNothing) {
    GAME_OR_SKIP();
    struct Case {
        bool enabled;
        int subMode;
        bool plusVariant;
    };
    ASSERT_NE(start(kModeArcade, 0), nullptr);
    // The game is at level 3. The cases are: off, off although the variant matches, on for variant
    // 2, and on for variant 3 but with a layer of kind 1.
    for (const Case& c : {Case{false, -1, true}, Case{false, 3, true}, Case{true, 2, true}, Case{true, 3, false}}) {
        SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.subMode) + " " + std::to_string(c.plusVariant));
        TimeLimitEvent::sharedEvent()->setForTesting(c.enabled, c.subMode, "Holiday rush");
        GameArcade* g = swapIn(3, c.plusVariant ? 5 : 1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getEventLabel(), nullptr);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(tapDark());
        EXPECT_EQ(countEvents("is_time_limit_start"), 0);
        GameResult result;
        // Set to true beforehand, so the check below passes only if fillResult clears it and not
        // if it leaves it alone.
        result.timeLimitedGame = true;
        g->fillResult(result);
        EXPECT_FALSE(result.timeLimitedGame);
    }
}

TEST_F(TimeLimitEventTest, AnEnabledEventLabelsItsVariantAndCountsTheFirstTapOnce) {
    GAME_OR_SKIP();
    // Set before the game is made, since the label is created as the game starts.
    TimeLimitEvent::sharedEvent()->setForTesting(true, 3, "Holiday rush");
    EventArcade* g = startEventGame(3);
    ASSERT_NE(g, nullptr);
    KTLabelTTF* label = g->getEventLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getString(), "Holiday rush");
    // The label hangs on the board and not on the layer, so it moves away with the rows.
    EXPECT_EQ(label->getParent(), g->getBoardNode());
    EXPECT_NEAR(label->getPositionX(), 2 * g->getTileWidth(), 0.01f);
    EXPECT_NEAR(label->getPositionY(), 0.4f * g->getTileHeight(), 0.01f);
    EXPECT_EQ(rgb(label->getColor()), "0,0,0");
    EXPECT_EQ(countEvents("is_time_limit_start"), 0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(tapDark());
    EXPECT_EQ(countEvents("is_time_limit_start"), 1);
    GameResult result;
    g->fillResult(result);
    EXPECT_TRUE(result.timeLimitedGame);
    // A new game on the same layer shows one event label, not two.
    auto labels = [&] {
        int n = 0;
        KTArray* children = g->getBoardNode()->getChildren();
        for (uint32_t i = 0; i < children->count(); ++i) {
            auto* l = dynamic_cast<KTLabelTTF*>(children->objectAtIndex(i));
            n += l && std::string(l->getString()) == "Holiday rush";
        }
        return n;
    };
    EXPECT_EQ(labels(), 1);
    // A restart on the same layer must drop the old label before adding one, or the two would lie
    // on top of each other.
    g->startGame();
    frames(1);
    EXPECT_EQ(labels(), 1);
}

// A tapped tile's decoration is used once: its effect plays and it stops taking touches; a
// continue clears what is left.
TEST_F(TimeLimitEventTest, DecorationsAreUsedOnceAndClearedOnContinue) {
    GAME_OR_SKIP();
    EventArcade* g = startEventGame(0);
    ASSERT_NE(g, nullptr);
    const struct {
        int kind;
        bool rescaled;
        const char* image;
    } cases[] = {{GameArcade::kDecorationBell, true, "game_tag_show_bell.png"},
                 {GameArcade::kDecorationGift, false, "game_tag_show_gift.png"},
                 {GameArcade::kDecorationSnow, true, "game_tag_show_snow.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // This is the tile that the tapDark call below will hit, so the decoration has to be tied
        // to it first.
        KTSprite* tile = g->getTappableTile(0);
        ASSERT_NE(tile, nullptr);
        KTButton* decoration = KTButton::create("head_start.png", nullptr, nullptr);
        decoration->setTag(c.kind);
        decoration->setScale(3);
        decoration->setTarget(g, menu_selector(GameArcade::boostOfferClicked));
        g->getBoardNode()->addChild(decoration);  // placed on the board, as a decoration is
        g->decorate(tile, decoration);
        // Snow from an earlier case may still be on the layer, so only the difference is checked.
        const int snowBefore = countSnow(g);
        ASSERT_TRUE(tapDark());
        EXPECT_EQ(decoration->getTag(), GameArcade::kDecorationUsed);
        EXPECT_FALSE(decoration->isTouchEnabled());
        EXPECT_EQ(countSnow(g) - snowBefore, 2);
        // The texture cache returns the same object for the same file, so comparing pointers tells
        // this case's snow from that of the others.
        KTTexture2D* image = KTTextureCache::sharedTextureCache()->addImage(c.image);
        int withImage = 0;
        KTArray* children = g->getChildren();
        for (uint32_t i = 0; i < children->count(); ++i) {
            auto* snow = dynamic_cast<KTParticleSnow*>(children->objectAtIndex(i));
            if (!snow || snow->getTexture() != image) continue;
            EXPECT_EQ(snow->getMaxParticles(), 15u);
            ++withImage;
        }
        EXPECT_EQ(withImage, 2);
        if (c.rescaled) {
            EXPECT_NE(decoration->getScaleX(), 3.0f);
        }
        else EXPECT_EQ(decoration->getScaleX(), 3.0f);
    }
    EXPECT_EQ(g->decorationCount(), 0u);

    KTSprite* tile = g->getTappableTile(0);
    ASSERT_NE(tile, nullptr);
    // This button is tied to a tile that is never tapped, so only the continue can remove it from
    // the map.
    g->decorate(tile, KTButton::create("head_start.png", nullptr, nullptr));
    KTNode* listed = KTNode::create();
    g->getBoardNode()->addChild(listed);
    g->listDecoration(GameArcade::kDecorationGift, listed);
    g->continueGame(nullptr);
    EXPECT_EQ(g->decorationCount(), 0u);
    EXPECT_EQ(g->listedCount(), 0u);
    EXPECT_EQ(listed->getParent(), nullptr);  // still alive: the autorelease pool holds it
    EXPECT_FALSE(listed->isVisible());
}

}  // namespace
}  // namespace kite::test
