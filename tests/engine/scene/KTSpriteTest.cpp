/*
 * Exercises one sprite at a time, both drawn on its own and held by a batch node. Drawing tests
 * build a sprite, visit it and read pixels back, so they cover the whole path from setters to
 * framebuffer. Geometry tests never draw: they read the quad's corners, colours and texture
 * coordinates straight after the setters have run. The batch tests look at the quad stored in the
 * batch's atlas, where a position change shows up after the batch is visited but a colour change
 * shows up without a visit.
 */
#include <gtest/gtest.h>

#include "base/KTArray.h"
#include "renderer/KTGL.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTextureAtlas.h"
#include "engine/scene/SpriteTestSupport.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;
using namespace kite::test;

namespace {

// The two helpers belong together: expectCorners samples fixed points that fit only the position
// and scale bigQuadrantSprite sets, so changing one means changing the other.
class KTSpriteTest : public SpriteGLTest {
protected:
    // The quadrant texture drawn 64 x 64 with its centre at (128, 128).
    KTSprite* bigQuadrantSprite() {
        KTSprite* sprite = KTSprite::createWithTexture(quadrantTexture());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions that
        // return void.
        EXPECT_NE(sprite, nullptr);
        sprite->setPosition(KTPoint(128.f, 128.f));
        // The texture is 2 x 2, so 2 x 32 = 64 pixels a side, covering 96 to 160 on both axes
        // around the centre.
        sprite->setScale(32.f);
        return sprite;
    }

    // Colours at the centres of the top-left, top-right, bottom-left, bottom-right quarters.
    static void expectCorners(const RGB& tl, const RGB& tr, const RGB& bl, const RGB& br) {
        // Each quarter is 32 pixels wide, so its middle lies 16 from the centre: 128 - 16 = 112
        // and 128 + 16 = 144. Y grows upwards, which makes 144 the top row.
        EXPECT_TRUE(near(pixelAt(112, 144), tl)) << "top-left";
        EXPECT_TRUE(near(pixelAt(144, 144), tr)) << "top-right";
        EXPECT_TRUE(near(pixelAt(112, 112), bl)) << "bottom-left";
        EXPECT_TRUE(near(pixelAt(144, 112), br)) << "bottom-right";
    }
};

// Counts how often the sprite is marked dirty.
class CountingSprite : public KTSprite {
public:
    // The base class creator is static and builds a plain KTSprite, so this one is needed to get
    // the counting override. The sprite is autoreleased, and a test that needs it beyond the
    // pool's next drain must retain it.
    static CountingSprite* createWithTexture(KTTexture2D* texture) {
        auto* sprite = new CountingSprite();
        EXPECT_TRUE(sprite->initWithTexture(texture));
        sprite->autorelease();
        return sprite;
    }
    void setDirty(bool dirty) override {
        // Calls that clear the flag are passed on but not counted.
        if (dirty) ++timesMarked;
        KTSprite::setDirty(dirty);
    }
    int timesMarked = 0;
};

TEST_F(KTSpriteTest, DrawsEachCornerOfTheTextureWhereFlipsPutIt) {
    struct Case {
        bool flipX, flipY;
        RGB tl, tr, bl, br;
    };
    // Flipping X swaps the left and right columns and flipping Y swaps the rows; with both, each
    // colour lands in the opposite corner.
    const Case cases[] = {
        {false, false, kRed, kGreen, kBlue, kWhite},
        {true, false, kGreen, kRed, kWhite, kBlue},
        {false, true, kBlue, kWhite, kRed, kGreen},
        {true, true, kWhite, kBlue, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        KTSprite* sprite = bigQuadrantSprite();
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        // The counter keeps running across draws, so only the difference around the visit tells
        // what this sprite cost.
        const unsigned long before = drawCallCount;
        sprite->visit();
        EXPECT_EQ(drawCallCount - before, 1u);
        expectCorners(c.tl, c.tr, c.bl, c.br);
        // Nothing is drawn outside the sprite's 64 x 64 box.
        EXPECT_TRUE(near(pixelAt(94, 128), kBlack));
        EXPECT_TRUE(near(pixelAt(162, 128), kBlack));
    }
}

TEST_F(KTSpriteTest, ColourTintsAndOpacityBlendsTheDrawnTexture) {
    KTSprite* sprite = bigQuadrantSprite();
    sprite->setColor(KTColor3B{255, 128, 0});
    sprite->visit();
    EXPECT_TRUE(near(pixelAt(144, 112), RGB{255, 128, 0}));  // white texel, tinted
    // Tinting multiplies channel by channel: red (255, 0, 0) times (255, 128, 0) is still red, so
    // this quarter must not change.
    EXPECT_TRUE(near(pixelAt(112, 144), kRed));

    // Straight alpha over black: half opacity gives half the colour.
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    // Back to a white tint, so that opacity alone accounts for the colours below.
    sprite->setColor(KTColor3B{255, 255, 255});
    sprite->setOpacity(128);
    sprite->visit();
    // 255 x 128 / 255 + 0 from the black background = 128 in each channel.
    EXPECT_TRUE(near(pixelAt(144, 112), RGB{128, 128, 128}));
    EXPECT_TRUE(near(pixelAt(144, 144), RGB{0, 128, 0}));
}

TEST_F(KTSpriteTest, PlainSpriteShowsTheSharedWhiteTextureWithStraightAlpha) {
    KTSprite* a = KTSprite::create();
    KTSprite* b = KTSprite::create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->getTexture(), nullptr);
    // Both sprites must hold the very same texture object, not equal copies.
    EXPECT_EQ(a->getTexture(), b->getTexture());
    EXPECT_EQ(a->getTexture()->getPixelsWide(), 2u);
    EXPECT_FALSE(a->isOpacityModifyRGB());
    EXPECT_EQ(a->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(a->getBlendFunc().dst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));

    // A sized white sprite tinted with a colour draws that colour.
    a->setTextureRect(KTRect(0.f, 0.f, 40.f, 40.f));
    a->setPosition(KTPoint(50.f, 50.f));
    a->setColor(KTColor3B{0, 0, 200});
    a->visit();
    EXPECT_TRUE(near(pixelAt(50, 50), RGB{0, 0, 200}));
}

TEST_F(KTSpriteTest, PremultipliedTextureScalesVertexColourByOpacity) {
    KTSprite* sprite = KTSprite::createWithTexture(quadrantTexture(true));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isOpacityModifyRGB());
    // With a source factor of GL_ONE the blend stage no longer multiplies by alpha, so opacity has
    // to be worked into the vertex colour instead.
    EXPECT_EQ(sprite->getBlendFunc().src, static_cast<uint32_t>(GL_ONE));
    sprite->setColor(KTColor3B{255, 100, 3});
    sprite->setOpacity(128);
    const KTColor4B c = sprite->getQuad().br.colors;
    // 128 / 255 in float, truncated: 255 -> 128, 100 -> 50, 3 -> 1.
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, 50);
    // 3 x 128 / 255 is about 1.5, so this channel tells truncation (1) from rounding (2).
    EXPECT_EQ(c.b, 1);
    EXPECT_EQ(c.a, 128);
}

