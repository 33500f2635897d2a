/*
 * Checks that a new percentage changes the bar's colour, its visible width and its shadow
 * together, whether set directly or by a tween. The bar is 64 wide, so an expected width is 64
 * times the progress.
 */
#include "game/core/ProgressBar.h"

#include "engine/scene/SpriteTestSupport.h"

using namespace kite;
using namespace kite::test;

namespace {

class GameProgressBarTest : public SpriteGLTest {};

TEST_F(GameProgressBarTest, ColourRunsFromRedThroughYellowToGreenOfTheClampedProgress) {
    ProgressBar* bar = ProgressBar::create(blankTexture(64, 8), KTRect(0, 0, 64, 5));
    ASSERT_NE(bar, nullptr);
    // Up to the middle red stays 255 and green is 2 * 255 * p: 0.25 gives 127.5, cut to 127. Above
    // it green stays 255 and red is 2 * 255 * (1 - p), so 0.75 gives 127 again.
    struct Case {
        float p;
        int r, g;
    };
    // Values outside 0..1 colour as their clamped value, not as wrapped bytes.
    const Case cases[] = {{0.25f, 255, 127}, {0.75f, 127, 255}, {1.0f, 0, 255}, {0.5f, 255, 255},
                          {0.0f, 255, 0},    {1.5f, 0, 255},    {-0.5f, 255, 0}, {2.0f, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        bar->setPercentage(c.p);
        EXPECT_EQ(bar->getColor().r, c.r);
        EXPECT_EQ(bar->getColor().g, c.g);
        EXPECT_EQ(bar->getColor().b, 0);
    }
}

TEST_F(GameProgressBarTest, ShadowIsAsLongAsTheVisibleBar) {
    ProgressBar* bar = ProgressBar::create(blankTexture(64, 8), KTRect(0, 0, 64, 5));
    KTSprite* shadow = bar->getShadowSprite();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getParent(), bar);
    EXPECT_EQ(shadow->getZOrder(), -1);
    EXPECT_EQ(shadow->getColor().r, 0);
    EXPECT_EQ(shadow->getOpacity(), 64);
    EXPECT_FLOAT_EQ(shadow->getPositionY(), -5.0f);
    EXPECT_TRUE(shadow->getAnchorPoint().equals(pointZero));
    EXPECT_TRUE(bar->isCascadeColorEnabled());
    EXPECT_TRUE(bar->isCascadeOpacityEnabled());

    // The order matters: after 0.0 the width has to come back to 64, which fails if a new width is
    // worked out from the previous one instead of the full length.
    for (float p : {0.5f, 0.1f, 0.0f, 1.0f}) {
        bar->setPercentage(p);
        EXPECT_FLOAT_EQ(shadow->getTextureRect().size.width, bar->getTextureRect().size.width) << p;
        EXPECT_FLOAT_EQ(shadow->getContentSize().width, 64.0f * p) << p;
    }
    // The tween key reaches the game's setter.
    bar->updateTweenValue(0.25f, "percentage");
    EXPECT_EQ(bar->getColor().g, 127);
    // 64 * 0.25 = 16, the same width a direct setPercentage(0.25) gives.
    EXPECT_FLOAT_EQ(shadow->getContentSize().width, 16.0f);
}

}  // namespace
