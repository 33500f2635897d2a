// The scissor boxes of nested scroll views. A program of its own: it gives the director a GL
// view, which changes how every later touch in the process is converted.

#include "extensions/KTScrollView.h"

#include <string>

#include "extensions/ScrollTestSupport.h"
#include "platform/KTGLView.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTLayer.h"

namespace kite::test {
namespace {

// Records every scissor box while the views draw.
class ScissorTest : public GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        GLTestContext::makeCurrent();
        KTDirector* director = KTDirector::sharedDirector();
        if (!director->getOpenGLView()) {
            static struct : KTGLViewSurface {
                void getPixelSize(int* w, int* h) const override {
                    *w = GLTestContext::kWidth;
                    *h = GLTestContext::kHeight;
                }
                void present() override {}
            } surface;
            KTEGLView* view = KTEGLView::createWithSurface(&surface);
            ASSERT_NE(view, nullptr);
            director->setOpenGLView(view);
            view->setDesignResolutionSize(GLTestContext::kWidth, GLTestContext::kHeight, kResolutionExactFit);
        }
        // Colour layers take their program from the shader cache.
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        GLTest::SetUp();
    }
};

TEST_F(ScissorTest, NestedViewsClipToTheIntersectionAndRestoreTheOuterBox) {
    KT_GL(Disable(GL_SCISSOR_TEST));
    KTScrollView* outer = KTScrollView::create(KTSize(100, 100), nullptr);
    outer->setPosition(KTPoint(10, 10));
    KTScrollView* inner = KTScrollView::create(KTSize(50, 50), nullptr);
    outer->addChild(inner);
    outer->getContainer()->setContentSize(KTSize(500, 500));

    struct Case {
        KTPoint innerAt;
        const char* scissors;  // the boxes set, in order
    };
    // Inside: the intersection; outside the outer box: an empty box (it drew over the outer box).
    const Case cases[] = {{{80, 20}, "10,10,100,100 90,30,20,50 10,10,100,100"},
                          {{200, 200}, "10,10,100,100 210,210,0,0 10,10,100,100"}};
    for (const Case& c : cases) {
        inner->setPosition(c.innerAt);
        GLRecorder recorder(true);
        outer->visit();
        std::string boxes;
        for (const GLCall& call : recorder.calls()) {
            if (call.name != "Scissor") continue;
            if (!boxes.empty()) boxes += " ";
            boxes += std::to_string(static_cast<int>(call.args[0])) + "," +
                     std::to_string(static_cast<int>(call.args[1])) + "," +
                     std::to_string(static_cast<int>(call.args[2])) + "," +
                     std::to_string(static_cast<int>(call.args[3]));
        }
        EXPECT_EQ(boxes, c.scissors);
        EXPECT_EQ(recorder.count("Enable"), 1);
        EXPECT_EQ(recorder.count("Disable"), 1) << "the outer view ends the scissor test";
    }
    EXPECT_FALSE(KT_GL(IsEnabled(GL_SCISSOR_TEST)));
}

// Two lists side by side (or one above the other) meeting on half a pixel, each filled to its
// edges: the pixel whose centre is on the edge belongs to the second, which the drawing fills
// there, so no pixel between them is left unpainted and none is painted twice.
TEST_F(ScissorTest, ListsMeetingOnHalfAPixelLeaveNoSeam) {
    struct Case {
        bool across;  // side by side; else one above the other
    };
    const Case cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.across ? "side by side" : "one above the other");
        KTNode* root = KTNode::create();
        const KTSize size = c.across ? KTSize(20.5f, 30) : KTSize(30, 20.5f);
        const KTColor4B colours[] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
        for (int i = 0; i < 2; ++i) {
            KTScrollView* list = KTScrollView::create(size, nullptr);
            list->setPosition(c.across ? KTPoint(20.5f * i, 0) : KTPoint(0, 20.5f * i));
            list->addChild(KTLayerColor::createWithColorAndSize(colours[i], size.width, size.height));
            root->addChild(list);
        }
        KT_GL(Disable(GL_SCISSOR_TEST));
        KT_GL(ClearColor(0, 0, 0, 1));
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        root->visit();
        const std::vector<uint8_t> line =
            c.across ? GLTestContext::readPixels(0, 10, 42, 1) : GLTestContext::readPixels(10, 0, 1, 42);
        std::string seen;
        for (size_t p = 0; p < line.size(); p += 4) seen += line[p] ? 'r' : line[p + 2] ? 'b' : '.';
        EXPECT_EQ(seen, std::string(20, 'r') + std::string(21, 'b') + ".");
    }
}

}  // namespace
}  // namespace kite::test
