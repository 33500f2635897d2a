/*
 * Checks a sprite that cuts a source rectangle into nine regions and stretches them to a chosen
 * size. Cap insets decide the cuts and the preferred size decides the stretch; the parts live in a
 * single batch node, and visit() places them. The tests therefore set sizes first, call visit(),
 * and only then read positions and scales or probe pixels. Others replace the insets or the frame,
 * which rebuilds the parts, and check which settings survive. The last ones cover empty sprites, a
 * centre without area, turned frames and opacity inherited from a parent.
 */
#include "extensions/KTScale9Sprite.h"

#include <cmath>

#include "extensions/ExtensionTestSupport.h"
#include "base/KTArray.h"
#include "renderer/KTSpriteFrame.h"
#include "scene/KTSpriteBatchNode.h"

namespace kite::test {
namespace {

using extension::KTScale9Sprite;
using Part = KTScale9Sprite::Part;

class Scale9SpriteTest : public WidgetGLTest {
protected:
    // Uses new and an init method so that the result of the init itself can be checked. Leaving
    // the insets at zero asks for a cut into equal thirds.
    KTScale9Sprite* fromTexture(KTTexture2D* texture, const KTRect& rect, const KTRect& insets = rectZero) {
        KTSpriteFrame* frame = KTSpriteFrame::create(texture, rect);
        auto* sprite = new KTScale9Sprite();
        EXPECT_TRUE(sprite->initWithSpriteFrameInsets(frame, insets));
        sprite->autorelease();
        return sprite;
    }
};

::testing::AssertionResult rectNear(const KTRect& got, const KTRect& expected, float tolerance = 1e-3f) {
    // A NaN in either rectangle makes its comparison false, so it ends in the failure below
    // instead of passing unnoticed.
    if (std::fabs(got.origin.x - expected.origin.x) <= tolerance &&
        std::fabs(got.origin.y - expected.origin.y) <= tolerance &&
        std::fabs(got.size.width - expected.size.width) <= tolerance &&
        std::fabs(got.size.height - expected.size.height) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.origin.x << ", " << got.origin.y << ", "
                                         << got.size.width << ", " << got.size.height << ") expected ("
                                         << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << ")";
}

TEST_F(Scale9SpriteTest, ZeroInsetsCutMiddleThirdsAndTheLayoutStretchesOnlyEdgesAndCentre) {
    KTScale9Sprite* nine = fromTexture(blankTexture(64, 64), KTRect(5, 5, 30, 30));
    EXPECT_TRUE(nine->getOriginalSize().equals(KTSize(30, 30)));
    EXPECT_TRUE(nine->getContentSize().equals(KTSize(30, 30)));
    EXPECT_TRUE(nine->getAnchorPoint().equals(KTPoint(0.5f, 0.5f)));
    // The insets are relative to the source rectangle, not to the texture: a 30 x 30 source gives
    // a 10 x 10 centre at (10, 10), although the source itself starts at (5, 5).
    EXPECT_TRUE(nine->getInternalCapInsets().equals(KTRect(10, 10, 10, 10)));
    ASSERT_EQ(nine->getChildrenCount(), 1u);
    EXPECT_EQ(nine->getChildren()->objectAtIndex(0), nine->getBatchNode());
    EXPECT_EQ(nine->getBatchNode()->getChildrenCount(), 9u);

    // Texture rectangles: each region moved by the source rectangle's origin.
    struct Expect {
        Part part;
        KTRect rect;
        // The stacking order is centre 0, edges 1, corners 2, so the corners lie on top. The tags
        // do not follow the reading order of the parts.
        int z, tag;
    };
    const Expect parts[] = {
        {Part::TopLeft, {5, 5, 10, 10}, 2, 6},      {Part::Top, {15, 5, 10, 10}, 1, 1},
        {Part::TopRight, {25, 5, 10, 10}, 2, 5},    {Part::Left, {5, 15, 10, 10}, 1, 2},
        {Part::Centre, {15, 15, 10, 10}, 0, 0},     {Part::Right, {25, 15, 10, 10}, 1, 3},
        {Part::BottomLeft, {5, 25, 10, 10}, 2, 8},  {Part::Bottom, {15, 25, 10, 10}, 1, 4},
        {Part::BottomRight, {25, 25, 10, 10}, 2, 7},
    };
    for (const Expect& e : parts) {
        SCOPED_TRACE(static_cast<int>(e.part));
        KTSprite* part = nine->getPart(e.part);
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(rectNear(part->getTextureRect(), e.rect));
        EXPECT_EQ(part->getZOrder(), e.z);
        EXPECT_EQ(part->getTag(), e.tag);
        EXPECT_EQ(part->getBatchNode(), nine->getBatchNode());
    }

    // The corners keep their 10 points, so the centre column has 90 - 10 - 10 = 70 to fill and
    // scales by 7, and the middle row has 60 - 20 = 40 and scales by 4. The right column then
    // starts at 10 + 70 = 80 and the top row at 10 + 40 = 50.
    nine->setPreferredSize(KTSize(90, 60));
    EXPECT_TRUE(nine->getPreferredSize().equals(KTSize(90, 60)));
    nine->visit();  // lays the parts out
    struct Layout {
        Part part;
        KTPoint position;
        float scaleX, scaleY;
    };
    const Layout layout[] = {
        {Part::BottomLeft, {0, 0}, 1, 1},   {Part::Bottom, {10, 0}, 7, 1},   {Part::BottomRight, {80, 0}, 1, 1},
        {Part::Left, {0, 10}, 1, 4},        {Part::Centre, {10, 10}, 7, 4},  {Part::Right, {80, 10}, 1, 4},
        {Part::TopLeft, {0, 50}, 1, 1},     {Part::Top, {10, 50}, 7, 1},     {Part::TopRight, {80, 50}, 1, 1},
    };
    for (const Layout& l : layout) {
        SCOPED_TRACE(static_cast<int>(l.part));
        KTSprite* part = nine->getPart(l.part);
        // With the anchor at the lower left, a part's position is its own corner, so neighbours
        // meet without half sizes in the sums. Here y grows upwards, whereas in the texture
        // rectangles above the top row has the smallest y.
        EXPECT_TRUE(part->getAnchorPoint().equals(pointZero));
        EXPECT_NEAR(part->getPositionX(), l.position.x, 1e-4f);
        EXPECT_NEAR(part->getPositionY(), l.position.y, 1e-4f);
        EXPECT_FLOAT_EQ(part->getScaleX(), l.scaleX);
        EXPECT_FLOAT_EQ(part->getScaleY(), l.scaleY);
    }
}

TEST_F(Scale9SpriteTest, DrawsTheNinePartsInOneCall) {
    KTScale9Sprite* nine = fromTexture(nineTexture(), KTRect(0, 0, 3, 3));
    nine->setPreferredSize(KTSize(90, 60));
    nine->setPosition(KTPoint(128, 128));  // spans x 83..173, y 98..158
    const unsigned long before = drawCallCount;
    nine->visit();
    // All nine parts share one batch node, which is what keeps this at a single draw.
    EXPECT_EQ(drawCallCount - before, 1u);

    // Corners keep one texel each; edges and centre stretch.
    const struct {
        // The colour index runs row by row from the top left. The probes at 83, 172, 98 and 157
        // sit on the outermost pixels of the sprite, where a corner is only one pixel wide, so a
        // layout off by one pixel would show.
        int x, y, colour;
    } probes[] = {
        {83, 157, 0}, {128, 157, 1}, {172, 157, 2}, {83, 128, 3}, {128, 128, 4},
        {172, 128, 5}, {83, 98, 6},  {128, 98, 7},  {172, 98, 8}, {100, 120, 4},
    };
    for (const auto& p : probes) {
        EXPECT_TRUE(near(pixelAt(p.x, p.y), kNineColours[p.colour])) << "at " << p.x << ", " << p.y;
    }
    // Three pixels outside the left edge and three beyond the right one: the background must be
    // untouched.
    EXPECT_TRUE(near(pixelAt(80, 128), kBlack));
    EXPECT_TRUE(near(pixelAt(176, 128), kBlack));
}

TEST_F(Scale9SpriteTest, WholeTextureForAZeroRectAndFilesThatCannotBeLoadedFail) {
    KTScale9Sprite* fromFile = KTScale9Sprite::create(ninePng().c_str());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_TRUE(fromFile->getOriginalSize().equals(KTSize(3, 3)));
    // No rectangle was given, so the sprite takes the whole 3 x 3 texture, and its thirds are 1
    // texel each.
    EXPECT_TRUE(fromFile->getSpriteRect().equals(KTRect(0, 0, 3, 3)));
    EXPECT_TRUE(fromFile->getInternalCapInsets().equals(KTRect(1, 1, 1, 1)));

    auto* insetsFirst = new KTScale9Sprite();
    EXPECT_TRUE(insetsFirst->initWithFileInsets(KTRect(1, 1, 1, 1), ninePng().c_str()));
    EXPECT_TRUE(insetsFirst->getCapInsets().equals(KTRect(1, 1, 1, 1)));
    insetsFirst->release();

    _KTScale9Sprite* popup = _KTScale9Sprite::create(ninePng().c_str(), KTRect(0, 0, 2, 2));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->getContentSize().equals(KTSize(2, 2)));

    // A source that cannot be resolved gives a null sprite from the creators, not an empty one.
    // With new and an init method the caller gets false instead and still has to release the
    // object.
    EXPECT_EQ(KTScale9Sprite::create("/nonexistent/panel.png"), nullptr);
    EXPECT_EQ(KTScale9Sprite::create(nullptr), nullptr);
    EXPECT_EQ(_KTScale9Sprite::create("/nonexistent/panel.png", KTRect(0, 0, 2, 2)), nullptr);
    EXPECT_EQ(KTScale9Sprite::createWithSpriteFrame(nullptr), nullptr);
    auto* byName = new KTScale9Sprite();
    EXPECT_FALSE(byName->initWithSpriteFrameName("no-such-frame.png"));
    byName->release();
}

TEST_F(Scale9SpriteTest, InsetsRebuildKeepingSizeAndTint) {
    KTScale9Sprite* nine = fromTexture(blankTexture(32, 32), KTRect(0, 0, 30, 30));
    nine->setPreferredSize(KTSize(100, 50));
    nine->setColor(KTColor3B{255, 0, 0});
    nine->setOpacity(100);

    nine->setCapInsets(KTRect(4, 6, 20, 10));
    EXPECT_TRUE(nine->getContentSize().equals(KTSize(100, 50)));
    EXPECT_TRUE(nine->getCapInsets().equals(KTRect(4, 6, 20, 10)));
    // The bottom right region is what the insets leave over: it starts at (4 + 20, 6 + 10) = (24,
    // 16) and measures 30 - 24 = 6 by 30 - 16 = 14.
    EXPECT_TRUE(rectNear(nine->getPart(Part::BottomRight)->getTextureRect(), KTRect(24, 16, 6, 14)));
    // The tint and opacity survive the rebuild.
    for (Part p : {Part::Centre, Part::TopLeft, Part::BottomRight}) {
        // Green tells the red tint from the default white, whose green is 255.
        EXPECT_EQ(nine->getPart(p)->getColor().g, 0);
        EXPECT_EQ(nine->getPart(p)->getOpacity(), 100);
    }

    // Inset setters describe the cap insets from the four borders.
    nine->setInsetLeft(3);
    EXPECT_TRUE(nine->getCapInsets().equals(KTRect(3, 0, 27, 30)));
    nine->setInsetBottom(5);
    EXPECT_TRUE(nine->getCapInsets().equals(KTRect(3, 0, 27, 25)));
    EXPECT_FLOAT_EQ(nine->getInsetLeft(), 3);

    // A new frame: its size, zero insets.
    nine->setSpriteFrame(KTSpriteFrame::create(blankTexture(16, 16), KTRect(0, 0, 12, 9)));
    // The preferred 100 x 50 goes with the old frame. The centre third of the new 12 x 9 one is 4
    // x 3.
    EXPECT_TRUE(nine->getContentSize().equals(KTSize(12, 9)));
    EXPECT_FLOAT_EQ(nine->getInsetLeft(), 0);
    EXPECT_FLOAT_EQ(nine->getInsetBottom(), 0);
    EXPECT_TRUE(nine->getInternalCapInsets().equals(KTRect(4, 3, 4, 3)));

    // A null frame changes nothing.
    KTSpriteBatchNode* batch = nine->getBatchNode();
    // The same batch pointer afterwards shows that no rebuild took place.
    nine->setSpriteFrame(nullptr);
    EXPECT_EQ(nine->getBatchNode(), batch);
    EXPECT_TRUE(nine->getContentSize().equals(KTSize(12, 9)));
}

TEST_F(Scale9SpriteTest, AnEmptySpriteForgetsColourAndBuildsWhiteOpaqueParts) {
    KTScale9Sprite* nine = KTScale9Sprite::createEmpty();
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->getBatchNode(), nullptr);
    // Without parts there is nowhere to keep a tint, so the getters go on reporting white and 255.
    // A border inset is kept, while the cap insets rectangle stays zero.
    nine->setColor(KTColor3B{0, 0, 255});
    nine->setOpacity(10);
    nine->setInsetLeft(4);
    nine->setCapInsets(KTRect(1, 1, 1, 1));
    EXPECT_EQ(nine->getOpacity(), 255);
    EXPECT_EQ(nine->getColor().r, 255);
    EXPECT_FLOAT_EQ(nine->getInsetLeft(), 4);
    EXPECT_TRUE(nine->getCapInsets().equals(rectZero));
    EXPECT_EQ(nine->getChildrenCount(), 0u);
    nine->visit();  // nothing to lay out or draw

