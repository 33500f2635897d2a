#include <gtest/gtest.h>

#include <string>

#include "extensions/KTLabelBMF.h"
#include "game/core/GameArcade.h"
#include "game/core/GameBilayer.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/play/SpecialRowTest.h"
#include "game/screens/GameScore.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSpriteBatchNode.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

class GameBilayerTest : public SpecialRowTest {
protected:
    GameBilayer* startBilayer() {
        auto* g = dynamic_cast<GameBilayer*>(start(kModeArcadePlus, 4));
        if (g) g->addTwoTileRow();  // row 4, above the start board
        return g;
    }
    // Pays for a continue on the offer the game shows, as the player does.
    void playOn(GameLayer* g) {
        ASSERT_EQ(g, game());
        clickPlayOn();
        seconds(0.5);
    }
    std::string score(GameLayer* g) { return g->getScoreLabel()->getString(); }
};

TEST_F(GameBilayerTest, CoveredRowComesThroughTheRowCount) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameBilayer*>(start(kModeArcadePlus, 4));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSubMode(), 4);
    ASSERT_NE(g->covers().batch(), nullptr);
    EXPECT_EQ(g->covers().batch()->getParent(), g->getBoardNode());
    EXPECT_EQ(g->covers().batch()->getZOrder(), 1);
    EXPECT_EQ(g->covers().freeSprites().size(), 2u);
    const int first = g->getNextSpecialRow();
    for (int i = 0; i < first; ++i) g->addRow();
    const size_t special = 3 + static_cast<size_t>(first);
    ASSERT_EQ(count(g, special, kTileTwoLayer), 1) << kinds(g, special);
    EXPECT_EQ(count(g, special, kTileLight), 3) << kinds(g, special);
    KTSprite* tile = ofKind(g, special, kTileTwoLayer);
    KTSprite* cover = decorationOf(tile);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(decorationOf(cover), tile);
    EXPECT_EQ(g->covers().inUse().size(), 1u);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->getPositionX(), tile->getPositionX());
    EXPECT_EQ(cover->getPositionY(), tile->getPositionY());
    // The picture is a tile's size on this screen.
    EXPECT_FLOAT_EQ(cover->getContentSize().width * cover->getScaleX(), g->getTileWidth());
    EXPECT_FLOAT_EQ(cover->getContentSize().height * cover->getScaleY(), g->getTileHeight());
    EXPECT_EQ(rgb(tile->getColor()), rgb(TileColors[kTileDark]));
}

