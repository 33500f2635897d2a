// The check box: taps through a touch group toggle it and report in order, a press released
// off the box sends nothing, the disabled look, and sizes from the box image.

#include "layout_toolkit/CheckBox.h"

#include "layout_toolkit/widgets/WidgetImageSupport.h"
#include "scene/KTSprite.h"

namespace kite::test {
namespace {

using ui::CheckBox;

// Touch events as "t<type>", check-box events as "c<type>".
class CheckLog : public KTObject {
public:
    // The event types are logged as their numbers: a tap reads "t0 t2" and a drag off the box "t0
    // t1".
    void onTouch(KTObject* sender, ui::TouchEventType type) {
        (void)sender;
        add("t" + std::to_string(type));
    }
    void onCheck(KTObject* sender, ui::CheckBoxEventType type) {
        (void)sender;
        add("c" + std::to_string(type));
    }
    // Grows until a test clears it, so each step that compares the whole text clears it first.
    std::string text;

private:
    // The space goes before each event but the first. "t0" followed by "t2" gives "t0 t2" with no
    // trailing space, so tests can compare the text exactly.
    void add(const std::string& event) { text += (text.empty() ? "" : " ") + event; }
};

class CheckBoxTest : public WidgetImageTest {
protected:
    // The boxes are 20 x 20 and the crosses 10 x 10, so a drawn cross leaves a rim of the box
    // visible around it. The crosses and the plain and disabled boxes differ in colour, which lets
    // a pixel name the image drawn.
    CheckBox* box() {
        CheckBox* box = CheckBox::create();
        box->loadTextures(png("bg.png", 20, 20, ktWHITE).c_str(), png("bgs.png", 20, 20, ktBLUE).c_str(),
                          png("cross.png", 10, 10, ktRED).c_str(), png("bgd.png", 20, 20, KTColor3B{90, 90, 90}).c_str(),
                          png("crossd.png", 10, 10, ktGREEN).c_str());
        return box;
    }
};

TEST_F(CheckBoxTest, TapsToggleAndReportTheTouchFirst) {
    CheckBox* check = box();
    EXPECT_FALSE(check->getSelectedState());
    EXPECT_FALSE(check->getImageRenderer(CheckBox::kFrontCross)->isVisible());
    check->setPosition(KTPoint(100, 100));
    CheckLog log;
    // Both listeners write to the same log, so the order between touch events and check-box events
    // can be checked too.
    check->addTouchEventListener(&log, toucheventselector(CheckLog::onTouch));
    check->addEventListenerCheckBox(&log, checkboxselectedeventselector(CheckLog::onCheck));
    TouchGroup* group = TouchGroup::create();
    group->addWidget(check);
    // The group is entered before the first finger goes down, as the taps reach the box through
    // it.
    group->onEnter();

    Finger finger;
    finger.down(100, 100);
    finger.up();
    EXPECT_EQ(log.text, "t0 t2 c0");
    EXPECT_TRUE(check->getSelectedState());
    EXPECT_TRUE(check->getImageRenderer(CheckBox::kFrontCross)->isVisible());

    log.text.clear();
    // Still a hit: the box is centred on (100, 100) and spans 90 to 110 on both axes.
    finger.down(105, 95);
    finger.up();
    EXPECT_EQ(log.text, "t0 t2 c1");
    EXPECT_FALSE(check->getSelectedState());

    // Pressed, dragged off and released: no ended, no canceled, no change.
    log.text.clear();
    finger.down(100, 100);
    // Far outside that 90 to 110 span, so the release that follows does not count as a tap.
    finger.move(200, 200);
    finger.up();
    EXPECT_EQ(log.text, "t0 t1");
    EXPECT_FALSE(check->getSelectedState());
    group->onExit();

    // Setting the state sends nothing.
    log.text.clear();
    check->setSelectedState(true);
    // The second call sets the state the box already has, and it must be silent as well.
    check->setSelectedState(true);
    EXPECT_EQ(log.text, "");
}

TEST_F(CheckBoxTest, ASelectedBoxShowsTheDisabledCrossWhileDisabled) {
    CheckBox* check = box();
    check->setSelectedState(true);
    check->setPosition(KTPoint(100, 100));
    check->setBright(false);
    EXPECT_TRUE(check->getImageRenderer(CheckBox::kBackGroundDisabled)->isVisible());
    EXPECT_TRUE(check->getImageRenderer(CheckBox::kFrontCrossDisabled)->isVisible());
    EXPECT_FALSE(check->getImageRenderer(CheckBox::kFrontCross)->isVisible());
    EXPECT_FALSE(check->getImageRenderer(CheckBox::kBackGround)->isVisible());
    frame(check);
    // The centre lies under the cross. The point (93, 93) is 7 away from it on each axis, beyond
    // the cross's half size of 5 but within the box's 10, so it shows the box image.
    EXPECT_TRUE(near(pixelAt(100, 100), kGreen));
    EXPECT_TRUE(near(pixelAt(93, 93), RGB{90, 90, 90}));

    // The selection outlives the disabled look, so the normal cross returns without being set
    // again.
    check->setBright(true);
    EXPECT_TRUE(check->getImageRenderer(CheckBox::kBackGround)->isVisible());
    EXPECT_TRUE(check->getImageRenderer(CheckBox::kFrontCross)->isVisible());
    EXPECT_FALSE(check->getImageRenderer(CheckBox::kFrontCrossDisabled)->isVisible());
    frame(check);
    EXPECT_TRUE(near(pixelAt(100, 100), kRed));
    EXPECT_TRUE(near(pixelAt(93, 93), kWhite));
}

TEST_F(CheckBoxTest, TheBoxImageSizesTheWidgetAndTheCloneKeepsTheState) {
    CheckBox* check = box();
    EXPECT_TRUE(check->getSize().equals(KTSize(20, 20)));
    EXPECT_FLOAT_EQ(check->getImageRenderer(CheckBox::kFrontCross)->getScaleX(), 1);
    check->setIgnoreSize(false);
    check->setSize(KTSize(40, 10));
    // Each image is stretched from its own size to the whole 40 x 10 widget: the box by 40/20 = 2,
    // the cross by 40/10 = 4 across and 10/10 = 1 up.
    EXPECT_FLOAT_EQ(check->getImageRenderer(CheckBox::kBackGround)->getScaleX(), 2);
    EXPECT_FLOAT_EQ(check->getImageRenderer(CheckBox::kFrontCross)->getScaleX(), 4);
    EXPECT_FLOAT_EQ(check->getImageRenderer(CheckBox::kFrontCross)->getScaleY(), 1);

    check->loadTextureFrontCross("no-such-frame", ui::kTextureResPlist);
    // A frame that is not found leaves the cross renderer its content size of 10 x 10.
    EXPECT_TRUE(check->getImageRenderer(CheckBox::kFrontCross)->getContentSize().equals(KTSize(10, 10)));

    check->setSelectedState(true);
    auto* copy = dynamic_cast<CheckBox*>(check->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getSelectedState());
    EXPECT_EQ(copy->getImageFile(CheckBox::kBackGroundSelected), check->getImageFile(CheckBox::kBackGroundSelected));
    EXPECT_TRUE(copy->getSize().equals(KTSize(40, 10)));
}

}  // namespace
}  // namespace kite::test
