#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "extensions/KTLabelBMF.h"
#include "game/core/GameChange.h"
#include "game/core/GameMist.h"
#include "game/core/GameRandom.h"
#include "game/core/UserData.h"
#include "game/play/SpecialRowTest.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace kite::test {
namespace {

class GameMistTest : public SpecialRowTest {};

TEST_F(GameMistTest, SpecialRowsComeThroughTheRowCount) {
    GAME_OR_SKIP();
    struct Case {
        int variant, subMode, kind, count;  // the row holds `count` tiles of `kind`, the rest white
    } cases[] = {{5, 5, kTileMist, 4}, {11, 11, kTileChange, 1}};
    for (const Case& c : cases) {
        GameLayer* g = start(kModeArcadePlus, c.variant);
        ASSERT_NE(g, nullptr) << c.variant;
        EXPECT_EQ(g->getSubMode(), c.subMode);
        EXPECT_NE(dynamic_cast<GameMist*>(g), nullptr);
        EXPECT_EQ(dynamic_cast<GameChange*>(g) != nullptr, c.variant == 11);
        auto* d = dynamic_cast<GameDouble*>(g);
        const int first = d->getNextSpecialRow();
        ASSERT_GE(first, 5);
        ASSERT_LE(first, 14);
        const size_t rowsBefore = g->getBoard().size() / 4;
        const int addedBefore = g->getRowsAdded();
        for (int i = 0; i < first; ++i) g->addRow();
        EXPECT_EQ(g->getRowsAdded(), addedBefore + first);
        for (int i = 0; i < first - 1; ++i) EXPECT_EQ(count(g, rowsBefore + i, kTileDark), 1) << kinds(g, rowsBefore + i);
        const size_t special = rowsBefore + static_cast<size_t>(first) - 1;
        EXPECT_EQ(count(g, special, c.kind), c.count) << kinds(g, special);
        EXPECT_EQ(count(g, special, kTileLight), 4 - c.count) << kinds(g, special);
    }
}

// A mist row stays pale while a dark tile is left below it; the tap that clears the row below
// reveals it, and touching it before that does nothing.
TEST_F(GameMistTest, MistRowTurnsInTheTapThatClearsTheRowBelow) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameMist*>(start(kModeArcadePlus, 5));
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    const KTColor3B dark = g->getRowColour();
    EXPECT_EQ(rgb(dark), rgb(TileColors[kTileDark]));
    ASSERT_EQ(count(g, 4, kTileMist), 4) << kinds(g, 4);
    // Half-way to white: 32 * 0.5 + 127.5 = 143.5, whole part 143.
    for (KTSprite* t : row(g, 4)) EXPECT_EQ(rgb(t->getColor()), "143,143,143");

    tapRows(g, 2);
    EXPECT_EQ(count(g, 4, kTileMist), 4) << kinds(g, 4);
    // A touch on the mist row, away from the reach of row 3's dark tile (its touch box is twice
    // its height): neither a tap nor a fault.
    const int darkColumn = columnOf(g, 3, kTileDark);
    KTSprite* mist = row(g, 4)[darkColumn < 2 ? 3 : 0];
    for (int i = 0; i < 120 && worldY(mist) > kHeight - 140; ++i) frames(1);
    clickTile(mist, 0, 100);
    EXPECT_EQ(g->getTaps(), 2);
    EXPECT_FALSE(g->isOver());
    EXPECT_EQ(mist->getTag(), kTileMist);

    clickTile(ofKind(g, 3, kTileDark));
    ASSERT_EQ(g->getTaps(), 3);
    EXPECT_EQ(count(g, 4, kTileDark), 1) << kinds(g, 4);
    EXPECT_EQ(count(g, 4, kTileLight), 3) << kinds(g, 4);
    KTSprite* revealed = ofKind(g, 4, kTileDark);
    EXPECT_EQ(rgb(revealed->getColor()), rgb(dark));
    // The others fade to white in 0.35 s.
    KTSprite* white = ofKind(g, 4, kTileLight);
    frames(5);
    const KTColor3B mid = white->getColor();
    EXPECT_GT(mid.r, 143);
    EXPECT_LT(mid.r, 245);
    frames(18);
    EXPECT_EQ(rgb(white->getColor()), rgb(TileColors[kTileLight]));

