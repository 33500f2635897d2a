/*
 * Drives an extended table view with simulated touches, direct offsets and timed ticks, and checks
 * its offsets, scroll durations, indicators and reported events. Most tests take a running list
 * from the fixture, act on it, let ticks pass where something is animated, and then compare the
 * result. Row events, pulls and swipes all end up in one shared log, so their relative order is
 * checked too. Offsets are negative when the top is shown: the content hangs below the view's
 * origin, and scrolling towards the last row raises y to 0.
 */
#include "extensions/KTTableViewExt.h"

#include <cmath>

#include "actions/KTAction.h"
#include "extensions/KTScale9Sprite.h"
#include "extensions/ScrollTestSupport.h"
#include "scene/KTTouchHandler.h"

namespace kite::test {
namespace {

using extension::KTScale9Sprite;
using extension::KTScrollFeel;
using extension::KTTableViewExt;
using extension::KTTableViewPullListener;
using extension::KTTableViewSwipeListener;

// Exposes the inertia's speed.
class ProbeTable : public KTTableViewExt {
public:
    // The fill order and data source are in place before the cell positions are computed, and the
    // content size is updated after them. The table is autoreleased, so callers do not release it.
    static ProbeTable* make(KTTableViewDataSource* rows, const KTSize& view) {
        auto* t = new ProbeTable();
        EXPECT_TRUE(t->initWithViewSize(view, nullptr));
        t->setVerticalFillOrder(kTopDown);
        t->autorelease();
        t->setDataSource(rows);
        t->updateCellPositions();
        t->updateContentSize();
        return t;
    }
    // Starts the inertia without a touch: it stores the distance and schedules the step that uses
    // it. The speed is in points per tick, so -60 takes the offset from -1170 to -1230 in one
    // step.
    void fling(const KTPoint& speed) {
        m_scrollDistance = speed;
        schedule(schedule_selector(KTScrollView::deaccelerateScrolling));
    }
};

// Pulls and swipes go into the row log.
class GestureListener : public KTTableViewPullListener, public KTTableViewSwipeListener {
public:
    explicit GestureListener(RowLog& log) : m_log(log) {}
    void onPulledTop(KTTableViewExt*) override { add("top"); }
    void onPulledBottom(KTTableViewExt*) override { add("bottom"); }
    void onSwipedLeft(KTTableViewExt*, KTTableViewCell* cell) override { m_log.add("L", cell); }
    void onSwipedRight(KTTableViewExt*, KTTableViewCell* cell) override { m_log.add("Right", cell); }
    void onSwipeReset(KTTableViewExt*, KTTableViewCell* cell) override { m_log.add("reset", cell); }

private:
    // Writes into the same text as the row events, separated by spaces, so "U2 top" also proves
    // which of the two came first.
    void add(const char* what) { m_log.text += (m_log.text.empty() ? "" : " ") + std::string(what); }
    RowLog& m_log;
};

class TableViewExtTest : public ScrollGLTest {
protected:
    // A 200 x 300 list at the world origin, the top shown, running.
    KTTableViewExt* list(Rows& rows) {
        KTTableViewExt* t = ProbeTable::make(&rows, KTSize(200, 300));
        t->setTableDelegate(&log);
        t->onEnter();
        return t;
    }
    // Call this while the table's Rows and listeners are still in scope: they are locals that the
    // table was given by pointer.
    static void finish(KTNode* node) {
        node->onExit();
        node->cleanup();
    }
    // Returns -1 when no scroll is running, which no real duration can be. The cast relies on the
    // tagged action being a finite-time one.
    static float scrollDuration(KTTableViewExt* t) {
        KTAction* a = t->getContainer()->getActionByTag(KTScrollFeel::kScrollActionTag);
        return a ? static_cast<KTFiniteTimeAction*>(a)->getDuration() : -1.0f;
    }
    RowLog log;
};

TEST_F(TableViewExtTest, CreatedTopDownWithIndicatorsAndSwallowingTouches) {
    Rows rows(30);
    KTTableViewExt* t = list(rows);
    EXPECT_EQ(t->getVerticalFillOrder(), KTTableView::kTopDown);
    // 30 rows of 50 points make 1500, so in a view of 300 the lowest offset is 300 - 1500 = -1200,
    // with row 0 at the top.
    EXPECT_FLOAT_EQ(t->getContentOffset().y, -1200.0f) << "the top is shown";
    auto* handler = static_cast<KTTargetedTouchHandler*>(
        KTDirector::sharedDirector()->getTouchDispatcher()->findHandler(t));
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->isSwallowsTouches());
    for (KTScale9Sprite* indicator : {t->getVerticalIndicator(), t->getHorizontalIndicator()}) {
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->getParent(), t) << "on the table, not in the content";
        EXPECT_EQ(indicator->getZOrder(), 1);
    }
    // Showing the top at creation brings in the vertical one; a vertical list never shows the
    // horizontal one.
    EXPECT_TRUE(t->getVerticalIndicator()->isVisible());
    EXPECT_FALSE(t->getHorizontalIndicator()->isVisible());
    EXPECT_TRUE(t->getVerticalIndicator()->getAnchorPoint().equals(KTPoint(1, 0)));
    EXPECT_FLOAT_EQ(t->getVerticalIndicator()->getPositionX(), 200.0f);
    // Insets widen the limits, not the bounce zone.
    t->setTopInset(KTPoint(0, 40));
    t->setBottomInset(KTPoint(0, -40));
    EXPECT_TRUE(t->maxContainerOffset().equals(KTPoint(0, 40)));
    EXPECT_TRUE(t->minContainerOffset().equals(KTPoint(0, -1240)));
    finish(t);
}

