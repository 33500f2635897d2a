/*
 * Exercises the atlas node with small textures in the GL test window: how it derives its cell
 * grid, how opacity and colour combine for premultiplied and straight textures, and how its quads
 * reach the screen. The drawing test writes quads straight into the node's texture atlas, visits
 * the node and reads pixels back.
 */
#include <gtest/gtest.h>

#include "engine/scene/SpriteTestSupport.h"
#include "renderer/KTGL.h"
#include "renderer/KTTextureAtlas.h"
#include "scene/KTAtlasNode.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTAtlasNodeTest : public SpriteGLTest {};

// One cell quad covering (x0, y0)-(x1, y1) showing the whole texture.
KTQuad3FColor4BTex2F cellQuad(float x0, float y0, float x1, float y1) {
    // The v coordinate runs against y: the bottom corners take 1 and the top ones 0, so the
    // texture's v = 0 edge is drawn at the top. White vertex colours leave any tint to the node's
    // own colour.
    KTQuad3FColor4BTex2F q{};
    q.bl = {{x0, y0, 0.f}, {255, 255, 255, 255}, {0.f, 1.f}};
    q.br = {{x1, y0, 0.f}, {255, 255, 255, 255}, {1.f, 1.f}};
    q.tl = {{x0, y1, 0.f}, {255, 255, 255, 255}, {0.f, 0.f}};
    q.tr = {{x1, y1, 0.f}, {255, 255, 255, 255}, {1.f, 0.f}};
    return q;
}

TEST_F(KTAtlasNodeTest, CellsThatFitAcrossAndDownTheTexture) {
    // 256 / 16 gives 16 cells across and 32 / 32 gives one down. The last argument, 4, sets both
    // the atlas capacity and the number of quads drawn.
    KTAtlasNode* node = KTAtlasNode::createWithTexture(blankTexture(256, 32), 16, 32, 4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getItemsPerRow(), 16);
    EXPECT_EQ(node->getItemsPerColumn(), 1);
    EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 4u);
    EXPECT_EQ(node->getQuadsToDraw(), 4u);

    // A zero cell size still yields a node, with zero items per row instead of a division by zero.
    KTAtlasNode* degenerate = KTAtlasNode::createWithTexture(blankTexture(256, 32), 0, 0, 1);
    ASSERT_NE(degenerate, nullptr);
    EXPECT_EQ(degenerate->getItemsPerRow(), 0);
    EXPECT_EQ(KTAtlasNode::createWithTexture(nullptr, 16, 16, 1), nullptr);
}

TEST_F(KTAtlasNodeTest, PremultipliedTextureKeepsTheColourAsSetWhileOpacityScalesIt) {
    KTAtlasNode* node = KTAtlasNode::createWithTexture(quadrantTexture(true), 2, 2, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isOpacityModifyRGB());
    EXPECT_EQ(node->getBlendFunc().src, static_cast<uint32_t>(GL_ONE));
    node->setColor(KTColor3B{255, 255, 255});
    node->setOpacity(128);
    // The displayed colour is scaled by opacity, 255 * 128 / 255 = 128, while getColor still
    // returns the 255 that was set.
    const KTColor3B displayed = node->getDisplayedColor();
    EXPECT_EQ(displayed.r, 128);
    EXPECT_EQ(displayed.g, 128);
    EXPECT_EQ(displayed.b, 128);
    EXPECT_EQ(node->getColor().r, 255);

    KTAtlasNode* straight = KTAtlasNode::createWithTexture(quadrantTexture(), 2, 2, 1);
    EXPECT_FALSE(straight->isOpacityModifyRGB());
    EXPECT_EQ(straight->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));
    straight->setOpacity(128);
    // Opacity is set first here, yet green stays 100: a straight texture leaves the colour
    // channels unscaled.
    straight->setColor(KTColor3B{200, 100, 50});
    EXPECT_EQ(straight->getColor().g, 100);
    EXPECT_EQ(straight->getDisplayedColor().g, 100);
}

TEST_F(KTAtlasNodeTest, DrawsItsQuadsTintedByTheUniformColourInOneCall) {
    KTAtlasNode* node = KTAtlasNode::createWithTexture(quadrantTexture(), 2, 2, 2);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->getTextureAtlas()->updateQuad(cellQuad(0.f, 0.f, 64.f, 64.f), 0));
    ASSERT_TRUE(node->getTextureAtlas()->updateQuad(cellQuad(128.f, 128.f, 192.f, 192.f), 1));
    node->setColor(KTColor3B{255, 0, 255});

    // The counter is shared and keeps running, so only its growth across the visit counts: two
    // quads, one call.
    const unsigned long before = drawCallCount;
    node->visit();
    EXPECT_EQ(drawCallCount - before, 1u);
    EXPECT_TRUE(near(pixelAt(16, 48), kRed));              // red texel, red kept
    EXPECT_TRUE(near(pixelAt(48, 16), RGB{255, 0, 255}));  // white texel, tinted
    // The second quad starts at (128, 128), so this is the same spot within it as (16, 48) in the
    // first.
    EXPECT_TRUE(near(pixelAt(144, 176), kRed));
    EXPECT_TRUE(near(pixelAt(176, 176), kBlack));  // green texel, green taken away

    node->setQuadsToDraw(0);
    GLRecorder gl(true);
    node->visit();
    EXPECT_EQ(gl.count("DrawElements"), 0);
}

}  // namespace
