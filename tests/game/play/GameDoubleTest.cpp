#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/core/DecorationPool.h"
#include "game/core/GameDouble.h"
#include "game/core/GameRandom.h"
#include "game/core/ModeKeys.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/HomeLayer.h"
#include "text/KTMenu.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

namespace kite::test {
namespace {

std::string className(const GameLayer* layer) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*layer).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(typeid(*layer).name());
}

class GameDoubleTest : public GamePlayTest {
protected:
    GameDouble* startDouble() { return dynamic_cast<GameDouble*>(startMode(kModeArcadePlus, 3)); }

    // Restarts the game with every draw of the start being `draw` (so the interval is
    // 5 + draw % 10); later draws come from a fixed sequence.
    void restartWithDraw(GameDouble* g, unsigned draw) {
        GameRandom::setSource([=] { return draw; });
        g->startGame();
        auto rest = std::make_shared<std::minstd_rand>(99u);
        GameRandom::setSource([=] { return static_cast<unsigned>((*rest)()); });
    }

    // Dark tiles in the top row of the board.
    int darkInTopRow(GameLayer* g) {
        const auto& board = g->getBoard();
        const size_t columns = g->boardColumns();
        int n = 0;
        for (size_t i = board.size() - columns; i < board.size(); ++i) n += board[i]->getTag() == kTileDark;
        return n;
    }
    // The lowest open row (a row with a tappable tile), or empty.
    std::vector<KTSprite*> lowestOpenRow(GameLayer* g) {
        const auto& board = g->getBoard();
        const size_t columns = g->boardColumns();
        for (size_t start = 0; start + columns <= board.size(); start += columns) {
            std::vector<KTSprite*> row(board.begin() + static_cast<long>(start),
                                       board.begin() + static_cast<long>(start + columns));
            for (KTSprite* t : row) {
                if (t->getTag() == kTileDark) return row;
            }
        }
        return {};
    }
    static int countDark(const std::vector<KTSprite*>& row) {
        int n = 0;
        for (KTSprite* t : row) n += t->getTag() == kTileDark;
        return n;
    }
    // The lowest open row once its first tappable tile is on the board (frames run until
    // then); empty when none came within n frames.
    std::vector<KTSprite*> nextOpenRow(GameLayer* g, int n = 240) {
        for (int i = 0; i < n && !g->isOver() && !g->getTappableTile(0); ++i) frames(1);
        return g->isOver() ? std::vector<KTSprite*>() : lowestOpenRow(g);
    }
    // Bot taps until the lowest open row is a double row, then lets it scroll fully into the
    // window; false when none came in time.
    bool playToDoubleRow(GameLayer* g) {
        const float top = KTDirector::sharedDirector()->getWinSize().height;
        for (int i = 0; i < 60 && !g->isOver(); ++i) {
            std::vector<KTSprite*> row = nextOpenRow(g);
            if (row.empty()) return false;
            if (countDark(row) == 2) {
                for (int f = 0; f < 120; ++f) {
                    if (row[0]->getParent()->convertToWorldSpace(row[0]->getPosition()).y + g->getTileHeight() / 2 <= top)
                        return true;
                    frames(1);
                }
                return false;
            }
            if (botTaps(1) != 1) return false;
        }
        return false;
    }
};

