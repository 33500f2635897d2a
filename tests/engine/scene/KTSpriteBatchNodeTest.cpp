#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/KTArray.h"
#include "engine/scene/SpriteTestSupport.h"
#include "renderer/KTGL.h"
#include "renderer/KTTextureAtlas.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTSpriteBatchNodeTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        m_texture = quadrantTexture();
        m_batch = KTSpriteBatchNode::createWithTexture(m_texture, 0);
        ASSERT_NE(m_batch, nullptr);
    }

    KTSprite* sprite() { return KTSprite::createWithTexture(m_texture); }

    // Descendants in atlas order, checking that each sprite's index matches its place.
    std::vector<KTSprite*> atlasOrder() {
        std::vector<KTSprite*> out;
        KTArray* descendants = m_batch->getDescendants();
        for (uint32_t i = 0; i < descendants->count(); ++i) {
            auto* s = static_cast<KTSprite*>(descendants->objectAtIndex(i));
            EXPECT_EQ(s->getAtlasIndex(), i);
            out.push_back(s);
        }
        return out;
    }

    KTTexture2D* m_texture = nullptr;
    KTSpriteBatchNode* m_batch = nullptr;
};

TEST_F(KTSpriteBatchNodeTest, ManySpritesDrawInOneCallEachWithItsOwnFlipAndColour) {
    // A 10 x 10 grid of 2 x 2 sprites plus four large ones read back.
    for (int i = 0; i < 100; ++i) {
        KTSprite* small = sprite();
        small->setPosition(KTPoint(static_cast<float>(4 + (i % 10) * 4), static_cast<float>(4 + (i / 10) * 4)));
        m_batch->addChild(small);
    }
    const KTPoint centres[4] = {{64, 192}, {192, 192}, {64, 64}, {192, 64}};
    for (int i = 0; i < 4; ++i) {
        KTSprite* big = sprite();
        big->setScale(32.f);
        big->setPosition(centres[i]);
        big->setFlipX(i == 1);
        big->setFlipY(i == 2);
        if (i == 3) big->setColor(KTColor3B{0, 255, 255});
        m_batch->addChild(big);
    }
    const unsigned long before = drawCallCount;
    m_batch->visit();
    EXPECT_EQ(drawCallCount - before, 1u);

    // Top-left quarter of each big sprite: plain red, flipped X green, flipped Y blue,
    // and the tinted one's bottom-right (white) quarter shows the tint.
    EXPECT_TRUE(near(pixelAt(48, 208), kRed));
    EXPECT_TRUE(near(pixelAt(176, 208), kGreen));
    EXPECT_TRUE(near(pixelAt(48, 80), kBlue));
    EXPECT_TRUE(near(pixelAt(208, 48), RGB{0, 255, 255}));
    // A small sprite: its top-left texel at (3.5, 4.5).
    EXPECT_TRUE(near(pixelAt(3, 4), kRed));

    // Moving one sprite redraws it in place, still with one call.
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    auto* moved = static_cast<KTSprite*>(m_batch->getDescendants()->objectAtIndex(100));
    moved->setPosition(KTPoint(128.f, 128.f));
    const unsigned long again = drawCallCount;
    m_batch->visit();
    EXPECT_EQ(drawCallCount - again, 1u);
    EXPECT_TRUE(near(pixelAt(112, 144), kRed));
    EXPECT_TRUE(near(pixelAt(48, 208), kBlack));
}

TEST_F(KTSpriteBatchNodeTest, AtlasGrowsByAThirdWhenFull) {
    EXPECT_EQ(m_batch->getTextureAtlas()->getCapacity(), 29u);
    for (int i = 0; i < 29; ++i) m_batch->addChild(sprite());
    EXPECT_EQ(m_batch->getTextureAtlas()->getCapacity(), 29u);
    m_batch->addChild(sprite());
    EXPECT_EQ(m_batch->getTextureAtlas()->getCapacity(), 40u);
    EXPECT_EQ(m_batch->getTextureAtlas()->getTotalQuads(), 30u);
}

