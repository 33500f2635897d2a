#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/core/GameArcade.h"
#include "game/core/GameDouble.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameOver.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

// How the round is lost before Play On.
enum class Loss {
    TrapHigh,      // a trap touched high on the board, the row above it already built
    LightHigh,     // a light tile of an open row that sticks out over the window's top edge
    LightLow,      // a light tile of an open row that sticks out under the window's bottom edge
    LightOpenRow,  // a light tile of the open row, wherever the mode keeps it
    Missed,        // a tile to tap that left the screen
};

struct Case {
    const char* name;
    int mode, level;
    Loss loss;
};

class GameContinueTest : public GamePlayTest {
protected:
    // The scroll position of a tile: its centre in the board container (the window's frame
    // before a reverse level turns it).
    static float rowY(GameLayer* g, KTSprite* tile) { return g->getBoardNode()->getPositionY() + tile->getPositionY(); }

    // A node's bounding box as the window shows it (the board container may be turned).
    static KTRect worldBox(KTNode* node) {
        const KTRect box = node->getBoundingBox();
        KTNode* parent = node->getParent();
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (float x : {box.getMinX(), box.getMaxX()}) {
            for (float y : {box.getMinY(), box.getMaxY()}) {
                const KTPoint p = parent->convertToWorldSpace(KTPoint(x, y));
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        }
        return KTRect(x0, y0, x1 - x0, y1 - y0);
    }
    static bool whole(const KTRect& box) {
        return box.getMinX() >= -1 && box.getMaxX() <= kWidth + 1 && box.getMinY() >= -1 && box.getMaxY() <= kHeight + 1;
    }
    // A click on the middle of the part of a tile the window shows.
    void clickVisiblePart(KTSprite* tile) {
        const KTRect box = worldBox(tile);
        const float low = std::max(box.getMinY(), 0.0f), high = std::min(box.getMaxY(), static_cast<float>(kHeight));
        click(KTPoint(box.getMidX(), (low + high) / 2));
    }

    // Taps the tiles to tap below `tile` (the first tap starts a scrolling board).
    void tapBelow(GameLayer* g, KTSprite* tile) {
        for (int guard = 0; guard < 10; ++guard) {
            KTSprite* next = g->getTappableTile(0);
            if (!next || next->getPositionY() > tile->getPositionY()) return;
            clickTile(next);
        }
    }
    // A trap row on top of the board; returns its trap.
    static KTSprite* addTrapRow(GameLayer* g) {
        auto* d = dynamic_cast<GameDouble*>(g);
        if (!d) return nullptr;
        d->addTwoTileRow();
        const auto& board = g->getBoard();
        for (size_t i = board.size() - g->boardColumns(); i < board.size(); ++i) {
            if (board[i]->getTag() == kTileTrap) return board[i];
        }
        return nullptr;
    }

    // Plays the case's way to lose the round; the game is over at the end.
    void lose(GameLayer* g, Loss loss) {
        const float h = g->getTileHeight(), top = static_cast<float>(kHeight);
        switch (loss) {
            case Loss::TrapHigh: {
                KTSprite* trap = addTrapRow(g);
                ASSERT_NE(trap, nullptr);
                ASSERT_TRUE(tapDark());
                ASSERT_TRUE(runUntil(120, [&] { return rowY(g, trap) < 1000; }));
                tapBelow(g, trap);
                ASSERT_NE(g->getTappableTile(0), nullptr) << "the row above the trap is built";
                clickTile(trap);
                EXPECT_EQ(rgb(trap->getColor()), rgb(TileColors[3]));
                break;
            }
            case Loss::LightHigh:
            case Loss::LightLow: {
                // High: the tiles to tap are tapped as soon as they are whole, until the open row
                // is the top one. Low: one tap, then the next row is left to sink.
                auto placed = [&](KTSprite* t) {
                    const float y = rowY(g, t);
                    return loss == Loss::LightHigh ? y + h / 2 > top + 30 && y - h / 2 < top - 30
                                                   : y - h / 2 < -30 && y + h / 2 > 30;
                };
                ASSERT_TRUE(tapDark());
                bool ready = false;
                for (int i = 0; i < 600 && !ready && !g->isOver(); ++i) {
                    KTSprite* t = g->getTappableTile(0);
                    ready = t && placed(t);
                    if (ready) break;
                    if (t && loss == Loss::LightHigh && rowY(g, t) + h / 2 <= top) {
                        clickTile(t);
                    } else {
                        frames(1);
                    }
                }
                ASSERT_TRUE(ready);
                KTSprite* light = lightTileOfOpenRow();
                ASSERT_NE(light, nullptr);
                clickVisiblePart(light);
                break;
            }
            case Loss::LightOpenRow: {
                ASSERT_TRUE(tapDark());
                KTSprite* light = lightTileOfOpenRow();
                ASSERT_NE(light, nullptr);
                clickVisiblePart(light);
                break;
            }
            case Loss::Missed:
                ASSERT_TRUE(tapDark());
                break;
        }
        ASSERT_TRUE(runUntil(600, [&] { return g->isOver(); }));
        seconds(0.25);  // a slide back comes before the end
    }

    // Starts the case's game, loses it as the case says and plays on (expectTileToTapInSight).
    void loseAndPlayOn(const Case& c) {
        SCOPED_TRACE(c.name);
        GameLayer* g = start(c.mode, c.level);
        ASSERT_NE(g, nullptr);
        ASSERT_NO_FATAL_FAILURE(lose(g, c.loss));
        ASSERT_TRUE(g->lastResult().canContinue);
        expectTileToTapInSight(g);
    }

    // After Play On the tile to tap and its "Start" label are whole in the window: a tile that
    // was whole already stays where it was; then the player taps on.
    void expectTileToTapInSight(GameLayer* g) {
        seconds(1);  // any slide back, the card's entrance
        KTSprite* before = g->getTappableTile(0);
        const bool wholeBefore = before && whole(worldBox(before));
        const float yBefore = before ? rowY(g, before) : 0;
        playOn();
        seconds(0.5);  // the slide and the label's pop
        KTSprite* tile = g->getTappableTile(0);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(whole(worldBox(tile))) << "tile at " << rowY(g, tile);
        if (wholeBefore) {
            EXPECT_EQ(tile, before);
            EXPECT_NEAR(rowY(g, tile), yBefore, 0.01f);
        }
        KTLabelTTF* label = g->getStartLabel();
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->getOpacity(), 255);
        EXPECT_FLOAT_EQ(label->getPositionX(), tile->getPositionX());
        EXPECT_FLOAT_EQ(label->getPositionY(), tile->getPositionY());
        EXPECT_TRUE(whole(worldBox(label)));
        const int taps = g->getTaps();
        EXPECT_EQ(botTaps(3), 3);
        EXPECT_FALSE(g->isOver());
        EXPECT_EQ(g->getTaps(), taps + 3);
    }
};

