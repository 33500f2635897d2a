// The layout toolkit's developer screens in the real window: the tree read from the layout file
// (JSON, then its binary twin) draws clipped and answers mouse clicks, each widget reporting its
// events; the scrolling screen slides, scrolls, turns pages and takes text.

#include "game/play/GamePlayTest.h"
#include "game/dev/DevLayoutScene.h"
#include "game/dev/DevLayoutScrollScene.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/ActionObject.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/Slider.h"
#include "scene/KTIMEDispatcher.h"
#include "layout_toolkit/Layout.h"

namespace kite::test {
namespace {

class DevLayoutScreenTest : public GamePlayTest {
protected:
    template <typename T>
    T* open() {
        T::openAtNextFrame();
        frames(2);
        KTArray* children = scene()->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* layer = dynamic_cast<T*>(children->objectAtIndex(i))) return layer;
        }
        return nullptr;
    }
    // The centre of a widget's box in world coordinates.
    static KTPoint centreOf(ui::Widget* widget) {
        const KTSize size = widget->getSize();
        if (dynamic_cast<ui::Layout*>(widget)) return widget->convertToWorldSpace(KTPoint(size.width / 2, size.height / 2));
        return widget->getParent()->convertToWorldSpace(widget->getPosition());
    }
};

TEST_F(DevLayoutScreenTest, TheFileTreeAnswersClicksInBothForms) {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    DevLayoutLayer* screen = open<DevLayoutLayer>();
    ASSERT_NE(screen, nullptr);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "klb" : "json");
        if (binary) {
            screen->onMenuKey();
            frames(2);
        }
        ASSERT_EQ(screen->isBinary(), binary);
        ui::Widget* one = screen->widget("button one");
        ASSERT_NE(one, nullptr);
        click(centreOf(one));
        EXPECT_EQ(screen->eventLog(), "button one:began button one:ended");

        ui::Widget* check = screen->widget("check one");
        ASSERT_NE(check, nullptr);
        click(centreOf(check));
        EXPECT_NE(screen->eventLog().find("check one:began check one:ended check one:selected"), std::string::npos)
            << screen->eventLog();

        // Pressed on the centre button, dragged off and released there: canceled.
        ui::Widget* centre = screen->widget("centre button");
        ASSERT_NE(centre, nullptr);
        drag(centreOf(centre), centreOf(centre) + KTPoint(0, 200));
        EXPECT_NE(screen->eventLog().find("centre button:began centre button:moved centre button:canceled"),
                  std::string::npos)
            << screen->eventLog();

        // The corner block sticks out of the stencil-clipped panel: only its inside part takes clicks.
        ui::Widget* panel = screen->widget("relative panel");
        ui::Widget* corner = screen->widget("corner block");
        ASSERT_NE(corner, nullptr);
        const KTPoint panelCorner = panel->convertToWorldSpace(KTPoint(panel->getSize().width, 0));
        const std::string before = screen->eventLog();
        click(panelCorner + KTPoint(20, -20));  // on the block, outside the panel
        EXPECT_EQ(screen->eventLog(), before);
        click(panelCorner + KTPoint(-20, 20));  // on the block, inside the panel
        EXPECT_NE(screen->eventLog().find("corner block:began corner block:ended"), std::string::npos);

        // Clipped by pixels: the block's colour shows inside the panel only.
        const KTColor4B inside = pixelAt(panelCorner + KTPoint(-20, 20));
        const KTColor4B outside = pixelAt(panelCorner + KTPoint(20, -20));
        EXPECT_EQ(inside.r, 200);
        EXPECT_NE(outside.r, 200);

        // The slider drives the loading bar.
        auto* slider = dynamic_cast<ui::Slider*>(screen->widget("slider"));
        auto* bar = dynamic_cast<ui::LoadingBar*>(screen->widget("bar"));
        ASSERT_TRUE(slider && bar);
        // Node space is centred on the slider (its anchor).
        click(slider->convertToWorldSpace(KTPoint(slider->getSize().width * 0.25f, 0)));
        EXPECT_NEAR(slider->getPercent(), 75, 2);
        EXPECT_EQ(bar->getPercent(), slider->getPercent());
    }
    // A click on the title switches back.
    click(centreOf(screen->widget("title")));
    frames(1);
    EXPECT_FALSE(screen->isBinary());
}

