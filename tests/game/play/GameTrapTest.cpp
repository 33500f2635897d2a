#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/KTArray.h"
#include "game/core/DecorationPool.h"
#include "game/core/GameBlackBlue.h"
#include "game/core/GameBomb.h"
#include "game/core/GameRandom.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameTileGuidLayer.h"
#include "game/screens/PopupLayer.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"
#include "scene/KTSpriteBatchNode.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace kite::test {
namespace {

struct Variant {
    int mode, level;
    const char* name;
};
const Variant kBomb{kModeArcadePlus, 0, "bomb"};
const Variant kDress{kModeArcadePlus, 2, "dress"};
const Variant kSchema{kModeSchema, 0, "schema"};

class GameTrapTest : public GamePlayTest {
protected:
    void TearDown() override {
        GameRandom::setSource(nullptr);
        GameTileGuidLayer::purge();
        GamePlayTest::TearDown();
    }

    GameDouble* startVariant(const Variant& v) { return dynamic_cast<GameDouble*>(start(v.mode, v.level)); }

    // Draws return `values` in order, then `after` for good.
    static void script(std::vector<unsigned int> values, unsigned int after = 0) {
        auto queue = std::make_shared<std::deque<unsigned int>>(values.begin(), values.end());
        GameRandom::setSource([queue, after] {
            if (queue->empty()) return after;
            unsigned int v = queue->front();
            queue->pop_front();
            return v;
        });
    }

    // A trap row on top of the start board with its trap in `column`; returns the trap.
    KTSprite* addTrapRow(GameDouble* g, int column) {
        g->setLastDarkColumn(-1);
        script({static_cast<unsigned int>(column)});
        g->addTwoTileRow();
        GameRandom::setSource(nullptr);
        const auto& board = g->getBoard();
        KTSprite* trap = nullptr;
        for (size_t i = board.size() - g->boardColumns(); i < board.size(); ++i) {
            if (board[i]->getTag() == kTileTrap) {
                EXPECT_EQ(trap, nullptr) << "one trap per row";
                trap = board[i];
            } else {
                EXPECT_EQ(board[i]->getTag(), kTileLight);
            }
        }
        EXPECT_EQ(trap, board[board.size() - g->boardColumns() + static_cast<size_t>(column)]);
        return trap;
    }

    static KTPoint world(KTSprite* tile) { return tile->getParent()->convertToWorldSpace(tile->getPosition()); }

    // Taps every tile to tap below `tile` (the first tap starts the scrolling).
    void tapBelow(GameLayer* g, KTSprite* tile) {
        for (int guard = 0; guard < 10; ++guard) {
            KTSprite* next = g->getTappableTile(0);
            if (!next || next->getPositionY() > tile->getPositionY()) return;
            clickTile(next);
        }
    }


    // The bot: taps the tile to tap of the lowest open row as soon as it is on the screen.
    int play(GameLayer* g, int taps) {
        int made = 0;
        for (int i = 0; i < taps * 60 && made < taps && !g->isOver(); ++i) {
            KTSprite* next = g->getTappableTile(0);
            if (next && world(next).y < kHeight - 20) {
                clickTile(next);
                ++made;
            } else {
                frames(1);
            }
        }
        return made;
    }

    int errorsPlayed() const {
        int n = 0;
        for (const auto& p : m_sound->played) n += p.rfind("error", 0) == 0;
        return n;
    }

