/*
 * Plays the two special-row variants of one mode, level 7 that turns the board and level 8 that
 * shakes it, through real clicks and direct calls to the game. Each test starts a game through the
 * shell, usually taps once to set the board scrolling, then forces a special row or plays up to
 * one. Both variants report the hold during their animation through isTurning and isOver, so the
 * shake layer can be driven as a GameRotate too. Time passes only through counted frames, and the
 * expected angles and lengths are worked out from those counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "actions/KTActionInterval.h"
#include "game/core/GameRandom.h"
#include "game/core/GameRotate.h"
#include "game/core/GameShake.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "renderer/KTGL.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

class GameRotateTest : public GamePlayTest {
protected:
    GameRotate* startRotate() { return dynamic_cast<GameRotate*>(start(kModeArcadePlus, 7)); }
    GameShake* startShake() { return dynamic_cast<GameShake*>(start(kModeArcadePlus, 8)); }
    // Brings the rotation into 0 to 360 so that repeated half turns compare equal: 540 gives 180.
    // fmod keeps the sign, so -180 comes out negative and needs the 360 added.
    static float turned(GameRotate* g) {
        float r = std::fmod(g->getBoardContainer()->getRotation(), 360.0f);
        return r < 0 ? r + 360 : r;
    }
    // The dark tile of the lowest open row, once it is on the screen.
    KTSprite* openDarkTile(GameLayer* g) {
        // Null means there is no tile to tap. The outcome of the wait is not reported: after 120
        // frames the tile is returned wherever it is.
        KTSprite* tile = g->getTappableTile(0);
        if (!tile) return nullptr;
        runUntil(120, [&] {
            const float y = tile->getParent()->convertToWorldSpace(tile->getPosition()).y;
            return y > 142 && y < kHeight - 142;
        });
        return tile;
    }
};

TEST_F(GameRotateTest, TheSpecialRowTurnsTheBoardAndCountsAsOneRow) {
    GAME_OR_SKIP();
    // Set before the start, because the start itself draws the first special row; the lower end of
    // 15 to 30 makes it 15.
    GameRandom::setSource([] { return 0u; });  // every interval draw gives its lower end
    GameRotate* g = startRotate();
    ASSERT_NE(g, nullptr);
    GameRandom::setSource(nullptr);
    EXPECT_EQ(g->getSubMode(), 7);
    EXPECT_EQ(g->getIntervalMin(), 15);
    EXPECT_EQ(g->getIntervalMax(), 30);
    ASSERT_EQ(g->getNextSpecialRow(), 15);
    ASSERT_TRUE(tapDark());  // scrolling starts
    // Fourteen calls stop one short of the special row, so the counts below are taken just before
    // it.
    for (int i = 1; i < 15; ++i) g->addRow();
    EXPECT_FALSE(g->isTurning());
    const int rows = g->getRowsAdded();
    const size_t tiles = g->getBoard().size();
    g->addRow();  // the 15th: an ordinary row, then the turn
    EXPECT_EQ(g->getRowsAdded(), rows + 1);
    EXPECT_EQ(g->getBoard().size(), tiles + 4);
    EXPECT_TRUE(g->isTurning());
    EXPECT_TRUE(g->isPaused());
    EXPECT_TRUE(g->isOver());  // touches are ignored
    // Exponential-out over 0.5 s, 180 (1 - 2^(-10 t)); the first frame of an action is its
    // start, so after n frames t = (n - 1) / 60 / 0.5.
    const float y = g->getBoardNode()->getPositionY();
    // The frames are picked to give whole exponents: frame 7 is t = 0.2, 180 (1 - 1/4) = 135;
    // frame 16 is t = 0.5, 180 (1 - 1/32) = 174.375; frame 28 is t = 0.9.
    const struct {
        int frames;
        float degrees;
    } instants[] = {{1, 0}, {7, 135}, {16, 174.375f}, {28, 180 * (1 - std::pow(2.0f, -9.0f))}};
    int done = 0;
    for (const auto& at : instants) {
        // The table counts frames from the start of the turn, so only the difference is run: 1, 6,
        // 9, then 12.
        frames(at.frames - done);
        done = at.frames;
        EXPECT_NEAR(g->getBoardContainer()->getRotation(), at.degrees, 0.05f) << at.frames << " frames";
        EXPECT_TRUE(g->isOver());
    }
    EXPECT_EQ(g->getBoardNode()->getPositionY(), y);  // no scrolling during the turn
    // Frame 31 is t = 1, where the turn ends and the hold is lifted; scrolling is looked for one
    // frame later.
    frames(31 - done);
    EXPECT_FLOAT_EQ(turned(g), 180);
    EXPECT_FALSE(g->isTurning());
    EXPECT_FALSE(g->isOver());
    EXPECT_FALSE(g->isPaused());
    frames(1);
    EXPECT_LT(g->getBoardNode()->getPositionY(), y);  // scrolling again
}

TEST_F(GameRotateTest, TapsDuringATurnAreIgnoredAndUpsideDownTapsHitWhatIsShown) {
    GAME_OR_SKIP();
    GameRotate* g = startRotate();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    // Called directly, so the test need not play up to a special row.
    g->turnBoard();
    KTSprite* dark = openDarkTile(g);
    ASSERT_NE(dark, nullptr);
    ASSERT_TRUE(g->isTurning());
    const int taps = g->getTaps();
    // The click is aimed at the tile's place at this moment of the turn, so only the hold on
    // touches can keep the count unchanged.
    clickTile(dark);
    EXPECT_EQ(g->getTaps(), taps);
    EXPECT_EQ(dark->getTag(), kTileDark);
    EXPECT_TRUE(runUntil(40, [&] { return !g->isTurning(); }));
    EXPECT_FLOAT_EQ(turned(g), 180);
    // Upside down: the dark tile is where the player sees it.
    dark = openDarkTile(g);
    clickTile(dark);
    EXPECT_EQ(g->getTaps(), taps + 1);
    EXPECT_EQ(dark->getTag(), kTileTapped);
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    ASSERT_TRUE(g->isOver());
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
    EXPECT_EQ(g->lastResult().subMode, 7);
}

TEST_F(GameRotateTest, TurnsAlternateAndANewStartIsUpright) {
    GAME_OR_SKIP();
    GameRotate* g = startRotate();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    // An odd number of turns leaves the board upside down, so the new start has a rotation to
    // undo. 32 frames are one more than a turn needs.
    for (float expected : {180.0f, 0.0f, 180.0f}) {
        g->turnBoard();
        frames(32);
        EXPECT_NEAR(turned(g), expected, 0.001f);
        EXPECT_FALSE(g->isOver());
    }
    g->startGame();
    EXPECT_EQ(g->getBoardContainer()->getRotation(), 0);
    EXPECT_EQ(g->getStartLabel()->getRotation(), 0);
}

TEST_F(GameRotateTest, NoTurnOrShakeDuringABoostRunOrAfterTheGameIsOver) {
    GAME_OR_SKIP();
    for (int variant : {7, 8}) {
        for (bool boost : {true, false}) {
            SCOPED_TRACE(std::string(variant == 7 ? "rotate" : "shake") + (boost ? ", boost run" : ", game over"));
            auto* g = dynamic_cast<GameRotate*>(start(kModeArcadePlus, variant));
            ASSERT_NE(g, nullptr);
            if (boost) {
                g->startBoostRun(50);
                ASSERT_TRUE(g->isBoostRunning());
            } else {
                KTSprite* light = lightTileOfOpenRow();
                ASSERT_NE(light, nullptr);
                clickTile(light);
                ASSERT_TRUE(g->isOver());
            }
            const size_t tiles = g->getBoard().size();
            const int rows = g->getRowsAdded();
            // addRow does the counting, so this direct call adds four tiles but leaves the row
            // count alone.
            g->addTwoTileRow();
            EXPECT_EQ(g->getBoard().size(), tiles + 4);  // an ordinary row instead
            EXPECT_EQ(g->getRowsAdded(), rows);          // counted by the caller
            EXPECT_FALSE(g->isTurning());
            // A turn or shake would also make isOver true, so in the boost run this shows that
            // play is not held.
            EXPECT_EQ(g->isOver(), !boost);
        }
    }
}

TEST_F(GameRotateTest, TheBotPlaysThroughTwoSpecialRowsOfEachVariant) {
    GAME_OR_SKIP();
    for (int variant : {7, 8}) {
        SCOPED_TRACE(variant == 7 ? "rotate" : "shake");
        auto* g = dynamic_cast<GameRotate*>(startMode(kModeArcadePlus, variant));
        ASSERT_NE(g, nullptr);
        int specialRows = 0;
        for (int i = 0; i < 200 && specialRows < 2; ++i) {
            botTaps(1);
            if (!g->isTurning()) continue;
            ++specialRows;
            // The turn must be waited out: the bot makes no tap while play is held, and the next
            // pass would count the same turn again.
            ASSERT_TRUE(runUntil(60, [&] { return !g->isTurning(); }));
        }
        EXPECT_EQ(specialRows, 2);
        EXPECT_FALSE(g->isOver());
        // Two intervals of at least 15 rows each.
        EXPECT_GE(g->getTaps(), 30);
        if (variant == 7) {
            EXPECT_NEAR(turned(g), 0, 0.001f);  // two half turns
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shake

TEST_F(GameRotateTest, ShakesGetShorterDownToTheFloorAndEachStartResetsThem) {
    GAME_OR_SKIP();
    GameShake* g = startShake();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSubMode(), 8);
    EXPECT_EQ(g->getIntervalMin(), 15);
    EXPECT_FLOAT_EQ(g->getPeriod(), 0.5f);
    ASSERT_TRUE(tapDark());
    float expected = 0.5f;
    // The length falls by 0.02 from 0.5, so the eleventh shake is the first at 0.3 and the last
    // two check that it stays there.
    for (int i = 0; i < 13; ++i) {
        g->turnBoard();
        ASSERT_NE(g->getShakeSequence(), nullptr);
        // turnBoard builds the sequence with the current period and then shortens the period, so
        // the sequence has the old value and getPeriod the next one. The first action lasts as
        // long as the whole sequence, so what follows it takes no time.
        const float length = g->getShakeSequence()->getFirstAction()->getDuration();
        EXPECT_NEAR(length, expected, 1e-4f) << "shake " << i;
        EXPECT_NEAR(g->getShakeSequence()->getDuration(), expected, 1e-4f);
        expected = std::max(0.3f, expected - 0.02f);
        EXPECT_NEAR(g->getPeriod(), expected, 1e-4f);
        // Play is held for the shake only.
        const int held = static_cast<int>(std::ceil(length * 60));
        // For 0.5 s, held is 30: after 29 frames play is still held, and after 32 it must be free.
        frames(held - 1);
        EXPECT_TRUE(g->isOver()) << "shake " << i;
        frames(3);
        EXPECT_FALSE(g->isOver()) << "shake " << i;
    }
    EXPECT_NEAR(g->getPeriod(), 0.3f, 1e-4f);
    g->startGame();
    EXPECT_FLOAT_EQ(g->getPeriod(), 0.5f);
    EXPECT_FLOAT_EQ(g->getShakeSequence()->getDuration(), 0.5f);
}

TEST_F(GameRotateTest, AShakeMovesTheDarkTileOfEveryOpenRowAndLeavesTappedRows) {
    GAME_OR_SKIP();
    GameShake* g = startShake();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    g->addRow();
    g->addRow();
    const auto& board = g->getBoard();
    const size_t columns = g->boardColumns();
    // Before: per row, the tags and the dark tile's colour.
    std::vector<std::vector<int>> tags;
    // Keyed by the index of the row's first tile. A row with no entry had no dark tile, which is
    // how tapped rows are told apart below.
    std::map<size_t, KTColor3B> darkColour;
    for (size_t start = 0; start < board.size(); start += columns) {
        std::vector<int> row;
        for (size_t i = 0; i < columns; ++i) {
            row.push_back(board[start + i]->getTag());
            if (row.back() == kTileDark) darkColour[start] = board[start + i]->getColor();
        }
        tags.push_back(row);
    }
    ASSERT_GE(darkColour.size(), 4u);
    g->turnBoard();
    const float period = g->getPeriod();  // the tiles move in the next, shorter time
    EXPECT_NEAR(period, 0.48f, 1e-5f);
    // The extra frame is the one on which an action only starts: 0.48 s gives 29 + 1 = 30 frames,
    // which cover 29/60 = 0.483 s.
    frames(static_cast<int>(std::ceil(period * 60)) + 1);
    for (size_t r = 0; r < tags.size(); ++r) {
        const size_t start = r * columns;
        SCOPED_TRACE("row " + std::to_string(r));
        if (!darkColour.count(start)) {
            for (size_t i = 0; i < columns; ++i) EXPECT_EQ(board[start + i]->getTag(), tags[r][i]);
            continue;
        }
        // An entry in darkColour guarantees that before is found; after is asserted before it is
        // used as an index.
        int before = -1, after = -1, darks = 0;
        for (size_t i = 0; i < columns; ++i) {
            if (tags[r][i] == kTileDark) before = static_cast<int>(i);
            if (board[start + i]->getTag() == kTileDark) after = static_cast<int>(i), ++darks;
        }
        EXPECT_EQ(darks, 1);
        EXPECT_NE(after, before);
        ASSERT_GE(after, 0);
        EXPECT_EQ(rgb(board[start + static_cast<size_t>(after)]->getColor()), rgb(darkColour[start]));
        EXPECT_EQ(rgb(board[start + static_cast<size_t>(before)]->getColor()), rgb(TileColors[0]));
    }
}

TEST_F(GameRotateTest, TapsDuringAShakeAreIgnoredAndItsEndCentresTheBoard) {
    GAME_OR_SKIP();
    GameShake* g = startShake();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    g->turnBoard();
    KTNode* container = g->getBoardContainer();
    frames(5);
    EXPECT_TRUE(g->isOffCentre());  // shaking
    // Drawing while off centre clips to the board and leaves no scissor test behind.
    EXPECT_EQ(KT_GL(IsEnabled(GL_SCISSOR_TEST)), GL_FALSE);
    KTSprite* dark = g->getTappableTile(0);
    const int taps = g->getTaps();
    clickTile(dark);
    EXPECT_EQ(g->getTaps(), taps);
    // isOver is true during the shake as well, so the score of the last result is needed to tell a
    // held game from one the click has ended.
    EXPECT_FALSE(g->isOver() && g->lastResult().score > 0);
    // Something moves the board away while it shakes: the end of the shake brings it back.
    container->setPosition(KTPoint(container->getPositionX() + 40, container->getPositionY() - 25));
    ASSERT_TRUE(runUntil(40, [&] { return !g->isTurning(); }));
    EXPECT_FALSE(g->isOffCentre());
    // Exact equality needs the end of the shake to set the centre outright; taking back only the
    // shake's own offsets would leave the 40 and -25 in place.
    EXPECT_EQ(container->getPositionX(), 320);
    EXPECT_EQ(container->getPositionY(), kHeight / 2);
    dark = openDarkTile(g);
    ASSERT_NE(dark, nullptr);
    clickTile(dark);
    // One more than before the shake, so the ignored click was not kept and counted later.
    EXPECT_EQ(g->getTaps(), taps + 1);
}

}  // namespace
}  // namespace kite::test
