// Clipping with the real stencil buffer of the test window, checked by pixels: inside,
// inverted, nested, cut along a texture's alpha, siblings under moved parents, nesting past
// the stencil's bits, and the stencil state left as it was.

#include "scene/KTClippingNode.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/SpriteTestSupport.h"
#include "renderer/KTDrawNode.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTStencilBits.h"
#include "scene/KTSprite.h"

using namespace kite;
using namespace kite::test;

namespace {

constexpr float W = GLTestContext::kWidth;
constexpr float H = GLTestContext::kHeight;

// A draw node filling the rectangle (x0, y0)-(x1, y1) with an opaque colour.
KTDrawNode* rectNode(float x0, float y0, float x1, float y1, const RGB& color) {
    KTDrawNode* node = KTDrawNode::create();
    const KTPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    node->drawPolygon(corners, 4, KTColor4F{color.r / 255.f, color.g / 255.f, color.b / 255.f, 1.f}, 0,
                      KTColor4F{0, 0, 0, 0});
    return node;
}

// A clipping node whose stencil is the given rectangle and whose content covers the window
// many times over (also under a scaled parent).
KTClippingNode* clipOf(float x0, float y0, float x1, float y1, const RGB& content) {
    KTClippingNode* clip = KTClippingNode::create(rectNode(x0, y0, x1, y1, kWhite));
    clip->addChild(rectNode(-8 * W, -8 * H, 8 * W, 8 * H, content));
    return clip;
}

class KTClippingNodeTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        KT_GL(ClearStencil(0));
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    }
    void TearDown() override {
        setStencilBitCountForTesting(-1);
        SpriteGLTest::TearDown();
    }
    static void frame(KTNode* root) {
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
        root->visit();
    }
};

TEST_F(KTClippingNodeTest, TheTestWindowHasEightStencilBits) {
    GLint bits = 0;
    KT_GL(GetIntegerv(GL_STENCIL_BITS, &bits));
    EXPECT_GE(bits, 8);
    EXPECT_GE(stencilBitCount(), 8);
}

TEST_F(KTClippingNodeTest, InsideInvertedAndNestedClipByPixels) {
    // Inside: the content shows only over the stencil (the left half).
    KTClippingNode* clip = clipOf(0, 0, W / 2, H, kGreen);
    frame(clip);
    EXPECT_TRUE(near(pixelAt(64, 128), kGreen));
    EXPECT_TRUE(near(pixelAt(192, 128), kBlack));

    // Inverted: only outside it.
    clip->setInverted(true);
    frame(clip);
    EXPECT_TRUE(near(pixelAt(64, 128), kBlack));
    EXPECT_TRUE(near(pixelAt(192, 128), kGreen));

    // Nested: the inner content shows only where both stencils drew (bottom-left quarter);
    // the outer content under the inner clip still fills the outer stencil.
    KTClippingNode* outer = clipOf(0, 0, W / 2, H, kRed);
    KTClippingNode* inner = clipOf(0, 0, W, H / 2, kGreen);
    outer->addChild(inner);
    frame(outer);
    EXPECT_TRUE(near(pixelAt(64, 64), kGreen));
    EXPECT_TRUE(near(pixelAt(64, 192), kRed));
    EXPECT_TRUE(near(pixelAt(192, 64), kBlack));
    EXPECT_TRUE(near(pixelAt(192, 192), kBlack));
    EXPECT_EQ(stencilCurrentLayer(), -1);

    // Nested inverted inside normal: the outer stencil minus the inner one.
    inner->setInverted(true);
    frame(outer);
    EXPECT_TRUE(near(pixelAt(64, 64), kRed));
    EXPECT_TRUE(near(pixelAt(64, 192), kGreen));
    EXPECT_TRUE(near(pixelAt(192, 192), kBlack));
}

