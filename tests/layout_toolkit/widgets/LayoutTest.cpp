// The panel: linear and relative layouts, backgrounds, and clipping by stencil and scissor
// checked by reading pixels back.

#include "layout_toolkit/Layout.h"

#include "layout_toolkit/LayoutParameter.h"
#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/widgets/WidgetImageSupport.h"
#include "renderer/KTStencilBits.h"
#include "scene/KTLayer.h"

namespace kite::test {
namespace {

using ui::LayoutMargin;
using ui::LinearLayoutParameter;
using ui::RelativeLayoutParameter;

// Adds one clean-up to the pixel-reading base: the stencil bit count, which the nested stencil
// test forces to 0 and which outlives the widgets.
class LayoutTest : public WidgetImageTest {
protected:
    void TearDown() override {
        // Done here and not at the end of the test that changes the count, so that it also happens
        // after a failed ASSERT; otherwise later tests could still see 0 bits.
        setStencilBitCountForTesting(-1);
        WidgetImageTest::TearDown();
    }
};

// ignoreSize is turned off before the size is set, so that the widget takes the given w and h. The
// child has no parent and no layout parameter yet; the caller adds both.
Widget* sizedChild(const char* name, float w, float h) {
    Widget* widget = Widget::create();
    widget->setName(name);
    widget->setIgnoreSize(false);
    widget->setSize(KTSize(w, h));
    return widget;
}

// align is the raw alignment number, the same one that indexes the table of expected positions
// below. Siblings refer to this widget by name; to is the sibling it is placed beside, and is
// empty for alignments against the panel itself.
RelativeLayoutParameter* relative(int align, const char* name, const char* to, const LayoutMargin& margin = {}) {
    RelativeLayoutParameter* parameter = RelativeLayoutParameter::create();
    parameter->setAlign(align);
    parameter->setRelativeName(name);
    parameter->setRelativeToWidgetName(to);
    parameter->setMargin(margin);
    return parameter;
}

TEST_F(LayoutTest, LinearColumnAndRowKeepTheirMarginRules) {
    Layout* column = panel(0, 0, 100, 100);
    column->setLayoutType(ui::kLayoutLinearVertical);
    for (const char* name : {"first", "second"}) {
        Widget* child = sizedChild(name, 30, 20);
        auto* parameter = LinearLayoutParameter::create();
        parameter->setMargin(LayoutMargin(0, 5, 0, 3));
        child->setLayoutParameter(parameter);
        column->addChild(child);
    }
    column->sortChildren();  // as a drawn frame does
    // The column fills from its top: 100 - 5 - half of 20 puts the first centre at 85 and its
    // bottom edge at 75. The lower margin of 3 and the next top margin of 5 add up, so the second
    // centre is 75 - 3 - 5 - 10 = 57.
    EXPECT_FLOAT_EQ(column->getChildByName("first")->getPositionY(), 85);
    EXPECT_FLOAT_EQ(column->getChildByName("second")->getPositionY(), 57);
    EXPECT_FLOAT_EQ(column->getChildByName("first")->getPositionX(), 15);

    // A row child with bottom gravity still takes its top margin: it ends 10 below the bottom.
    Layout* row = panel(0, 0, 200, 50);
    row->setLayoutType(ui::kLayoutLinearHorizontal);
    Widget* a = sizedChild("a", 40, 20);
    Widget* b = sizedChild("b", 40, 20);
    row->addChild(a);
    row->addChild(b);
    // The children were given no parameter, so the one read here comes from the row itself.
    auto* bottom = static_cast<LinearLayoutParameter*>(b->getLayoutParameter(ui::kLayoutParameterLinear));
    ASSERT_NE(bottom, nullptr) << "a row supplies linear parameters";
    bottom->setGravity(ui::kLinearGravityBottom);
    bottom->setMargin(LayoutMargin(0, 10, 0, 0));
    // Gravity and margin were changed on the parameter object, not through the row, so the row is
    // asked for a new layout before refreshLayout.
    row->requestDoLayout();
    row->refreshLayout();
    EXPECT_FLOAT_EQ(b->getBottomInParent(), -10);
    EXPECT_FLOAT_EQ(b->getLeftInParent(), 40);
    EXPECT_FLOAT_EQ(a->getTopInParent(), 50);
}

// Runs each alignment number on a fresh panel. Numbers 0 to 9 place the child against the panel,
// with 0 giving the same place as 1; 10 to 21 place it by the reference: 10-12 above, 13-15 left,
// 16-18 right, 19-21 below. A margin counts on the sides the child is aligned to or kept away
// from, and a centred axis ignores it.
TEST_F(LayoutTest, TheTwentyTwoRelativeAlignments) {
    // Panel 200 x 100; the reference (40 x 20, centred) spans x 80-120 and y 40-60; the child
    // is 10 x 10 with margins left 1, top 2, right 3, down 4.
    const KTPoint expected[22] = {{6, 93},   {6, 93},   {100, 93}, {192, 93}, {6, 50},   {100, 50},
                                  {192, 50}, {6, 9},    {100, 9},  {192, 9},  {86, 69},  {100, 69},
                                  {112, 69}, {72, 53},  {72, 50},  {72, 49},  {126, 53}, {126, 50},
                                  {126, 49}, {86, 33},  {100, 33}, {112, 33}};
    // Number 3, right and top of the panel: x 200 - 3 - 5 = 192, y 100 - 2 - 5 = 93. Number 10,
    // above the reference with left edges matched: x 80 + 1 + 5 = 86, y 60 + 4 + 5 = 69. Number
    // 18, right of it with bottoms matched: x 120 + 1 + 5 = 126, y 40 + 4 + 5 = 49.
    for (int align = 0; align < 22; ++align) {
        Layout* layout = panel(0, 0, 200, 100);
        layout->setLayoutType(ui::kLayoutRelative);
        // The child comes first: it waits for the reference, placed later in the same layout.
        Widget* child = sizedChild("child", 10, 10);
        child->setLayoutParameter(relative(align, "child", "ref", LayoutMargin(1, 2, 3, 4)));
        layout->addChild(child);
        Widget* ref = sizedChild("ref", 40, 20);
        ref->setLayoutParameter(relative(5, "ref", ""));
        layout->addChild(ref);
        layout->refreshLayout();
        EXPECT_TRUE(child->getPosition().equals(expected[align]))
            << "align " << align << ": (" << child->getPositionX() << ", " << child->getPositionY() << ")";
    }

    // An unknown reference: alignments beside a sibling start from (0, 0), margins added.
    Layout* layout = panel(0, 0, 200, 100);
    layout->setLayoutType(ui::kLayoutRelative);
    Widget* lost = sizedChild("lost", 10, 10);
    lost->setLayoutParameter(relative(16, "lost", "nobody", LayoutMargin(1, 2, 3, 4)));
    layout->addChild(lost);
    layout->refreshLayout();
    // The margins are all that is left: x is 0 + 1 and y is 0 - 2, since a top margin pushes down.
    // The child's half size of 5 does not enter, unlike in the table above.
    EXPECT_TRUE(lost->getPosition().equals(KTPoint(1, -2)));
}

// a is to sit above b and b below a, so neither can be placed first. The layout must give up on
// the pair, still place the child that depends on no sibling, and return.
TEST_F(LayoutTest, ARelativeCycleEndsAndLeavesItsChildrenWhereTheyWere) {
    Layout* layout = panel(0, 0, 200, 100);
    layout->setLayoutType(ui::kLayoutRelative);
    Widget* a = sizedChild("a", 10, 10);
    // Start positions away from zero, and different for a and b, tell a child left alone from one
    // placed at the origin.
    a->setPosition(KTPoint(3, 4));
    a->setLayoutParameter(relative(10, "a", "b"));
    Widget* b = sizedChild("b", 10, 10);
    b->setPosition(KTPoint(5, 6));
    b->setLayoutParameter(relative(19, "b", "a"));
    Widget* plain = sizedChild("plain", 10, 10);
    plain->setLayoutParameter(relative(5, "plain", ""));
    layout->addChild(a);
    layout->addChild(b);
    layout->addChild(plain);
    layout->refreshLayout();  // returns
    EXPECT_TRUE(plain->getPosition().equals(KTPoint(100, 50)));
    EXPECT_TRUE(a->getPosition().equals(KTPoint(3, 4)));
    EXPECT_TRUE(b->getPosition().equals(KTPoint(5, 6)));
}

TEST_F(LayoutTest, BackgroundColourTypesSwapTheirLayer) {
    Layout* layout = panel(0, 0, 50, 40);
    layout->setBackGroundColorType(ui::kLayoutColorSolid);
    KTLayerColor* solid = layout->getColorRenderer();
    ASSERT_NE(solid, nullptr);
    // Depth -2 puts the colour under the background image, which sits at -1.
    EXPECT_EQ(solid->getZOrder(), -2);
    EXPECT_TRUE(solid->getContentSize().equals(KTSize(50, 40)));
    layout->setBackGroundColorType(ui::kLayoutColorSolid);
    EXPECT_EQ(layout->getColorRenderer(), solid) << "the same type changes nothing";
    // A new type replaces the renderer, so the pointer in solid must not be used from here on.
    layout->setBackGroundColorType(ui::kLayoutColorGradient);
    EXPECT_EQ(layout->getColorRenderer(), nullptr);
    ASSERT_NE(layout->getGradientRenderer(), nullptr);
    EXPECT_EQ(layout->getGradientRenderer()->getZOrder(), -2);
    layout->setSize(KTSize(70, 20));
    EXPECT_TRUE(layout->getGradientRenderer()->getContentSize().equals(KTSize(70, 20)));
    EXPECT_EQ(layout->getChildrenCount(), 0u) << "renderers are not widget children";
}

TEST_F(LayoutTest, TheBackgroundImageIsCentredAndStretchedWhenNineSlice) {
    Layout* layout = panel(10, 10, 100, 60);
    layout->setBackGroundImage("");
    EXPECT_EQ(layout->getBackGroundImageRenderer(), nullptr) << "an empty name changes nothing";
    layout->setBackGroundImage(png("bg.png", 20, 10, ktBLUE).c_str());
    KTNode* image = layout->getBackGroundImageRenderer();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getZOrder(), -1);
    EXPECT_TRUE(layout->getBackGroundImageTextureSize().equals(KTSize(20, 10)));
    EXPECT_TRUE(image->getPosition().equals(KTPoint(50, 30)));