    void playOn(GameLayer* g) {
        ASSERT_EQ(g, game());
        clickPlayOn();
        ASSERT_TRUE(runUntil(60, [&] { return g->getChildByTag(GameLayer::kResultTag) == nullptr; }));
    }
};

// The trap test waits for every tile to tap below the trap and uses the trap's own box, not the
// enlarged one of the tiles to tap; a hit ends the game (the dress mode with no continue).
TEST_F(GameTrapTest, ATrapIsLiveOnlyAboveTheTappedRowsAndWithinItsOwnBox) {
    GAME_OR_SKIP();
    for (const Variant& v : {kBomb, kDress, kSchema}) {
        SCOPED_TRACE(v.name);
        m_sound->played.clear();
        GameDouble* g = startVariant(v);
        ASSERT_NE(g, nullptr);
        KTSprite* trap = addTrapRow(g, 2);
        ASSERT_NE(trap, nullptr);
        KTSprite* decoration = decorationOf(trap);
        ASSERT_NE(decoration, nullptr);
        EXPECT_EQ(rgb(trap->getColor()), rgb(TileColors[kTileDark]));
        ASSERT_TRUE(tapDark());  // the first row; the board scrolls
        ASSERT_TRUE(runUntil(120, [&] { return world(trap).y < 1000; }));

        // Rows with tiles to tap lie below: the touch is not taken.
        clickTile(trap);
        EXPECT_FALSE(g->isOver());
        EXPECT_EQ(trap->getTag(), kTileTrap);
        EXPECT_EQ(errorsPlayed(), 0);

        tapBelow(g, trap);
        ASSERT_GT(g->getTappableTile(0)->getPositionY(), trap->getPositionY());
        // Beside the trap, in the lower half of its row: inside the box the game layer's hit test
        // would use for a tile to tap (1.5 x wide, 2 x high), outside the trap's own.
        const float w = g->getTileWidth(), h = g->getTileHeight();
        const KTPoint centre = world(trap);
        const KTPoint beside(centre.x - w / 2 - 10, centre.y - 0.3f * h);
        ASSERT_LT(std::abs(beside.x - centre.x), 0.75f * w);
        ASSERT_LT(std::abs(beside.y - centre.y), h);
        click(beside);
        EXPECT_FALSE(g->isOver());
        EXPECT_EQ(errorsPlayed(), 0);

        clickTile(trap);
        ASSERT_TRUE(runUntil(30, [&] { return g->isOver(); }));
        EXPECT_EQ(errorsPlayed(), 1);
        EXPECT_EQ(rgb(trap->getColor()), rgb(TileColors[3]));
        EXPECT_EQ(rgb(g->lastResult().failedTileColour), rgb(TileColors[3]));
        EXPECT_EQ(g->lastResult().score, g->getTaps());
        // The decoration blinks twice and ends faded out.
        EXPECT_GT(decoration->getNumberOfRunningActions(), 0u);
        seconds(0.7);
        EXPECT_EQ(decoration->getOpacity(), 0);
        seconds(0.2);  // the result comes after 0.75 s

        const bool dress = v.level == 2;
        EXPECT_EQ(g->lastResult().mode, v.mode == kModeSchema ? kModeSnow : kModeArcadePlus);
        EXPECT_EQ(g->lastResult().subMode, dress ? 2 : 0);
        EXPECT_EQ(g->lastResult().dressMode, dress);
        // The dress mode never offers a continue: its result screen comes at once.
        EXPECT_EQ(g->lastResult().canContinue, !dress);
        EXPECT_EQ(g->getChildByTag(GameLayer::kResultTag) != nullptr, !dress);
        EXPECT_EQ(resultScreen() != nullptr, dress);
    }
}

TEST_F(GameTrapTest, NoTrapTestDuringABoostRunOrOnceTheGameIsOver) {
    GAME_OR_SKIP();
    for (const Variant& v : {kBomb, kDress}) {
        SCOPED_TRACE(v.name);
        m_sound->played.clear();
        GameDouble* g = startVariant(v);
        ASSERT_NE(g, nullptr);
        KTSprite* trap = addTrapRow(g, 1);
        ASSERT_NE(trap, nullptr);
        g->startBoostRun(50);
        // Every tile below the trap tapped by the run, the trap on the screen.
        auto lowerTapped = [&] {
            KTSprite* next = g->getTappableTile(0);
            return !next || next->getPositionY() > trap->getPositionY();
        };
        ASSERT_TRUE(runUntil(300, lowerTapped));
        ASSERT_TRUE(g->isBoostRunning());
        ASSERT_GT(world(trap).y, 100);
        ASSERT_LT(world(trap).y, kHeight - 100);
        clickTile(trap);
        EXPECT_FALSE(g->isOver());
        EXPECT_EQ(trap->getTag(), kTileTrap);
        EXPECT_EQ(rgb(trap->getColor()), rgb(TileColors[kTileDark]));
        EXPECT_EQ(errorsPlayed(), 0);

        // Over: a wrong tile above the trap ends the game; a touch reaching the layer afterwards
        // (the dispatcher no longer sends any) is not a trap hit.
        g = startVariant(v);
        ASSERT_NE(g, nullptr);
        trap = addTrapRow(g, 1);
        ASSERT_NE(trap, nullptr);
        tapBelow(g, trap);
        ASSERT_TRUE(runUntil(120, [&] {
            KTSprite* light = lightTileOfOpenRow();
            return light && world(light).y < 1050;
        }));
        clickTile(lightTileOfOpenRow());
        ASSERT_TRUE(g->isOver());
        const int errors = errorsPlayed();
        auto* touch = new KTTouch();
        const KTPoint at = world(trap);
        touch->setTouchInfo(1, at.x, static_cast<float>(kHeight) - at.y);
        EXPECT_FALSE(g->onTouchBegan(touch, nullptr));
        touch->release();
        EXPECT_EQ(rgb(trap->getColor()), rgb(TileColors[kTileDark]));
        EXPECT_EQ(errorsPlayed(), errors);
        EXPECT_EQ(decorationOf(trap)->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(GameTrapTest, PlayOnAfterABombPopsTheSkullBackOnAStillLiveTrap) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameBomb*>(startVariant(kBomb));
    ASSERT_NE(g, nullptr);
    KTSprite* trap = addTrapRow(g, 0);
    ASSERT_NE(trap, nullptr);
    KTSprite* skull = decorationOf(trap);
    ASSERT_NE(skull, nullptr);
    EXPECT_EQ(skull->getUserData(), trap);  // skull and trap point to each other
    ASSERT_TRUE(tapDark());
    tapBelow(g, trap);
    ASSERT_TRUE(runUntil(120, [&] { return world(trap).y < 1000; }));
    clickTile(trap);
    ASSERT_TRUE(g->isOver());
    seconds(1);
    playOn(g);
    EXPECT_FALSE(g->isOver());
    EXPECT_LT(skull->getScaleX(), 0.5f);
    EXPECT_EQ(skull->getOpacity(), 255);
    frames(16);  // 0.25 s and a frame
    EXPECT_FLOAT_EQ(skull->getScaleX(), 1);
    EXPECT_FLOAT_EQ(skull->getScaleY(), 1);
    EXPECT_EQ(trap->getTag(), kTileTrap);
    EXPECT_EQ(rgb(trap->getColor()), rgb(TileColors[3]));
    EXPECT_EQ(decorationOf(trap), skull);
    // Still a trap.
    clickTile(trap);
    EXPECT_TRUE(g->isOver());
    EXPECT_EQ(errorsPlayed(), 2);
}

// The overlay of a restored trap covers its tile again: on a 5 x 5 board that is 0.8 of the
// picture, not its own size.
TEST_F(GameTrapTest, PlayOnAfterATrapInTheSchemaGameRestoresTheFittedOverlay) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameSchema*>(start(kModeSchema, 3));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->boardColumns(), 5u);
    KTSprite* trap = addTrapRow(g, 4);
    ASSERT_NE(trap, nullptr);
    KTSprite* overlay = decorationOf(trap);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getTag(), GameBlackBlue::kOverlayTag);
    EXPECT_EQ(overlay->getUserData(), nullptr);  // one-way links
    const float fitX = g->getTileWidth() / overlay->getContentSize().width;
    const float fitY = g->getTileHeight() / overlay->getContentSize().height;
    ASSERT_NEAR(fitX, 0.8f, 0.001f);
    EXPECT_FLOAT_EQ(overlay->getScaleX(), fitX);
    ASSERT_TRUE(tapDark());
    tapBelow(g, trap);
    ASSERT_TRUE(runUntil(120, [&] { return world(trap).y < 1000; }));
    clickTile(trap);
    ASSERT_TRUE(g->isOver());
    EXPECT_TRUE(g->lastResult().canContinue);
    seconds(1);
    playOn(g);
    seconds(0.5);
    EXPECT_FLOAT_EQ(overlay->getScaleX(), fitX);
    EXPECT_FLOAT_EQ(overlay->getScaleY(), fitY);
    EXPECT_EQ(overlay->getOpacity(), 255);
    EXPECT_EQ(trap->getTag(), kTileTrap);
}