// Every arcade-plus variant and factory-only mode: its class, sub-mode and interval. Rows of
// classes this build does not have yet give null and are passed over.
TEST_F(GameDoubleTest, TheFactoryBuildsEachVariantWithItsSubModeAndInterval) {
    GAME_OR_SKIP();
    struct Case {
        int mode, variant;
        const char* cls;
        int subMode, intervalMin, intervalMax;  // 0, 0: no special rows
    } cases[] = {
        {5, 0, "GameBomb", 0, 5, 15},       {5, 1, "GameLightning", 1, 0, 0}, {5, 2, "GameBlackBlue", 2, 5, 15},
        {5, 3, "GameDouble", 3, 5, 15},     {5, 4, "GameBilayer", 4, 5, 15},  {5, 5, "GameMist", 5, 5, 15},
        {5, 6, "GameUnstable", 6, 0, 0},    {5, 7, "GameRotate", 7, 15, 30},  {5, 8, "GameShake", 8, 15, 30},
        {5, 9, "GameCloudy", 9, 0, 0},      {5, 10, "GameShift", 10, 5, 15},  {5, 11, "GameChange", 11, 5, 15},
        {7, 0, "GameSnow", 0, 15, 30},      {8, 0, "GameSchema", 0, 5, 15},   {9, 0, "GameShiftNew", 0, 5, 15},
        {11, 0, "GameBg", 0, 0, 0},         {12, 0, "GameBlackBlue", 2, 5, 15},
    };
    int built = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.variant) + " " + c.cls);
        GameLayer* g = createGameLayer(c.mode, c.variant);
        if (!g) continue;
        ++built;
        EXPECT_EQ(className(g), c.cls);
        EXPECT_NE(dynamic_cast<GameArcade*>(g), nullptr);
        EXPECT_EQ(g->getSubMode(), c.subMode);
        EXPECT_EQ(g->getMode(), c.mode);
        EXPECT_EQ(g->getTag(), c.mode < 12 ? c.mode : 1);
        EXPECT_EQ(g->boardColumns(), 4u);
        EXPECT_TRUE(g->isStarted() || !g->getBoard().empty());
        auto* d = dynamic_cast<GameDouble*>(g);
        EXPECT_EQ(d != nullptr, c.intervalMax > 0);
        if (d) {
            EXPECT_EQ(d->getIntervalMin(), c.intervalMin);
            EXPECT_EQ(d->getIntervalMax(), c.intervalMax);
            EXPECT_GE(d->getNextSpecialRow(), c.intervalMin);
            EXPECT_LT(d->getNextSpecialRow(), c.intervalMax);
            EXPECT_EQ(d->getRowCounter(), 0);
        }
    }
    EXPECT_GE(built, 1);
    // Variants outside the table have no class.
    EXPECT_EQ(createGameLayer(5, 12), nullptr);
    EXPECT_EQ(createGameLayer(5, -1), nullptr);
}

TEST_F(GameDoubleTest, TheIntervalIsDrawnBetweenItsEndsAtEachStart) {
    GAME_OR_SKIP();
    GameDouble* g = startDouble();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSubMode(), 3);
    EXPECT_EQ(g->getArcadeKind(), 5);
    EXPECT_EQ(ModeKeys::modeIndex(scene()->getTag(), g->getSubMode()), 28);
    struct Case {
        unsigned draw;
        int next;
    } cases[] = {{0, 5}, {9, 14}, {10, 5}, {GameRandom::kMax, 5 + static_cast<int>(GameRandom::kMax % 10)}};
    for (const Case& c : cases) {
        GameRandom::setSource([draw = c.draw] { return draw; });
        g->startGame();
        EXPECT_EQ(g->getNextSpecialRow(), c.next) << c.draw;
        EXPECT_EQ(g->getRowCounter(), 0);
    }
}

TEST_F(GameDoubleTest, TheSpecialRowIsTheNthAddedRowAndCountsOnce) {
    GAME_OR_SKIP();
    GameDouble* g = startDouble();
    ASSERT_NE(g, nullptr);
    for (unsigned first : {0u, 4u, 9u}) {
        SCOPED_TRACE(first);
        restartWithDraw(g, first);
        const int n = 5 + static_cast<int>(first);
        ASSERT_EQ(g->getNextSpecialRow(), n);
        const int rowsBefore = g->getRowsAdded();
        const size_t tilesBefore = g->getBoard().size();
        for (int row = 1; row <= n; ++row) {
            g->addRow();
            EXPECT_EQ(g->getRowsAdded(), rowsBefore + row) << "row " << row;
            EXPECT_EQ(g->getBoard().size(), tilesBefore + static_cast<size_t>(row) * 4) << "row " << row;
            EXPECT_EQ(darkInTopRow(g), row == n ? 2 : 1) << "row " << row;
            EXPECT_EQ(g->getRowCounter(), row == n ? 0 : row);
        }
        // A new interval was drawn for the next one.
        EXPECT_GE(g->getNextSpecialRow(), 5);
        EXPECT_LT(g->getNextSpecialRow(), 15);
        // The double row sits one tile above the row before it, in every column.
        const auto& board = g->getBoard();
        for (size_t i = board.size() - 4; i < board.size(); ++i) {
            EXPECT_FLOAT_EQ(board[i]->getPositionY(), board[board.size() - 5]->getPositionY() + g->getTileHeight());
            EXPECT_FLOAT_EQ(board[i]->getPositionX(), (static_cast<float>(i % 4) + 0.5f) * g->getTileWidth());
            EXPECT_TRUE(board[i]->isVisible());
        }
    }
}

