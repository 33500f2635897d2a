#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "game/core/GameRandom.h"
#include "game/core/GameShift.h"
#include "game/core/GameShiftNew.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

namespace kite::test {
namespace {

class GameShiftTest : public GamePlayTest {
protected:
    // Every later draw comes from the list, in order, round and round.
    static void script(std::vector<unsigned int> values) {
        auto next = std::make_shared<size_t>(0);
        GameRandom::setSource([values, next]() { return values[(*next)++ % values.size()]; });
    }
    // The dark tile of the sliding row (z order 1), tapped or not.
    static KTSprite* slidingTile(GameLayer* g) {
        for (KTSprite* tile : g->getBoard()) {
            if (tile->getZOrder() == 1) return tile;
        }
        return nullptr;
    }
    static std::vector<KTSprite*> rowOf(GameLayer* g, KTSprite* tile) {
        const auto& board = g->getBoard();
        const size_t columns = g->boardColumns();
        for (size_t i = 0; i < board.size(); ++i) {
            if (board[i] != tile) continue;
            const size_t start = i / columns * columns;
            return std::vector<KTSprite*>(board.begin() + static_cast<long>(start),
                                          board.begin() + static_cast<long>(start + columns));
        }
        return {};
    }
    KTPoint world(KTNode* node) { return node->getParent()->convertToWorldSpace(node->getPosition()); }
    // Taps the ordinary rows under the special row (the first tap starts the scrolling) and
    // waits until the special row is the lowest open row and wholly on the screen. By clicks,
    // or (byClicks false) straight through the game, so that no touch reaches the layer.
    void bringUp(GameLayer* g, KTSprite* dark, bool byClicks = true) {
        while (g->getTappableTile(0) && g->getTappableTile(0) != dark) {
            if (byClicks) {
                ASSERT_TRUE(tapDark());
            } else {
                g->onTileTapped(g->getTappableTile(0));
                frames(1);
            }
        }
        ASSERT_TRUE(runUntil(120, [&] { return world(dark).y < kHeight - 284; }));
    }
};

struct SlideCase {
    unsigned int darkColumn;  // the scripted draw of chooseDarkColumn
    unsigned int coin;        // the scripted coin of the first move
    int barColumn;
    float firstEnd;
};

TEST_F(GameShiftTest, SpecialRowIsOneBarWithTheDarkTileSlidingFromTheMiddleToAnEndColumn) {
    GAME_OR_SKIP();
    const SlideCase cases[] = {{0, 0, 1, 80}, {0, 1, 1, 560}, {1, 1, 0, 560}, {3, 0, 0, 80}, {2, 1, 0, 560}};
    for (const SlideCase& c : cases) {
        SCOPED_TRACE("dark column " + std::to_string(c.darkColumn) + ", coin " + std::to_string(c.coin));
        auto* g = dynamic_cast<GameShift*>(start(kModeArcadePlus, 10));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getSubMode(), 10);
        g->setLastDarkColumn(-1);
        script({c.darkColumn, c.coin});
        const size_t before = g->getBoard().size();
        g->addTwoTileRow();
        GameRandom::setSource(nullptr);
        ASSERT_EQ(g->getBoard().size(), before + 4);
        std::vector<KTSprite*> row(g->getBoard().end() - 4, g->getBoard().end());
        for (int col = 0; col < 4; ++col) {
            KTSprite* tile = row[static_cast<size_t>(col)];
            EXPECT_FLOAT_EQ(tile->getPositionX(), 320) << "column " << col;
            if (col == static_cast<int>(c.darkColumn)) {
                EXPECT_EQ(tile->getTag(), kTileDark);
                EXPECT_EQ(tile->getZOrder(), 1);
            } else {
                EXPECT_EQ(tile->getTag(), kTileLight);
                EXPECT_FLOAT_EQ(tile->getScaleX(), col == c.barColumn ? 4.0f : 0.0f) << "column " << col;
            }
        }
        // The first move takes 0.3 s and ends exactly on the centre of an end column.
        KTSprite* dark = row[c.darkColumn];
        int framesTaken = 0;
        while (framesTaken < 40 && dark->getPositionX() != 80 && dark->getPositionX() != 560) {
            frames(1);
            ++framesTaken;
        }
        EXPECT_EQ(dark->getPositionX(), c.firstEnd);
        EXPECT_NEAR(framesTaken, 19, 1);
        // Then back and forth between the end columns, one column per 0.2 s.
        float low = 1e9f, high = -1e9f;
        for (int i = 0; i < 150; ++i) {
            frames(1);
            low = std::min(low, dark->getPositionX());
            high = std::max(high, dark->getPositionX());
        }
        EXPECT_NEAR(low, 80, 1);
        EXPECT_NEAR(high, 560, 1);
        // 0.6 s after reaching an end it is at the other one.
        EXPECT_GT(dark->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(GameShiftTest, TappingTheSlidingTileWhereItIsNowCountsAndStopsIt) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameShift*>(start(kModeArcadePlus, 10));
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    KTSprite* dark = slidingTile(g);
    ASSERT_NE(dark, nullptr);
    bringUp(g, dark);
    // Away from the middle, where the row was built.
    ASSERT_TRUE(runUntil(60, [&] { return std::fabs(dark->getPositionX() - 320) > 150; }));
    const int taps = g->getTaps();
    clickTile(dark);
    EXPECT_EQ(g->getTaps(), taps + 1);
    EXPECT_EQ(dark->getTag(), kTileTapped);
    EXPECT_FALSE(g->isOver());
    const float x = dark->getPositionX();
    frames(30);
    EXPECT_EQ(dark->getPositionX(), x);
}

TEST_F(GameShiftTest, TappingTheBarStopsEverySlidingTileBeforeTheResult) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameShift*>(start(kModeArcadePlus, 10));
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    KTSprite* dark = slidingTile(g);
    ASSERT_NE(dark, nullptr);
    g->addTwoTileRow();  // a second sliding row above it
    std::vector<KTSprite*> sliding;
    for (KTSprite* tile : g->getBoard()) {
        if (tile->getZOrder() == 1) sliding.push_back(tile);
    }
    ASSERT_EQ(sliding.size(), 2u);
    bringUp(g, dark);
    ASSERT_TRUE(runUntil(60, [&] { return std::fabs(dark->getPositionX() - 320) > 150; }));
    // The far end of the bar, well away from the dark tile.
    const KTPoint p = world(dark);
    click(KTPoint(dark->getPositionX() < 320 ? 620 : 20, p.y));
    ASSERT_TRUE(g->isOver());
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
    EXPECT_EQ(g->lastResult().mode, kModeArcadePlus);
    EXPECT_EQ(g->lastResult().subMode, 10);
    for (KTSprite* tile : sliding) {
        EXPECT_EQ(tile->getNumberOfRunningActions(), 0u);
        const float x = tile->getPositionX();
        frames(10);
        EXPECT_EQ(tile->getPositionX(), x);
    }
}

TEST_F(GameShiftTest, AMissedSlidingTileStopsWhereItWas) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameShift*>(start(kModeArcadePlus, 10));
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    KTSprite* dark = slidingTile(g);
    bringUp(g, dark);
    ASSERT_TRUE(runUntil(600, [&] { return g->isOver(); }));
    frames(60);
    const float x = dark->getPositionX();
    EXPECT_TRUE(x == 320 || (x >= 80 && x <= 560));
    frames(30);
    EXPECT_EQ(dark->getPositionX(), x);
    EXPECT_EQ(g->lastResult().subMode, 10);
}

// ---------------------------------------------------------------------------------------------
// The holiday version: a picture slides, the dark tile under it is invisible.

class GameShiftNewTest : public GameShiftTest {
protected:
    GameShiftNew* startNew() { return dynamic_cast<GameShiftNew*>(start(kModeShiftNew, 0)); }
};

TEST_F(GameShiftNewTest, EveryDarkTileCarriesAStillPictureThatGoesBackWithItsTile) {
    GAME_OR_SKIP();
    GameShiftNew* g = startNew();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSubMode(), 0);
    ASSERT_NE(g->stillPool().batch(), nullptr);
    ASSERT_NE(g->slidingPool().batch(), nullptr);
    EXPECT_EQ(g->stillPool().batch()->getParent(), g->getBoardNode());
    auto checkBoard = [&] {
        size_t still = 0, sliding = 0;
        for (KTSprite* tile : g->getBoard()) {
            KTSprite* picture = g->decorationOnTile(tile);
            if (tile->getTag() == kTileDark) {
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->getTag(), GameShiftNew::kStillType);
                EXPECT_TRUE(picture->isVisible());
                EXPECT_FLOAT_EQ(picture->getPositionX(), tile->getPositionX());
                EXPECT_FLOAT_EQ(picture->getPositionY(), tile->getPositionY());
                EXPECT_FLOAT_EQ(picture->getScaleX() * picture->getContentSize().width, g->getTileWidth());
                EXPECT_FLOAT_EQ(picture->getScaleY() * picture->getContentSize().height, g->getTileHeight());
            }
            if (picture) (picture->getTag() == GameShiftNew::kStillType ? still : sliding) += 1;
        }
        // Nothing in use is left behind by recycled tiles.
        EXPECT_EQ(g->stillPool().inUse().size(), still);
        EXPECT_EQ(g->slidingPool().inUse().size(), sliding);
    };
    checkBoard();
    // Play on: the dark tile of each row is clicked once it is on the screen; a sliding
    // row's tile is clicked where its picture is.
    int slidingRows = 0;
    for (int i = 0; i < 25; ++i) {
        KTSprite* tile = g->getTappableTile(0);
        ASSERT_NE(tile, nullptr);
        KTSprite* picture = g->decorationOnTile(tile);
        ASSERT_TRUE(runUntil(120, [&] { return world(tile).y < kHeight - 142; }));
        const bool sliding = picture && picture->getTag() == GameShiftNew::kSlidingType;
        slidingRows += sliding;
        click(sliding ? world(picture) : world(tile));
        ASSERT_FALSE(g->isOver()) << "tap " << i;
        ASSERT_EQ(tile->getTag(), kTileTapped);
        if (picture) {
            EXPECT_FALSE(picture->isVisible());
        }
    }
    EXPECT_GE(slidingRows, 1);
    checkBoard();
}