// Tiles to tap carry a blue-and-black cover under a white-and-gold overlay that grows by 2 per
// ordinary row up to 200 (kept at 0 in the schema game); traps are fully white-and-gold.
TEST_F(GameTrapTest, OverlayOpacityGrowsOverTheFirstHundredOrdinaryRows) {
    GAME_OR_SKIP();
    struct Case {
        Variant variant;
        int at99, at100;
    };
    for (const Case& c : {Case{kDress, 198, 200}, Case{kSchema, 0, 0}, Case{{kModeDress, 0, "mode 12"}, 198, 200}}) {
        SCOPED_TRACE(c.variant.name);
        auto* g = dynamic_cast<GameBlackBlue*>(startVariant(c.variant));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getOverlayAlpha(), 0);
        int covered = 0;
        for (KTSprite* tile : g->getBoard()) {
            if (tile->getTag() != kTileDark) continue;
            KTSprite* cover = decorationOf(tile);
            ASSERT_NE(cover, nullptr);
            EXPECT_EQ(cover->getTag(), GameBlackBlue::kCoverTag);
            EXPECT_EQ(decorationOf(cover), nullptr);  // the start board has no overlays
            ++covered;
        }
        EXPECT_EQ(covered, 3);
        int ordinary = 0, traps = 0;
        while (ordinary < 110) {
            const int rowsBefore = g->getRowsAdded();
            g->addRow();
            ASSERT_EQ(g->getRowsAdded(), rowsBefore + 1);
            const auto& board = g->getBoard();
            KTSprite* dark = nullptr;
            for (size_t i = board.size() - 4; i < board.size(); ++i) {
                if (board[i]->getTag() == kTileDark || board[i]->getTag() == kTileTrap) dark = board[i];
            }
            ASSERT_NE(dark, nullptr);
            if (dark->getTag() == kTileTrap) {
                ++traps;
                ASSERT_NE(decorationOf(dark), nullptr);
                EXPECT_EQ(decorationOf(dark)->getTag(), GameBlackBlue::kOverlayTag);
                EXPECT_EQ(decorationOf(dark)->getOpacity(), 255);
                continue;
            }
            ++ordinary;
            KTSprite* cover = decorationOf(dark);
            ASSERT_NE(cover, nullptr);
            KTSprite* overlay = decorationOf(cover);
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->getTag(), GameBlackBlue::kOverlayTag);
            EXPECT_EQ(cover->getPositionY(), dark->getPositionY());
            EXPECT_EQ(overlay->getPositionY(), dark->getPositionY());
            if (ordinary == 99) {
                EXPECT_EQ(overlay->getOpacity(), c.at99);
            } else if (ordinary >= 100) {
                EXPECT_EQ(overlay->getOpacity(), c.at100) << ordinary;
            }
        }
        EXPECT_GE(traps, 7);  // one every 5 to 14 rows
        EXPECT_EQ(g->getOverlayAlpha(), 200);
        g->startGame();
        EXPECT_EQ(g->getOverlayAlpha(), 0);
    }
}

