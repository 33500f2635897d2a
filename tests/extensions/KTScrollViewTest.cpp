#include "extensions/KTScrollView.h"

#include <cmath>

#include "extensions/ScrollTestSupport.h"
#include "scene/KTTouchHandler.h"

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
