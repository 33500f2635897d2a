/*
 * Exercises a pool that keeps premade sprites in one batch node under a board and lends them out.
 * Each test sets up its own pool on the fixture's fresh board, since a pool hands out nothing
 * until an init has succeeded. From then on a sprite moves between a free list and an in-use list
 * while staying a child of the batch. Tiles and borrowed sprites may point at each other, and
 * giving a sprite back has to undo that link without touching links that belong to others.
 */
#include "game/core/DecorationPool.h"

#include "actions/KTActionInterval.h"
#include "engine/scene/SpriteTestSupport.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;
using namespace kite::test;

namespace {

class DecorationPoolTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        m_board = KTNode::create();
        // The fixture holds its own reference so the board outlives the pools that hang batches on
        // it; TearDown pairs it with one release.
        m_board->retain();
    }
    void TearDown() override {
        m_board->release();
        SpriteGLTest::TearDown();
    }
    KTNode* m_board = nullptr;
};

TEST_F(DecorationPoolTest, InitAddsABatchWithHiddenPremadeSpritesAndRefusesAMissingPicture) {
    DecorationPool missing;
    EXPECT_FALSE(missing.init(m_board, "no_such_picture.png", 4, 1, 2));
    EXPECT_EQ(missing.batch(), nullptr);
    EXPECT_EQ(m_board->getChildrenCount(), 0u);
    EXPECT_EQ(missing.take(1, 1), nullptr);

    DecorationPool pool;
    // Here 2 is the batch's z order, 3 the number of premade sprites and 11 the tag each of them
    // carries.
    ASSERT_TRUE(pool.initWithTexture(m_board, blankTexture(16, 32), 4, 2, 3, 11));
    ASSERT_NE(pool.batch(), nullptr);
    EXPECT_EQ(pool.batch()->getParent(), m_board);
    EXPECT_EQ(pool.batch()->getZOrder(), 2);
    ASSERT_EQ(pool.freeSprites().size(), 3u);
    EXPECT_TRUE(pool.inUse().empty());
    for (KTSprite* s : pool.freeSprites()) {
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(s->getTag(), 11);
        EXPECT_EQ(s->getParent(), pool.batch());
    }
    // A second init is refused; the pool keeps its batch.
    EXPECT_FALSE(pool.initWithTexture(m_board, blankTexture(8, 8), 4, 0, 1));
    // Still one child: the refused init added no second batch to the board.
    EXPECT_EQ(m_board->getChildrenCount(), 1u);
}

TEST_F(DecorationPoolTest, TakeUsesTheFreeSpritesFirstThenGrowsAndNeverGivesNull) {
    DecorationPool pool;
    ASSERT_TRUE(pool.initWithTexture(m_board, blankTexture(16, 32), 2, 0, 2, 8));
    // Noted before the first take, which removes it from the free list.
    const KTSprite* firstFree = pool.freeSprites().front();
    std::vector<KTSprite*> taken;
    for (int i = 0; i < 6; ++i) {
        // Spoils the next sprite's opacity so the 255 below proves that take resets it. Only turns
        // 0 and 1 find a free sprite; the other four takes make the pool grow.
        if (!pool.freeSprites().empty()) pool.freeSprites().front()->setOpacity(10);
        KTSprite* s = pool.take(0.5f, 2.0f);
        ASSERT_NE(s, nullptr) << i;
        taken.push_back(s);
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(s->getOpacity(), 255);
        EXPECT_FLOAT_EQ(s->getScaleX(), 0.5f);
        EXPECT_FLOAT_EQ(s->getScaleY(), 2.0f);
        EXPECT_EQ(s->getTag(), 8);
        EXPECT_EQ(s->getParent(), pool.batch());
        EXPECT_TRUE(pool.owns(s));
    }
    EXPECT_EQ(taken[0], firstFree);
    EXPECT_EQ(pool.inUse().size(), 6u);
    EXPECT_TRUE(pool.freeSprites().empty());
    // Two premade and four grown sprites, all children of the same batch.
    EXPECT_EQ(pool.batch()->getChildrenCount(), 6u);
}

