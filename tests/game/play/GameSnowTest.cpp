// The festive mode: when its row comes, the decorations and their turns, the falling symbols of
// a tap, failing on a festive tile, and the decorations across "Again" and "Play On".

#include <gtest/gtest.h>

#include <string>

#include "effects/KTParticleSystemQuad.h"
#include "game/core/GameRandom.h"
#include "game/core/GameSnow.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/services/MobClickCpp.h"
#include "base/KTArray.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

namespace kite::test {
namespace {

bool isFestive(const KTSprite* tile) { return tile->getTag() >= 8 && tile->getTag() <= 10; }

class GameSnowTest : public GamePlayTest {
protected:
    GameSnow* snow() { return dynamic_cast<GameSnow*>(game()); }

    // Plays n frames: the lowest open tile is clicked when it comes near the bottom; `until`
    // stops early.
    template <typename F>
    bool playUntil(int n, F until) {
        for (int i = 0; i < n; ++i) {
            if (until()) return true;
            GameSnow* g = snow();
            KTSprite* tile = g && !g->isOver() ? g->getTappableTile(0) : nullptr;
            if (tile && g->boardY(tile) < 2 * g->getTileHeight()) {
                clickTile(tile);
            } else {
                frames(1);
            }
        }
        return until();
    }
    // The festive tile on the board, or null.
    KTSprite* festiveTile() {
        for (KTSprite* tile : game()->getBoard()) {
            if (isFestive(tile)) return tile;
        }
        return nullptr;
    }
    // The number of the added row a tile is in (1 for the first row added after the start board).
    int addedRowOf(const KTSprite* tile) {
        const float h = game()->getTileHeight();
        return static_cast<int>(std::lround(tile->getPositionY() / h - 0.5f)) - static_cast<int>(game()->boardRows()) + 1;
    }
    std::vector<KTParticleSystemQuad*> bursts() {
        std::vector<KTParticleSystemQuad*> found;
        KTArray* children = game()->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            if (auto* p = dynamic_cast<KTParticleSnow*>(static_cast<KTObject*>(children->objectAtIndex(i)))) {
                found.push_back(p);
            }
        }
        return found;
    }
    int visibleDecorations() {
        int n = 0;
        for (int k = 0; k < GameSnow::kPictures; ++k) {
            for (KTSprite* d : snow()->pool(k).inUse()) n += d->isVisible();
            for (KTSprite* d : snow()->pool(k).freeSprites()) n += d->isVisible();
        }
        return n;
    }
};

TEST_F(GameSnowTest, StartsAsAHolidayGameWithOneFreeDecorationPerPicture) {
    GAME_OR_SKIP();
    // A best that would offer a boost start anywhere else.
    KTUserDefault::sharedUserDefault()->setIntegerForKey(ModeKeys::bestKey(ModeKeys::modeIndex(kModeSnow, 0)).c_str(),
                                                         500);
    GameSnow* g = dynamic_cast<GameSnow*>(start(kModeSnow, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getMode(), kModeSnow);
    EXPECT_EQ(g->getSubMode(), 0);
    EXPECT_EQ(g->getArcadeKind(), 7);
    EXPECT_EQ(g->getIntervalMin(), 15);
    EXPECT_EQ(g->getIntervalMax(), 30);
    EXPECT_TRUE(g->getBoostButton(0) == nullptr || !g->getBoostButton(0)->isVisible());
    bool holiday = false;
    for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) holiday = holiday || (e.id == "mode_use" && e.label == "happynewyear_played");
    EXPECT_TRUE(holiday);
    for (int k = 0; k < GameSnow::kPictures; ++k) {
        SCOPED_TRACE(k);
        const DecorationPool& pool = g->pool(k);
        ASSERT_NE(pool.batch(), nullptr);
        EXPECT_EQ(pool.batch()->getParent(), g->getBoardNode());
        EXPECT_EQ(pool.batch()->getChildrenCount(), 1u);
        ASSERT_EQ(pool.freeSprites().size(), 1u);
        EXPECT_TRUE(pool.inUse().empty());
        EXPECT_EQ(pool.freeSprites()[0]->getTag(), 8 + k);
        EXPECT_FALSE(pool.freeSprites()[0]->isVisible());
    }
    EXPECT_EQ(g->freeOrder(), (std::deque<int>{0, 1, 2}));
}

// The interval ends from a scripted source: the festive row is the 15th or the 29th row added.
TEST_F(GameSnowTest, TheFestiveRowComesAtBothEndsOfTheInterval) {
    GAME_OR_SKIP();
    struct Case {
        unsigned int draw;
        int row;
    } cases[] = {{0, 15}, {14, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GameRandom::setSource([&] { return c.draw; });
        GameSnow* g = dynamic_cast<GameSnow*>(start(kModeSnow, 0));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getNextSpecialRow(), c.row);
        ASSERT_TRUE(tapDark());
        ASSERT_TRUE(playUntil(1200, [&] { return festiveTile() != nullptr || g->isOver(); }));
        ASSERT_FALSE(g->isOver());
        KTSprite* tile = festiveTile();
        EXPECT_EQ(addedRowOf(tile), c.row);
        // The first free picture: the red packet, on a dark-coloured tile, alone in its row.
        EXPECT_EQ(tile->getTag(), kTileRedPacket);
        EXPECT_EQ(rgb(tile->getColor()), rgb(TileColors[1]));
        int darkInRow = 0;
        for (KTSprite* other : g->getBoard()) {
            if (other->getPositionY() == tile->getPositionY()) darkInRow += other->getTag() != 0;
        }
        EXPECT_EQ(darkInRow, 1);
        KTSprite* decoration = decorationOf(tile);
        ASSERT_NE(decoration, nullptr);
        EXPECT_TRUE(decoration->isVisible());
        EXPECT_EQ(decoration->getParent(), g->pool(0).batch());
        EXPECT_EQ(decoration->getPosition().x, tile->getPosition().x);
        EXPECT_EQ(decoration->getPosition().y, tile->getPosition().y);
        EXPECT_EQ(decoration->getUserData(), nullptr);  // no link back
        EXPECT_NEAR(decoration->getContentSize().width * decoration->getScaleX(), tile->getContentSize().width * tile->getScaleX(), 0.01f);
        EXPECT_EQ(g->getRowCounter(), 0);
        GameRandom::setSource(nullptr);
    }
}

// Tapping a festive tile scores like a dark tile and lets five bursts of its symbol fall; the
// decoration stays on the tapped tile, and goes back to its pool when the tile leaves the board.
TEST_F(GameSnowTest, AFestiveTapLetsItsSymbolFall) {
    GAME_OR_SKIP();
    const char* symbols[] = {"peach.png", "gold_coin.png", "blessing.png"};
    for (int k = 0; k < GameSnow::kPictures; ++k) {
        SCOPED_TRACE(k);
        GameRandom::setSource([] { return 0u; });
        GameSnow* g = dynamic_cast<GameSnow*>(start(kModeSnow, 0));
        ASSERT_NE(g, nullptr);
        // The pictures take turns: give the first k back to the end of the line.
        for (int i = 0; i < k; ++i) ASSERT_TRUE(g->releaseDecoration(g->takeDecoration()));
        ASSERT_TRUE(tapDark());
        ASSERT_TRUE(playUntil(1200, [&] {
            KTSprite* t = g->getTappableTile(0);
            return g->isOver() || (t && isFestive(t) && g->boardY(t) < 2 * g->getTileHeight());
        }));
        ASSERT_FALSE(g->isOver());
        KTSprite* tile = g->getTappableTile(0);
        EXPECT_EQ(tile->getTag(), 8 + k);
        KTSprite* decoration = decorationOf(tile);
        const int taps = g->getTaps();
        ASSERT_TRUE(bursts().empty());
        clickTile(tile);
        EXPECT_EQ(g->getTaps(), taps + 1);
        EXPECT_EQ(tile->getTag(), kTileTapped);
        EXPECT_EQ(decorationOf(tile), decoration);
        EXPECT_TRUE(decoration->isVisible());
        const auto falling = bursts();
        ASSERT_EQ(falling.size(), 5u);
        KTTexture2D* symbol = KTTextureCache::sharedTextureCache()->addImage(symbols[k]);
        for (KTParticleSystemQuad* burst : falling) {
            EXPECT_EQ(burst->getTexture(), symbol);
            EXPECT_EQ(burst->getMaxParticles(), 3u);
            EXPECT_FLOAT_EQ(burst->getDuration(), 8);
            EXPECT_FLOAT_EQ(burst->getStartParticleSize(), 70);
            EXPECT_FLOAT_EQ(burst->getFinishParticleSize(), 5);
            EXPECT_FLOAT_EQ(burst->getSpeed(), 200);
            EXPECT_FLOAT_EQ(burst->getGravity().y, -175);
            EXPECT_FLOAT_EQ(burst->getParticleLifespan(), 10);
            EXPECT_FLOAT_EQ(burst->getEmissionRate(), 200);
            EXPECT_TRUE(burst->isAutoRemoveOnFinish());
        }
        // The tapped tile scrolls off and is recycled: its decoration is free again, last in line.
        ASSERT_TRUE(playUntil(600, [&] { return decorationOf(tile) == nullptr || g->isOver(); }));
        ASSERT_FALSE(g->isOver());
        EXPECT_FALSE(decoration->isVisible());
        EXPECT_TRUE(g->pool(k).inUse().empty());
        EXPECT_EQ(g->freeOrder().back(), k);
        EXPECT_EQ(g->freeOrder().size(), 3u);
        GameRandom::setSource(nullptr);
    }
}

// A festive tile is tappable: one that leaves the bottom untapped fails the game like a dark
// tile, with the holiday result (mode 7).
TEST_F(GameSnowTest, AMissedFestiveTileFailsTheGame) {
    GAME_OR_SKIP();
    for (int kind : {kTileRedPacket, kTileFireCracker, kTileChineseKnot}) {
        SCOPED_TRACE(kind);
        GameSnow* g = dynamic_cast<GameSnow*>(start(kModeSnow, 0));
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(tapDark());
        KTSprite* next = g->getTappableTile(0);
        ASSERT_NE(next, nullptr);
        KTSprite* decoration = g->takeDecoration();
        linkDecoration(next, decoration, false);
        decoration->setPosition(next->getPosition());
        next->setTag(kind);
        const KTColor3B colour = next->getColor();
        for (int i = 0; i < 600 && !g->isOver(); ++i) frames(1);
        ASSERT_TRUE(g->isOver());
        seconds(1);  // the slide back and the flashes
        EXPECT_EQ(g->lastResult().mode, kModeSnow);
        EXPECT_EQ(g->lastResult().subMode, 0);
        EXPECT_EQ(g->lastResult().score, 1);
        EXPECT_FALSE(g->lastResult().dressMode);
        EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(colour));
    }
}

