// Scroll, list and page views driven by touches through a touch group and by frames of 1/60 s
// (the tests call update themselves): limits, bounce, inertia, taking over a child's drag,
// list items and their selection, turning pages.

#include "layout_toolkit/ListView.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/widgets/WidgetTestSupport.h"

namespace kite::test {
namespace {

using ui::ListView;
using ui::PageView;
using ui::ScrollView;

// A frame is about 0.0167 s, a little more than the 0.016 s of pressing that inertia asks for, so
// one update during a press is enough.
constexpr float kDt = 1.0f / 60.0f;

// Every event of the three views as numbers, space separated.
class ViewLog : public KTObject {
public:
    void onScroll(KTObject* sender, ui::ScrollViewEventType type) { add(sender, type); }
    void onList(KTObject* sender, ui::ListViewEventType type) { add(sender, type); }
    void onPage(KTObject* sender, ui::PageViewEventType type) { add(sender, type); }
    std::string text;

private:
    // The numbers are raw enum values, and each kind of view has its own enum, so the same number
    // can mean different things in different logs. The sender is dropped, so two views need two
    // logs to be told apart.
    void add(KTObject* sender, int type) {
        (void)sender;
        text += (text.empty() ? "" : " ") + std::to_string(type);
    }
};

class ScrollingTest : public GroupWidgetTest {
protected:
    // A vertical view of 100 x 100 at the origin with content 100 x `height`.
    ScrollView* view(float height, ViewLog* log) {
        ScrollView* scroll = ScrollView::create();
        scroll->setSize(KTSize(100, 100));
        scroll->setInnerContainerSize(KTSize(100, height));
        scroll->addEventListenerScrollView(log, scrollvieweventselector(ViewLog::onScroll));
        // Joining the group is what lets a Finger's touches reach the view. A second view made by
        // the same test lies over the first.
        m_group->addWidget(scroll);
        return scroll;
    }
    static void frames(Widget* widget, int n) {
        for (int i = 0; i < n; ++i) widget->update(kDt);
    }
};

TEST_F(ScrollingTest, ADragStopsAtTheEndOrBouncesBackFromAThirdPastIt) {
    ViewLog log;
    ScrollView* scroll = view(300, &log);
    Layout* inner = scroll->getInnerContainer();
    EXPECT_FLOAT_EQ(inner->getPositionY(), -200) << "the content's top at the view's top";

    Finger finger;
    finger.down(50, 10);
    // The finger goes up 250, but the content starts at 100 - 300 = -200, so it travels 200 and
    // stops with its bottom at 0.
    finger.move(50, 260);
    EXPECT_FLOAT_EQ(inner->getBottomInParent(), 0);
    EXPECT_EQ(log.text, "4 1");
    finger.up();

    // With bounce: at most a third of the view past the end, then back in 0.2 s.
    ViewLog bounceLog;
    ScrollView* bouncy = view(300, &bounceLog);
    bouncy->setBounceEnabled(true);
    finger.down(50, 10);
    // -200 + 250 would be 50; the limit of 100 / 3 cuts it to about 33.3.
    finger.move(50, 260);
    EXPECT_NEAR(bouncy->getInnerContainer()->getBottomInParent(), 100.0f / 3, 1e-3);
    bounceLog.text.clear();
    finger.up();
    EXPECT_EQ(bounceLog.text, "1");
    EXPECT_TRUE(bouncy->isBouncing());
    // 0.2 s is 12 frames. Looking after 11 and after 13 keeps rounding in the summed frame times
    // from deciding the result.
    frames(bouncy, 11);
    EXPECT_GT(bouncy->getInnerContainer()->getBottomInParent(), 0);
    frames(bouncy, 2);
    EXPECT_FLOAT_EQ(bouncy->getInnerContainer()->getBottomInParent(), 0);
    EXPECT_FALSE(bouncy->isBouncing());
    EXPECT_NE(bounceLog.text.find("6"), std::string::npos) << bounceLog.text;
}

TEST_F(ScrollingTest, InertiaNeedsALongerPressAndSlowsByAThousandASecond) {
    ViewLog log;
    // Long enough that inertia does not meet the end: from 1000 it slows to 0 over 1000 x 1000 /
    // (2 x 1000) = 500 units, and the content can travel 4900.
    ScrollView* scroll = view(5000, &log);
    Finger finger;
    finger.down(50, 10);
    finger.move(50, 60);
    finger.up();
    EXPECT_FALSE(scroll->isInertiaRunning()) << "a press of no time";

    finger.down(50, 10);
    frames(scroll, 1);  // pressed 1/60 s > 0.016 s
    finger.move(50, 20);
    finger.up();
    EXPECT_TRUE(scroll->isInertiaRunning());
    EXPECT_FLOAT_EQ(scroll->getInertiaSpeed(), 600);  // 10 units in 1/60 s

    finger.down(50, 10);
    frames(scroll, 1);
    finger.move(50, 90);  // 4800 units a second: limited to 1000
    finger.up();
    EXPECT_FLOAT_EQ(scroll->getInertiaSpeed(), 1000);
    float y = scroll->getInnerContainer()->getPositionY();
    frames(scroll, 1);
    // A frame moves the content by its mean speed times its length. Speed falls by 1000 / 60 =
    // 16.7 a frame, so the first frame averages about 991.7 and moves 16.5 units; the second
    // averages 975 and moves 16.25.
    EXPECT_NEAR(scroll->getInnerContainer()->getPositionY() - y, (1000 - 1000 * kDt / 2) * kDt, 1e-3);
    y = scroll->getInnerContainer()->getPositionY();
    frames(scroll, 1);
    EXPECT_NEAR(scroll->getInnerContainer()->getPositionY() - y, (1000 - 1000 * kDt * 1.5f) * kDt, 1e-3);
    // From 1000 the speed needs 60 frames to reach 0, and two have already run.
    frames(scroll, 60);
    EXPECT_FALSE(scroll->isInertiaRunning()) << "stopped within a second";
}

TEST_F(ScrollingTest, AChildKeepsItsPressForFiveUnitsAndLosesItAtSix) {
    ViewLog log;
    ScrollView* scroll = view(300, &log);
    Widget* button = touchBox("button", 50, 250, 60, 40);  // in the content, shown at y 30-70
    EventLog buttonLog;
    buttonLog.listenTo(button);
    scroll->addChild(button);
    EXPECT_EQ(scroll->getChildrenCount(), 1u);

    Finger finger;
    finger.down(50, 40);
    finger.move(50, 45);
    EXPECT_TRUE(button->isFocused());
    EXPECT_FLOAT_EQ(scroll->getInnerContainer()->getPositionY(), -200) << "nothing scrolled yet";
    finger.move(50, 46);
    EXPECT_FALSE(button->isFocused());
    EXPECT_FLOAT_EQ(scroll->getInnerContainer()->getPositionY(), -194) << "moved from where the drag began";
    finger.up();
    EXPECT_EQ(buttonLog.text, "0 1 1 3");

    // Direction 0: nothing moves and nothing is sent.
    log.text.clear();
    scroll->setDirection(ui::kScrollDirNone);
    finger.down(50, 10);
    finger.move(50, 80);
    finger.up();
    EXPECT_EQ(log.text, "");
    EXPECT_FLOAT_EQ(scroll->getInnerContainer()->getPositionY(), -194);
}

TEST_F(ScrollingTest, ListItemsStackWithTheirGapAndReportTheirIndex) {
    ListView* list = ListView::create();
    list->setSize(KTSize(100, 100));
    list->setItemsMargin(10);
    // No frame is drawn here, so sortChildren is called by hand to make the list lay itself out.
    list->sortChildren();
    EXPECT_TRUE(list->getInnerContainerSize().equals(KTSize(100, 100))) << "empty: the view's size";
    Widget* items[3];
    for (int i = 0; i < 3; ++i) {
        Layout* item = panel(0, 0, 80, 40);
        Widget* button = touchBox("button", 40, 20, 60, 30);
        button->setTag(i);
        item->addChild(button);
        list->pushBackCustomItem(item);
        items[i] = item;
    }
    ViewLog log;
    list->addEventListenerListView(&log, listvieweventselector(ViewLog::onList));
    m_group->addWidget(list);
    // Two steps, outer first: the list settles its content, then the content places the items.
    // Three items of 40 and two gaps of 10 make 140, which gives tops at 140, 140 - 50 = 90 and 90
    // - 50 = 40.
    list->sortChildren();
    list->getInnerContainer()->sortChildren();
    EXPECT_TRUE(list->getInnerContainerSize().equals(KTSize(100, 140)));
    EXPECT_FLOAT_EQ(items[0]->getTopInParent(), 140);
    EXPECT_FLOAT_EQ(items[1]->getTopInParent(), 90);
    EXPECT_FLOAT_EQ(items[2]->getTopInParent(), 40);
    EXPECT_FLOAT_EQ(items[1]->getLeftInParent(), 10) << "centred";

    // The second item's button, shown at y 15-45 (the content starts 40 below the view).
    Finger finger;
    // The touch lands on the button, yet the index is that of the item holding it. The move of one
    // unit that follows is too short for the list to take the press over.
    finger.down(50, 30);
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    finger.move(50, 31);
    finger.up();
    EXPECT_EQ(log.text, "0 1");

    // The value given here ends as vertical, and the linear layout has to agree with the
    // direction.
    list->setDirection(3);
    EXPECT_EQ(list->getDirection(), ui::kScrollDirVertical);
    EXPECT_EQ(list->getLayoutType(), ui::kLayoutLinearVertical);
}

class PageViewTest : public ScrollingTest {
protected:
    PageView* pages(int count, ViewLog* log) {
        PageView* view = PageView::create();
        view->setSize(KTSize(300, 100));
        // Pages come in at 10 x 10 and take the view's 300 x 100. The listener is added after
        // them, so the log holds nothing from building the view.
        for (int i = 0; i < count; ++i) view->addPage(panel(0, 0, 10, 10));
        view->addEventListenerPageView(log, pagevieweventselector(ViewLog::onPage));
        m_group->addWidget(view);
        return view;
    }
    static float pageX(PageView* view, int i) {
        return static_cast<Widget*>(view->getPages()->objectAtIndex(static_cast<uint32_t>(i)))->getPositionX();
    }
    void drag(float from, float to) {
        Finger finger;
        finger.down(from, 50);
        finger.move(to, 50);
        finger.up();
    }
};

TEST_F(PageViewTest, HalfAPageTurnsItLessSnapsBack) {
    ViewLog log;
    PageView* view = pages(3, &log);
    EXPECT_FLOAT_EQ(pageX(view, 0), 0);
    EXPECT_FLOAT_EQ(pageX(view, 1), 300);
    EXPECT_FLOAT_EQ(pageX(view, 2), 600);
    EXPECT_TRUE(static_cast<Widget*>(view->getPages()->objectAtIndex(1))->getSize().equals(KTSize(300, 100)));

    // A page is 300 wide, so half is 150: 149 returns to page 0 and 150 goes on to page 1. The
    // index changes on release, before the pages have finished moving, and a snap back is reported
    // just like a turn.
    drag(200, 51);  // 149 to the left
    EXPECT_EQ(view->getCurPageIndex(), 0);
    frames(view, 13);
    EXPECT_FLOAT_EQ(pageX(view, 0), 0);
    EXPECT_EQ(log.text, "0");

    drag(200, 50);  // 150
    EXPECT_EQ(view->getCurPageIndex(), 1);
    frames(view, 11);
    EXPECT_TRUE(view->isAutoScrolling());
    frames(view, 2);
    EXPECT_FLOAT_EQ(pageX(view, 1), 0);
    EXPECT_FLOAT_EQ(pageX(view, 0), -300);
    EXPECT_EQ(log.text, "0 0");

    // A page added while page 2 of three is shown lands one view width right of it.
    view->scrollToPage(2);
    frames(view, 13);
    Layout* fourth = panel(0, 0, 1, 1);
    view->addPage(fourth);
    // Adding the same page again changes nothing, so the count stays at 4.
    view->addPage(fourth);
    EXPECT_EQ(view->getPages()->count(), 4u);
    EXPECT_FLOAT_EQ(fourth->getPositionX(), 300);
}

TEST_F(PageViewTest, TheEndsDoNotMoveAndRemovedPagesLeaveAValidIndex) {
    ViewLog log;
    PageView* view = pages(3, &log);
    drag(100, 200);  // rightwards on the first page
    EXPECT_FLOAT_EQ(pageX(view, 0), 0);

    view->scrollToPage(2);
    frames(view, 13);
    log.text.clear();
    drag(200, 100);  // leftwards on the last page
    EXPECT_FLOAT_EQ(pageX(view, 2), 0);
    frames(view, 1);
    EXPECT_EQ(log.text, "0") << "a release without movement still reports the turn";

    // Pages removed under the current index, then a drag ends.
    view->removeChild(static_cast<Widget*>(view->getPages()->objectAtIndex(2)));
    view->removeChild(static_cast<Widget*>(view->getPages()->objectAtIndex(1)));
    EXPECT_EQ(view->getCurPageIndex(), 0);
    drag(200, 100);
    frames(view, 13);
    EXPECT_EQ(view->getPages()->count(), 1u);
    // With no pages at all, a drag and its frames must still get through and leave the index at 0.
    view->removeAllChildren();
    drag(200, 100);
    frames(view, 2);
    EXPECT_EQ(view->getCurPageIndex(), 0);
}

}  // namespace
}  // namespace kite::test
