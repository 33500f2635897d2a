// The scissor boxes of nested scroll views. A program of its own: it gives the director a GL
// view, which changes how every later touch in the process is converted.

#include "extensions/KTScrollView.h"

#include <string>

#include "extensions/ScrollTestSupport.h"
#include "platform/KTGLView.h"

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

}  // namespace
}  // namespace kite::test
