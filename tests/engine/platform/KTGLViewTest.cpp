/*
 * Exercises the view's mapping between a window in pixels and a design in its own units: scale and
 * viewport for each policy, pixel rounding in the GL calls, refitting after a resize, and touch
 * tracking. The tests set a frame size first and a design resolution second, since the scale comes
 * from dividing one by the other. Touch tests then feed raw window coordinates to the view and
 * read what reached a recording delegate, while GL tests read the arguments captured by a
 * recorder. The last test uses the surface-backed view instead of the stub.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KTSet.h"
#include "platform/KTEGLViewProtocol.h"
#include "platform/KTGLView.h"
#include "scene/KTTouch.h"
#include "support/GLTestContext.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
// Fills in the platform hooks with stubs, so that the sizes, scales and touches checked below come
// from the inherited code alone and need no window.
class TestView : public KTEGLViewProtocol {
public:
    void endView() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setKeyboardOpen(bool) override {}
};

// One delegate callback. The two vectors run in parallel: points[i] is the location of the touch
// whose ID is ids[i].
struct Dispatch {
    std::string phase;
    std::vector<int> ids;
    std::vector<KTPoint> points;
};

// Turns the four touch callbacks into one ordered log, so a test can check both what was
// dispatched and that nothing was, by the log's size staying the same.
class RecordingDelegate : public EGLTouchDelegate {
public:
    void dispatchTouchesBegan(KTSet* t, KTEvent*) override { record("began", t); }
    void dispatchTouchesMoved(KTSet* t, KTEvent*) override { record("moved", t); }
    void dispatchTouchesEnded(KTSet* t, KTEvent*) override { record("ended", t); }
    void dispatchTouchesCancelled(KTSet* t, KTEvent*) override { record("cancelled", t); }
    std::vector<Dispatch> log;

private:
    // Copies IDs and locations out during the callback, so an entry keeps the values of that
    // moment and holds no pointer to a touch. An empty set is logged too, as an entry without IDs.
    void record(const char* phase, KTSet* touches) {
        Dispatch d{phase, {}, {}};
        for (KTObject* o : *touches) {
            // The cast is unchecked, so the set must hold nothing but KTTouch objects.
            auto* touch = static_cast<KTTouch*>(o);
            d.ids.push_back(touch->getID());
            d.points.push_back(touch->getLocationInView());
        }
        log.push_back(d);
    }
};

class KTGLViewTest : public kite::test::ObjectTest {};

TEST_F(KTGLViewTest, DesignResolutionPolicies) {
    // Each row gives the frame, the requested design, the policy, and then the expected scales,
    // viewport and resulting design. Show-all takes the smaller ratio: 1024 / 480 = 2.1333 against
    // 768 / 320 = 2.4, so the height fills 682.667 pixels and leaves (768 - 682.667) / 2 = 42.667
    // below. The fixed policies replace one design side: with the height fixed, 640 / 320 = 2 and
    // the width becomes 1136 / 2 = 568. Exact fit alone lets the two scales differ.
    const struct {
        float screenW, screenH, designW, designH;
        int policy;
        float scaleX, scaleY, vpX, vpY, vpW, vpH, resultW, resultH;
    } cases[] = {
        {750, 1334, 640, 1138.35f, kResolutionNoBorder, 1.171875f, 1.171875f, 0, 0, 750, 1334, 640, 1138.35f},
        {1024, 768, 480, 320, kResolutionShowAll, 2.13333f, 2.13333f, 0, 42.6667f, 1024, 682.667f, 480, 320},
        {1136, 640, 480, 320, kResolutionFixedHeight, 2, 2, 0, 0, 1136, 640, 568, 320},
        {640, 1136, 320, 480, kResolutionFixedWidth, 2, 2, 0, 0, 640, 1136, 320, 568},
        {1024, 768, 512, 256, kResolutionExactFit, 2, 3, 0, 0, 1024, 768, 512, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        TestView view;
        view.setFrameSize(c.screenW, c.screenH);
        view.setDesignResolutionSize(c.designW, c.designH, c.policy);
        EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-4f);
        EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-4f);
        const KTRect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.vpX, 1e-2f);
        EXPECT_NEAR(vp.origin.y, c.vpY, 1e-2f);
        EXPECT_NEAR(vp.size.width, c.vpW, 1e-2f);
        EXPECT_NEAR(vp.size.height, c.vpH, 1e-2f);
        EXPECT_NEAR(view.getDesignResolutionSize().width, c.resultW, 1e-3f);
        EXPECT_NEAR(view.getDesignResolutionSize().height, c.resultH, 1e-3f);
        EXPECT_EQ(view.getResolutionPolicy(), c.policy);
    }
}

TEST_F(KTGLViewTest, VisibleAreaUnderNoBorderAndZeroSizeIsIgnored) {
    TestView view;
    view.setFrameSize(750, 1334);
    view.setDesignResolutionSize(640, 1138.35f, kResolutionNoBorder);
    EXPECT_NEAR(view.getVisibleSize().width, 640, 1e-3f);
    EXPECT_NEAR(view.getVisibleSize().height, 1138.35f, 1e-2f);
    EXPECT_NEAR(view.getVisibleOrigin().x, 0, 1e-3f);
    EXPECT_NEAR(view.getVisibleOrigin().y, 0, 1e-2f);

    // Wider screen than design: the sides are cut off, the origin moves in.
    view.setDesignResolutionSize(640, 1000, kResolutionNoBorder);
    // The larger ratio wins: 1334 / 1000 = 1.334 against 750 / 640 = 1.172. Only 750 / 1.334 =
    // 562.2 of the 640 units are visible, so the origin sits at about 38.9.
    EXPECT_NEAR(view.getVisibleOrigin().x, (640 - 750 / 1.334f) / 2, 1e-2f);

    float scale = view.getScaleX();
    // A design with a zero side is rejected as a whole: size, scale and policy all keep their
    // earlier values, although the policy passed here is a valid one.
    view.setDesignResolutionSize(0, 500, kResolutionShowAll);
    EXPECT_EQ(view.getDesignResolutionSize().height, 1000);
    EXPECT_EQ(view.getScaleX(), scale);
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionNoBorder);

    view.setViewName("a name that is far longer than the fifty characters the buffer holds");
    // Fifty characters include the terminator, so 49 remain of a longer name.
    EXPECT_EQ(std::string(view.getViewName()).size(), 49u);
    // An empty name is ignored and leaves the truncated one in place.
    view.setViewName("");
    EXPECT_EQ(std::string(view.getViewName()).size(), 49u);
}

TEST_F(KTGLViewTest, ViewportAndScissorConvertPointsToPixels) {
    TestView view;
    view.setFrameSize(1024, 768);
    view.setDesignResolutionSize(480, 320, kResolutionShowAll);
    // The recorder starts after the view is set up, and the sequence check expects just the two
    // calls that follow.
    kite::test::GLRecorder gl;
    view.setViewPortInPoints(0, 0, 480, 320);
    view.setScissorInPoints(10, 20, 30, 40);
    ASSERT_EQ(gl.sequence(), "Viewport Scissor");
    // Both edges round to the nearest pixel: the bands above and below are 43 pixels each.
    const std::vector<double> viewport{0, 43, 1024, 682};
    EXPECT_EQ(gl.calls()[0].args, viewport);
    // Its edges round the same way: 85.33 and 170.67 make 85 and 171.
    const std::vector<double> scissor{21, 85, 64, 86};
    EXPECT_EQ(gl.calls()[1].args, scissor);
}

// The game's design is 640 wide with the height of the window's aspect ratio: under show-all it
// fills the window at exactly the width's scale (405 / 640 = 0.6328125), not at the height's a
// rounding error short of it, and a scissor box over the whole design, or reaching one of its
// edges, covers the very pixels of the viewport at any scale.
TEST_F(KTGLViewTest, ADesignOfTheFramesAspectFillsItExactlyAndScissorEdgesRoundAsTheViewport) {
    const struct {
        float frameW, frameH, scale;
    } cases[] = {{405, 720, 0.6328125f}, {300, 533, 0.46875f}, {800, 600, 1.25f}, {429, 762, 0.6703125f},
                 {262, 466, 0.409375f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameW) + " x " + std::to_string(c.frameH));
        TestView view;
        view.setFrameSize(c.frameW, c.frameH);
        view.setDesignResolutionSize(640, 640.0f / c.frameW * c.frameH, kResolutionShowAll);
        // Compared exactly on purpose, as a tolerance would hide the very rounding error this
        // guards against.
        EXPECT_EQ(view.getScaleX(), c.scale);
        EXPECT_EQ(view.getScaleY(), c.scale);
    }

    // Frames the design does not fill, at fractional scales, bands on either side.
    const struct {
        // 333 x 555 and 777 x 601 are limited by their height and get bands left and right. 262 x
        // 466 is limited by its width, and its bands are only about a tenth of a pixel high.
        float width, height;
    } frames[] = {{333, 555}, {262, 466}, {777, 601}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.width);
        TestView view;
        view.setFrameSize(405, 720);
        view.setDesignResolutionSize(640, 640.0f / 405 * 720, kResolutionShowAll);
        view.resizeFrame(frame.width, frame.height);
        const KTSize design = view.getDesignResolutionSize();
        kite::test::GLRecorder gl;
        view.setViewPortInPoints(0, 0, design.width, design.height);
        view.setScissorInPoints(0, 0, design.width, design.height);
        // A box on the right-hand edge and one on the top edge, starting inside the design.
        view.setScissorInPoints(design.width / 3, 10.3f, design.width - design.width / 3, 20);
        view.setScissorInPoints(10.3f, design.height / 3, 20, design.height - design.height / 3);
        ASSERT_EQ(gl.sequence(), "Viewport Scissor Scissor Scissor");
        const std::vector<double>& vp = gl.calls()[0].args;
        EXPECT_EQ(gl.calls()[1].args, vp);
        const std::vector<double>& right = gl.calls()[2].args;
        // The arguments are x, y, width and height, so x plus width is the right edge. Only that
        // edge must match the viewport's, since the box starts inside the design.
        EXPECT_EQ(right[0] + right[2], vp[0] + vp[2]);
        const std::vector<double>& top = gl.calls()[3].args;
        EXPECT_EQ(top[1] + top[3], vp[1] + vp[3]);
    }
}

// A resized frame keeps the design: under show-all it is fitted whole and centred, and a
// touch beginning in a band is ignored while one on the design's edge counts.
TEST_F(KTGLViewTest, AResizedFrameFitsTheDesignAgainAndTouchesInTheBandsAreIgnored) {
    // The scale is the smaller ratio again. For 200 x 300 it is 300 / 1200 = 0.25, so the design
    // is 675 * 0.25 = 168.75 wide and each side band (200 - 168.75) / 2 = 15.625. For 405 x 1000
    // the width decides, 720 pixels of height are filled and 140 remain above and below.
    const struct {
        float frameW, frameH, scale, vpX, vpY;
    } cases[] = {
        {200, 300, 0.25f, 15.625f, 0},
        {405, 1000, 405 / 675.0f, 0, 140},
        {3000, 3000, 2.5f, 656.25f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameW);
        TestView view;
        view.setFrameSize(405, 720);
        view.setDesignResolutionSize(675, 1200, kResolutionShowAll);
        RecordingDelegate delegate;
        view.setTouchDelegate(&delegate);
        view.resizeFrame(c.frameW, c.frameH);
        EXPECT_EQ(view.getFrameSize().width, c.frameW);
        EXPECT_EQ(view.getDesignResolutionSize().width, 675);
        EXPECT_EQ(view.getDesignResolutionSize().height, 1200);
        EXPECT_NEAR(view.getScaleX(), c.scale, 1e-5f);
        EXPECT_NEAR(view.getScaleY(), c.scale, 1e-5f);
        const KTRect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.vpX, 1e-2f);
        EXPECT_NEAR(vp.origin.y, c.vpY, 1e-2f);

        // In the left or top band, just outside; then the design's top left corner itself.
        const intptr_t ids[] = {1, 2};
        // The first touch lies one pixel inside whichever band exists, with 10 for the other
        // coordinate: (14.625, 10) in the first case, (10, 139) in the second. The second touch is
        // exactly on the viewport's corner.
        const float xs[] = {c.vpX > 0 ? c.vpX - 1 : 10, c.vpX};
        const float ys[] = {c.vpY > 0 ? c.vpY - 1 : 10, c.vpY};
        view.handleTouchesBegin(2, ids, xs, ys);
        // Both touches arrive in one call, so one dispatch is expected, carrying only the accepted
        // touch.
        ASSERT_EQ(delegate.log.size(), 1u);
        ASSERT_EQ(delegate.log[0].points.size(), 1u);
        EXPECT_NEAR(delegate.log[0].points[0].x, 0, 1e-3f);
        EXPECT_NEAR(delegate.log[0].points[0].y, 0, 1e-3f);
        // The ignored touch has nothing to move or end.
        view.handleTouchesMove(1, ids, xs, ys);
        EXPECT_EQ(delegate.log.size(), 1u);
    }

    // Without a design resolution the design follows the frame; an empty frame changes nothing.
    TestView view;
    view.setFrameSize(405, 720);
    // No design was set here, so the design height becomes the new frame's 500.
    view.resizeFrame(300, 500);
    EXPECT_EQ(view.getDesignResolutionSize().height, 500);
    view.resizeFrame(0, 500);
    EXPECT_EQ(view.getFrameSize().width, 300);
}

TEST_F(KTGLViewTest, TouchesTakeFreeSlotsAndConvertToDesignUnits) {
    TestView view;
    view.setFrameSize(1024, 768);
    view.setDesignResolutionSize(480, 320, kResolutionShowAll);
    RecordingDelegate delegate;
    view.setTouchDelegate(&delegate);

    const intptr_t ids[] = {100, 101, 102, 103, 104, 105};
    const float xs[] = {0, 1024, 0, 0, 0, 0};
    // 42.6667 and 725.333 are the top and bottom edges of the fitted design, so the first two
    // touches sit on opposite corners and still count as inside.
    const float ys[] = {42.6667f, 725.333f, 100, 100, 100, 100};
    view.handleTouchesBegin(6, ids, xs, ys);  // the sixth finds no slot
    ASSERT_EQ(delegate.log.size(), 1u);
    EXPECT_EQ(delegate.log[0].ids.size(), 5u);

    const intptr_t again[] = {100};
    view.handleTouchesBegin(1, again, xs, ys);  // already down: no second touch
    EXPECT_EQ(delegate.log.size(), 1u);

    const float mx[] = {1024};
    const float my[] = {725.333f};
    view.handleTouchesMove(1, again, mx, my);
    ASSERT_EQ(delegate.log.size(), 2u);
    // The delegate sees the slot number, 0, and not the platform's ID, 100.
    EXPECT_EQ(delegate.log[1].ids, std::vector<int>{0});
    // The band is subtracted before scaling: (725.333 - 42.667) / 2.1333 = 320, and 1024 / 2.1333
    // = 480.
    EXPECT_NEAR(delegate.log[1].points[0].x, 480, 1e-2f);
    EXPECT_NEAR(delegate.log[1].points[0].y, 320, 1e-2f);

    view.handleTouchesEnd(1, again, mx, my);
    EXPECT_EQ(delegate.log[2].phase, "ended");
    view.handleTouchesBegin(1, &ids[5], xs, ys);  // takes the freed slot 0
    EXPECT_EQ(delegate.log[3].ids, std::vector<int>{0});

    const intptr_t unknown[] = {999};
    // Unlike a begin or a move that yields no touches, ending an unknown ID still calls the
    // delegate, with an empty set. Delegates must cope with that.
    view.handleTouchesEnd(1, unknown, xs, ys);
    EXPECT_EQ(delegate.log[4].phase, "ended");
    EXPECT_TRUE(delegate.log[4].ids.empty());

    // All five slots are held at this point: 101 to 104 since the first call, and 105 in the slot
    // that 100 gave up.
    const intptr_t rest[] = {101, 102, 103, 104, 105};
    view.handleTouchesCancel(5, rest, xs, ys);
    EXPECT_EQ(delegate.log[5].phase, "cancelled");
    EXPECT_EQ(delegate.log[5].ids.size(), 5u);
}

TEST_F(KTGLViewTest, SharedViewTakesItsSizeFromTheSurface) {
    // Supplies a fixed pixel size and counts presents, which shows that swapBuffers reaches the
    // surface. It is declared before the view and outlives it.
    struct Surface : KTGLViewSurface {
        void getPixelSize(int* w, int* h) const override {
            *w = 750;
            *h = 1334;
        }
        void present() override { ++presented; }
        int presented = 0;
    } surface;
    KTEGLView* view = KTEGLView::createWithSurface(&surface);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(KTEGLView::sharedOpenGLView(), view);
    EXPECT_EQ(view->getFrameSize().width, 750);
    // With no design resolution set, the design equals the surface's pixel size.
    EXPECT_EQ(view->getDesignResolutionSize().height, 1334);
    EXPECT_TRUE(view->isOpenGLReady());
    view->swapBuffers();
    EXPECT_EQ(surface.presented, 1);
    view->endView();
    EXPECT_FALSE(view->isOpenGLReady());
    // endView makes the view report not ready but does not free it, so the test deletes it.
    delete view;
}

}  // namespace