    clickTile(revealed);
    EXPECT_EQ(g->getTaps(), 4);
    EXPECT_EQ(revealed->getTag(), kTileTapped);
    EXPECT_EQ(g->getScoreLabel()->getString(), std::string("04"));
}

// Only the lowest mist row turns; rows keep one shared colour, so an older row shows the newest
// row's colour.
TEST_F(GameMistTest, TwoMistRowsTurnOneAtATimeInTheNewestColour) {
    GAME_OR_SKIP();
    KTUserDefault::sharedUserDefault()->setStringForKey("SelectedColors", "16711680,65280,255");
    auto* g = dynamic_cast<GameMist*>(start(kModeArcadePlus, 5));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getThemeColours().size(), 3u);
    g->addTwoTileRow();
    g->addTwoTileRow();
    ASSERT_EQ(count(g, 4, kTileMist), 4);
    ASSERT_EQ(count(g, 5, kTileMist), 4);
    tapRows(g, 3);
    EXPECT_EQ(count(g, 4, kTileDark), 1) << kinds(g, 4);
    EXPECT_EQ(count(g, 5, kTileMist), 4) << kinds(g, 5);
    EXPECT_EQ(rgb(ofKind(g, 4, kTileDark)->getColor()), rgb(g->getRowColour()));
    tapWhenVisible(ofKind(g, 4, kTileDark));
    EXPECT_EQ(g->getTaps(), 4);
    EXPECT_EQ(count(g, 5, kTileDark), 1) << kinds(g, 5);
    EXPECT_EQ(rgb(ofKind(g, 5, kTileDark)->getColor()), rgb(g->getRowColour()));
}

// The reveal takes the board's row width of tiles: none stays mist on a wider board, none of
// the next row changes on a narrower one.
TEST_F(GameMistTest, RevealCoversExactlyOneRowOfTheBoardWidth) {
    GAME_OR_SKIP();
    for (unsigned int w : {3u, 5u}) {
        GameBoardSize::rows = GameBoardSize::columns = w;
        GameMist* g = GameMist::create();
        ASSERT_NE(g, nullptr);
        scene()->addChild(g);  // leaving the scene frees its pooled tap actions
        g->startGame();
        ASSERT_EQ(g->boardColumns(), w);
        const size_t mistRow = w;  // rows 0..w-1 are the start board
        g->addTwoTileRow();
        g->addRow();  // an ordinary row above the mist row
        ASSERT_EQ(count(g, mistRow, kTileMist), static_cast<int>(w));
        std::string above = kinds(g, mistRow + 1);
        while (count(g, mistRow, kTileMist) > 0) {
            KTSprite* next = g->getTappableTile(0);
            ASSERT_NE(next, nullptr);
            ASSERT_LT(std::find(g->getBoard().begin(), g->getBoard().end(), next) - g->getBoard().begin(),
                      static_cast<long>(mistRow * w));
            g->onTileTapped(next);
        }
        EXPECT_EQ(count(g, mistRow, kTileDark), 1) << w << ": " << kinds(g, mistRow);
        EXPECT_EQ(count(g, mistRow, kTileLight), static_cast<int>(w) - 1) << w << ": " << kinds(g, mistRow);
        EXPECT_EQ(kinds(g, mistRow + 1), above) << w;
        g->removeFromParentWithCleanup(true);
    }
}