// Decorations go back to their pools with their tiles, and all of them on a new board.
TEST_F(GameTrapTest, DecorationsGoBackWithRecycledTilesAndOnANewBoard) {
    GAME_OR_SKIP();
    for (const Variant& v : {kBomb, kDress}) {
        SCOPED_TRACE(v.name);
        GameDouble* g = startVariant(v);
        ASSERT_NE(g, nullptr);
        auto* bomb = dynamic_cast<GameBomb*>(g);
        auto* dress = dynamic_cast<GameBlackBlue*>(g);
        // Every decoration in use belongs to a tile on the board.
        auto check = [&] {
            std::set<KTSprite*> linked;
            for (KTSprite* tile : g->getBoard()) {
                KTSprite* d = decorationOf(tile);
                if (!d) continue;
                linked.insert(d);
                if (KTSprite* overlay = decorationOf(d); dress && overlay) linked.insert(overlay);
            }
            std::set<KTSprite*> used;
            for (const DecorationPool* pool : bomb ? std::vector<const DecorationPool*>{&bomb->skulls()}
                                                   : std::vector<const DecorationPool*>{&dress->covers(), &dress->overlays()}) {
                for (KTSprite* s : pool->inUse()) used.insert(s);
                for (KTSprite* s : pool->freeSprites()) EXPECT_FALSE(s->isVisible());
            }
            EXPECT_EQ(used, linked);
        };
        // Every draw 0: a special row after every five ordinary ones; the top speed at once.
        script({}, 0);
        ASSERT_TRUE(tapDark());
        g->setCurrentSpeed(g->getMaxSpeed());
        std::set<std::pair<KTSprite*, float>> trapsSeen;
        int taps = 1;
        while (taps < 24 && !g->isOver()) {
            const int made = play(g, 1);
            if (made == 0) break;
            taps += made;
            for (KTSprite* tile : g->getBoard()) {
                if (tile->getTag() == kTileTrap) trapsSeen.insert({tile, tile->getPositionY()});
            }
        }
        ASSERT_FALSE(g->isOver());
        EXPECT_EQ(taps, 24);
        size_t trapsNow = 0;
        for (KTSprite* tile : g->getBoard()) trapsNow += tile->getTag() == kTileTrap;
        EXPECT_GT(trapsSeen.size(), trapsNow + 1) << "traps were recycled";
        check();

        g->startGame();
        check();
        if (bomb) {
            EXPECT_TRUE(bomb->skulls().inUse().empty());
        } else {
            EXPECT_EQ(dress->covers().inUse().size(), 3u);
            EXPECT_TRUE(dress->overlays().inUse().empty());
        }
    }
}