// "Play On" after a missed festive tile hides its decoration; the tile can still be tapped,
// without symbols. A wrong tap beside it fails with the red of a wrong tile.
TEST_F(GameSnowTest, PlayOnHidesTheMissedDecorationAndAWrongTapFails) {
    GAME_OR_SKIP();
    GameRandom::setSource([] { return 0u; });
    GameSnow* g = dynamic_cast<GameSnow*>(start(kModeSnow, 0));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(tapDark());
    ASSERT_TRUE(playUntil(1200, [&] {
        KTSprite* t = g->getTappableTile(0);
        return g->isOver() || (t && isFestive(t));
    }));
    KTSprite* tile = g->getTappableTile(0);
    KTSprite* decoration = decorationOf(tile);
    ASSERT_NE(decoration, nullptr);
    for (int i = 0; i < 600 && !g->isOver(); ++i) frames(1);  // let it go by
    ASSERT_TRUE(g->isOver());
    seconds(1.5);
    playOn();
    EXPECT_FALSE(decoration->isVisible());
    EXPECT_EQ(decoration->getOpacity(), 255);
    EXPECT_TRUE(isFestive(tile));
    EXPECT_EQ(g->getTappableTile(0), tile);
    const int taps = g->getTaps();
    clickTile(tile);
    EXPECT_EQ(g->getTaps(), taps + 1);
    EXPECT_TRUE(bursts().empty());

    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    ASSERT_TRUE(g->isOver());
    EXPECT_EQ(g->lastResult().mode, kModeSnow);
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
    GameRandom::setSource(nullptr);
}

