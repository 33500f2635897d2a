#include "extensions/KTScrollView.h"

#include <cmath>

#include "extensions/KTScrollViewExt.h"
#include "extensions/ScrollTestSupport.h"
#include "scene/KTTouchHandler.h"
#include "scene/KTWheel.h"

namespace kite::test {
namespace {

// Exposes the inertia's speed and counts its frames.
class ProbeView : public KTScrollView {
public:
    static ProbeView* make(const KTSize& view, const KTSize& content) {
        auto* v = new ProbeView();
        EXPECT_TRUE(v->initWithViewSize(view, nullptr));
        v->autorelease();
        v->setContentSize(content);
        return v;
    }
    void fling(const KTPoint& speed) {
        m_scrollDistance = speed;
        schedule(schedule_selector(KTScrollView::deaccelerateScrolling));
    }
    void deaccelerateScrolling(float dt) override {
        ++inertiaFrames;
        KTScrollView::deaccelerateScrolling(dt);
    }
    int inertiaFrames = 0;
};

class Scrolled : public extension::KTScrollViewDelegate {
public:
    void onScrolled(KTScrollView*) override { ++scrolled; }
    void onZoomed(KTScrollView*) override { ++zoomed; }
    int scrolled = 0;
    int zoomed = 0;
};

class ScrollViewTest : public ScrollTest {};

TEST_F(ScrollViewTest, LimitsInsetsAndClampingWithoutBounce) {
    ProbeView* v = ProbeView::make(KTSize(200, 100), KTSize(500, 800));
    v->onEnter();  // actions and timers run only in a running node
    EXPECT_TRUE(v->getContentSize().equals(KTSize(500, 800)));
    EXPECT_TRUE(v->getViewSize().equals(KTSize(200, 100)));
    EXPECT_TRUE(v->minContainerOffset().equals(KTPoint(-300, -700)));
    EXPECT_TRUE(v->maxContainerOffset().equals(KTPoint(0, 0)));

    Scrolled heard;
    v->setDelegate(&heard);
    // Bounce on: any offset; off: clamped on both axes.
    struct Case {
        bool bounce;
        KTPoint given, expected;
    };
    const Case cases[] = {{true, {50, -800}, {50, -800}},   {false, {50, -800}, {0, -700}},
                          {false, {-400, 30}, {-300, 0}},   {false, {-10, -20}, {-10, -20}}};
    for (const Case& c : cases) {
        v->setBounceable(c.bounce);
        v->setContentOffset(c.given, false);
        EXPECT_TRUE(v->getContentOffset().equals(c.expected)) << c.given.x << ", " << c.given.y;
    }
    EXPECT_EQ(heard.scrolled, 4);

    // A zoomed container moves the lower limit; the bounce zone is a fifth of the view beyond.
    v->getContainer()->setScale(2.0f);
    v->updateInset();
    EXPECT_TRUE(v->minContainerOffset().equals(KTPoint(-800, -1500)));
    v->setBounceable(true);
    v->setContentOffset(KTPoint(0, 0), false);
    v->fling(KTPoint(0, 100));  // straight into the bounce zone: stops at its edge (y 20)
    ticks(4);
    EXPECT_EQ(v->inertiaFrames, 1) << "the inertia stops once past the bounce zone";
    ticks(20);  // animated relocation back inside
    EXPECT_TRUE(v->getContentOffset().equals(KTPoint(0, 0)));
    v->setDelegate(nullptr);
    v->onExit();
}

// The wheel moves the content along the view's directions, 96 points a notch, within the limits;
// a view scrolling only sideways takes the plain wheel too; the pointer must be on the view, and
// the view visible and taking touches. The topmost view is asked first: an inner view at its edge
// leaves the turn to the view around it.
TEST_F(ScrollViewTest, TheWheelMovesTheViewUnderThePointer) {
    struct Case {
        int direction;
        KTPoint at, notches, expected;
        bool taken;
    };
    const KTPoint start(-100, -300);
    const Case cases[] = {
        {KTScrollView::kBoth, {50, 50}, {0, -1}, {-100, -204}, true},      // towards the player: what is below
        {KTScrollView::kBoth, {50, 50}, {1, 0}, {-196, -300}, true},       // to the right
        {KTScrollView::kBoth, {50, 50}, {-0.5f, 1}, {-52, -396}, true},    // both at once, a half notch
        {KTScrollView::kBoth, {50, 50}, {0, -10}, {-100, 0}, true},        // no further than the end
        {KTScrollView::kVertical, {50, 50}, {2, 0}, {-100, -300}, false},  // not sideways
        {KTScrollView::kHorizontal, {50, 50}, {0, 1}, {-4, -300}, true},   // the plain wheel scrolls across
        {KTScrollView::kBoth, {250, 50}, {0, -1}, {-100, -300}, false},    // beside the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.notches.x) + "," + std::to_string(c.notches.y));
        KTNode* root = KTNode::create();
        ProbeView* v = ProbeView::make(KTSize(200, 100), KTSize(500, 800));
        v->setDirection(c.direction);
        root->addChild(v);
        root->onEnter();
        v->setContentOffset(start, false);
        EXPECT_EQ(KTWheelDispatcher::dispatchInTree(root, c.at, c.notches.x, c.notches.y), c.taken);
        EXPECT_TRUE(v->getContentOffset().equals(c.expected))
            << v->getContentOffset().x << ", " << v->getContentOffset().y;
        root->onExit();
    }

    KTNode* root = KTNode::create();
    ProbeView* outer = ProbeView::make(KTSize(200, 100), KTSize(200, 800));
    ProbeView* inner = ProbeView::make(KTSize(100, 50), KTSize(100, 200));
    outer->setDirection(KTScrollView::kVertical);
    inner->setDirection(KTScrollView::kVertical);
    outer->addChild(inner);  // into the container, at its origin
    root->addChild(outer);
    root->onEnter();
    outer->setContentOffset(KTPoint(0, 0), false);
    inner->setContentOffset(KTPoint(0, 0), false);
    const KTPoint onInner = inner->convertToWorldSpace(KTPoint(50, 25));
    EXPECT_TRUE(KTWheelDispatcher::dispatchInTree(root, onInner, 0, 1));
    EXPECT_TRUE(inner->getContentOffset().equals(KTPoint(0, -96)));
    EXPECT_TRUE(outer->getContentOffset().equals(KTPoint(0, 0)));
    EXPECT_TRUE(KTWheelDispatcher::dispatchInTree(root, onInner, 0, 1));  // the inner one to its end
    EXPECT_TRUE(inner->getContentOffset().equals(KTPoint(0, -150)));
    EXPECT_TRUE(KTWheelDispatcher::dispatchInTree(root, onInner, 0, 1));
    EXPECT_TRUE(inner->getContentOffset().equals(KTPoint(0, -150)));
    EXPECT_TRUE(outer->getContentOffset().equals(KTPoint(0, -96)));
    // Scrolled out of the outer view, the inner one is not under the pointer.
    outer->setContentOffset(KTPoint(0, -700), false);
    const KTPoint shifted = inner->convertToWorldSpace(KTPoint(50, 25));
    EXPECT_FALSE(KTWheelDispatcher::dispatchInTree(root, shifted, 0, -1));
    EXPECT_TRUE(inner->getContentOffset().equals(KTPoint(0, -150)));
    outer->setContentOffset(KTPoint(0, -96), false);
    // Hidden, or taking no touches: passed over.
    inner->setVisible(false);
    outer->setTouchEnabled(false);
    EXPECT_FALSE(KTWheelDispatcher::dispatchInTree(root, onInner, 0, -1));
    EXPECT_TRUE(outer->getContentOffset().equals(KTPoint(0, -96)));
    root->onExit();
}

// A list turned a quarter clockwise (a strip across the bottom, 300 wide and 100 high) answers
// the wheel where it is drawn, not where its unturned box would be, and scrolls as a strip
// across the screen does: the plain wheel towards the player shows what is on the right.
TEST_F(ScrollViewTest, TheWheelFollowsATurnedView) {
    struct Case {
        KTPoint at, notches;
        float expectedY;  // the content offset along the list's own axis
        bool taken;
    };
    const float start = -300;
    const Case cases[] = {
        {{150, 60}, {0, -1}, -396, true},   // on the strip, towards the player: the content goes left
        {{150, 60}, {0, 1}, -204, true},    // away: it goes right
        {{290, 20}, {1, 0}, -396, true},    // tilted right: what is on the right
        {{150, 60}, {0, -10}, -600, true},  // no further than the end
        {{50, 300}, {0, -1}, start, false}, // above the strip, inside its unturned box
        {{150, 130}, {0, -1}, start, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y) + " " + std::to_string(c.notches.y));
        KTNode* root = KTNode::create();
        ProbeView* v = ProbeView::make(KTSize(100, 300), KTSize(100, 900));
        v->setDirection(KTScrollView::kVertical);
        v->setAnchorPoint(KTPoint(0, 0));
        v->setRotation(90);
        v->setPosition(KTPoint(0, 110));
        root->addChild(v);
        root->onEnter();
        v->setContentOffset(KTPoint(0, start), false);
        EXPECT_EQ(KTWheelDispatcher::dispatchInTree(root, c.at, c.notches.x, c.notches.y), c.taken);
        EXPECT_FLOAT_EQ(v->getContentOffset().y, c.expectedY);
        root->onExit();
    }
}

// Touches follow a turned view too, plain or extended, and so does the wheel's check of a
// clipping view around: each answers where it is drawn, not where its unturned box would be.
TEST_F(ScrollViewTest, TouchesAndAClippingViewAroundFollowATurn) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "plain");
        KTNode* root = KTNode::create();
        KTScrollView* v = extended ? static_cast<KTScrollView*>(extension::KTScrollViewExt::create(KTSize(100, 300), nullptr))
                                   : ProbeView::make(KTSize(100, 300), KTSize(100, 900));
        v->setContentSize(KTSize(100, 900));
        v->setDirection(KTScrollView::kVertical);
        v->setAnchorPoint(KTPoint(0, 0));
        v->setRotation(90);
        v->setPosition(KTPoint(0, 110));  // a strip across the bottom, 300 wide and 100 high
        root->addChild(v);
        root->onEnter();
        Finger above(1), on(2);
        above.down(50, 300);  // inside its unturned box
        EXPECT_EQ(v->getTouchCount(), 0u);
        above.up();
        on.down(250, 60);
        EXPECT_EQ(v->getTouchCount(), 1u);
        on.up();
        root->onExit();
    }
    // A view scrolled across, out of the turned clipping view around it, inside its unturned box.
    KTNode* root = KTNode::create();
    ProbeView* outer = ProbeView::make(KTSize(100, 300), KTSize(100, 900));
    outer->setDirection(KTScrollView::kVertical);
    outer->setClippingToBounds(true);
    outer->setAnchorPoint(KTPoint(0, 0));
    outer->setRotation(90);
    outer->setPosition(KTPoint(0, 110));
    ProbeView* inner = ProbeView::make(KTSize(90, 90), KTSize(90, 900));
    inner->setDirection(KTScrollView::kVertical);
    inner->setPosition(KTPoint(-100, 0));  // drawn at x 0 to 90, y 120 to 210
    outer->getContainer()->addChild(inner);
    root->addChild(outer);
    root->onEnter();
    outer->setContentOffset(KTPoint(0, 0), false);
    const KTPoint before = inner->getContentOffset();
    EXPECT_FALSE(KTWheelDispatcher::dispatchInTree(root, KTPoint(50, 150), 0, -1));
    EXPECT_TRUE(inner->getContentOffset().equals(before));
    root->onExit();
}