// The first tap takes the cover off: it sounds like a tap but does not count, the tile stays dark
// at its size, and its tap animation goes back to the pool. The second tap counts once.
TEST_F(GameBilayerTest, CoveredTileTakesTwoTapsAndScoresOne) {
    GAME_OR_SKIP();
    GameBilayer* g = startBilayer();
    ASSERT_NE(g, nullptr);
    KTSprite* tile = ofKind(g, 4, kTileTwoLayer);
    ASSERT_NE(tile, nullptr);
    KTSprite* cover = decorationOf(tile);
    const float scaleX = tile->getScaleX(), scaleY = tile->getScaleY();
    tapRows(g, 3);
    const int notes = notesPlayed();
    tapWhenVisible(tile);
    EXPECT_EQ(notesPlayed(), notes + 1);
    EXPECT_EQ(g->getTaps(), 3);
    EXPECT_EQ(score(g), "03");
    EXPECT_EQ(tile->getTag(), kTileDark);
    EXPECT_EQ(rgb(tile->getColor()), rgb(TileColors[kTileDark]));
    EXPECT_FLOAT_EQ(tile->getScaleX(), scaleX);
    EXPECT_FLOAT_EQ(tile->getScaleY(), scaleY);
    EXPECT_EQ(tile->getUserObject(), nullptr);
    EXPECT_EQ(tile->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(decorationOf(tile), nullptr);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(g->covers().inUse().empty());
    EXPECT_EQ(g->covers().freeSprites().size(), 2u);

    clickTile(tile);
    EXPECT_EQ(g->getTaps(), 4);
    EXPECT_EQ(score(g), "04");
    EXPECT_EQ(tile->getTag(), kTileTapped);
    EXPECT_FALSE(g->isOver());
}

// A wrong tap in the covered row, then "Play On": the tile under the "Start" label is never a
// covered one, so the covered tile needs one tap.
TEST_F(GameBilayerTest, WrongTapInTheCoveredRowThenPlayOn) {
    GAME_OR_SKIP();
    GameBilayer* g = startBilayer();
    ASSERT_NE(g, nullptr);
    KTSprite* tile = ofKind(g, 4, kTileTwoLayer);
    KTSprite* white = ofKind(g, 4, kTileLight);
    tapRows(g, 3);
    tapWhenVisible(white);
    ASSERT_TRUE(g->isOver());
    EXPECT_EQ(g->lastResult().subMode, 4);
    EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
    playOn(g);
    ASSERT_FALSE(g->isOver());
    EXPECT_EQ(tile->getTag(), kTileDark);
    EXPECT_EQ(decorationOf(tile), nullptr);
    EXPECT_TRUE(g->covers().inUse().empty());
    EXPECT_TRUE(g->getStartLabel()->isVisible());
    EXPECT_EQ(g->getStartLabel()->getPositionX(), tile->getPositionX());
    EXPECT_EQ(g->getStartLabel()->getPositionY(), tile->getPositionY());
    clickTile(tile);
    EXPECT_EQ(g->getTaps(), 4);
    EXPECT_EQ(tile->getTag(), kTileTapped);
}

// A covered tile that leaves the bottom ends the game; its cover blinks (six visibility toggles
// 0.1 s apart) while the tile keeps its colour. After "Play On" the tile needs one tap, and the
// hidden cover goes back with the tile.
TEST_F(GameBilayerTest, MissedCoveredTileBlinksItsCoverThenNeedsOneTap) {
    GAME_OR_SKIP();
    GameBilayer* g = startBilayer();
    ASSERT_NE(g, nullptr);
    KTSprite* tile = ofKind(g, 4, kTileTwoLayer);
    KTSprite* cover = decorationOf(tile);
    tapRows(g, 3);
    for (int i = 0; i < 600 && !g->isOver(); ++i) frames(1);
    ASSERT_TRUE(g->isOver());
    auto* arcade = static_cast<GameArcade*>(g);
    EXPECT_EQ(rgb(arcade->getMissedTileColour()), rgb(TileColors[kTileDark]));
    EXPECT_EQ(tile->getNumberOfRunningActions(), 0u);
    const bool visibleAt[] = {true, false, true, false, true, false, true};
    // Sampled half-way between the toggles.
    for (int step = 0; step < 7; ++step) {
        frames(step == 0 ? 3 : 6);
        EXPECT_EQ(cover->isVisible(), visibleAt[step]) << "at " << (step * 0.1 + 0.05) << " s";
        EXPECT_EQ(rgb(tile->getColor()), rgb(TileColors[kTileDark]));
    }
    seconds(0.5);
    EXPECT_EQ(g->lastResult().score, 3);
    playOn(g);
    ASSERT_FALSE(g->isOver());
    EXPECT_EQ(tile->getTag(), kTileDark);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(decorationOf(tile), cover);
    clickTile(tile);
    EXPECT_EQ(g->getTaps(), 4);
    // The tile scrolls away and is recycled; its cover goes back to the pool.
    for (int i = 0; i < 600 && !g->covers().inUse().empty(); ++i) {
        if (KTSprite* next = g->getTappableTile(0); next && worldY(next) < 400) clickTile(next);
        else frames(1);
    }
    EXPECT_TRUE(g->covers().inUse().empty());
    EXPECT_EQ(decorationOf(tile), nullptr);
}

// A missed special tile of the covered or change row fails like a dark tile.
TEST_F(GameBilayerTest, MissedSpecialTilesFail) {
    GAME_OR_SKIP();
    for (int variant : {4, 11}) {
        auto* g = dynamic_cast<GameDouble*>(start(kModeArcadePlus, variant));
        ASSERT_NE(g, nullptr);
        g->addTwoTileRow();
        const int kind = variant == 4 ? kTileTwoLayer : kTileChange;
        KTSprite* special = ofKind(g, 4, kind);
        ASSERT_NE(special, nullptr) << variant;
        tapRows(g, 3);
        for (int i = 0; i < 600 && !g->isOver(); ++i) frames(1);
        EXPECT_TRUE(g->isOver()) << variant;
        seconds(0.5);
        EXPECT_EQ(g->lastResult().score, 3) << variant;
        EXPECT_EQ(g->lastResult().subMode, variant);
        EXPECT_EQ(rgb(g->getMissedTileColour()), rgb(TileColors[kTileDark])) << variant;
    }
}

// A new start gives every cover back; the layer's end removes the picture from the cache.
TEST_F(GameBilayerTest, RestartGivesTheCoversBack) {
    GAME_OR_SKIP();
    GameBilayer* g = startBilayer();
    ASSERT_NE(g, nullptr);
    g->addTwoTileRow();
    ASSERT_EQ(g->covers().inUse().size(), 2u);
    g->startGame();
    EXPECT_TRUE(g->covers().inUse().empty());
    EXPECT_EQ(g->covers().freeSprites().size(), 2u);
    for (KTSprite* cover : g->covers().freeSprites()) {
        EXPECT_FALSE(cover->isVisible());
        EXPECT_EQ(cover->getUserData(), nullptr);
    }
    for (KTSprite* tile : g->getBoard()) EXPECT_EQ(tile->getUserData(), nullptr);
    ASSERT_NE(KTTextureCache::sharedTextureCache()->textureForKey(GameBilayer::kCoverImage), nullptr);
    ASSERT_NE(start(kModeArcade, 0), nullptr);
    frames(2);
    EXPECT_EQ(KTTextureCache::sharedTextureCache()->textureForKey(GameBilayer::kCoverImage), nullptr);
}

}  // namespace
}  // namespace kite::test