// When no decoration is free, a new one of a random picture is made, with the matching kind.
// "Again" gives every decoration back and drops the extra ones with their batch nodes: the new
// game has no decoration on its board and exactly one free per picture.
TEST_F(GameSnowTest, PoolsGrowOnDemandAndAgainStartsClean) {
    GAME_OR_SKIP();
    GameSnow* g = dynamic_cast<GameSnow*>(start(kModeSnow, 0));
    ASSERT_NE(g, nullptr);
    unsigned int draw = 0;
    GameRandom::setSource([&] { return draw; });
    struct Case {
        unsigned int draw;
        int kind;
    } rows[] = {{0, 8}, {0, 9}, {0, 10}, {2, 10}, {1, 9}, {0, 8}};
    std::vector<KTSprite*> festive;
    for (const Case& c : rows) {
        draw = c.draw;
        g->addTwoTileRow();
        KTSprite* top = nullptr;
        for (KTSprite* tile : g->getBoard()) {
            if (isFestive(tile)) top = tile;
        }
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->getTag(), c.kind);
        EXPECT_EQ(decorationOf(top)->getTag(), c.kind);
        EXPECT_EQ(decorationOf(top)->getParent(), g->pool(c.kind - 8).batch());
        festive.push_back(top);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g->pool(k).batch()->getChildrenCount(), 2u) << k;
    EXPECT_EQ(visibleDecorations(), 6);
    GameRandom::setSource(nullptr);

    // Give up, then "Again" on the result screen.
    ASSERT_TRUE(tapDark());
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    ASSERT_TRUE(g->isOver());
    seconds(1);
    GameOver* over = giveUp();
    ASSERT_NE(over, nullptr);
    KTSpriteBatchNode* oldBatch = g->pool(0).batch();
    oldBatch->retain();
    clickResult(GameOver::kAgain);
    frames(5);
    EXPECT_FALSE(g->isOver());
    EXPECT_EQ(oldBatch->getParent(), nullptr);  // the dropped decorations left the board
    oldBatch->release();
    for (KTSprite* tile : g->getBoard()) {
        EXPECT_EQ(decorationOf(tile), nullptr);
        EXPECT_FALSE(isFestive(tile));
    }
    EXPECT_EQ(visibleDecorations(), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(g->pool(k).batch()->getChildrenCount(), 1u) << k;
        EXPECT_EQ(g->pool(k).batch()->getParent(), g->getBoardNode()) << k;
        EXPECT_EQ(g->pool(k).freeSprites().size(), 1u) << k;
    }
    EXPECT_EQ(g->freeOrder(), (std::deque<int>{0, 1, 2}));
    // Tiles recycled from the old board carry no stale link either.
    ASSERT_TRUE(tapDark());
    frames(30);
    for (KTSprite* tile : g->getBoard()) EXPECT_EQ(decorationOf(tile), nullptr);
}

}  // namespace
}  // namespace kite::test