TEST_F(ScrollViewTest, InertiaOfThirtyPointsLastsSixtySevenFramesWithOrWithoutBounce) {
    struct Case {
        bool bounce;
        int direction;
        KTPoint speed;
    };
    // Without bounce a vertical view sits exactly on its x limits: only y may stop it.
    const Case cases[] = {{true, KTScrollView::kBoth, {0, 30}},
                          {false, KTScrollView::kVertical, {0, 30}},
                          {false, KTScrollView::kHorizontal, {30, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        ProbeView* v = ProbeView::make(KTSize(200, 200), c.direction == KTScrollView::kHorizontal
                                                              ? KTSize(2000, 200)
                                                              : KTSize(200, 2000));
        v->onEnter();
        v->setBounceable(c.bounce);
        v->setDirection(c.direction);
        v->setContentOffset(v->minContainerOffset(), false);
        v->fling(c.speed);
        ticks(80);
        EXPECT_EQ(v->inertiaFrames, 67);
        const KTPoint travelled = v->getContentOffset() - v->minContainerOffset();
        EXPECT_NEAR(travelled.x + travelled.y, 30 * (1 - std::pow(0.95f, 67.0f)) / 0.05f, 0.5f);
        v->onExit();
    }
}

TEST_F(ScrollViewTest, TouchesAreTakenInsideTheViewUpToThree) {
    ProbeView* v = ProbeView::make(KTSize(100, 100), KTSize(100, 1000));
    v->setPosition(KTPoint(50, 50));
    v->onEnter();
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    ASSERT_NE(dispatcher->findHandler(v), nullptr);
    EXPECT_FALSE(static_cast<KTTargetedTouchHandler*>(dispatcher->findHandler(v))->isSwallowsTouches());

    Finger outside(1), a(2), b(3), c(4), d(5);
    outside.down(10, 10);  // content may lie there, the view does not
    EXPECT_EQ(v->getTouchCount(), 0u);
    a.down(60, 60);
    b.down(70, 70);
    c.down(80, 80);
    d.down(90, 90);
    EXPECT_EQ(v->getTouchCount(), 3u) << "a third finger is taken, a fourth refused";
    a.up();
    b.up();
    c.up();
    EXPECT_EQ(v->getTouchCount(), 0u);

    // A release before the drag threshold (about 7 points at 163 dpi) leaves the content alone.
    const KTPoint start = v->getContentOffset();
    a.down(100, 100);
    a.move(100, 105);
    EXPECT_FALSE(v->isTouchMoved());
    a.up();
    ticks(5);
    EXPECT_TRUE(v->getContentOffset().equals(start));
    EXPECT_EQ(v->inertiaFrames, 0);

    // A drag: the first step past the threshold does not jump, later ones follow the finger.
    a.down(100, 60);
    a.move(100, 80);
    a.move(100, 90);
    EXPECT_TRUE(v->isTouchMoved());
    EXPECT_FLOAT_EQ(v->getContentOffset().y, start.y + 10);
    // Leaving the scene forgets the held touch.
    v->onExit();
    EXPECT_EQ(v->getTouchCount(), 0u);
    EXPECT_FALSE(v->isDragging());
    EXPECT_FALSE(v->isTouchMoved());
    v->onEnter();
    b.down(100, 60);
    EXPECT_EQ(v->getTouchCount(), 1u) << "a new touch after the exit is taken";
    b.cancel();
    v->onExit();
}

TEST_F(ScrollViewTest, PinchZoomsWithinLimitsAndCoincidentTouchesDoNotZoom) {
    ProbeView* v = ProbeView::make(KTSize(200, 200), KTSize(400, 400));
    v->onEnter();
    Finger a(1), b(2);
    // Default limits 1..1: a pinch never changes the scale.
    a.down(50, 100);
    b.down(150, 100);
    b.move(190, 100);
    EXPECT_FLOAT_EQ(v->getZoomScale(), 1.0f);
    a.up();
    b.up();

    v->setMinScale(0.5f);
    v->setMaxScale(2.0f);
    a.down(50, 100);
    b.down(150, 100);
    b.move(250, 100);  // twice the distance
    EXPECT_FLOAT_EQ(v->getZoomScale(), 2.0f);
    a.up();
    b.up();
    v->setZoomScale(1.0f);

    // Two fingers on one point: no length to compare with, so no zoom (was a NaN scale).
    a.down(100, 100);
    b.down(100, 100);
    b.move(150, 100);
    EXPECT_FLOAT_EQ(v->getZoomScale(), 1.0f);
    EXPECT_FALSE(std::isnan(v->getContentOffset().x));
    a.up();
    b.up();
    v->onExit();
}

}  // namespace
}  // namespace kite::test
