#pragma once
// Support for the sprite, batch node and atlas node tests: a GL fixture with a 2-D
// projection over the 256 x 256 test framebuffer, a 2 x 2 four-colour texture and pixel
// reads with tolerance.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "renderer/KTAnimationCache.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"
#include "support/GLTestContext.h"

namespace kite::test {

// A texture whose pixels count as premultiplied (as decoded images with alpha are).
class PremultipliedTexture : public KTTexture2D {
public:
    void markPremultiplied() { m_hasPremultipliedAlpha = true; }
};

struct RGB {
    int r, g, b;
};

inline constexpr RGB kRed{255, 0, 0};
inline constexpr RGB kGreen{0, 255, 0};
inline constexpr RGB kBlue{0, 0, 255};
inline constexpr RGB kWhite{255, 255, 255};
inline constexpr RGB kBlack{0, 0, 0};

class SpriteGLTest : public GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        GLTestContext::makeCurrent();
        // Process-wide singletons, and the white texture the texture cache keeps for
        // untextured sprites, exist before the leak count starts.
        KTDirector::sharedDirector();
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        KTTextureCache::sharedTextureCache();
        KTSpriteFrameCache::sharedSpriteFrameCache();
        KTAnimationCache::sharedAnimationCache();
        auto* pools = KTAutoreleasePoolManager::sharedManager();
        pools->push();
        KTSprite::create();
        pools->pop();
        GLTest::SetUp();

        KT_GL(BindFramebuffer(GL_FRAMEBUFFER, 0));
        KT_GL(Viewport(0, 0, GLTestContext::kWidth, GLTestContext::kHeight));
        KT_GL(ClearColor(0.f, 0.f, 0.f, 1.f));
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        Mat4 ortho;
        mat4OrthographicProjection(&ortho, 0.f, static_cast<float>(GLTestContext::kWidth), 0.f,
                                   static_cast<float>(GLTestContext::kHeight), -1024.f, 1024.f);
        matrixMode(kMatrixModeProjection);
        loadIdentity();
        multiplyMatrix(&ortho);
        matrixMode(kMatrixModeModelView);
        loadIdentity();
    }

    // 2 x 2 texture, nearest filtering: top row red, green; bottom row blue, white.
    static KTTexture2D* quadrantTexture(bool premultiplied = false) {
        static const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        auto* texture = new PremultipliedTexture();
        texture->autorelease();
        EXPECT_TRUE(texture->initWithData(pixels, KTTexturePixelFormat::RGBA8888, 2, 2, KTSize(2.f, 2.f)));
        texture->setNearestFiltering();
        if (premultiplied) texture->markPremultiplied();
        return texture;
    }

    // An uninitialised texture of the given size in pixels (no GL storage needed).
    static KTTexture2D* blankTexture(unsigned wide, unsigned high) {
        auto* texture = new KTTexture2D();
        texture->autorelease();
        EXPECT_TRUE(texture->initWithData(nullptr, KTTexturePixelFormat::RGBA8888, wide, high,
                                          KTSize(static_cast<float>(wide), static_cast<float>(high))));
        return texture;
    }

    static RGB pixelAt(int x, int y) {
        std::vector<uint8_t> p = GLTestContext::readPixels(x, y, 1, 1);
        return RGB{p[0], p[1], p[2]};
    }
};

inline ::testing::AssertionResult near(const RGB& actual, const RGB& expected, int tolerance = 2) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << ") expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ")";
}

}  // namespace kite::test