TEST_F(DecorationPoolTest, GiveBackUnlinksBothWaysHidesStopsAndRefusesStrangers) {
    DecorationPool pool;
    ASSERT_TRUE(pool.initWithTexture(m_board, blankTexture(16, 32), 4, 0, 1));
    KTSprite* tile = KTSprite::createWithTexture(blankTexture(4, 4));
    KTSprite* otherTile = KTSprite::createWithTexture(blankTexture(4, 4));
    m_board->addChild(tile);
    m_board->addChild(otherTile);

    KTSprite* s = pool.take(1, 1);
    linkDecoration(tile, s);
    EXPECT_EQ(decorationOf(tile), s);
    EXPECT_EQ(s->getUserData(), tile);
    // No frame runs before the give-back, so the move is still active and only giveBack can bring
    // the count to 0.
    s->runAction(KTMoveBy::create(5, KTPoint(10, 0)));
    ASSERT_EQ(s->getNumberOfRunningActions(), 1u);
    ASSERT_TRUE(pool.giveBack(s));
    EXPECT_EQ(decorationOf(tile), nullptr);
    EXPECT_EQ(s->getUserData(), nullptr);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);
    // Returned sprites join the end of the list, while take draws from its front.
    EXPECT_EQ(pool.freeSprites().back(), s);
    EXPECT_TRUE(pool.inUse().empty());
    // Twice is refused: it is no longer in use.
    EXPECT_FALSE(pool.giveBack(s));
    EXPECT_EQ(pool.freeSprites().size(), 1u);

    // A tile that points elsewhere keeps its link; a one-way link (no back link) leaves the
    // tile to its owner.
    KTSprite* t = pool.take(1, 1);
    // With false, otherTile points to t but t does not point back. t is then aimed at tile, whose
    // own user data names otherTile, so giveBack finds no mutual link to undo. otherTile keeps
    // naming t even though t is free again.
    linkDecoration(otherTile, t, false);
    t->setUserData(tile);
    tile->setUserData(otherTile);
    ASSERT_TRUE(pool.giveBack(t));
    EXPECT_EQ(tile->getUserData(), otherTile);
    EXPECT_EQ(decorationOf(otherTile), t);

    // Sprites not from the pool and null are refused and left alone.
    KTSprite* stranger = KTSprite::createWithTexture(pool.batch()->getTexture());
    // The stranger shares the batch's texture, so ownership cannot rest on that; its user data
    // shows that a refusal unlinks nothing.
    stranger->setUserData(tile);
    EXPECT_FALSE(pool.owns(stranger));
    EXPECT_FALSE(pool.giveBack(stranger));
    EXPECT_FALSE(pool.giveBack(nullptr));
    EXPECT_EQ(stranger->getUserData(), tile);
    EXPECT_FALSE(pool.owns(nullptr));
}

TEST_F(DecorationPoolTest, ClearRemovesTheBatchAndAllowsANewInit) {
    DecorationPool pool;
    ASSERT_TRUE(pool.initWithTexture(m_board, blankTexture(16, 32), 4, 0, 2));
    KTSprite* s = pool.take(1, 1);
    pool.clear();
    EXPECT_EQ(pool.batch(), nullptr);
    EXPECT_TRUE(pool.inUse().empty());
    EXPECT_TRUE(pool.freeSprites().empty());
    // s was never given back, yet clear ends the pool's claim on it too.
    EXPECT_FALSE(pool.owns(s));
    EXPECT_EQ(m_board->getChildrenCount(), 0u);
    pool.clear();  // twice is harmless
    ASSERT_TRUE(pool.initWithTexture(m_board, blankTexture(8, 8), 4, 0, 1));
    EXPECT_EQ(m_board->getChildrenCount(), 1u);
    EXPECT_NE(pool.take(1, 1), nullptr);
}

TEST_F(DecorationPoolTest, FitCoversTheTileAndPlacesItOnIt) {
    DecorationPool pool;
    // With no premade sprites the first take has to create one.
    ASSERT_TRUE(pool.initWithTexture(m_board, blankTexture(16, 32), 4, 0, 0));
    KTSprite* tile = KTSprite::createWithTexture(blankTexture(4, 4));
    tile->setPosition(KTPoint(240, 426));
    KTSprite* s = pool.take(1, 1);
    fitDecorationToTile(s, tile, 160, 284);
    // Each axis scales on its own from the 16x32 texture: 160 / 16 = 10 and 284 / 32 = 8.875. The
    // tile's 4x4 texture plays no part.
    EXPECT_FLOAT_EQ(s->getScaleX(), 10.0f);
    EXPECT_FLOAT_EQ(s->getScaleY(), 284.0f / 32);
    EXPECT_FLOAT_EQ(s->getPositionX(), 240);
    EXPECT_FLOAT_EQ(s->getPositionY(), 426);
    fitDecorationToTile(nullptr, tile, 160, 284);  // nothing to fit
    fitDecorationToTile(s, nullptr, 160, 284);
    EXPECT_EQ(decorationOf(nullptr), nullptr);
}

}  // namespace
