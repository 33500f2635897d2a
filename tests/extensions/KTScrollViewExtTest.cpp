/*
 * Drives the extended scroll view with simulated fingers and frame ticks, then reads back the
 * content offset. Offsets are negative while the content is scrolled: the top of a vertical view
 * lies at view height minus content height. The tests cover pulling past an end and springing
 * back, eased scrolling, resistance beyond the limits, and the fading indicator. Each view has to
 * be entered before it takes touches or runs actions, and is finished at the end of its test.
 */
#include "extensions/KTScrollViewExt.h"

#include <cmath>

#include "extensions/KTScale9Sprite.h"
#include "extensions/ScrollTestSupport.h"
#include "scene/KTTouchHandler.h"

namespace kite::test {
namespace {

using extension::KTScale9Sprite;
using extension::KTScrollFeel;
using extension::KTScrollViewExt;

class ScrollViewExtTest : public ScrollGLTest {
protected:
    // A 200 x 300 view at the world origin over content of the given size, running.
    static KTScrollViewExt* view(const KTSize& content, int direction = KTScrollView::kVertical) {
        KTScrollViewExt* v = KTScrollViewExt::create(KTSize(200, 300), nullptr);
        EXPECT_NE(v, nullptr);
        v->setDirection(direction);
        v->setContentSize(content);
        v->onEnter();
        return v;
    }
    // Leaving and cleaning up takes the view's touch handling and running actions away, so that
    // they do not reach into the next test.
    static void finish(KTNode* node) {
        node->onExit();
        node->cleanup();
    }
};

TEST_F(ScrollViewExtTest, ASecondFingerEndsTheFirstWhichSpringsBack) {
    KTScrollViewExt* v = view(KTSize(200, 1000));
    auto* handler = static_cast<KTTargetedTouchHandler*>(
        KTDirector::sharedDirector()->getTouchDispatcher()->findHandler(v));
    ASSERT_NE(handler, nullptr);
    // The extended view keeps the touches it takes from other handlers, unlike the plain
    // KTScrollView.
    EXPECT_TRUE(handler->isSwallowsTouches());
    EXPECT_EQ(handler->getPriority(), 0);

    v->setContentOffset(KTPoint(0, -700), false);  // the top
    Finger a(1), b(2);
    a.down(100, 200);
    // The finger travels 100 points downwards from the top offset of 300 - 1000 = -700. Past the
    // end only part of each step counts, so the check asks for little more than 20 points of pull.
    for (int y = 190; y >= 100; y -= 10) a.move(100, static_cast<float>(y));
    EXPECT_LT(v->getContentOffset().y, -720.0f) << "pulled past the top";
    b.down(100, 250);
    // The count stays at 1 because the second finger takes the place of the first instead of
    // joining it as a pinch.
    EXPECT_EQ(v->getTouchCount(), 1u);
    EXPECT_TRUE(v->isAnimating()) << "the first finger's spring-back runs (paused under the second)";
    a.move(100, 0);  // the first finger no longer drags
    b.up();
    ticks(40);
    EXPECT_FLOAT_EQ(v->getContentOffset().y, -700.0f);
    // Lifting the finger that was already dropped must not disturb the count.
    a.up();
    EXPECT_EQ(v->getTouchCount(), 0u);
    finish(v);
}

TEST_F(ScrollViewExtTest, EasedScrollsSkipThePresentOffsetAndReplaceEachOther) {
    KTScrollViewExt* v = view(KTSize(200, 3000));
    // Already at the target, so no action is started.
    v->scrollToOffset(v->getContentOffset());
    EXPECT_EQ(v->getContainer()->getNumberOfRunningActions(), 0u);
    v->scrollToOffset(KTPoint(0, -2000));
    v->scrollToOffset(KTPoint(0, -500));  // stops the first (both used to move the content)
    EXPECT_EQ(v->getContainer()->getNumberOfRunningActions(), 1u);
    EXPECT_NE(v->getContainer()->getActionByTag(KTScrollFeel::kScrollActionTag), nullptr);
    // Enough frames for the scroll to finish. Had the first one gone on as well, the content would
    // not rest at -500.
    ticks(70);
    EXPECT_FLOAT_EQ(v->getContentOffset().y, -500.0f);
    finish(v);
}

TEST_F(ScrollViewExtTest, ResistanceFollowsTheDirection) {
    struct Case {
        int direction;
        // The field moved is the expected change of offset. For the vertical case it is (1 - 30 /
        // 300) x 0.5 x 10 = 4.5. The horizontal cases lie 20 points past an end of the 200-wide
        // view, which gives the same 0.45; the right end is at 200 - 2000 = -1800.
        KTPoint offset, finger, moved;
    };
    // 30 points past the bottom end (y above 0) or the right end: (1 - 30 / span) x 0.5 on
    // the scrolling axis; both directions at once: no resistance.
    const Case cases[] = {
        {KTScrollView::kVertical, {0, 30}, {0, 10}, {0, 4.5f}},
        {KTScrollView::kHorizontal, {20, 0}, {10, 0}, {4.5f, 0}},
        {KTScrollView::kHorizontal, {-1820, 0}, {-10, 0}, {-4.5f, 0}},
        {KTScrollView::kBoth, {20, 30}, {10, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        KTScrollViewExt* v = view(KTSize(2000, 1000), c.direction);
        v->setContentOffset(c.offset, false);
        Finger f;
        f.down(100, 150);
        f.move(100 + c.finger.x / 5, 150 + c.finger.y / 5);  // first step: nothing moves
        f.move(100 + c.finger.x / 5 + c.finger.x, 150 + c.finger.y / 5 + c.finger.y);
        const KTPoint moved = v->getContentOffset() - c.offset;
        EXPECT_NEAR(moved.x, c.moved.x, 1e-3f);
        EXPECT_NEAR(moved.y, c.moved.y, 1e-3f);
        f.cancel();
        finish(v);
    }
}

TEST_F(ScrollViewExtTest, IndicatorsFadeInToHalfTheScrollingOpacity) {
    KTScrollViewExt* v = view(KTSize(200, 1500));
    KTScale9Sprite* bar = v->getVerticalIndicator();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    v->setContentOffset(KTPoint(0, -1200), false);
    EXPECT_TRUE(bar->isVisible());
    ticks(30);
    // After 30 frames without scrolling the bar has settled at half of the 128 it shows during a
    // scroll.
    EXPECT_EQ(bar->getOpacity(), 64);
    v->setContentOffset(KTPoint(0, -600), false);
    EXPECT_EQ(bar->getOpacity(), 128) << "while scrolling";
    // The position matches 300 x 600 / 1500 = 120, the scrolled distance reduced to the height of
    // the view.
    EXPECT_FLOAT_EQ(bar->getPositionY(), 120.0f);
    finish(v);

    // Empty content: no indicator, and a drag moves by finite steps.
    KTScrollViewExt* empty = view(KTSize(0, 0));
    Finger f;
    f.down(100, 150);
    f.move(100, 140);
    f.move(100, 130);
    // With a content size of 0, a ratio to that size would not be finite. The offset is checked
    // during the drag and again after the release has settled.
    EXPECT_TRUE(std::isfinite(empty->getContentOffset().y));
    EXPECT_FALSE(empty->getVerticalIndicator()->isVisible());
    f.up();
    ticks(60);
    EXPECT_TRUE(std::isfinite(empty->getContentOffset().y));
    finish(empty);
}

}  // namespace
}  // namespace kite::test
