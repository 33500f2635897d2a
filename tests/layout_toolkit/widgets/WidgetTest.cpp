// The widget base: size and position fractions, children and plain nodes, appearance, clone.

#include "layout_toolkit/Widget.h"

#include "layout_toolkit/LayoutParameter.h"
#include "layout_toolkit/widgets/WidgetTestSupport.h"

namespace kite::test {
namespace {

// Counts its size changes.
class CountingWidget : public Widget {
public:
    // The result is autoreleased, so the caller does not own it and must retain it to keep it. The
    // init() call runs after the constructor has finished, so any size change it triggers reaches
    // the override below and is already counted when create() returns.
    static CountingWidget* create() {
        auto* widget = new CountingWidget();
        widget->init();
        widget->autorelease();
        return widget;
    }
    int sizeChanges = 0;

protected:
    // Counts first, then forwards. Without the base call the widget would skip its own reaction to
    // a size change, and the test would no longer observe normal behaviour.
    void onSizeChanged() override {
        ++sizeChanges;
        Widget::onSizeChanged();
    }
};

class WidgetBaseTest : public WidgetTest {};

TEST_F(WidgetBaseTest, SizeAndPositionFractionsFollowTheRunningParent) {
    struct Case {
        KTSize parent;
        const char* step;
        KTSize size;      // expected size
        KTPoint sizePct;  // expected size fractions
        KTPoint posPct;   // expected position fractions
    };
    // Row 1 sets fractions and expects the size: 200 * 0.5 = 100 and 100 * 0.25 = 25. The other
    // rows set the size 60 x 30 and expect fractions. A zero parent side gives fraction 0 on that
    // axis instead of a division by zero, while the other axis still works: 30 / 100 = 0.3, or 60
    // / 200 = 0.3. Position is stricter: (40, 30) gives (0.2, 0.3) in row 1, but one zero side
    // makes both fractions 0.
    const Case cases[] = {
        {{200, 100}, "percent", {100, 25}, {0.5f, 0.25f}, {0.2f, 0.3f}},
        {{0, 100}, "size", {60, 30}, {0, 0.3f}, {0, 0}},
        {{200, 0}, "size", {60, 30}, {0.3f, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        Layout* parent = panel(0, 0, c.parent.width, c.parent.height);
        Widget* child = Widget::create();
        // Needed before sizing: while the content size is in force, getSize() would report that
        // and not the size set here.
        child->setIgnoreSize(false);
        parent->addChild(child);
        // Entered by hand, before the setters run, so that sizes and fractions are worked out
        // against a running parent.
        parent->onEnter();
        // The step is a char pointer, so the std::string makes == compare the text and not the
        // addresses.
        if (std::string(c.step) == "percent") {
            child->setSizePercent(KTPoint(0.5f, 0.25f));
        } else {
            child->setSize(KTSize(60, 30));
        }
        child->setPosition(KTPoint(40, 30));
        EXPECT_TRUE(child->getSize().equals(c.size)) << c.step << " " << c.parent.width;
        EXPECT_TRUE(child->getCustomSize().equals(c.size));
        EXPECT_TRUE(child->getSizePercent().equals(c.sizePct)) << c.parent.width << "x" << c.parent.height;
        EXPECT_TRUE(child->getPositionPercent().equals(c.posPct)) << c.parent.width << "x" << c.parent.height;
        parent->onExit();
    }

    // Percent types follow the parent's size on entering and on its size changes.
    Layout* parent = panel(0, 0, 200, 100);
    Widget* child = Widget::create();
    child->setIgnoreSize(false);
    // Types and fractions are set before there is a parent, so the first results can only come
    // from entering: 200 * 0.5 by 100 * 0.5 for the size, and 200 * 0.25 and 100 * 1.0 for the
    // position.
    child->setSizeType(ui::kSizePercent);
    child->setSizePercent(KTPoint(0.5f, 0.5f));
    child->setPositionType(ui::kPositionPercent);
    child->setPositionPercent(KTPoint(0.25f, 1.0f));
    parent->addChild(child);
    parent->onEnter();
    EXPECT_TRUE(child->getSize().equals(KTSize(100, 50)));
    EXPECT_TRUE(child->getPosition().equals(KTPoint(50, 100)));
    // No setter is called on the child here. The parent's resize alone must update it, to 400 *
    // 0.5 by 40 * 0.5 at (400 * 0.25, 40 * 1.0).
    parent->setSize(KTSize(400, 40));
    EXPECT_TRUE(child->getSize().equals(KTSize(200, 20)));
    EXPECT_TRUE(child->getPosition().equals(KTPoint(100, 40)));
    parent->onExit();
}

TEST_F(WidgetBaseTest, TheSameIgnoreSizeChangesNothing) {
    CountingWidget* widget = CountingWidget::create();
    EXPECT_TRUE(widget->isIgnoreContentAdaptWithSize());
    // A baseline and not zero, because creation may already have counted some changes.
    const int before = widget->sizeChanges;
    widget->setIgnoreSize(true);
    EXPECT_EQ(widget->sizeChanges, before);
    // The requested size is remembered even though it has no effect yet; switching the flag off
    // below brings it back. The two extra counts cover this call and that switch together.
    widget->setSize(KTSize(30, 40));
    EXPECT_TRUE(widget->getSize().equals(KTSize()));  // ignored: the (empty) content's size
    widget->setIgnoreSize(false);
    EXPECT_EQ(widget->sizeChanges, before + 2);
    EXPECT_TRUE(widget->getSize().equals(KTSize(30, 40)));
}

TEST_F(WidgetBaseTest, ChildrenAreWidgetsOnlyAndPlainNodesStayApart) {
    Widget* parent = Widget::create();
    KTNode* plain = KTNode::create();
    plain->setTag(7);
    parent->addChild(plain);  // refused: not a widget
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);

    Widget* a = Widget::create();
    a->setName("a");
    Widget* b = Widget::create();
    b->setName("b");
    // The arguments are z order, then tag. The widget with the higher z goes in first, so the
    // check on index 0 passes only if sortChildren() really reorders.
    parent->addChildAtZWithTag(b, 2, 5);
    parent->addChildAtZWithTag(a, 1, 6);
    parent->addNode(plain);
    EXPECT_EQ(parent->getChildrenCount(), 2u);
    EXPECT_EQ(parent->getChildByTag(7), nullptr);
    EXPECT_EQ(parent->getNodeByTag(7), plain);
    EXPECT_EQ(parent->getChildByName("a"), a);
    EXPECT_EQ(parent->getChildByName("c"), nullptr);
    parent->sortChildren();
    EXPECT_EQ(parent->getChildren()->objectAtIndex(0), a) << "sorted by z order";

    // Clears the widget children only; the plain node keeps its parent until it is removed by its
    // own tag.
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(plain->getParent(), parent);
    parent->removeNodeByTag(7);
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_EQ(parent->getNodes()->count(), 0u);
}

TEST_F(WidgetBaseTest, FocusMovesTheAppearanceOnlyWhileBright) {
    Widget* widget = Widget::create();
    EXPECT_EQ(widget->getBrightStyle(), ui::kBrightNormal);
    widget->setFocused(true);
    EXPECT_EQ(widget->getBrightStyle(), ui::kBrightHighlight);
    widget->setFocused(false);
    EXPECT_EQ(widget->getBrightStyle(), ui::kBrightNormal);
    // Focus was cleared just before, so the style starts out normal and a highlight seen at the
    // end could come only from the focus call that follows.
    widget->setBright(false);
    widget->setFocused(true);
    EXPECT_EQ(widget->getBrightStyle(), ui::kBrightNormal);
}

TEST_F(WidgetBaseTest, ADisabledWidgetAndItsChildrenAreNotDrawn) {
    Layout* outer = colouredPanel(10, 10, 100, 100, ktGREEN);
    // The child's position is relative to the parent, so it covers 110 to 160 on both axes, wholly
    // outside the parent's 10 to 110. Pixel (130, 130) therefore tests the child alone and (50,
    // 50) the parent alone.
    outer->addChild(colouredPanel(100, 100, 50, 50, ktRED));
    frame(outer);
    EXPECT_TRUE(near(pixelAt(50, 50), kGreen));
    EXPECT_TRUE(near(pixelAt(130, 130), kRed));
    outer->setEnabled(false);
    frame(outer);
    EXPECT_TRUE(near(pixelAt(50, 50), kBlack));
    EXPECT_TRUE(near(pixelAt(130, 130), kBlack));
    // Only the parent was disabled, so this shows that the state is passed down to the child
    // itself.
    EXPECT_FALSE(static_cast<Widget*>(outer->getChildren()->objectAtIndex(0))->isEnabled());
}

TEST_F(WidgetBaseTest, ACloneCopiesEveryPropertyAndItsChildren) {
    // The model is never entered and has no parent, so the percent types set below have nothing to
    // resolve against and the position stays (12, 34). Values differ between paired properties,
    // such as the two scales, so a mix-up in copying would show.
    Layout* model = panel(12, 34, 80, 60);
    model->setName("model");
    model->setTag(9);
    model->setActionTag(77);
    model->setTouchEnabled(true);
    model->setSizeType(ui::kSizePercent);
    model->setSizePercent(KTPoint(0.4f, 0.6f));
    model->setPositionType(ui::kPositionPercent);
    model->setPositionPercent(KTPoint(0.1f, 0.2f));
    model->setAnchorPoint(KTPoint(0.25f, 0.75f));
    model->setScaleX(2);
    model->setScaleY(3);
    model->setRotation(30);
    model->setFlipX(true);
    model->setColor(KTColor3B{10, 20, 30});
    model->setOpacity(40);
    model->setLayoutType(ui::kLayoutRelative);
    model->setClippingType(ui::kLayoutClippingScissor);
    model->setClippingEnabled(true);
    model->setBackGroundColorType(ui::kLayoutColorGradient);
    model->setBackGroundGradientColors(KTColor3B{1, 2, 3}, KTColor3B{4, 5, 6});
    auto* parameter = ui::RelativeLayoutParameter::create();
    parameter->setAlign(12);
    parameter->setRelativeName("me");
    parameter->setRelativeToWidgetName("other");
    parameter->setMargin(ui::LayoutMargin(1, 2, 3, 4));
    model->setLayoutParameter(parameter);
    Widget* child = touchBox("child", 5, 6, 7, 8);
    model->addChild(child);

    // The cast checks that cloning through the base keeps the concrete type.
    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getName(), "model");
    EXPECT_EQ(copy->getTag(), 9);
    EXPECT_EQ(copy->getActionTag(), 77);
    EXPECT_TRUE(copy->isTouchEnabled());
    EXPECT_TRUE(copy->getSize().equals(model->getSize()));
    EXPECT_TRUE(copy->getCustomSize().equals(model->getCustomSize()));
    EXPECT_EQ(copy->getSizeType(), ui::kSizePercent);
    EXPECT_TRUE(copy->getSizePercent().equals(KTPoint(0.4f, 0.6f)));
    EXPECT_EQ(copy->getPositionType(), ui::kPositionPercent);
    EXPECT_TRUE(copy->getPositionPercent().equals(KTPoint(0.1f, 0.2f)));
    EXPECT_TRUE(copy->getPosition().equals(KTPoint(12, 34)));
    EXPECT_TRUE(copy->getAnchorPoint().equals(KTPoint(0.25f, 0.75f)));
    EXPECT_EQ(copy->getScaleX(), 2);
    EXPECT_EQ(copy->getScaleY(), 3);
    EXPECT_EQ(copy->getRotation(), 30);
    EXPECT_TRUE(copy->isFlipX());
    EXPECT_FALSE(copy->isFlipY());
    EXPECT_EQ(copy->getColor().g, 20);
    EXPECT_EQ(copy->getOpacity(), 40);
    EXPECT_EQ(copy->getLayoutType(), ui::kLayoutRelative);
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(copy->getClippingType(), ui::kLayoutClippingScissor);
    // Copying the colour type alone is not enough: the copy needs a gradient renderer of its own.
    // The end colour comes from the second argument, hence blue 6.
    ASSERT_NE(copy->getGradientRenderer(), nullptr);
    EXPECT_EQ(copy->getBackGroundEndColor().b, 6);

    auto* copied = dynamic_cast<ui::RelativeLayoutParameter*>(copy->getLayoutParameter(ui::kLayoutParameterRelative));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, parameter) << "a copy, not shared";
    EXPECT_EQ(copied->getAlign(), 12);
    EXPECT_STREQ(copied->getRelativeName(), "me");
    EXPECT_STREQ(copied->getRelativeToWidgetName(), "other");
    // Bottom is the fourth margin argument.
    EXPECT_EQ(copied->getMargin().bottom, 4);

    ASSERT_EQ(copy->getChildrenCount(), 1u);
    // Found by name, since the copied child must be a different object from the model's.
    Widget* childCopy = copy->getChildByName("child");
    ASSERT_NE(childCopy, nullptr);
    EXPECT_NE(childCopy, child);
    EXPECT_TRUE(childCopy->getSize().equals(KTSize(7, 8)));
    EXPECT_TRUE(childCopy->getPosition().equals(KTPoint(5, 6)));
}

}  // namespace
}  // namespace kite::test