    // The first real frame builds the parts with default colour and opacity; the blue and the 10
    // set before it have no effect.
    nine->setSpriteFrame(KTSpriteFrame::create(blankTexture(8, 8), KTRect(0, 0, 6, 6)));
    ASSERT_NE(nine->getPart(Part::Centre), nullptr);
    EXPECT_EQ(nine->getPart(Part::Centre)->getOpacity(), 255);
    EXPECT_EQ(nine->getPart(Part::Centre)->getColor().r, 255);
    EXPECT_EQ(nine->getPart(Part::Centre)->getColor().b, 255);
}

TEST_F(Scale9SpriteTest, AZeroCentreScalesToNothingInsteadOfNaN) {
    // Insets starting at (10, 10) with no size leave 10-point corners and a centre of 0 x 0. They
    // differ from rectZero, so the cut into thirds does not apply.
    KTScale9Sprite* nine = fromTexture(blankTexture(32, 32), KTRect(0, 0, 20, 20), KTRect(10, 10, 0, 0));
    nine->setPreferredSize(KTSize(50, 40));
    nine->visit();
    KTSprite* centre = nine->getPart(Part::Centre);
    // Stretching would mean (50 - 20) / 0, and that infinity times a width of 0 would put NaN into
    // the positions to the right and above. A scale of 0 avoids it, and the right column simply
    // starts at 10 + 0 = 10.
    EXPECT_EQ(centre->getScaleX(), 0.0f);
    EXPECT_EQ(centre->getScaleY(), 0.0f);
    for (Part p : {Part::TopRight, Part::BottomRight, Part::Right, Part::Top}) {
        EXPECT_FALSE(std::isnan(nine->getPart(p)->getPositionX()));
        EXPECT_FALSE(std::isnan(nine->getPart(p)->getPositionY()));
    }
    EXPECT_FLOAT_EQ(nine->getPart(Part::TopRight)->getPositionX(), 10.0f);
}

TEST_F(Scale9SpriteTest, RotatedFrameTakesOriginsFromTheTurnedLayout) {
    // A 30 x 60 source stored turned at (2, 4): translate (60 + 2, 4), then a quarter turn,
    // so a region (x, y, w, h) starts at (62 - y - h, 4 + x) and keeps its size.
    KTSpriteFrame* frame =
        KTSpriteFrame::createWithTexture(blankTexture(128, 128), KTRect(2, 4, 30, 60), true, pointZero, KTSize(30, 60));
    KTScale9Sprite* nine = KTScale9Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(nine, nullptr);
    EXPECT_TRUE(nine->isSpriteFrameRotated());
    // By the formula above, the top left region (0, 0, 10, 20) starts at (62 - 0 - 20, 4 + 0) =
    // (42, 4), the centre (10, 20, 10, 20) at (22, 14), and the bottom right (20, 40, 10, 20) at
    // (2, 24).
    EXPECT_TRUE(rectNear(nine->getPart(Part::TopLeft)->getTextureRect(), KTRect(42, 4, 10, 20)));
    EXPECT_TRUE(rectNear(nine->getPart(Part::Centre)->getTextureRect(), KTRect(22, 14, 10, 20)));
    EXPECT_TRUE(rectNear(nine->getPart(Part::BottomRight)->getTextureRect(), KTRect(2, 24, 10, 20)));
    EXPECT_TRUE(nine->getPart(Part::Top)->isTextureRectRotated());

    // Rotated insets come from the borders turned.
    nine->setInsetLeft(2);
    nine->setInsetTop(3);
    nine->setInsetRight(4);
    nine->setInsetBottom(5);
    // Only the origin is turned: x takes the bottom inset 5 and y the left inset 2. The sizes
    // still follow the unturned source, 30 - 2 - 4 = 24 and 60 - 3 - 5 = 52.
    EXPECT_TRUE(nine->getCapInsets().equals(KTRect(5, 2, 24, 52)));
}

TEST_F(Scale9SpriteTest, OpacityCascadesDifferentlyInTheMakersSubclass) {
    KTNodeRGBA* parent = KTNodeRGBA::create();
    parent->setCascadeOpacityEnabled(true);

    // The base class gives every part the parent's displayed opacity.
    KTScale9Sprite* plain = fromTexture(blankTexture(8, 8), KTRect(0, 0, 6, 6));
    parent->addChild(plain);
    plain->setOpacity(200);
    parent->setOpacity(128);
    // The parent's value replaces the 200 set on the sprite; the two are not multiplied, which
    // would give about 100.
    EXPECT_EQ(plain->getPart(Part::Centre)->getOpacity(), 128);

    // The makers' one keeps the parts' own opacity and fades them with the ancestors.
    auto* popup = new _KTScale9Sprite();
    ASSERT_TRUE(popup->initWithSpriteFrame(KTSpriteFrame::create(blankTexture(8, 8), KTRect(0, 0, 6, 6))));
    popup->autorelease();
    popup->setCascadeOpacityEnabled(true);
    popup->setOpacity(200);
    parent->addChild(popup);
    parent->setOpacity(128);
    KTSprite* centre = popup->getPart(Part::Centre);
    EXPECT_EQ(centre->getOpacity(), 200);
    // The 200 counts twice, once for the sprite and once for the part: 200 x 128 / 255 is about
    // 100.4, and 200 / 255 of that is about 78.7, cut to 78.
    EXPECT_EQ(centre->getDisplayedOpacity(), static_cast<uint8_t>(200.0 * (200.0 * 128 / 255) / 255.0));
}

}  // namespace
}  // namespace kite::test