TEST_F(KTSpriteTest, TextureCoordinatesOfPlainRotatedAndFlippedRects) {
    KTTexture2D* texture = blankTexture(128, 128);
    struct Case {
        bool rotated, flipX;
        float blU, blV, trU, trV;
    };
    const float w = 128.f;
    // The rect starts at (10, 20) and is 30 x 40, with v growing downwards. Upright, u runs 10 to
    // 40 and v 20 to 60, so the bottom-left corner takes v = 60. Rotated, u runs 10 to 50 and v 20
    // to 50, and the sprite's left-to-right direction follows v; that is why flipping X swaps the
    // v values there and leaves u alone.
    const Case cases[] = {
        {false, false, 10 / w, 60 / w, 40 / w, 20 / w},
        {false, true, 40 / w, 60 / w, 10 / w, 20 / w},
        // Rotated: the rect's height runs across, its width down.
        {true, false, 10 / w, 20 / w, 50 / w, 50 / w},
        {true, true, 10 / w, 50 / w, 50 / w, 20 / w},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rotated " << c.rotated << " flipX " << c.flipX);
        KTSprite* sprite = KTSprite::createWithTexture(texture);
        ASSERT_NE(sprite, nullptr);
        // The flip is set before the rect, so setting the rect has to honour a flip that is
        // already in place.
        sprite->setFlipX(c.flipX);
        sprite->setTextureRectRotated(KTRect(10.f, 20.f, 30.f, 40.f), c.rotated, KTSize(30.f, 40.f));
        const KTQuad3FColor4BTex2F& q = sprite->getQuad();
        EXPECT_FLOAT_EQ(q.bl.texCoords.u, c.blU);
        EXPECT_FLOAT_EQ(q.bl.texCoords.v, c.blV);
        EXPECT_FLOAT_EQ(q.tr.texCoords.u, c.trU);
        EXPECT_FLOAT_EQ(q.tr.texCoords.v, c.trV);
    }
}

TEST_F(KTSpriteTest, TrimmedFrameIsPlacedByItsOffsetAndFlipMirrorsIt) {
    KTTexture2D* texture = blankTexture(128, 128);
    KTSpriteFrame* frame = KTSpriteFrame::createWithTexture(texture, KTRect(0.f, 0.f, 60.f, 40.f), false,
                                                            KTPoint(5.f, -5.f), KTSize(100.f, 100.f));
    KTSprite* sprite = KTSprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(KTSize(100.f, 100.f)));
    // Half the trimmed margin plus the frame's offset: x = (100 - 60) / 2 + 5 = 25, y = (100 - 40)
    // / 2 - 5 = 25. The right edge is then 25 + 60 = 85.
    EXPECT_TRUE(sprite->getOffsetPosition().equals(KTPoint(25.f, 25.f)));
    EXPECT_FLOAT_EQ(sprite->getQuad().tr.vertices.x, 85.f);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));

    sprite->setFlipX(true);
    // The flip negates only the x offset: 20 - 5 = 15, while y stays at 25.
    EXPECT_TRUE(sprite->getOffsetPosition().equals(KTPoint(15.f, 25.f)));

    KTSpriteFrame* shown = sprite->getDisplayFrame();
    // The frame handed back describes the unflipped rect, although the sprite is still flipped.
    EXPECT_TRUE(shown->getRect().equals(KTRect(0.f, 0.f, 60.f, 40.f)));
    EXPECT_TRUE(shown->getOriginalSize().equals(KTSize(100.f, 100.f)));
}

