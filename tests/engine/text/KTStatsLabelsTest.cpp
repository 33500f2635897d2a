#include <gtest/gtest.h>

#include "engine/scene/SpriteTestSupport.h"
#include "platform/KTGLView.h"
#include "renderer/KTTextureAtlas.h"
#include "scene/KTDirector.h"
#include "text/KTLabelAtlas.h"
#include "text/KTStatsDigits.h"

using namespace kite;
using namespace kite::test;

namespace {

class StillSurface : public KTGLViewSurface {
public:
    void getPixelSize(int* width, int* height) const override {
        *width = 320;
        *height = 640;
    }
    void present() override {}
};

// No leak count here: the view, the labels and their texture stay with the director for the
// rest of the run.
class KTStatsLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        GLTestContext::makeCurrent();
        KTAutoreleasePoolManager::sharedManager()->push();
    }
    void TearDown() override { KTAutoreleasePoolManager::sharedManager()->pop(); }
};

TEST_F(KTStatsLabelsTest, ShownStatisticsBringTheThreeLabels) {
    static StillSurface surface;
    KTDirector* director = KTDirector::sharedDirector();
    KTEGLView* view = KTEGLView::createWithSurface(&surface);
    ASSERT_NE(view, nullptr);
    director->setOpenGLView(view);
    view->setDesignResolutionSize(320, 640, kResolutionNoBorder);
    // Without statistics shown, neither the labels nor their texture are made.
    ASSERT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getFPSLabel(), nullptr);
    EXPECT_EQ(KTTextureCache::sharedTextureCache()->textureForKey("kt_fps_images"), nullptr);
    director->setDisplayStats(true);

    KTLabelAtlas* fps = director->getFPSLabel();
    KTLabelAtlas* spf = director->getSPFLabel();
    KTLabelAtlas* draws = director->getDrawsLabel();
    ASSERT_NE(fps, nullptr);
    ASSERT_NE(spf, nullptr);
    ASSERT_NE(draws, nullptr);
    EXPECT_STREQ(fps->getString(), "00.0");
    EXPECT_STREQ(spf->getString(), "0.000");
    EXPECT_STREQ(draws->getString(), "000");
    EXPECT_NE(KTTextureCache::sharedTextureCache()->textureForKey("kt_fps_images"), nullptr);

    // Design height 640 over 320: twice the size; the labels stack up from the visible origin.
    EXPECT_FLOAT_EQ(fps->getScale(), 2.f);
    const KTPoint origin = director->getVisibleOrigin();
    EXPECT_FLOAT_EQ(fps->getPosition().y, origin.y);
    EXPECT_FLOAT_EQ(spf->getPosition().y, origin.y + 34.f);
    EXPECT_FLOAT_EQ(draws->getPosition().y, origin.y + 68.f);
    EXPECT_EQ(fps->getItemsPerRow(), kStatsDigitCount);
    // '0' is the third cell of the generated map.
    const KTQuad3FColor4BTex2F& zero = fps->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(zero.tl.texCoords.u, 2.f / kStatsDigitCount);
    EXPECT_FLOAT_EQ(zero.br.texCoords.v, 1.f);
    // The pixel format for the map does not leak into later textures.
    EXPECT_EQ(KTTexture2D::defaultAlphaPixelFormat(), KTTexturePixelFormat::RGBA8888);
    // A new design size remakes them; hidden statistics drop them.
    view->setDesignResolutionSize(320, 480, kResolutionNoBorder);
    ASSERT_NE(director->getFPSLabel(), nullptr);
    EXPECT_FLOAT_EQ(director->getFPSLabel()->getScale(), 1.5f);
    director->setDisplayStats(false);
    EXPECT_EQ(director->getFPSLabel(), nullptr);
    EXPECT_EQ(KTTextureCache::sharedTextureCache()->textureForKey("kt_fps_images"), nullptr);
}

}  // namespace