TEST_F(DevLayoutScreenTest, TheScrollingScreenSlidesScrollsTurnsAndTakesText) {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    DevLayoutScrollLayer* screen = open<DevLayoutScrollLayer>();
    ASSERT_NE(screen, nullptr);

    // A click three quarters along the slider moves the bar with it.
    ui::Slider* slider = screen->slider();
    click(slider->convertToWorldSpace(KTPoint(100, 0)));
    EXPECT_NEAR(slider->getPercent(), 75, 2);  // the click lands on a window pixel
    EXPECT_EQ(screen->bar()->getPercent(), slider->getPercent());

    // Dragging the scroll view up moves its content; the frames that follow bounce it back.
    ui::ScrollView* scroll = screen->scroll();
    const float before = scroll->getInnerContainer()->getPositionY();
    const KTPoint middle = scroll->convertToWorldSpace(KTPoint(135, 190));
    drag(middle, middle + KTPoint(0, 120));
    EXPECT_GT(scroll->getInnerContainer()->getPositionY(), before);
    EXPECT_NE(screen->eventLog().find("scroll button"), std::string::npos) << "the drag began on a button";

    // Half a page to the left turns to the second page.
    ui::PageView* pages = screen->pages();
    const KTPoint onPage = pages->convertToWorldSpace(KTPoint(450, 30));
    drag(onPage, onPage - KTPoint(300, 0));
    frames(15);
    EXPECT_EQ(pages->getCurPageIndex(), 1);
    EXPECT_NE(screen->eventLog().find("page view:page 2"), std::string::npos) << screen->eventLog();

    // A click on the text field gives it the keyboard; the attach is reported a frame later.
    ui::TextField* field = screen->field();
    click(field->getParent()->convertToWorldSpace(field->getPosition()));
    frames(1);
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), field->getTextFieldRenderer());
    EXPECT_NE(screen->eventLog().find("text field:attached"), std::string::npos);
}

// The wheel moves the scroll view's content within its edges; the page view, which turns whole
// pages, and the places beside the views ignore it.
TEST_F(DevLayoutScreenTest, TheWheelScrollsTheScrollViewUnderThePointer) {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    DevLayoutScrollLayer* screen = open<DevLayoutScrollLayer>();
    ASSERT_NE(screen, nullptr);
    ui::ScrollView* scroll = screen->scroll();
    ui::Layout* inner = scroll->getInnerContainer();
    const float start = inner->getPositionY();
    const KTPoint middle = scroll->convertToWorldSpace(KTPoint(135, 190));
    wheel(middle, 0, 1);  // at the top already: nothing above
    EXPECT_FLOAT_EQ(inner->getPositionY(), start);
    wheel(middle, 0, -1);
    EXPECT_FLOAT_EQ(inner->getPositionY(), start + kWheelPointsPerNotch);
    wheel(middle, 0, -1000);  // to the bottom edge, no bounce past it
    const float bottom = inner->getPositionY();
    EXPECT_FLOAT_EQ(inner->getBottomInParent(), 0.0f);
    frames(30);
    EXPECT_FLOAT_EQ(inner->getPositionY(), bottom);
    wheel(middle, 0, 1);
    EXPECT_FLOAT_EQ(inner->getPositionY(), bottom - kWheelPointsPerNotch);

    ui::PageView* pages = screen->pages();
    const KTPoint onPage = pages->convertToWorldSpace(KTPoint(450, 30));
    wheel(onPage, 2, -2);
    frames(15);
    EXPECT_EQ(pages->getCurPageIndex(), 0);
    EXPECT_FLOAT_EQ(inner->getPositionY(), bottom - kWheelPointsPerNotch);
}

TEST_F(DevLayoutScreenTest, TheScrollingScreenPlaysItsTimeline) {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    DevLayoutScrollLayer* screen = open<DevLayoutScrollLayer>();
    ASSERT_NE(screen, nullptr);
    ui::ImageView* actor = screen->timelineActor();
    const KTPoint start = actor->getParent()->convertToWorldSpace(actor->getPosition());
    const KTColor4B background = pixelAt(start + KTPoint(0, 60));

    click(centreOf(screen->timelineButton()));
    EXPECT_NE(screen->eventLog().find("timeline button:playing \"show\" (2.5 s)"), std::string::npos)
        << screen->eventLog();
    extension::ActionObject* show = extension::ActionManager::getInstance()->getActionByName(
        DevLayoutScrollLayer::kTimelineFile, DevLayoutScrollLayer::kTimelineAction);
    ASSERT_NE(show, nullptr);

    // Half a second in: on its way right, growing, turning and warming.
    frames(30);
    EXPECT_GT(actor->getPositionX(), 400);
    EXPECT_GT(actor->getScaleX(), 1.2f);
    EXPECT_GT(actor->getRotation(), 45);
    const KTColor4B moved = pixelAt(actor->getParent()->convertToWorldSpace(actor->getPosition()));
    // Drawn there, warmed and partly faded (the fade eases by the bounce of its next frame).
    EXPECT_GT(moved.r, background.r + 100);
    EXPECT_GT(moved.r, moved.b + 50);
    const KTColor4B left = pixelAt(start);
    EXPECT_EQ((std::vector<int>{left.r, left.g, left.b}), (std::vector<int>{background.r, background.g, background.b}));
    EXPECT_FALSE(show->isDone());

    // After 2.5 s it is back where it began, one full turn on, white and opaque.
    frames(130);
    EXPECT_TRUE(show->isDone());
    EXPECT_NEAR(actor->getPositionX(), 300, 0.01);
    EXPECT_NEAR(actor->getRotation(), 360, 0.01);
    EXPECT_NEAR(actor->getScaleX(), 1, 0.001);
    EXPECT_EQ(actor->getOpacity(), 255);
    EXPECT_EQ(actor->getColor().b, 255);
    const KTColor4B back = pixelAt(start);
    EXPECT_GT(back.b, 200);
}

}  // namespace

}  // namespace kite::test