// A missing file, an unknown frame name and a null argument all end the same way, so callers need
// only one null check.
TEST_F(KTSpriteTest, CreatorsReturnNullForWhatCannotBeShown) {
    EXPECT_EQ(KTSprite::createWithFile("no-such-image.png"), nullptr);
    EXPECT_EQ(KTSprite::createWithFileRect("no-such-image.png", KTRect(0.f, 0.f, 1.f, 1.f)), nullptr);
    EXPECT_EQ(KTSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(KTSprite::createWithSpriteFrameName("no-such-frame"), nullptr);
    EXPECT_EQ(KTSprite::createWithTexture(nullptr), nullptr);
}

TEST_F(KTSpriteTest, ChildrenOfEqualZKeepTheirOrderWhenSorted) {
    KTSprite* parent = KTSprite::create();
    KTSprite* kids[4];
    const int z[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        kids[i] = KTSprite::create();
        parent->addChildAtZ(kids[i], z[i]);
    }
    // Sorted by hand because nothing is visited here. The z values 1, 0, 1, 0 must give kids 1, 3,
    // 0, 2; an unstable sort could swap the members of either pair.
    parent->sortChildren();
    KTArray* children = parent->getChildren();
    EXPECT_EQ(children->objectAtIndex(0), kids[1]);
    EXPECT_EQ(children->objectAtIndex(1), kids[3]);
    EXPECT_EQ(children->objectAtIndex(2), kids[0]);
    EXPECT_EQ(children->objectAtIndex(3), kids[2]);
}

TEST_F(KTSpriteTest, BatchedSpriteIsMarkedOncePerChangeAndHiddenAsADegenerateQuad) {
    KTTexture2D* texture = quadrantTexture();
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(texture, 0);
    CountingSprite* sprite = CountingSprite::createWithTexture(texture);
    batch->addChild(sprite);
    batch->visit();
    // The visit writes the quad into the atlas and clears the flag, giving a clean start for the
    // counting below.
    EXPECT_FALSE(sprite->isDirty());

    // Drops whatever marks were made while the sprite was created and added.
    sprite->timesMarked = 0;
    sprite->setPosition(KTPoint(10.f, 10.f));
    sprite->setPosition(KTPoint(20.f, 20.f));
    // A move is noted by the node itself (no dirty marking call is needed for it), and never
    // marked twice.
    EXPECT_TRUE(sprite->isDirty());
    EXPECT_LE(sprite->timesMarked, 1);
    batch->visit();
    const KTQuad3FColor4BTex2F& placed = batch->getTextureAtlas()->getQuads()[sprite->getAtlasIndex()];
    EXPECT_FLOAT_EQ(placed.bl.vertices.x, 19.f);  // 2 x 2 sprite centred on (20, 20)
    EXPECT_FLOAT_EQ(placed.tr.vertices.y, 21.f);

    // A hidden sprite keeps its place in the atlas, so its index still finds a quad; all four
    // corners collapse to (0, 0) and cover no pixels.
    sprite->setVisible(false);
    batch->visit();
    const KTQuad3FColor4BTex2F& hidden = batch->getTextureAtlas()->getQuads()[sprite->getAtlasIndex()];
    for (const KTVertex3FColor4BTex2F* v : {&hidden.tl, &hidden.bl, &hidden.tr, &hidden.br}) {
        EXPECT_FLOAT_EQ(v->vertices.x, 0.f);
        EXPECT_FLOAT_EQ(v->vertices.y, 0.f);
    }
}

TEST_F(KTSpriteTest, BatchedSpriteTakesOnlySpritesOfTheBatchTexture) {
    KTTexture2D* texture = quadrantTexture();
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(texture, 0);
    KTSprite* parent = KTSprite::createWithTexture(texture);
    batch->addChild(parent);

    // The parent is already in the batch, so its children must be sprites that share the batch's
    // texture, since the whole atlas is drawn with one. Refused children leave both the child list
    // and the quad count as they were.
    parent->addChild(KTNode::create());
    parent->addChild(KTSprite::create());  // white texture, not the batch's
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1u);

    KTSprite* child = KTSprite::createWithTexture(texture);
    // Adding to a batched sprite also enters the child into the same batch, which takes the quads
    // from 1 to 2.
    parent->addChild(child);
    EXPECT_EQ(child->getBatchNode(), batch);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2u);

    // Colour changes of a batched sprite reach its quad in the atlas at once.
    child->setColor(KTColor3B{10, 20, 30});
    // No visit comes between the colour change and this read.
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[child->getAtlasIndex()].tl.colors.g, 20);
}

}  // namespace
