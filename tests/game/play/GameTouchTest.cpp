#include <gtest/gtest.h>

#include "game/core/GameLayer.h"
#include "game/core/ModeKeys.h"
#include "game/screens/GameScore.h"
#include "game/services/Helper.h"
#include "game/play/GamePlayTest.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace kite::test {
namespace {

using GameTouchTest = GamePlayTest;

TEST_F(GameTouchTest, ATapOnTheDarkTilePlaysANoteAndMovesTheBoard) {
    GAME_OR_SKIP();
    GameLayer* layer = start(kModeZen, 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(scene()->getTag(), kModeZen);
    // The home screen flies out with its tiles off.
    auto* home = dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag));
    if (home) {
        EXPECT_FALSE(home->getMenu()->isEnabled());
    }
    // 0.9 tile heights above the centre lies in the row above, but inside the doubled box.
    KTSprite* dark = layer->getTappableTile(0);
    clickTile(dark, 0, layer->getTileHeight() * 0.9f);
    EXPECT_EQ(layer->getTaps(), 1);
    EXPECT_TRUE(layer->isStarted());
    EXPECT_EQ(dark->getTag(), kTilePassed);  // tapped, and its row passed
    const int first = notesPlayed();  // one step of the song: a note or a chord
    EXPECT_GE(first, 1);
    EXPECT_EQ(rgb(dark->getColor()), "210,210,210");
    ASSERT_TRUE(tapDark());
    ASSERT_TRUE(tapDark());
    EXPECT_EQ(layer->getTaps(), 3);
    EXPECT_GE(notesPlayed(), first + 2);
    seconds(0.5);
    EXPECT_NEAR(layer->getBoardNode()->getPositionY(), -3 * layer->getTileHeight(), 0.01);
}

TEST_F(GameTouchTest, ATapInColumnZeroPassesItsWholeRow) {
    GAME_OR_SKIP();
    GameLayer* layer = start(kModeZen, 1);
    ASSERT_NE(layer, nullptr);
    for (int n = 0; n < 60; ++n) {
        KTSprite* dark = layer->getTappableTile(0);
        ASSERT_NE(dark, nullptr);
        const auto& board = layer->getBoard();
        size_t index = std::find(board.begin(), board.end(), dark) - board.begin();
        const size_t columns = layer->boardColumns();
        clickTile(dark);
        if (index % columns != 0) continue;
        // Every tile of the tapped row (and below) is passed, so nothing there can be hit again.
        const auto& now = layer->getBoard();
        auto it = std::find(now.begin(), now.end(), dark);
        ASSERT_NE(it, now.end());
        size_t row = static_cast<size_t>(it - now.begin()) / columns;
        for (size_t i = 0; i < (row + 1) * columns; ++i) EXPECT_EQ(now[i]->getTag(), kTilePassed) << i;
        return;
    }
    FAIL() << "no dark tile in column 0 came up";
}

TEST_F(GameTouchTest, AWrongTileEndsTheGameAndOnlyTheOpenRowCounts) {
    GAME_OR_SKIP();
    GameLayer* layer = start(kModeClassic, 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(tapDark());
    // A light tile of a higher row is ignored.
    const auto& board = layer->getBoard();
    KTSprite* high = nullptr;
    for (size_t i = board.size(); i-- > 0;) {
        if (board[i]->getTag() == kTileLight) {
            high = board[i];
            break;
        }
    }
    ASSERT_NE(high, nullptr);
    clickTile(high);
    EXPECT_FALSE(layer->isOver());
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    EXPECT_TRUE(layer->isOver());
    EXPECT_EQ(countPlayed("error_piano.m4a"), 1);
    const GameResult& result = layer->lastResult();
    EXPECT_EQ(result.mode, kModeClassic);
    EXPECT_EQ(result.score, 0);
    EXPECT_EQ(result.taps, 1);
    EXPECT_EQ(rgb(result.failedTileColour), "252,62,57");
    EXPECT_TRUE(result.canContinue);
    EXPECT_EQ(result.playOnCost, 200);
    seconds(1.0);
    // The tile flashed red twice and stays red; the continue offer is the layer's child.
    EXPECT_EQ(rgb(light->getColor()), "252,62,57");
    EXPECT_NE(dynamic_cast<GameScore*>(layer->getChildByTag(GameLayer::kResultTag)), nullptr);
    // Touches are no longer claimed.
    const int taps = layer->getTaps();
    clickTile(layer->getTappableTile(0));
    EXPECT_EQ(layer->getTaps(), taps);
}

TEST_F(GameTouchTest, TheFirstNearMissOfAGameIsNotWidened) {
    GAME_OR_SKIP();
    GameLayer* layer = start(kModeZen, 0);
    ASSERT_NE(layer, nullptr);
    KTSprite* dark = layer->getTappableTile(0);
    // A fifth of a tile beside the dark tile's edge: inside the widened box, on the neighbour.
    const float side = dark->getPositionX() < 320 ? 1.0f : -1.0f;
    clickTile(dark, side * layer->getTileWidth() * 0.7f, 0);
    EXPECT_EQ(layer->getTaps(), 0);
    EXPECT_TRUE(layer->isOver());
}

TEST_F(GameTouchTest, AScoreOfZeroIsNeverABest) {
    GAME_OR_SKIP();
    GameLayer* layer = start(kModeZen, 0);
    ASSERT_NE(layer, nullptr);
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const int zen = ModeKeys::modeIndex(kModeZen, 0);
    GameResult zero;
    zero.mode = kModeZen;
    layer->recordBest(zero);
    EXPECT_EQ(zero.bestKind, 0);
    afterSaves();
    EXPECT_EQ(submittedScore(zen, -1), -1);

    // Arcade 50 on a best of 40 and a daily best of 45: a new best, submitted.
    const int arcade = ModeKeys::modeIndex(kModeArcade, 0);
    store->setIntegerForKey(ModeKeys::bestKey(arcade).c_str(), 40);
    store->setIntegerForKey(ModeKeys::dailyBestKey(arcade).c_str(), 45);
    GameResult fifty;
    fifty.mode = kModeArcade;
    fifty.score = 50;
    layer->recordBest(fifty);
    EXPECT_EQ(fifty.bestKind, 1);
    afterSaves();
    EXPECT_EQ(submittedScore(arcade, -1), 50);
    // On a best of 60 and no daily best: a daily best.
    store->setIntegerForKey(ModeKeys::bestKey(arcade).c_str(), 60);
    store->setIntegerForKey(ModeKeys::dailyBestKey(arcade).c_str(), 0);
    layer->recordBest(fifty);
    EXPECT_EQ(fifty.bestKind, 2);
    EXPECT_EQ(store->getIntegerForKey(ModeKeys::dailyBestKey(arcade).c_str(), 0), 50);

    // Rush 3.25 tiles per second on an empty store; a rush speed of 0 is nothing.
    const int rush = ModeKeys::modeIndex(kModeRush, 0);
    GameResult slow;
    slow.mode = kModeRush;
    layer->recordBest(slow);
    EXPECT_EQ(slow.bestKind, 0);
    afterSaves();
    EXPECT_EQ(submittedScore(rush, -1), -1);
    GameResult fast;
    fast.mode = kModeRush;
    fast.score = 3250;
    layer->recordBest(fast);
    EXPECT_EQ(fast.bestKind, 1);
    afterSaves();
    EXPECT_EQ(submittedScore(rush, -1), 3250);
}

}  // namespace
}  // namespace kite::test
