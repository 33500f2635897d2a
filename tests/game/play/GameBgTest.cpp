#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/core/GameBg.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

class GameBgTest : public GamePlayTest {
protected:
    GameBg* startBg() { return dynamic_cast<GameBg*>(startMode(kModeBg, 0)); }
    // Every tile on the board: shown exactly when it is (or was) a dark tile, one dark tile a row.
    static void expectDarkOnly(GameLayer* g, const char* when) {
        SCOPED_TRACE(when);
        const auto& board = g->getBoard();
        const size_t columns = g->boardColumns();
        ASSERT_EQ(board.size() % columns, 0u);
        for (size_t start = 0; start < board.size(); start += columns) {
            int dark = 0;
            const bool startRow = board[start]->getTag() == kTileStart;
            for (size_t i = start; i < start + columns; ++i) {
                KTSprite* tile = board[i];
                const int kind = tile->getTag();
                const bool shown = tile->isVisible() && tile->getOpacity() > 0;
                if (kind == kTileLight || kind == kTileStart) {
                    EXPECT_FALSE(shown) << "tile " << i << " kind " << kind;
                } else if (kind == kTileDark) {
                    EXPECT_TRUE(shown) << "tile " << i;
                    EXPECT_EQ(tile->getOpacity(), 255) << "tile " << i;
                }
                dark += kind != kTileLight;
            }
            if (!startRow) {
                EXPECT_EQ(dark, 1) << "row at " << start;
            }
        }
    }
};

// The start board and the rows added while it scrolls show dark tiles only; the start rows are
// hidden too. No row ever holds more than one dark tile.
TEST_F(GameBgTest, OnlyDarkTilesShowOnTheStartBoardAndEveryAddedRow) {
    GAME_OR_SKIP();
    GameBg* g = startBg();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(scene()->getTag(), kModeBg);
    EXPECT_EQ(g->getSubMode(), 0);
    EXPECT_EQ(g->getArcadeKind(), 1);
    EXPECT_FLOAT_EQ(g->getStartSpeed(), 15);
    EXPECT_FLOAT_EQ(g->getSpeedStep(), 0.005f);
    for (size_t i = 0; i < g->boardColumns(); ++i) EXPECT_FALSE(g->getBoard()[i]->isVisible()) << "start tile " << i;
    expectDarkOnly(g, "start board");
    EXPECT_TRUE(g->getStartLabel()->isVisible());

    const int rowsBefore = g->getRowsAdded();
    EXPECT_EQ(botTaps(40), 40);
    ASSERT_FALSE(g->isOver());
    EXPECT_EQ(g->getTaps(), 40);
    EXPECT_GE(g->getRowsAdded() - rowsBefore, 36);
    expectDarkOnly(g, "after 40 taps");
}

// Rows added after play has recycled tapped tiles: the dark tile in the drawn column at full
// opacity, the light tiles hidden and white (a wrong touch shows them).
TEST_F(GameBgTest, AddedRowsTakeTheDrawnColumnAndRecycledTilesComeBackClean) {
    GAME_OR_SKIP();
    GameBg* g = startBg();
    ASSERT_NE(g, nullptr);
    play(g, 300);
    ASSERT_FALSE(g->isOver());
    ASSERT_GT(g->getTaps(), 10);
    const int columns[] = {2, 0, 3, 1, 0, 2};
    size_t draw = 0;
    GameRandom::setSource([&] { return static_cast<unsigned int>(columns[draw++ % 6] + 4 * 1000); });
    g->setLastDarkColumn(-1);
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        const int added = g->getRowsAdded();
        g->addRow();
        EXPECT_EQ(g->getRowsAdded(), added + 1);
        const auto& board = g->getBoard();
        const size_t n = g->boardColumns();
        ASSERT_GE(board.size(), 2 * n);
        const float y = board[board.size() - n]->getPositionY();
        EXPECT_FLOAT_EQ(y, board[board.size() - 2 * n]->getPositionY() + g->getTileHeight());
        for (size_t c = 0; c < n; ++c) {
            KTSprite* tile = board[board.size() - n + c];
            EXPECT_FLOAT_EQ(tile->getPositionX(), (static_cast<float>(c) + 0.5f) * g->getTileWidth());
            EXPECT_FLOAT_EQ(tile->getPositionY(), y);
            EXPECT_EQ(tile->getOpacity(), 255);
            if (static_cast<int>(c) == columns[r]) {
                EXPECT_EQ(tile->getTag(), kTileDark);
                EXPECT_TRUE(tile->isVisible());
                EXPECT_EQ(rgb(tile->getColor()), rgb(TileColors[kTileDark]));
            } else {
                EXPECT_EQ(tile->getTag(), kTileLight);
                EXPECT_FALSE(tile->isVisible());
                EXPECT_EQ(rgb(tile->getColor()), rgb(TileColors[kTileLight]));
            }
        }
    }
    EXPECT_EQ(draw, 6u);
}