TEST_F(TableViewExtTest, DelegateEventsPerGesture) {
    // The lambdas below capture nothing, so they convert to plain function pointers. A new gesture
    // can therefore use just the Finger it is given and functions that need no object.
    struct Scenario {
        const char* name;
        void (*play)(Finger&);
        const char* heard;
    };
    // A touch at y 275 is in row 0, which spans 250 to 300; one at 160 is 140 points below the
    // top, in row 2. The longer press adds a second H0 to the quick tap's events. Drags and swipes
    // give U without T: the touch ended without counting as a tap.
    const Scenario scenarios[] = {
        {"quick tap", [](Finger& f) { f.down(100, 275); f.up(); ticks(3); }, "H0 T0 U0"},
        {"rest 0.15 s", [](Finger& f) { f.down(100, 275); ticks(12); f.up(); ticks(3); }, "H0 H0 T0 U0"},
        {"vertical drag",
         [](Finger& f) {
             f.down(100, 275);
             f.move(100, 270);
             f.move(100, 262);  // 13 points: vertical
             f.up();
             ticks(60);
         },
         "U0"},
        {"swipe left",
         [](Finger& f) {
             f.down(100, 275);
             f.move(85, 275);   // horizontal
             f.move(-30, 275);  // 130 points left
             f.up();
             f.down(100, 275);  // resets the swiped row, is refused
         },
         "U0 L0 U0 reset0"},
        {"pull the top down",
         [](Finger& f) {
             f.down(100, 160);
             // Dragging past the top is damped more the further it goes, so the finger travels 610
             // points to pull the list a much shorter way.
             for (int y = 150; y >= -450; y -= 10) f.move(100, static_cast<float>(y));
             f.up();
             ticks(60);
         },
         "U2 top"},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A fresh list for each scenario keeps a row left swiped by one from changing the events
        // of the next.
        Rows rows(30);
        GestureListener listener(log);
        KTTableViewExt* t = list(rows);
        t->setPullListener(&listener);
        t->setSwipeListener(&listener);
        Finger f;
        s.play(f);
        EXPECT_EQ(log.take(), s.heard);
        EXPECT_FLOAT_EQ(t->getContentOffset().y, -1200.0f) << "back at the top";
        finish(t);
    }
}