// Every tap on the dark tile below a change row moves its tile to another column; a tap on the
// change tile itself, even while it is still tinting, counts in the row colour.
TEST_F(GameMistTest, ChangeTileJumpsOnTheTapBelowItsRow) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameChange*>(start(kModeArcadePlus, 11));
    ASSERT_NE(g, nullptr);
    GameRandom::setSource([] { return 2u; });
    g->addTwoTileRow();
    GameRandom::setSource(nullptr);
    ASSERT_EQ(kinds(g, 4), "0 0 6 0 ");
    KTSprite* first = row(g, 4)[2];
    EXPECT_EQ(rgb(first->getColor()), rgb(g->getRowColour()));
    EXPECT_EQ(rgb(row(g, 4)[0]->getColor()), rgb(TileColors[kTileLight]));

    tapRows(g, 2);
    EXPECT_EQ(kinds(g, 4), "0 0 6 0 ");  // a tap two rows below moves nothing
    for (int i = 0; i < 120 && worldY(first) > kHeight - 40; ++i) frames(1);
    clickTile(ofKind(g, 3, kTileDark));
    ASSERT_EQ(g->getTaps(), 3);
    const int to = columnOf(g, 4, kTileChange);
    EXPECT_NE(to, 2);
    EXPECT_EQ(count(g, 4, kTileChange), 1) << kinds(g, 4);
    EXPECT_EQ(first->getTag(), kTileLight);
    KTSprite* moved = row(g, 4)[static_cast<size_t>(to)];
    // A third of the way into the 0.05 s tint (an action's first frame starts it at 0).
    frames(1);
    const KTColor3B during = moved->getColor();
    EXPECT_LT(during.r, 245);
    EXPECT_GT(during.r, 32);
    clickTile(moved);
    EXPECT_EQ(g->getTaps(), 4);
    EXPECT_EQ(moved->getTag(), kTileTapped);
    EXPECT_EQ(rgb(moved->getColor()), rgb(lightened(g->getRowColour())));
    frames(6);
    EXPECT_EQ(rgb(moved->getColor()), rgb(lightened(g->getRowColour())));
    EXPECT_EQ(rgb(first->getColor()), rgb(TileColors[kTileLight]));
    EXPECT_FALSE(g->isOver());
}

TEST_F(GameMistTest, ChangeTileAlwaysLandsInAnotherColumn) {
    GAME_OR_SKIP();
    // A source that keeps giving the same value: the move still finds another column.
    for (unsigned int v = 0; v < 4; ++v) {
        auto* g = dynamic_cast<GameChange*>(start(kModeArcadePlus, 11));
        ASSERT_NE(g, nullptr);
        GameRandom::setSource([v] { return v; });
        g->addTwoTileRow();
        ASSERT_EQ(columnOf(g, 4, kTileChange), static_cast<int>(v));
        g->onTileTapped(ofKind(g, 3, kTileDark));
        const int to = columnOf(g, 4, kTileChange);
        EXPECT_GE(to, 0) << v;
        EXPECT_NE(to, static_cast<int>(v));
        EXPECT_EQ(count(g, 4, kTileChange), 1) << kinds(g, 4);
        GameRandom::setSource(nullptr);
    }
}

// A tap in the top row has no row above it to look at.
TEST_F(GameMistTest, TapInTheTopRowLooksNoFurther) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameChange*>(start(kModeArcadePlus, 11));
    ASSERT_NE(g, nullptr);
    const size_t tiles = g->getBoard().size();
    const std::string below = kinds(g, 2);
    g->onTileTapped(ofKind(g, 3, kTileDark));
    EXPECT_EQ(g->getTaps(), 1);
    EXPECT_EQ(g->getBoard().size(), tiles);
    EXPECT_EQ(kinds(g, 2), below);
    // The same with a change row on top, tapped on its own tile.
    g->addTwoTileRow();
    KTSprite* change = ofKind(g, 4, kTileChange);
    ASSERT_NE(change, nullptr);
    g->onTileTapped(change);
    EXPECT_EQ(change->getTag(), kTileTapped);
    EXPECT_EQ(g->getTaps(), 2);
}

// A wrong tap in a change row: the white tile where the change tile stood ends the game.
TEST_F(GameMistTest, WhiteTileOfAChangeRowFails) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameChange*>(start(kModeArcadePlus, 11));
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    const int from = columnOf(g, 4, kTileChange);
    tapRows(g, 3);
    ASSERT_NE(columnOf(g, 4, kTileChange), from);
    frames(4);
    tapWhenVisible(row(g, 4)[static_cast<size_t>(from)]);
    EXPECT_TRUE(g->isOver());
    EXPECT_EQ(g->lastResult().score, 3);
    EXPECT_EQ(g->lastResult().subMode, 11);
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
}

}  // namespace
}  // namespace kite::test