// Label sizes are measured from text drawn at the window's pixel size: one pixel a design unit here.
class GameTrapFullWindowTest : public GameTrapTest {
protected:
    GameTrapFullWindowTest() { useHalfWindow(false); }
};

TEST_F(GameTrapFullWindowTest, TheDressLabelsByLanguageAndTheirFallbacks) {
    GAME_OR_SKIP();
    const std::string title = "Do you believe your own eyes? ";
    const std::string description = "Tap the blue and black, evade the white and gold, now!";
    // A table without the two texts.
    writeFile("lang/it.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>Start</key><string>Via</string></dict></plist>\n");
    std::vector<std::string> paths = KTFileUtils::sharedFileUtils()->getSearchPaths();
    paths.insert(paths.begin(), path("lang/"));
    KTFileUtils::sharedFileUtils()->setSearchPaths(paths);
    struct Case {
        int language;
        std::string title, description;
    };
    const Case cases[] = {{0, title, description},
                          {14, "Bạn có tin vào mắt mình không? ", "Chạm xanh-đen, tránh trắng-vàng, ngay nào!"},
                          {4, title, description}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Sharer::sharedSharer()->getLocalizedString()->setLanguage(c.language);
        ASSERT_EQ(Sharer::sharedSharer()->getLocalizedString()->getLanguage(), c.language);
        auto* g = dynamic_cast<GameBlackBlue*>(startVariant(kDress));
        ASSERT_NE(g, nullptr);
        KTLabelTTF* t = g->getTitleLabel();
        KTLabelTTF* d = g->getDescriptionLabel();
        ASSERT_NE(t, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::string(t->getString()), c.title);
        EXPECT_EQ(std::string(d->getString()), c.description);
        EXPECT_EQ(t->getParent(), g->getBoardNode());
        EXPECT_EQ(rgb(t->getColor()), "0,0,0");
        EXPECT_EQ(rgb(d->getColor()), "0,0,0");
        EXPECT_FLOAT_EQ(t->getPositionX(), 320);
        EXPECT_FLOAT_EQ(t->getPositionY(), 142);
        EXPECT_FLOAT_EQ(d->getPositionY(), 71);
        EXPECT_FLOAT_EQ(t->getDimensions().width, 640);
        EXPECT_FLOAT_EQ(t->getDimensions().height, 284);
        EXPECT_FLOAT_EQ(d->getDimensions().height, 142);
        EXPECT_FLOAT_EQ(t->getFontSize(), 30);
        EXPECT_EQ(t->getHorizontalAlignment(), 0);
        const float startWidth = g->getStartLabel()->getContentSize().width;
        // The "Start" label's scale: the tile (160) less 12 units at each side.
        EXPECT_FLOAT_EQ(t->getScale(), std::min(1.0f, 136 / startWidth));
        EXPECT_FLOAT_EQ(d->getScale(), 1);
    }
    // A restart lays one pair, not a second.
    auto* g = dynamic_cast<GameBlackBlue*>(game());
    g->startGame();
    int titles = 0;
    KTArray* children = g->getBoardNode()->getChildren();
    for (unsigned int i = 0; i < children->count(); ++i) {
        titles += static_cast<KTNode*>(children->objectAtIndex(i))->getTag() == GameBlackBlue::kTitleTag;
    }
    EXPECT_EQ(titles, 1);
    // The schema game shows none.
    auto* schema = dynamic_cast<GameBlackBlue*>(startVariant(kSchema));
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->getTitleLabel(), nullptr);
    EXPECT_EQ(schema->getDescriptionLabel(), nullptr);
}