TEST_F(GameShiftNewTest, ATouchLandsOnThePicturesCurrentPlace) {
    GAME_OR_SKIP();
    GameShiftNew* g = startNew();
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    KTSprite* dark = slidingTile(g);
    ASSERT_NE(dark, nullptr);
    KTSprite* picture = g->decorationOnTile(dark);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTag(), GameShiftNew::kSlidingType);
    EXPECT_FALSE(dark->isVisible());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(dark->getPositionX(), 320);
    bringUp(g, dark, false);
    ASSERT_TRUE(runUntil(60, [&] { return std::fabs(picture->getPositionX() - 320) > 150; }));
    // No touch yet: the invisible tile still sits in the middle, where the row was built.
    EXPECT_EQ(dark->getPositionX(), 320);
    const int taps = g->getTaps();
    click(world(picture));
    EXPECT_EQ(g->getTaps(), taps + 1);
    EXPECT_FALSE(g->isOver());
    EXPECT_TRUE(dark->isVisible());
    EXPECT_FALSE(picture->isVisible());
    EXPECT_NEAR(dark->getPositionX(), picture->getPositionX(), 0.01f);
}

TEST_F(GameShiftNewTest, TheMiddleOfTheRowIsTheBarOnceThePictureHasMovedAway) {
    GAME_OR_SKIP();
    GameShiftNew* g = startNew();
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    KTSprite* dark = slidingTile(g);
    KTSprite* picture = g->decorationOnTile(dark);
    ASSERT_NE(picture, nullptr);
    bringUp(g, dark);
    ASSERT_TRUE(runUntil(60, [&] { return std::fabs(picture->getPositionX() - 320) > 200; }));
    click(KTPoint(320, world(dark).y));
    ASSERT_TRUE(g->isOver());
    // A holiday game is recorded as mode 7; the sliding picture stops, the tile shows.
    EXPECT_EQ(g->lastResult().mode, kModeSnow);
    EXPECT_EQ(g->lastResult().subMode, 0);
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
    EXPECT_TRUE(dark->isVisible());
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(picture->getNumberOfRunningActions(), 0u);
}

