#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include "game/core/GameLayer.h"
#include "game/services/MobClickCpp.h"
#include "game/play/GamePlayTest.h"

using namespace kite;

namespace kite::test {
namespace {

using GameBoardTest = GamePlayTest;

TEST(GameText, FormatPlayTimeRoundsToTheShownPrecisionBeforeSplitting) {
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {
        {12.3456f, "12.346\""},     {75.5f, "01:15.50\""},       {3725.0f, "01:02:05.00\""},
        {59.9996f, "01:00.00\""},   {59.9994f, "59.999\""},      {3599.996f, "01:00:00.00\""},
        {0.0f, "0.000\""},          {-3.0f, "0.000\""},          {119.999f, "02:00.00\""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatPlayTime(c.seconds), c.text) << c.seconds;
}

TEST(GameText, ThemeColoursAreRangeChecked) {
    auto colours = parseThemeColours("16711680,255");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(rgb(colours[0]), "255,0,0");
    EXPECT_EQ(rgb(colours[1]), "0,0,255");
    EXPECT_TRUE(parseThemeColours("").empty());
    // As the theme screen saves them: the piece after the last comma is no colour.
    EXPECT_EQ(parseThemeColours("16711680,255,").size(), 2u);
    // An empty or non-numeric piece is black; numbers that are no packed colour are left out.
    auto odd = parseThemeColours("1,,x,-5,16777216,99999999999999,65280");
    ASSERT_EQ(odd.size(), 4u);
    EXPECT_EQ(rgb(odd[0]), "0,0,1");
    EXPECT_EQ(rgb(odd[1]), "0,0,0");
    EXPECT_EQ(rgb(odd[2]), "0,0,0");
    EXPECT_EQ(rgb(odd[3]), "0,255,0");
}

TEST_F(GameBoardTest, FactoryBuildsTheBoardOfEachLevel) {
    GAME_OR_SKIP();
    struct Case {
        int mode, level;
        unsigned size;
        int startRows;
    } cases[] = {{0, 2, 4, 1}, {2, 3, 5, 1}, {4, 4, 6, 2}, {0, 0, 4, 1}};
    for (const Case& c : cases) {
        GameLayer* layer = createGameLayer(c.mode, c.level);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->boardRows(), c.size);
        EXPECT_EQ(layer->boardColumns(), c.size);
        EXPECT_EQ(layer->getStartRows(), c.startRows);
        EXPECT_EQ(layer->getTag(), c.mode);
        EXPECT_EQ(layer->getBoard().size(), static_cast<size_t>(c.size * c.size));
        EXPECT_NE(layer->getTappableTile(0), nullptr);
    }
    for (int mode : {6, 13, -1}) EXPECT_EQ(createGameLayer(mode, 0), nullptr) << mode;
    EXPECT_EQ(createGameLayer(5, 12), nullptr);  // no such arcade-plus variant
    EXPECT_EQ(createGameLayer(1, 5), nullptr);  // arcade variants have their own classes
    for (int mode : {1, 3, 10}) EXPECT_NE(createGameLayer(mode, 0), nullptr) << mode;
    GameLayer* four = createGameLayer(0, 0);
    EXPECT_FLOAT_EQ(four->getTileWidth(), 160);
    EXPECT_FLOAT_EQ(four->getTileHeight(), 284);
}

TEST_F(GameBoardTest, TheModeIsStoredBeforeTheFirstGameStarts) {
    GAME_OR_SKIP();
    MobClickCpp::reset();
    ASSERT_NE(createGameLayer(2, 1), nullptr);  // not in the scene: the layer's own mode counts
    bool seen = false;
    for (const auto& e : MobClickCpp::recentEvents()) {
        if (e.id == "mode_start") {
            EXPECT_EQ(e.label, "Zen-30\"");
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(GameBoardTest, EachLayerKeepsItsOwnBoardSize) {
    GAME_OR_SKIP();
    GameLayer* six = createGameLayer(0, 4);
    six->retain();
    GameLayer* four = createGameLayer(0, 0);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(six->boardColumns(), 6u);
    // A new game on the older layer still builds 6 x 6 rows with two start rows.
    six->startGame();
    EXPECT_EQ(six->getBoard().size(), 36u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(six->getBoard()[i]->getTag(), kTileStart);
    six->release();
}

TEST_F(GameBoardTest, ClassicPlusNeverRepeatsADarkColumn) {
    GAME_OR_SKIP();
    GameLayer* layer = createGameLayer(0, 2);
    ASSERT_EQ(layer->getMaxColumnRepeats(), 0);
    int last = layer->getLastDarkColumn();
    for (int i = 0; i < 300; ++i) {
        int c = layer->chooseDarkColumn();
        ASSERT_NE(c, last);
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 4);
        last = c;
    }
}

TEST_F(GameBoardTest, ARepeatPastTheLimitMovesTheColumn) {
    GAME_OR_SKIP();
    struct Case {
        int level;
        int column, expected;
    } cases[] = {{0, 3, 2}, {0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {4, 3, 2}, {4, 4, 5}, {4, 5, 4}, {4, 0, 1}};
    for (const Case& c : cases) {
        GameLayer* layer = createGameLayer(0, c.level);
        // The next draw is the column; it repeats for the fourth time.
        GameRandom::setSource([column = c.column] { return static_cast<unsigned>(column); });
        layer->setLastDarkColumn(c.column);
        layer->setColumnRepeats(3);
        EXPECT_EQ(layer->chooseDarkColumn(), c.expected) << c.level << " " << c.column;
        // Below the limit a repeat stays.
        layer->setLastDarkColumn(c.column);
        layer->setColumnRepeats(1);
        EXPECT_EQ(layer->chooseDarkColumn(), c.column);
    }
    GameRandom::setSource(nullptr);
}

TEST_F(GameBoardTest, ThemeColoursPaintTheDarkTiles) {
    GAME_OR_SKIP();
    KTUserDefault::sharedUserDefault()->setStringForKey("SelectedColors", "16711680,255");
    GameLayer* layer = createGameLayer(2, 0);
    for (int i = 0; i < 20; ++i) layer->addRow();
    int dark = 0;
    for (KTSprite* tile : layer->getBoard()) {
        if (tile->getTag() != kTileDark) continue;
        ++dark;
        KTColor3B c = tile->getColor();
        EXPECT_TRUE(rgb(c) == "255,0,0" || rgb(c) == "0,0,255") << rgb(c);
    }
    EXPECT_GT(dark, 20);
}


// The window of a short screen (the picture at 0.67 of the design) and one shrunk further to
// 0.41 during the round: the lines between the tiles stay at least one device pixel wide, drawn
// between every two light (or tapped) tiles side by side and one above the other.
class TileLinesTest : public GamePlayTest {
protected:
    TileLinesTest() {
        m_windowWidth = 429;
        m_windowHeight = 762;
    }

    // How many pairs of neighbouring light tiles have no board-coloured pixel between them
    // in the picture as drawn now; `pairs` counts the pairs looked at.
    int pairsWithoutLine(GameLayer* layer, int* pairs) {
        // Without the "Start" label, which lies over a line beside its tile.
        const bool labelShown = layer->getStartLabel()->isVisible();
        layer->getStartLabel()->setVisible(false);
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
        kite::pushMatrix();
        scene()->visit();
        kite::popMatrix();
        layer->getStartLabel()->setVisible(labelShown);
        const int width = m_windowWidth, height = m_windowHeight;
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
        KT_GL(ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data()));
        KTEGLView* view = KTEGLView::sharedOpenGLView();
        const float s = view->getScaleX();
        const KTRect& vp = view->getViewPortRect();
        // The red of a pixel (x from the left, y from the bottom); -1 outside the frame.
        auto red = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= width || y >= height) return -1;
            return static_cast<int>(frame[(static_cast<size_t>(y) * width + x) * 4]);
        };
        const float top = KTDirector::sharedDirector()->getWinSize().height;
        const float tw = layer->getTileWidth(), th = layer->getTileHeight();
        std::map<std::pair<long, long>, KTSprite*> cells;  // (column, row) -> light tile
        for (KTSprite* tile : layer->getBoard()) {
            const int tag = tile->getTag();
            if (!tile->isVisible() || (tag != kTileLight && tag != kTileTapped && tag != kTilePassed)) continue;
            const KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
            if (p.y - th / 2 < 0 || p.y + th / 2 > top) continue;
            cells[{std::lround(p.x / tw - 0.5f), std::lround(p.y / th * 8)}] = tile;
        }
        int missing = 0;
        *pairs = 0;
        for (const auto& [cell, tile] : cells) {
            const KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
            const int cx = static_cast<int>(std::floor(p.x * s + vp.origin.x));
            const int cy = static_cast<int>(std::floor(p.y * s + vp.origin.y));
            // The right-hand neighbour, then the one above.
            for (int along = 0; along < 2; ++along) {
                const auto next = along == 0 ? std::make_pair(cell.first + 1, cell.second)
                                             : std::make_pair(cell.first, cell.second + 8);
                if (!cells.count(next)) continue;
                ++*pairs;
                const float edge = along == 0 ? (p.x + tw / 2) * s + vp.origin.x : (p.y + th / 2) * s + vp.origin.y;
                bool line = false;
                for (int d = static_cast<int>(std::floor(edge)) - 2; d <= static_cast<int>(std::floor(edge)) + 2; ++d) {
                    const int r = along == 0 ? red(d, cy) : red(cx, d);
                    if (r >= 0 && r < 64) line = true;
                }
                if (!line) ++missing;
            }
        }
        return missing;
    }
};

TEST_F(TileLinesTest, LinesBetweenTilesAreAtLeastOneDevicePixelAtAnyScale) {
    GAME_OR_SKIP();
    GameLayer* layer = start(0, 0);
    ASSERT_NE(layer, nullptr);
    seconds(1);  // the home screen has left
    ASSERT_NEAR(KTEGLView::sharedOpenGLView()->getScaleX(), 0.67f, 0.01f);
    int pairs = 0;
    EXPECT_EQ(pairsWithoutLine(layer, &pairs), 0) << "at 0.67";
    EXPECT_GE(pairs, 6);
    // Taps made before (their animations pooled): the window made smaller during the round,
    // the board already laid out keeps its lines, and so do the tiles tapped after.
    EXPECT_EQ(botTaps(3), 3);
    seconds(0.5);
    KTEGLView::sharedOpenGLView()->resizeFrame(262, 466);
    frames(1);
    ASSERT_NEAR(KTEGLView::sharedOpenGLView()->getScaleX(), 0.41f, 0.01f);
    EXPECT_EQ(pairsWithoutLine(layer, &pairs), 0) << "at 0.41";
    EXPECT_GE(pairs, 6);
    EXPECT_EQ(botTaps(3), 3);
    seconds(0.5);
    EXPECT_EQ(pairsWithoutLine(layer, &pairs), 0) << "at 0.41, after taps";
    EXPECT_GE(pairs, 6);
    // Every tile, tapped ones too, is one device pixel short of its cell at the scale of now.
    const float s = KTEGLView::sharedOpenGLView()->getScaleX();
    for (KTSprite* tile : layer->getBoard()) {
        EXPECT_FLOAT_EQ(tile->getScaleX() * layer->getTileWidth(), layer->getTileWidth() - 1 / s) << tile->getTag();
        EXPECT_FLOAT_EQ(tile->getScaleY() * layer->getTileHeight(), layer->getTileHeight() - 1 / s) << tile->getTag();
    }
    // A round started at that scale has them too.
    layer = start(0, 0);
    ASSERT_NE(layer, nullptr);
    seconds(1);
    EXPECT_EQ(pairsWithoutLine(layer, &pairs), 0) << "a round started at 0.41";
    EXPECT_GE(pairs, 6);
}

}  // namespace
}  // namespace kite::test
