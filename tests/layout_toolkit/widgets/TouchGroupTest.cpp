// Touches through a touch group and the director's real touch dispatcher: the event order,
// hits on the box's edges, clipping panels, drawing order, misses passing on, and a widget
// removed while it holds a touch.

#include "layout_toolkit/TouchGroup.h"

#include "layout_toolkit/LayoutParameter.h"
#include "layout_toolkit/widgets/WidgetTestSupport.h"
#include "scene/KTLayer.h"

namespace kite::test {
namespace {

// A layer below the group that records the touches it is offered.
class LowerLayer : public KTLayer {
public:
    KT_CREATE_FUNC(LowerLayer)
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override {
        (void)touch;
        (void)event;
        // Counts the touches that get this far. Answering true claims the touch for this layer.
        ++began;
        return true;
    }
    int began = 0;
};

class TouchGroupTest : public GroupWidgetTest {};

TEST_F(TouchGroupTest, EventsOfAPressDraggedOffOrReleasedInside) {
    EventLog log;
    Widget* box = touchBox("box", 100, 100, 40, 40);  // 80-120
    log.listenTo(box);
    m_group->addWidget(box);

    Finger finger;
    finger.down(100, 100);
    finger.move(110, 100);
    // This move ends outside the box and is still reported as 1. The release out there gives 3,
    // where one inside gives 2.
    finger.move(200, 100);
    finger.up();
    EXPECT_EQ(log.text, "0 1 1 3");
    EXPECT_EQ(box->getBrightStyle(), ui::kBrightNormal);

    log.text.clear();
    finger.down(90, 90);
    finger.move(95, 95);
    finger.up();
    EXPECT_EQ(log.text, "0 1 2");
    // The group holds a widget as selected only during its touch, so the list is empty after the
    // release.
    EXPECT_TRUE(m_group->getSelectedWidgets()->count() == 0);

    // A cancelled touch: event 3.
    log.text.clear();
    finger.down(90, 90);
    finger.cancel();
    EXPECT_EQ(log.text, "0 3");
}

TEST_F(TouchGroupTest, TheBoxEdgesHitAndInvisibleWidgetsStillTakeTouches) {
    Widget* box = touchBox("box", 100, 100, 40, 20);  // x 80-120, y 90-110
    m_group->addWidget(box);
    // All four edges belong to the box: 80 and 120 hit, while a tenth of a point beyond misses.
    const struct {
        KTPoint at;
        bool hit;
    } cases[] = {{{80, 90}, true},   {{120, 110}, true}, {{79.9f, 100}, false},
                 {{120.1f, 100}, false}, {{100, 110.1f}, false}, {{100, 89.9f}, false}};
    for (const auto& c : cases) EXPECT_EQ(box->hitTest(c.at), c.hit) << c.at.x << "," << c.at.y;

    // Hiding does not stop a widget from being selected; disabling does. Both counts are read with
    // the finger still down, because the release empties the list.
    box->setVisible(false);
    Finger finger;
    finger.down(100, 100);
    EXPECT_EQ(m_group->getSelectedWidgets()->count(), 1u);
    finger.up();
    box->setEnabled(false);
    finger.down(100, 100);
    EXPECT_EQ(m_group->getSelectedWidgets()->count(), 0u);
    finger.up();
}

TEST_F(TouchGroupTest, NestedClippingPanelsMustBothContainTheTouch) {
    // With true the log puts the widget's name before each event, as in "big:0".
    EventLog log(true);
    Layout* outer = panel(0, 0, 100, 100);
    outer->setClippingEnabled(true);
    Layout* inner = panel(50, 50, 100, 100);  // 50-150; the outer one cuts it at 100
    inner->setClippingType(ui::kLayoutClippingScissor);
    inner->setClippingEnabled(true);
    // Centred on (100, 100) in the group, so it reaches from 0 to 200 and each point below lies on
    // it. What decides is the overlap of the panels, 50 to 100 on both axes: (125, 75) is outside
    // the outer one and (25, 75) outside the inner one.
    Widget* big = touchBox("big", 50, 50, 200, 200);  // covers everything
    log.listenTo(big);
    inner->addChild(big);
    outer->addChild(inner);
    m_group->addWidget(outer);

    Finger finger;
    for (const KTPoint& at : {KTPoint(75, 75), KTPoint(125, 75), KTPoint(25, 75), KTPoint(75, 99)}) {
        finger.down(at.x, at.y);
        finger.up();
    }
    EXPECT_EQ(log.text, "big:0 big:2 big:0 big:2") << "only (75, 75) and (75, 99) are inside both";
}

TEST_F(TouchGroupTest, TheLaterOfTwoOverlappingWidgetsWinsAndAMissPassesOn) {
    EventLog log(true);
    // The boxes cover 70 to 130, 80 to 140 and 90 to 110 on both axes.
    Widget* first = touchBox("first", 100, 100, 60, 60);
    Widget* second = touchBox("second", 110, 110, 60, 60);
    Widget* raised = touchBox("raised", 100, 100, 20, 20);
    log.listenTo(first);
    log.listenTo(second);
    log.listenTo(raised);
    // Added before the others, so that only its z-order can bring it to the front once the
    // children are sorted.
    m_group->addWidget(raised);
    raised->setZOrder(5);
    m_group->addWidget(first);
    m_group->addWidget(second);
    m_group->getRootWidget()->sortChildren();  // as a drawn frame does

    LowerLayer* lower = LowerLayer::create();
    lower->setTouchMode(kTouchesOneByOne);
    // The layer is offered a touch only after the group has passed on it, which the two counts
    // below check.
    lower->setTouchPriority(10);
    lower->setTouchEnabled(true);
    lower->onEnter();

    Finger finger;
    finger.down(105, 105);  // all three
    finger.up();
    finger.down(130, 130);  // first and second
    finger.up();
    // Below 80, where the second box starts, so the widget added earlier gets its turn.
    finger.down(75, 75);  // first only
    finger.up();
    EXPECT_EQ(log.text, "raised:0 raised:2 second:0 second:2 first:0 first:2");
    EXPECT_EQ(lower->began, 0);

    finger.down(10, 10);  // nobody
    finger.up();
    EXPECT_EQ(lower->began, 1) << "a touch no widget takes reaches the lower layer";
    lower->onExit();
}

TEST_F(TouchGroupTest, AWidgetRemovedWhileSelectedStillGetsItsEnd) {
    EventLog log;
    Widget* box = touchBox("box", 100, 100, 40, 40);
    log.listenTo(box);
    m_group->addWidget(box);
    Finger finger;
    finger.down(100, 100);
    box->removeFromParent();  // the group keeps it until the touch ends
    finger.move(101, 101);
    finger.up();
    // The move and the release arrive although the box has left the tree, which the empty root
    // below confirms.
    EXPECT_EQ(log.text, "0 1 2");
    EXPECT_EQ(m_group->getRootWidget()->getChildrenCount(), 0u);
}

TEST_F(TouchGroupTest, SearchesByRelativeNameAndActionTag) {
    Layout* root = panel(0, 0, 10, 10);
    root->setActionTag(1);
    Widget* a = Widget::create();
    a->setActionTag(2);
    Widget* b = Widget::create();
    // The same tag as its parent, so that the search has two candidates and its order shows.
    b->setActionTag(2);
    auto* parameter = ui::RelativeLayoutParameter::create();
    parameter->setRelativeName("bee");
    b->setLayoutParameter(parameter);
    a->addChild(b);
    root->addChild(a);
    EXPECT_EQ(ui::findWidgetByActionTag(root, 1), root);
    EXPECT_EQ(ui::findWidgetByActionTag(root, 2), a) << "a parent before its children";
    EXPECT_EQ(ui::findWidgetByActionTag(root, 3), nullptr);
    EXPECT_EQ(ui::findWidgetByActionTag(nullptr, 1), nullptr);
    EXPECT_EQ(ui::findChildByRelativeName(a, "bee"), b);
    // The name belongs to a grandchild of the root, which this lookup does not reach.
    EXPECT_EQ(ui::findChildByRelativeName(root, "bee"), nullptr) << "direct children only";
    EXPECT_EQ(ui::findChildByRelativeName(nullptr, "bee"), nullptr);
}

}  // namespace
}  // namespace kite::test