    // Nine-slice drawing uses another kind of node, so the renderer is fetched again instead of
    // going on with image.
    layout->setBackGroundImageScale9Enabled(true);
    auto* nine = dynamic_cast<extension::KTScale9Sprite*>(layout->getBackGroundImageRenderer());
    ASSERT_NE(nine, nullptr);
    EXPECT_TRUE(nine->getContentSize().equals(KTSize(100, 60)));
    // nine is kept across the resize: the same node has to take the new size and the new centre,
    // 120 / 2 and 40 / 2.
    layout->setSize(KTSize(120, 40));
    EXPECT_TRUE(nine->getPreferredSize().equals(KTSize(120, 40)));
    EXPECT_TRUE(nine->getPosition().equals(KTPoint(60, 20)));
    frame(layout);
    // The panel now covers x 10-130 and y 10-50. The image is 20 x 10, so blue at (125, 45) proves
    // the stretching and black at (135, 45) shows that it ends with the panel.
    EXPECT_TRUE(near(pixelAt(20, 20), kBlue));
    EXPECT_TRUE(near(pixelAt(125, 45), kBlue));
    EXPECT_TRUE(near(pixelAt(135, 45), kBlack));

    // A frame name the cache does not hold leaves the renderer as it was.
    layout->setBackGroundImage("no-such-frame", ui::kTextureResPlist);
    EXPECT_EQ(layout->getBackGroundImageRenderer(), nine);
    frame(layout);
    EXPECT_TRUE(near(pixelAt(20, 20), kBlue));
}

TEST_F(LayoutTest, StencilAndScissorClipByPixels) {
    for (int type : {ui::kLayoutClippingStencil, ui::kLayoutClippingScissor}) {
        Layout* clip = panel(20, 20, 50, 50);
        clip->setClippingType(type);
        clip->setClippingEnabled(true);
        // The child covers 20-120 in the window and the panel 20-70, so (100, 100) and (40, 100)
        // would be green without clipping.
        clip->addChild(colouredPanel(0, 0, 100, 100, ktGREEN));
        frame(clip);
        EXPECT_TRUE(near(pixelAt(40, 40), kGreen)) << "type " << type;
        EXPECT_TRUE(near(pixelAt(68, 68), kGreen)) << "type " << type;
        EXPECT_TRUE(near(pixelAt(100, 100), kBlack)) << "type " << type;
        EXPECT_TRUE(near(pixelAt(40, 100), kBlack)) << "type " << type;
        // Either test left on would go on clipping whatever is drawn next.
        EXPECT_FALSE(KT_GL(IsEnabled(GL_SCISSOR_TEST)));
        EXPECT_FALSE(KT_GL(IsEnabled(GL_STENCIL_TEST)));

        // A disabled clipping panel draws nothing.
        clip->setEnabled(false);
        frame(clip);
        EXPECT_TRUE(near(pixelAt(40, 40), kBlack));
    }
}

TEST_F(LayoutTest, NestedStencilPanelsShowOnlyInsideBoth) {
    Layout* outer = panel(20, 20, 60, 60);
    outer->setClippingEnabled(true);
    Layout* inner = panel(30, 30, 60, 60);  // 50-110 in the window
    inner->setClippingEnabled(true);
    inner->addChild(colouredPanel(-100, -100, 300, 300, ktRED));
    outer->addChild(inner);
    outer->addChild(colouredPanel(0, 0, 10, 10, ktBLUE));  // drawn after the inner panel
    frame(outer);
    // The outer panel covers 20-80 and the inner one 50-110, so red may show in 50-80. The points
    // (90, 60) and (40, 60) are each inside one panel and outside the other.
    EXPECT_TRUE(near(pixelAt(60, 60), kRed));
    EXPECT_TRUE(near(pixelAt(90, 60), kBlack)) << "outside the outer panel";
    EXPECT_TRUE(near(pixelAt(40, 60), kBlack)) << "outside the inner panel";
    EXPECT_TRUE(near(pixelAt(25, 25), kBlue)) << "a later sibling is clipped by the outer panel only";
    EXPECT_EQ(stencilCurrentLayer(), -1);

    // Without stencil bits the panels draw unclipped.
    setStencilBitCountForTesting(0);
    frame(outer);
    // The red child covers -50 to 250 in the window, so without clipping it reaches (150, 150),
    // well outside both panels.
    EXPECT_TRUE(near(pixelAt(150, 150), kRed));
}

TEST_F(LayoutTest, NestedScissorBoxesAreCutToTheAncestorAndPutBack) {
    Layout* outer = panel(10, 10, 100, 100);
    outer->setClippingType(ui::kLayoutClippingScissor);
    outer->setClippingEnabled(true);
    Layout* inner = panel(80, -10, 50, 50);
    inner->setClippingType(ui::kLayoutClippingScissor);
    inner->setClippingEnabled(true);
    inner->addChild(colouredPanel(-20, -20, 200, 200, ktRED));
    outer->addChild(inner);
    outer->addChild(colouredPanel(0, 60, 100, 40, ktBLUE));  // drawn after the inner panel

    // In window coordinates the inner panel covers x 90-140 and y 0-50, the outer one 10-110 both
    // ways. What they share starts at (90, 10) and is 110 - 90 = 20 wide and 50 - 10 = 40 high. It
    // is asked for before a frame is drawn, so the box must not depend on drawing.
    KTRect box = inner->getClippingRect();
    EXPECT_TRUE(box.equals(KTRect(90, 10, 20, 40))) << box.origin.x << "," << box.origin.y << " "
                                                    << box.size.width << "x" << box.size.height;
    EXPECT_EQ(inner->getClippingParent(), outer);
    frame(outer);
    EXPECT_TRUE(near(pixelAt(100, 30), kRed));
    EXPECT_TRUE(near(pixelAt(115, 30), kBlack)) << "cut at the outer panel's right edge";
    EXPECT_TRUE(near(pixelAt(100, 5), kBlack)) << "cut at the outer panel's bottom edge";
    EXPECT_TRUE(near(pixelAt(30, 90), kBlue)) << "the outer box is back for later siblings";

    // Entirely outside: an empty box, never a negative one.
    inner->setPosition(KTPoint(300, -200));
    box = inner->getClippingRect();
    EXPECT_EQ(box.size.width, 0);
    EXPECT_EQ(box.size.height, 0);

    // A moved outer panel moves the boxes with it.
    inner->setPosition(KTPoint(0, 0));
    outer->setPosition(KTPoint(50, 50));
    box = inner->getClippingRect();
    // The outer panel now spans 50-150, and the inner one at its origin keeps its full 50 x 50. A
    // box remembered from the earlier calls would fail here.
    EXPECT_TRUE(box.equals(KTRect(50, 50, 50, 50)));
}

}  // namespace
}  // namespace kite::test