// What the factory builds, and how the dress and schema starts differ.
TEST_F(GameTrapTest, FactoryBuildsTheTrapVariants) {
    GAME_OR_SKIP();
    struct Case {
        Variant variant;
        int subMode;
        unsigned int columns;
        bool schema;
    };
    const Case cases[] = {{kBomb, 0, 4, false},
                          {kDress, 2, 4, false},
                          {kSchema, 0, 4, true},
                          {{kModeSchema, 3, "schema 5 x 5"}, 0, 5, true},
                          {{kModeDress, 0, "mode 12"}, 2, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant.name);
        // A best that would offer a boost start.
        KTUserDefault::sharedUserDefault()->setIntegerForKey(
            ModeKeys::bestKey(ModeKeys::modeIndex(c.variant.mode, c.subMode)).c_str(), 100);
        MobClickCpp::reset();
        GameDouble* g = startVariant(c.variant);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getSubMode(), c.subMode);
        EXPECT_EQ(g->getMode(), c.variant.mode);
        EXPECT_EQ(g->getTag(), GameLayer::kGameLayerTag);  // in the scene
        EXPECT_EQ(g->boardColumns(), c.columns);
        EXPECT_EQ(g->getIntervalMin(), 5);
        EXPECT_EQ(g->getIntervalMax(), 15);
        EXPECT_GE(g->getNextSpecialRow(), 5);
        EXPECT_LE(g->getNextSpecialRow(), 14);
        auto* dress = dynamic_cast<GameBlackBlue*>(g);
        EXPECT_EQ(dress == nullptr, c.variant.level == 0 && c.variant.mode == kModeArcadePlus);
        if (dress) {
            EXPECT_EQ(dress->isSchema(), c.schema);
        }
        EXPECT_EQ(dynamic_cast<GameSchema*>(g) != nullptr, c.schema);
        bool dressEvent = false;
        std::string modeUse;
        for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) {
            if (e.id == "the_dress_mode") dressEvent = e.label == "The Dress Mode";
            if (e.id == "mode_use") modeUse = e.label;
        }
        EXPECT_EQ(dressEvent, dress && !c.schema);
        // The schema game starts as a holiday game: no boost start.
        EXPECT_EQ(modeUse == "happynewyear_played", c.schema);
        EXPECT_EQ(g->getBoostButton(0) != nullptr && g->getBoostButton(0)->isVisible(), !c.schema);
    }
}

}  // namespace
}  // namespace kite::test