TEST_F(KTClippingNodeTest, InvisibleOrMissingStencilAndNoStencilBuffer) {
    KTClippingNode* clip = clipOf(0, 0, W / 2, H, kGreen);
    clip->getStencil()->setVisible(false);
    frame(clip);
    EXPECT_TRUE(near(pixelAt(64, 128), kBlack));  // nothing is inside an empty stencil
    clip->setInverted(true);
    frame(clip);
    EXPECT_TRUE(near(pixelAt(64, 128), kGreen));  // everything is outside it
    EXPECT_TRUE(near(pixelAt(192, 128), kGreen));

    KTClippingNode* bare = KTClippingNode::create();
    ASSERT_NE(bare, nullptr);
    bare->addChild(rectNode(0, 0, W, H, kRed));
    bare->onEnter();  // entering without a stencil is harmless
    frame(bare);
    EXPECT_TRUE(near(pixelAt(64, 128), kBlack));
    bare->onExit();

    // A context without stencil bits draws the content unclipped.
    setStencilBitCountForTesting(0);
    KTClippingNode* unclipped = clipOf(0, 0, W / 2, H, kBlue);
    frame(unclipped);
    EXPECT_TRUE(near(pixelAt(192, 128), kBlue));
}

TEST_F(KTClippingNodeTest, AlphaThresholdCutsTexturedStencilsAlongTheirTransparency) {
    // A 2 x 1 texture: transparent left texel, opaque right texel, scaled over the window.
    static const uint8_t texels[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    auto* texture = new KTTexture2D();
    texture->autorelease();
    ASSERT_TRUE(texture->initWithData(texels, KTTexturePixelFormat::RGBA8888, 2, 1, KTSize(2.f, 1.f)));
    texture->setNearestFiltering();

    struct Case {
        float threshold;
        RGB left;
        RGB right;
    };
    for (const Case& c : {Case{1.f, kGreen, kGreen}, Case{0.5f, kBlack, kGreen}}) {
        KTSprite* stencil = KTSprite::createWithTexture(texture);
        stencil->setAnchorPoint(KTPoint(0, 0));
        stencil->setScaleXY(W / 2, H);
        KTClippingNode* clip = KTClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->addChild(rectNode(0, 0, W, H, kGreen));
        frame(clip);
        EXPECT_TRUE(near(pixelAt(64, 128), c.left)) << "threshold " << c.threshold;
        EXPECT_TRUE(near(pixelAt(192, 128), c.right)) << "threshold " << c.threshold;
    }
}

TEST_F(KTClippingNodeTest, InvertedShapeStencilAtThresholdZeroCutsItsHoleWhateverTextureIsBound) {
    // A fully transparent texture is the last one bound; the shape stencil must not sample it.
    static const uint8_t clearTexel[4] = {0, 0, 0, 0};
    auto* transparent = new KTTexture2D();
    transparent->autorelease();
    ASSERT_TRUE(transparent->initWithData(clearTexel, KTTexturePixelFormat::RGBA8888, 1, 1, KTSize(1.f, 1.f)));
    glStateBindTexture2D(transparent->getName());

    KTNode* holder = KTNode::create();
    holder->addChild(rectNode(0, 0, 100, 100, kWhite));
    holder->setPosition(KTPoint(W / 2, H / 2));
    KTClippingNode* veil = KTClippingNode::create(holder);
    veil->setInverted(true);
    veil->setAlphaThreshold(0.f);
    veil->addChild(rectNode(0, 0, W, H, kBlue));
    frame(veil);
    EXPECT_TRUE(near(pixelAt(W / 2 + 50, H / 2 + 50), kBlack));  // the clear square
    EXPECT_TRUE(near(pixelAt(W / 2 - 20, H / 2 - 20), kBlue));
    EXPECT_TRUE(near(pixelAt(10, 240), kBlue));
}

TEST_F(KTClippingNodeTest, SiblingUnderRotatedScaledParentClearsItsBitOverTheWholeWindow) {
    KTNode* root = KTNode::create();
    // First sibling: red in the top-left quarter.
    root->addChild(clipOf(0, H / 2, W / 2, H, kRed));
    // Second sibling under a small, turned parent: green only inside its own small stencil.
    KTNode* parent = KTNode::create();
    parent->setScale(0.25f);
    parent->setRotation(10.f);
    parent->setPosition(KTPoint(160, 20));
    parent->addChild(clipOf(0, 0, 200, 200, kGreen));
    root->addChild(parent);
    frame(root);
    EXPECT_TRUE(near(pixelAt(64, 192), kRed));     // the first sibling's bit does not leak into the second
    EXPECT_TRUE(near(pixelAt(185, 40), kGreen));   // inside the second stencil
    EXPECT_TRUE(near(pixelAt(200, 200), kBlack));
}

TEST_F(KTClippingNodeTest, NestingPastTheStencilBitsDrawsUnclippedAndWarnsOnce) {
    const int bits = stencilBitCount();
    ASSERT_GE(bits, 1);
    // `bits` nested clips over the whole window, and one more over the left half only.
    KTClippingNode* outermost = clipOf(0, 0, W, H, kRed);
    KTNode* parent = outermost;
    for (int i = 1; i < bits; ++i) {
        KTClippingNode* clip = clipOf(0, 0, W, H, kRed);
        parent->addChild(clip);
        parent = clip;
    }
    parent->addChild(clipOf(0, 0, W / 2, H, kGreen));

    testing::internal::CaptureStdout();
    frame(outermost);
    frame(outermost);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(near(pixelAt(192, 128), kGreen));  // the innermost clip could not clip
    const std::string warning = "Nesting more than " + std::to_string(bits) + " stencils is not supported";
    const size_t first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
    EXPECT_EQ(stencilCurrentLayer(), -1);
}

TEST_F(KTClippingNodeTest, StencilStateIsTheSameAfterTheVisit) {
    KT_GL(Disable(GL_STENCIL_TEST));
    KT_GL(StencilFunc(GL_LEQUAL, 3, 0x0F));
    KT_GL(StencilOp(GL_KEEP, GL_INCR, GL_DECR));
    KT_GL(StencilMask(0xF0));
    KT_GL(DepthMask(GL_TRUE));
    auto read = [] {
        GLint v[8] = {};
        KT_GL(GetIntegerv(GL_STENCIL_FUNC, &v[0]));
        KT_GL(GetIntegerv(GL_STENCIL_REF, &v[1]));
        KT_GL(GetIntegerv(GL_STENCIL_VALUE_MASK, &v[2]));
        KT_GL(GetIntegerv(GL_STENCIL_FAIL, &v[3]));
        KT_GL(GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &v[4]));
        KT_GL(GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &v[5]));
        KT_GL(GetIntegerv(GL_STENCIL_WRITEMASK, &v[6]));
        GLboolean depth = GL_FALSE;
        KT_GL(GetBooleanv(GL_DEPTH_WRITEMASK, &depth));
        v[7] = depth;
        return std::string(reinterpret_cast<const char*>(v), sizeof v) +
               (KT_GL(IsEnabled(GL_STENCIL_TEST)) ? "on" : "off");
    };
    const std::string before = read();
    KTClippingNode* outer = clipOf(0, 0, W / 2, H, kRed);
    outer->addChild(clipOf(0, 0, W, H / 2, kGreen));
    outer->visit();
    EXPECT_EQ(read(), before);
    KT_GL(StencilMask(0xFFFFFFFF));
    KT_GL(StencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF));
    KT_GL(StencilOp(GL_KEEP, GL_KEEP, GL_KEEP));
}

TEST_F(KTClippingNodeTest, StencilEntersAndExitsWithTheNode) {
    KTNode* first = KTNode::create();
    KTNode* second = KTNode::create();
    KTClippingNode* clip = KTClippingNode::create(first);
    clip->onEnter();
    clip->onEnterTransitionFinished();
    EXPECT_TRUE(first->isRunning());
    clip->setStencil(second);
    EXPECT_FALSE(first->isRunning());
    EXPECT_TRUE(second->isRunning());
    clip->onExitTransitionStarted();
    clip->onExit();
    EXPECT_FALSE(second->isRunning());
    clip->setStencil(first);  // not running: nothing enters
    EXPECT_FALSE(first->isRunning());
}

}  // namespace
