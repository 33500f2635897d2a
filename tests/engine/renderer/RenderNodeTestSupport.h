#pragma once
// Support for renderer tests that draw nodes: the shared director gets a GL view covering the
// whole test window (design size = window size, 2-D projection), and a node that fills its
// content rectangle with one opaque colour.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/KTGLView.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "support/GLTestContext.h"

namespace kite::test {

using Rgba = std::array<uint8_t, 4>;

class WindowSurface : public KTGLViewSurface {
public:
    void getPixelSize(int* width, int* height) const override {
        *width = GLTestContext::kWidth;
        *height = GLTestContext::kHeight;
    }
    void present() override {}
};

// Process-wide singletons the drawing code makes on first use are made before the live-object
// count is taken; the director and its view stay for the whole run.
class RenderNodeTest : public GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        KTDirector* director = KTDirector::sharedDirector();
        if (!director->getOpenGLView()) {
            static WindowSurface surface;
            KTEGLView* view = KTEGLView::createWithSurface(&surface);
            ASSERT_NE(view, nullptr);
            director->setOpenGLView(view);
            view->setDesignResolutionSize(GLTestContext::kWidth, GLTestContext::kHeight, kResolutionExactFit);
        }
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        director->setProjection(kKTDirectorProjection2D);
        KT_GL(BindFramebuffer(GL_FRAMEBUFFER, 0));
        GLTest::SetUp();
    }

    // Other tests count the shader cache's programs as their own, so it goes with the test.
    void TearDown() override {
        GLTest::TearDown();
        KTShaderCache::purgeSharedShaderCache();
    }

    static Rgba screenPixel(int x, int y) {
        std::vector<uint8_t> p = GLTestContext::readPixels(x, y, 1, 1);
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    static void clearBoundFrameBuffer(float r, float g, float b, float a) {
        KT_GL(ClearColor(r, g, b, a));
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    }
};

// Fills (0, 0)-(content width, content height) with `color`, replacing what is below.
// The position-colour shader set up for a w x h rectangle in `color` from client memory (the
// array buffer unbound), ready to draw as a four-vertex triangle strip while the quad lives.
struct ClientQuad {
    float positions[8];
    uint8_t colors[16];
    ClientQuad(float w, float h, const Rgba& color) : positions{0, 0, w, 0, 0, h, w, h} {
        for (int i = 0; i < 16; ++i) colors[i] = color[static_cast<size_t>(i % 4)];
        KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor);
        program->use();
        program->setUniformsForBuiltins();
        glStateBlendFunc(GL_ONE, GL_ZERO);
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
        glStateEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagColor);
        KT_GL(VertexAttribPointer(kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, positions));
        KT_GL(VertexAttribPointer(kVertexAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors));
    }
};

class ColorRectNode : public KTNode {
public:
    static ColorRectNode* create(const KTSize& size, Rgba color) {
        auto* node = new ColorRectNode();
        node->setContentSize(size);
        node->m_color = color;
        node->autorelease();
        return node;
    }
    void setColorForTest(Rgba color) { m_color = color; }

    void draw() override {
        const ClientQuad quad(m_contentSize.width, m_contentSize.height, m_color);
        KT_GL(DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
        ++drawCallCount;
    }

private:
    Rgba m_color{};
};

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};

}  // namespace kite::test