TEST_F(KTSpriteBatchNodeTest, RemovingASpriteRenumbersThoseAfterIt) {
    KTSprite* s[3] = {sprite(), sprite(), sprite()};
    for (KTSprite* each : s) m_batch->addChild(each);
    m_batch->removeChild(s[0]);
    EXPECT_EQ(s[0]->getBatchNode(), nullptr);
    EXPECT_EQ(s[0]->getAtlasIndex(), kSpriteIndexNotInitialized);
    EXPECT_EQ(atlasOrder(), (std::vector<KTSprite*>{s[1], s[2]}));
    EXPECT_EQ(m_batch->getTextureAtlas()->getTotalQuads(), 2u);
}

TEST_F(KTSpriteBatchNodeTest, AtlasOrderIsDrawingOrder) {
    // Children below zero go before their parent, the rest after it; equal z keeps arrival.
    KTSprite* parent = sprite();
    KTSprite* below = sprite();
    KTSprite* above = sprite();
    m_batch->addChild(parent);
    parent->addChildAtZ(above, 1);
    parent->addChildAtZ(below, -1);
    KTSprite* later = sprite();
    KTSprite* latest = sprite();
    m_batch->addChildAtZ(later, 2);
    m_batch->addChildAtZ(latest, 2);
    m_batch->visit();
    EXPECT_EQ(atlasOrder(), (std::vector<KTSprite*>{below, parent, above, later, latest}));

    // Reordering moves the sprite and its quad together.
    m_batch->reorderChild(later, 3);
    m_batch->visit();
    EXPECT_EQ(atlasOrder(), (std::vector<KTSprite*>{below, parent, above, latest, later}));
    const KTQuad3FColor4BTex2F* quads = m_batch->getTextureAtlas()->getQuads();
    for (KTSprite* s : atlasOrder()) {
        EXPECT_FLOAT_EQ(quads[s->getAtlasIndex()].bl.vertices.x, s->getQuad().bl.vertices.x);
    }
}

TEST_F(KTSpriteBatchNodeTest, RemovingAllChildrenEmptiesTheAtlasAndDrawsNothing) {
    KTSprite* kept = sprite();
    m_batch->addChild(kept);
    m_batch->addChild(sprite());
    m_batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(m_batch->getTextureAtlas()->getTotalQuads(), 0u);
    EXPECT_EQ(m_batch->getDescendants()->count(), 0u);
    EXPECT_EQ(kept->getBatchNode(), nullptr);

    GLRecorder gl(true);
    m_batch->visit();
    EXPECT_EQ(gl.count("DrawElements"), 0);
    EXPECT_EQ(gl.count("BufferData"), 0);
}

TEST_F(KTSpriteBatchNodeTest, RefusesChildrenThatAreNotSpritesOfItsTexture) {
    m_batch->addChild(KTNode::create());
    m_batch->addChild(KTSprite::create());  // the white texture
    m_batch->addChild(nullptr);
    EXPECT_EQ(m_batch->getChildrenCount(), 0u);
    EXPECT_EQ(m_batch->getTextureAtlas()->getTotalQuads(), 0u);
}

TEST_F(KTSpriteBatchNodeTest, BlendFollowsTheTextureOnlyTowardsStraightAlpha) {
    EXPECT_EQ(m_batch->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));
    m_batch->setTexture(quadrantTexture(true));
    EXPECT_EQ(m_batch->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));

    KTSpriteBatchNode* premultiplied = KTSpriteBatchNode::createWithTexture(quadrantTexture(true), 0);
    EXPECT_EQ(premultiplied->getBlendFunc().src, static_cast<uint32_t>(GL_ONE));
    premultiplied->setTexture(m_texture);
    EXPECT_EQ(premultiplied->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));
}