TEST_F(TableViewExtTest, DraggingPastTheEndsResists) {
    struct Case {
        unsigned rows;
        float offsetY;
        float moved;  // by a 10-point drag downwards
    };
    // Min y is -1200 for 30 rows, 200 for 2 rows (shorter than the view), 300 for none.
    const Case cases[] = {
        {30, -1200, -10},   // at the top: free
        {30, -1260, -4},    // 60 past the top: (1 - 60 / 300) x 0.5
        {30, 30, -4.5f},    // 30 past the bottom: (1 - 30 / 300) x 0.5
        {2, 260, -2},       // short content: (1 - 60 / 100) x 0.5
        {0, 360, -4},       // empty: the view height stands in (was a NaN offset)
        {30, -1600, 0},     // far past the end: never backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetY);
        Rows rows(c.rows);
        KTTableViewExt* t = list(rows);
        // An offset set without animation may lie outside the limits, which puts the list past its
        // end before the finger touches it.
        t->setContentOffset(KTPoint(0, c.offsetY), false);
        Finger f;
        f.down(100, 150);
        f.move(100, 148);  // first step: nothing moves
        // The step measured is 148 to 138, 10 points. At -1260 the factor is (1 - 60 / 300) x 0.5
        // = 0.4, so the list moves 4. At -1600 the bracket would be 1 - 400 / 300, below zero, and
        // is held to 0.
        f.move(100, 138);
        EXPECT_TRUE(std::isfinite(t->getContentOffset().y));
        EXPECT_NEAR(t->getContentOffset().y - c.offsetY, c.moved, 1e-3f);
        f.cancel();
        finish(t);
    }
}

TEST_F(TableViewExtTest, EasedScrollsLastByDistanceAndIndexScrollsPutARowOnTop) {
    Rows rows(100);  // 5000 points; the top at -4700
    KTTableViewExt* t = list(rows);
    struct Case {
        float to, seconds;
    };
    // No tick runs between the cases, so each distance is measured from -4700. The durations fit
    // distance / 2000 held between 0.2 and 1 second: 1000 points give 0.5, 100 would give 0.05 and
    // get 0.2, and 3000 would give 1.5 and get 1.
    const Case cases[] = {{-3700, 0.5f}, {-4600, 0.2f}, {-1700, 1.0f}, {-4690, 0.2f}};
    for (const Case& c : cases) {
        t->scrollToOffset(KTPoint(0, c.to));
        EXPECT_FLOAT_EQ(scrollDuration(t), c.seconds) << c.to;
        EXPECT_FALSE(t->isBusy()) << "a programmatic scroll does not count as busy";
    }
    ticks(30);
    EXPECT_FLOAT_EQ(t->getContentOffset().y, -4690.0f) << "the last scroll replaced the others";

    struct IndexCase {
        unsigned index;
        bool clamped;
        float y;
    };
    // Row 10 reaches the top at -4700 + 10 x 50 = -4200. Index 1000 is held to the last row, 99,
    // whose place is -4700 + 99 x 50 = 250; clamping then limits that to 0, the end of the
    // content.
    const IndexCase indexes[] = {{10, true, -4200}, {1000, true, 0}, {1000, false, 250}};
    for (const IndexCase& c : indexes) {
        t->scrollToIndex(c.index, c.clamped);
        ticks(70);
        EXPECT_FLOAT_EQ(t->getContentOffset().y, c.y) << c.index;
    }
    finish(t);

    Rows none(0);
    KTTableViewExt* empty = list(none);
    const KTPoint before = empty->getContentOffset();
    empty->scrollToIndex(3, true);  // no row 0 - 1 to wrap to
    EXPECT_EQ(empty->getContainer()->getActionByTag(KTScrollFeel::kScrollActionTag), nullptr);
    EXPECT_TRUE(empty->getContentOffset().equals(before));
    finish(empty);
}