// Plays, best and taps go to the index of the other modes (37); the result is recorded as mode 7
// and the result screen sends no game-over analytics.
TEST_F(GameBgTest, ResultsGoToTheOtherModesIndexQuietly) {
    GAME_OR_SKIP();
    UserData* data = Sharer::sharedSharer()->getUserData();
    ASSERT_EQ(ModeKeys::modeIndex(kModeBg, 0), ModeKeys::kOtherModeIndex);
    const int plays = data->getPlays(37), taps = data->getTaps(37);
    int othersBefore = 0;
    for (int i = 0; i < 37; ++i) othersBefore += data->getPlays(i);
    GameBg* g = startBg();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(data->getPlays(37), plays + 1);
    int othersAfter = 0;
    for (int i = 0; i < 37; ++i) othersAfter += data->getPlays(i);
    EXPECT_EQ(othersAfter, othersBefore);

    play(g, 120);
    ASSERT_FALSE(g->isOver());
    const int tapped = g->getTaps();
    ASSERT_GT(tapped, 2);
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    ASSERT_TRUE(g->isOver());
    const GameResult& result = g->lastResult();
    EXPECT_EQ(result.mode, 7);
    EXPECT_EQ(result.subMode, 0);
    EXPECT_TRUE(result.quietResult);
    EXPECT_FALSE(result.dressMode);
    EXPECT_EQ(result.score, tapped);
    EXPECT_EQ(result.bestKind, 1);
    EXPECT_EQ(KTUserDefault::sharedUserDefault()->getIntegerForKey("best_Cloud", 0), tapped);

    seconds(1);
    MobClickCpp::reset();
    GameOver* over = giveUp();
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(data->getTaps(37), taps + tapped);
    for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) EXPECT_NE(e.id, "gameover_page_show");

    // "Again": a new board of dark tiles only, counted under 37 again.
    clickResult(GameOver::kAgain);
    frames(1);
    ASSERT_EQ(game(), g);
    EXPECT_FALSE(g->isOver());
    EXPECT_EQ(data->getPlays(37), plays + 2);
    expectDarkOnly(g, "after Again");
    EXPECT_EQ(botTaps(10), 10);
    expectDarkOnly(g, "after Again and 10 taps");
}

// A tapped tile stays at opacity 150 while it is on the board; a wrongly touched light tile shows
// red and is gone 1.9 s later.
TEST_F(GameBgTest, TappedTilesStayHalfShownAndAWrongTileGoes) {
    GAME_OR_SKIP();
    GameBg* g = startBg();
    ASSERT_NE(g, nullptr);
    KTSprite* first = g->getTappableTile(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tapDark());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getOpacity(), GameBg::kTappedOpacity);
    for (int i = 0; i < 6; ++i) {
        play(g, 10);
        if (std::find(g->getBoard().begin(), g->getBoard().end(), first) == g->getBoard().end()) break;
        EXPECT_TRUE(first->isVisible()) << i;
        EXPECT_EQ(first->getOpacity(), GameBg::kTappedOpacity) << i;
    }
    ASSERT_FALSE(g->isOver());

    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    ASSERT_FALSE(light->isVisible());
    clickTile(light);
    ASSERT_TRUE(g->isOver());
    EXPECT_TRUE(light->isVisible());
    EXPECT_EQ(light->getOpacity(), 255);
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
    seconds(1.75);
    EXPECT_EQ(light->getOpacity(), 255);
    seconds(0.17);  // 1.9 s after the touch (and a frame)
    EXPECT_EQ(light->getOpacity(), 0);
}

// A dark tile that leaves the screen fails the game in its own colour, not in the white of the
// flashes it shows while the board slides back.
TEST_F(GameBgTest, AMissedDarkTileFailsInItsOwnColour) {
    GAME_OR_SKIP();
    GameBg* g = startBg();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    KTSprite* next = g->getTappableTile(0);
    ASSERT_NE(next, nullptr);
    const KTColor3B colour = next->getColor();
    for (int i = 0; i < 1200 && !g->isOver(); ++i) frames(1);
    ASSERT_TRUE(g->isOver());
    seconds(1);
    EXPECT_EQ(g->lastResult().mode, 7);
    EXPECT_TRUE(g->lastResult().quietResult);
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(colour));
    EXPECT_TRUE(next->isVisible());
}

}  // namespace
}  // namespace kite::test
