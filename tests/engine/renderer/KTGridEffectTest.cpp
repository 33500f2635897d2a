#include "renderer/KTGridEffect.h"

#include <gtest/gtest.h>

#include <vector>

#include "renderer/KTFrameGrabber.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTTexture2D.h"
#include "engine/renderer/RenderNodeTestSupport.h"

using namespace kite;
using namespace kite::test;

namespace {

// Records what is bound when the grid is asked to draw itself.
class RecordingGrid : public KTGridEffect {
public:
    // Returns an autoreleased grid, or null if the texture is refused. The failed object has not
    // been handed to the pool yet, so it can be deleted directly.
    static RecordingGrid* create(KTTexture2D* texture) {
        auto* grid = new RecordingGrid();
        if (!grid->initWithTexture(texture)) {
            delete grid;
            return nullptr;
        }
        grid->autorelease();
        return grid;
    }

    void blit() override {
        ++blits;
        KT_GL(GetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture));
        KT_GL(GetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFrameBuffer));
    }

    int blits = 0;
    // GL never reports -1 for a binding, so the value shows that blit has not run.
    GLint boundTexture = -1;
    GLint boundFrameBuffer = -1;
};

// Has the size of the window, so a window pixel and a texture pixel share coordinates. Null data
// only reserves storage; its content is undefined until something is drawn.
KTTexture2D* makeWindowTexture() {
    auto* texture = new KTTexture2D();
    const KTSize size(GLTestContext::kWidth, GLTestContext::kHeight);
    if (!texture->initWithData(nullptr, KTTexturePixelFormat::RGBA8888, GLTestContext::kWidth, GLTestContext::kHeight,
                               size)) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

Rgba texturePixel(KTTexture2D* texture, int x, int y) {
    GLuint frameBuffer = 0;
    KT_GL(GenFramebuffers(1, &frameBuffer));
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, frameBuffer));
    KT_GL(FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0));
    std::vector<uint8_t> p = GLTestContext::readPixels(x, y, 1, 1);
    // Returns to framebuffer 0, where the tests expect the screen, before the temporary one is
    // deleted.
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, 0));
    KT_GL(DeleteFramebuffers(1, &frameBuffer));
    return Rgba{p[0], p[1], p[2], p[3]};
}

class KTGridEffectTest : public RenderNodeTest {};

TEST_F(KTGridEffectTest, ActiveGridCatchesTheNodeInItsTextureAndBlitsIt) {
    KTTexture2D* texture = makeWindowTexture();
    ASSERT_NE(texture, nullptr);
    RecordingGrid* grid = RecordingGrid::create(texture);
    ASSERT_NE(grid, nullptr);
    ColorRectNode* node = ColorRectNode::create(KTSize(16, 16), kRed);
    node->setPosition(KTPoint(8, 8));
    node->setGrid(grid);
    EXPECT_EQ(node->getGrid(), grid);

    // Inactive: the node draws straight to the screen and the grid is left alone.
    clearBoundFrameBuffer(0, 1, 0, 1);
    node->visit();
    EXPECT_EQ(screenPixel(12, 12), kRed);
    EXPECT_EQ(grid->blits, 0);

    grid->setActive(true);
    // Wipes the red left by the first visit, so red on the screen could only come from the second.
    clearBoundFrameBuffer(0, 1, 0, 1);
    // Taken just before the visit, because the capture may set up its own matrices and has to
    // restore these.
    Mat4 projection, modelView;
    getMatrix(kMatrixModeProjection, &projection);
    getMatrix(kMatrixModeModelView, &modelView);
    node->visit();
    EXPECT_EQ(screenPixel(12, 12), kGreen);  // only blit may show it
    EXPECT_EQ(grid->blits, 1);
    EXPECT_EQ(grid->boundTexture, static_cast<GLint>(texture->getName()));
    // The capture must have ended by the time blit runs, or the grid would draw into its own
    // texture.
    EXPECT_EQ(grid->boundFrameBuffer, 0);
    EXPECT_EQ(texturePixel(texture, 12, 12), kRed);
    // A point outside the node is transparent black and not the green of the screen, so the
    // capture clears the texture itself.
    EXPECT_EQ(texturePixel(texture, 30, 30), (Rgba{0, 0, 0, 0}));

    Mat4 projectionAfter, modelViewAfter;
    getMatrix(kMatrixModeProjection, &projectionAfter);
    getMatrix(kMatrixModeModelView, &modelViewAfter);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(projectionAfter.mat[i], projection.mat[i]) << i;
        EXPECT_FLOAT_EQ(modelViewAfter.mat[i], modelView.mat[i]) << i;
    }
    GLfloat clearColor[4] = {};
    KT_GL(GetFloatv(GL_COLOR_CLEAR_VALUE, clearColor));
    EXPECT_EQ(clearColor[1], 1.0f);  // the grabber put the clear colour back
}

TEST_F(KTGridEffectTest, GridNeedsATexture) {
    EXPECT_EQ(RecordingGrid::create(nullptr), nullptr);
}

}  // namespace