// A trap ends the round wherever it lies; after Play On the row above it is in sight.
TEST_F(GameContinueTest, AfterATrapTheTileToTapIsInSight) {
    GAME_OR_SKIP();
    const Case cases[] = {{"bomb", kModeArcadePlus, 0, Loss::TrapHigh}, {"schema", kModeSchema, 0, Loss::TrapHigh}};
    for (const Case& c : cases) loseAndPlayOn(c);
}

// The dress mode never offers a continue: a trap high on its board leads to the result screen.
TEST_F(GameContinueTest, TheDressGoesToItsResultAfterATrap) {
    GAME_OR_SKIP();
    for (const Case& c : {Case{"dress", kModeArcadePlus, 2, Loss::TrapHigh}, Case{"mode 12", kModeDress, 0, Loss::TrapHigh}}) {
        SCOPED_TRACE(c.name);
        GameLayer* g = start(c.mode, c.level);
        ASSERT_NE(g, nullptr);
        ASSERT_NO_FATAL_FAILURE(lose(g, c.loss));
        EXPECT_FALSE(g->lastResult().canContinue);
        seconds(1);
        EXPECT_EQ(g->getChildByTag(GameLayer::kResultTag), nullptr);
        EXPECT_NE(dynamic_cast<GameOver*>(resultScreen()), nullptr);
    }
}

// A light tile of an open row that the window cuts: the scrolling modes, upright and reversed,
// and the variants with a continue of their own.
TEST_F(GameContinueTest, AfterALightTileAtTheWindowsEdgeTheTileToTapIsInSight) {
    GAME_OR_SKIP();
    const Case cases[] = {{"arcade high", kModeArcade, 0, Loss::LightHigh},
                          {"arcade reverse high", kModeArcade, 2, Loss::LightHigh},
                          {"arcade low", kModeArcade, 0, Loss::LightLow},
                          {"rush high", kModeRush, 0, Loss::LightHigh},
                          {"rush reverse low", kModeRush, 1, Loss::LightLow},
                          {"double high", kModeArcadePlus, 3, Loss::LightHigh},
                          {"unstable high", kModeArcadePlus, 6, Loss::LightHigh},
                          {"bomb high", kModeArcadePlus, 0, Loss::LightHigh}};
    for (const Case& c : cases) loseAndPlayOn(c);
}

// Where the round already leaves the tile to tap whole in the window, the continue keeps it there:
// a missed tile on the slide-back line, and the modes whose board moves one row per tap.
TEST_F(GameContinueTest, ATileToTapAlreadyInSightStaysWhereItIs) {
    GAME_OR_SKIP();
    const Case cases[] = {{"arcade missed", kModeArcade, 0, Loss::Missed},
                          {"bomb missed", kModeArcadePlus, 0, Loss::Missed},
                          {"arcade open row", kModeArcade, 0, Loss::LightOpenRow},
                          {"classic", kModeClassic, 0, Loss::LightOpenRow},
                          {"classic 6 x 6", kModeClassic, 4, Loss::LightOpenRow},
                          {"zen", kModeZen, 0, Loss::LightOpenRow},
                          {"relay", kModeRelay, 0, Loss::LightOpenRow}};
    for (const Case& c : cases) loseAndPlayOn(c);
}

}  // namespace
}  // namespace kite::test