TEST_F(GameShiftNewTest, APoolGrowsWhenAllItsPicturesAreInUse) {
    GAME_OR_SKIP();
    GameShiftNew* g = startNew();
    ASSERT_NE(g, nullptr);
    for (int type : {GameShiftNew::kSlidingType, GameShiftNew::kStillType}) {
        const DecorationPool& pool = type == GameShiftNew::kSlidingType ? g->slidingPool() : g->stillPool();
        const size_t inUse = pool.inUse().size();
        std::vector<KTSprite*> taken;
        for (int i = 0; i < GameShiftNew::kPoolSize + 3; ++i) {
            KTSprite* picture = g->takeDecoration(type);
            ASSERT_NE(picture, nullptr) << "type " << type << ", picture " << i;
            EXPECT_EQ(picture->getTag(), type);
            EXPECT_EQ(picture->getParent(), pool.batch());
            EXPECT_TRUE(picture->isVisible());
            for (KTSprite* other : taken) EXPECT_NE(picture, other);
            taken.push_back(picture);
        }
        EXPECT_EQ(pool.inUse().size(), inUse + taken.size());
        for (KTSprite* picture : taken) g->releaseDecoration(picture);
        EXPECT_EQ(pool.inUse().size(), inUse);
    }
}

TEST_F(GameShiftNewTest, EachStartRebuildsThePoolsButRecordsTheirTextureOnce) {
    GAME_OR_SKIP();
    GameShiftNew* g = startNew();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->decorationTextures().size(), 1u);
    KTTexture2D* texture = g->decorationTextures()[0];
    const uint32_t children = g->getBoardNode()->getChildrenCount();
    for (int i = 0; i < 3; ++i) {
        g->addTwoTileRow();
        g->startGame();
        EXPECT_EQ(g->decorationTextures().size(), 1u);
        EXPECT_EQ(g->decorationTextures()[0], texture);
        // The board's pictures all come from the new pools.
        ASSERT_NE(g->stillPool().batch(), nullptr);
        EXPECT_EQ(g->stillPool().batch()->getTexture(), texture);
        EXPECT_EQ(g->slidingPool().inUse().size(), 0u);
        size_t dark = 0;
        for (KTSprite* tile : g->getBoard()) dark += tile->getTag() == kTileDark;
        EXPECT_EQ(g->stillPool().inUse().size(), dark);
        // The batch nodes of the previous start are gone from the board.
        EXPECT_EQ(g->getBoardNode()->getChildrenCount(), children);
    }
}

}  // namespace
}  // namespace kite::test