TEST_F(TableViewExtTest, IndicatorFollowsTheOffsetAndShrinksPastTheEnds) {
    Rows rows(30);  // content 1500 in a view of 300: an indicator of 60, a range of 1200
    KTTableViewExt* t = list(rows);
    KTScale9Sprite* bar = t->getVerticalIndicator();
    ASSERT_NE(bar, nullptr);
    t->setContentOffset(KTPoint(0, -1200), false);
    EXPECT_TRUE(bar->isVisible()) << "appears and fades in";
    ticks(30);
    EXPECT_EQ(bar->getOpacity(), 128);
    EXPECT_FALSE(t->getHorizontalIndicator()->isVisible()) << "a vertical list has no horizontal one";

    struct Case {
        float offsetY, length, y;
    };
    // Within the limits y is 240 x -offset / 1200, so -600 gives 120. Past an end the bar loses
    // the overshoot but keeps at least 20: at -1230 it is 60 - 30 = 30 long, and at -1250 it is
    // 20, not 10. Its outer edge stays at the view's end, so y is 300 - 30 = 270.
    const Case cases[] = {{-1200, 60, 240}, {-600, 60, 120}, {0, 60, 0},
                          {-1230, 30, 270}, {-1250, 20, 280}, {10, 50, 0}};
    for (const Case& c : cases) {
        t->setContentOffset(KTPoint(0, c.offsetY), false);
        EXPECT_FLOAT_EQ(bar->getContentSize().height, c.length) << c.offsetY;
        EXPECT_FLOAT_EQ(bar->getPositionY(), c.y) << c.offsetY;
        EXPECT_EQ(bar->getOpacity(), 128);
    }
    finish(t);

    // Content that fits shows no indicator.
    Rows few(3);
    KTTableViewExt* small = list(few);
    // Three rows take 150 points, so the top is at offset 300 - 150 = 150. The two offsets lie on
    // either side of it, and neither may bring the indicator up.
    small->setContentOffset(KTPoint(0, 120), false);
    small->setContentOffset(KTPoint(0, 180), false);
    EXPECT_FALSE(small->getVerticalIndicator()->isVisible());
    finish(small);
}

TEST_F(TableViewExtTest, AFlickIntoTheBounceZoneBrakesAndSpringsBack) {
    Rows rows(30);
    // Calls make directly because fling exists just on ProbeTable, while list returns the base
    // type.
    auto* t = ProbeTable::make(&rows, KTSize(200, 300));
    t->onEnter();
    t->setContentOffset(KTPoint(0, -1170), false);
    t->fling(KTPoint(0, -60));
    // Stops at the first tick that shows the inertia running, because the numbers below describe
    // the state right after a single step.
    for (int i = 0; i < 5 && !t->isDecelerating(); ++i) tick();
    ASSERT_TRUE(t->isDecelerating());
    // At -1230, between the top (-1200) and the bounce zone's edge (-1260): a quarter off at
    // once, then the stronger braking: -60 x 0.95 x 0.75 = -42.75, held to -35, x 0.95^3.
    EXPECT_TRUE(t->isOutOfBounds());
    EXPECT_FLOAT_EQ(t->getContentOffset().y, -1230.0f);
    EXPECT_NEAR(t->getScrollDistance().y, -35.0f * 0.95f * 0.95f * 0.95f, 1e-3f);
    // The remaining speed is about -30.01, and -1230 - 30.01 passes the edge at -1260. The inertia
    // ends there, and the ticks after it let the list spring back.
    tick();  // reaches the zone's edge: stops
    EXPECT_FALSE(t->isDecelerating());
    ticks(40);
    EXPECT_FLOAT_EQ(t->getContentOffset().y, -1200.0f);
    finish(t);
}

TEST_F(TableViewExtTest, ATapBesideTheRowsReportsNothing) {
    Rows rows(2);  // rows fill the top 100 points of the 300-point view
    KTTableViewExt* t = list(rows);
    Finger f;
    // The rows cover y 200 to 300, so 50 lies below them and 280 in row 0. The second tap also
    // shows that the ignored one leaves nothing behind that blocks later touches.
    f.down(100, 50);
    f.up();
    ticks(3);
    EXPECT_EQ(log.take(), "");
    f.down(100, 280);
    f.up();
    ticks(3);
    EXPECT_EQ(log.take(), "H0 T0 U0");
    finish(t);
}

}  // namespace
}  // namespace kite::test