TEST_F(KTSpriteBatchNodeTest, SpritesOutlivingTheBatchNodeDrawAlone) {
    KTSprite* survivor = sprite();
    survivor->retain();
    {
        auto* batch = KTSpriteBatchNode::createWithTexture(m_texture, 0);
        batch->retain();
        batch->addChild(survivor);
        drainPool();
        batch->release();
    }
    EXPECT_EQ(survivor->getBatchNode(), nullptr);
    EXPECT_EQ(survivor->getTextureAtlas(), nullptr);
    EXPECT_EQ(survivor->getParent(), nullptr);
    survivor->setScale(32.f);
    survivor->setPosition(KTPoint(128.f, 128.f));
    survivor->visit();
    EXPECT_TRUE(near(pixelAt(112, 144), kRed));
    survivor->release();
}

// A sprite that only moved writes its new positions straight into the atlas; what the sprite
// reports, what a colour change writes and what it draws alone afterwards all follow.
TEST_F(KTSpriteBatchNodeTest, MovedSpritesKeepTheirQuadsAndTheAtlasInStep) {
    KTSprite* parent = sprite();
    KTSprite* child = sprite();
    KTSprite* tinted = sprite();
    parent->addChild(child);
    m_batch->addChild(parent);
    m_batch->addChild(tinted);
    tinted->setColor(KTColor3B{0, 255, 255});
    m_batch->visit();
    auto inStep = [this]() {
        const KTQuad3FColor4BTex2F* quads = m_batch->getTextureAtlas()->getQuads();
        for (KTSprite* s : atlasOrder()) {
            SCOPED_TRACE(s->getAtlasIndex());
            EXPECT_EQ(std::memcmp(&quads[s->getAtlasIndex()], &s->getQuad(), sizeof(KTQuad3FColor4BTex2F)), 0);
        }
    };
    inStep();
    const float childX = child->getQuad().bl.vertices.x;

    // Moved, turned and scaled: the child follows its parent; every quad matches the atlas.
    parent->setPosition(KTPoint(40.f, 8.f));
    tinted->setRotation(90.f);
    tinted->setScale(2.f);
    m_batch->visit();
    EXPECT_FLOAT_EQ(child->getQuad().bl.vertices.x, childX + 40.f);
    inStep();

    // A colour change after a move (the positions not yet read back) keeps the new positions.
    tinted->setPosition(KTPoint(100.f, 50.f));
    m_batch->visit();
    const KTVertex3F moved = m_batch->getTextureAtlas()->quadAt(tinted->getAtlasIndex())->bl.vertices;
    tinted->setColor(KTColor3B{255, 0, 0});
    const KTQuad3FColor4BTex2F& quad = *m_batch->getTextureAtlas()->quadAt(tinted->getAtlasIndex());
    EXPECT_EQ(quad.bl.colors.g, 0);
    EXPECT_EQ(std::memcmp(&quad.bl.vertices, &moved, sizeof(moved)), 0);
    inStep();

    // Ignoring the anchor moves the quad by the anchor too.
    tinted->setRotation(0.f);
    tinted->setScale(1.f);
    m_batch->visit();
    const float anchoredX = tinted->getQuad().bl.vertices.x;
    tinted->setAnchorIgnoredForPosition(true);
    m_batch->visit();
    EXPECT_FLOAT_EQ(tinted->getQuad().bl.vertices.x, anchoredX + tinted->getAnchorPointInPoints().x);

    // Taken out of the batch after a move, the sprite's quad is back in its own space.
    tinted->setPosition(KTPoint(7.f, 9.f));
    m_batch->visit();
    tinted->retain();
    m_batch->removeChildWithCleanup(tinted, true);
    EXPECT_FLOAT_EQ(tinted->getQuad().bl.vertices.x, tinted->getOffsetPosition().x);
    EXPECT_FLOAT_EQ(tinted->getQuad().bl.vertices.y, tinted->getOffsetPosition().y);
    tinted->release();
}

}  // namespace