// chooseDarkColumn repeats the same column from a constant source until its repeat limit
// moves it: the second dark column still differs from the first.
TEST_F(GameDoubleTest, ADoubleRowHasTwoDistinctDarkColumns) {
    GAME_OR_SKIP();
    GameDouble* g = startDouble();
    ASSERT_NE(g, nullptr);
    struct Case {
        unsigned draw;
        int last, repeats;
    } cases[] = {{0, -1, 0}, {3, -1, 0}, {1, 1, 0}, {2, 2, 2}, {3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        g->setLastDarkColumn(c.last);
        g->setColumnRepeats(c.repeats);
        GameRandom::setSource([draw = c.draw] { return draw; });
        g->addTwoTileRow();
        const auto& board = g->getBoard();
        std::vector<int> dark;
        for (size_t i = board.size() - 4; i < board.size(); ++i) {
            if (board[i]->getTag() == kTileDark) dark.push_back(static_cast<int>(i % 4));
            else EXPECT_EQ(board[i]->getTag(), kTileLight);
        }
        ASSERT_EQ(dark.size(), 2u);
        EXPECT_NE(dark[0], dark[1]);
        EXPECT_TRUE(dark[0] == static_cast<int>(c.draw) || dark[1] == static_cast<int>(c.draw) ||
                    c.last == static_cast<int>(c.draw));
    }
}

TEST_F(GameDoubleTest, NoSpecialRowAndNoCountingDuringABoostRun) {
    GAME_OR_SKIP();
    GameDouble* g = startDouble();
    ASSERT_NE(g, nullptr);
    restartWithDraw(g, 0);  // the special row is the fifth added row
    ASSERT_EQ(g->getNextSpecialRow(), 5);
    g->addRow();
    g->addRow();
    ASSERT_EQ(g->getRowCounter(), 2);
    const int rowsBefore = g->getRowsAdded();
    g->startBoostRun(50);
    ASSERT_TRUE(g->isBoostRunning());
    int doubleRows = 0;
    for (int i = 0; i < 20000 && g->isBoostRunning() && !g->isOver(); ++i) {
        frames(1);
        doubleRows += darkInTopRow(g) == 2;
        ASSERT_EQ(g->getRowCounter(), 2) << "frame " << i;
    }
    EXPECT_FALSE(g->isBoostRunning());
    EXPECT_FALSE(g->isOver());
    EXPECT_EQ(doubleRows, 0);
    EXPECT_GT(g->getRowsAdded(), rowsBefore + 40);
    // Counting resumes: the third row after the run completes the interval.
    const int counted = g->getRowCounter();
    for (int row = counted + 1; row <= 5; ++row) {
        g->addRow();
        EXPECT_EQ(darkInTopRow(g), row == 5 ? 2 : 1) << "row " << row;
    }
    EXPECT_EQ(g->getRowCounter(), 0);
}

// Both dark tiles of a double row are tapped by real clicks, in either order; a light tile of
// the row ends the game.
TEST_F(GameDoubleTest, BothDarkTilesOfTheDoubleRowMustBeTappedInEitherOrder) {
    GAME_OR_SKIP();
    enum Order { kLeftFirst, kRightFirst, kLightTile };
    for (Order order : {kLeftFirst, kRightFirst, kLightTile}) {
        SCOPED_TRACE(order);
        GameRandom::seed(20261214);
        GameDouble* g = startDouble();
        ASSERT_NE(g, nullptr);
        restartWithDraw(g, 0);
        ASSERT_TRUE(playToDoubleRow(g));
        std::vector<KTSprite*> row = lowestOpenRow(g);
        std::vector<KTSprite*> dark, light;
        for (KTSprite* t : row) (t->getTag() == kTileDark ? dark : light).push_back(t);
        ASSERT_EQ(dark.size(), 2u);
        const int taps = g->getTaps();
        if (order == kLightTile) {
            clickTile(light[0]);
            EXPECT_TRUE(g->isOver());
            EXPECT_EQ(g->getTaps(), taps);
        } else {
            KTSprite* first = order == kLeftFirst ? dark[0] : dark[1];
            KTSprite* second = order == kLeftFirst ? dark[1] : dark[0];
            clickTile(first);
            EXPECT_EQ(first->getTag(), kTileTapped);
            EXPECT_EQ(g->getTappableTile(0), second);
            EXPECT_FALSE(g->isOver());
            clickTile(second);
            EXPECT_EQ(second->getTag(), kTileTapped);
            EXPECT_EQ(g->getTaps(), taps + 2);
            EXPECT_FALSE(g->isOver());
            // Play goes on above it.
            EXPECT_EQ(botTaps(5), 5);
            EXPECT_FALSE(g->isOver());
        }
        game()->backToHome();
        seconds(0.5);
        GameRandom::setSource(nullptr);
    }
}

TEST_F(GameDoubleTest, TheBotPlaysADoubleGame) {
    GAME_OR_SKIP();
    GameDouble* g = startDouble();
    ASSERT_NE(g, nullptr);
    restartWithDraw(g, 0);  // the first double row is the fifth row added
    int doubleRows = 0, made = 0, rowsAdded = g->getRowsAdded();
    const double end = s_now + 8.0;  // some five hundred frames
    while (s_now < end && !g->isOver()) {
        std::vector<KTSprite*> row = nextOpenRow(g);
        ASSERT_FALSE(row.empty());
        doubleRows += countDark(row) == 2;
        ASSERT_EQ(botTaps(1), 1);
        ++made;
    }
    EXPECT_FALSE(g->isOver());
    EXPECT_EQ(g->getTaps(), made);
    EXPECT_GE(doubleRows, 2);
    EXPECT_GE(made, 30);
    EXPECT_GT(g->getRowsAdded(), rowsAdded + 25);
}

// The Arcade+ tile lists the twelve variants; a real click on each row starts it, and leaving
// it brings a new home screen back.
TEST_F(GameDoubleTest, EachVariantStartsFromItsRowOfTheArcadePlusList) {
    GAME_OR_SKIP();
    for (int variant = 0; variant < 12; ++variant) {
        SCOPED_TRACE(variant);
        GameLayer* g = start(kModeArcadePlus, variant);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(scene()->getTag(), kModeArcadePlus);
        EXPECT_EQ(g->getSubMode(), variant);
        g->backToHome();
        seconds(0.5);
    }
}

// The pool with a real picture: loaded through the texture cache, and removed from it again.
TEST_F(GameDoubleTest, APoolOfAPictureLoadsAndRemovesItsTexture) {
    GAME_OR_SKIP();
    GameDouble* g = startDouble();
    ASSERT_NE(g, nullptr);
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    {
        DecorationPool pool;
        ASSERT_TRUE(pool.init(g->getBoardNode(), "skull.png", g->boardRows(), 1, 2, kTileTrap));
        EXPECT_NE(cache->textureForKey("skull.png"), nullptr);
        KTSprite* skull = pool.take(1, 1);
        KTSprite* tile = g->getTappableTile(0);
        linkDecoration(tile, skull);
        fitDecorationToTile(skull, tile, g->getTileWidth(), g->getTileHeight());
        EXPECT_FLOAT_EQ(skull->getScaleX() * skull->getContentSize().width, g->getTileWidth());
        EXPECT_TRUE(pool.giveBack(skull));
        EXPECT_EQ(decorationOf(tile), nullptr);
        pool.removeTexture();
        EXPECT_EQ(cache->textureForKey("skull.png"), nullptr);
        pool.clear();
        EXPECT_EQ(pool.batch(), nullptr);
    }
    frames(2);
    EXPECT_FALSE(g->isOver());
}

}  // namespace
}  // namespace kite::test
