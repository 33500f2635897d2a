// The button: sizes from its images, the pressed zoom and grey, nine-slice switching, missing
// images and sprite frames, the pressed action, the title and the clone.

#include "layout_toolkit/Button.h"

#include "actions/KTActionManager.h"
#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/widgets/WidgetImageSupport.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

using ui::Button;

// Drives a ui::Button through its states and checks what its renderers show: scale, colour,
// visibility and drawn pixels. Each test makes its images with the fixture's helpers, loads them,
// then switches focus, brightness or nine-slice and reads the result back. Turning nine-slice on
// or off changes the renderer's class, so a renderer is asked for again after the switch. A zoom
// is read straight after setFocused while the pressed action is off, and after zoomFrames once it
// is on.
class ButtonTest : public WidgetImageTest {
protected:
    // The zoom's first frame starts it; the next ones of 1/60 s run its 0.05 s.
    static void zoomFrames() {
        // One step fewer would run only 2/60 s, about 0.033 s, and stop the zoom short of its
        // final scale.
        for (int i = 0; i < 4; ++i) KTDirector::sharedDirector()->getActionManager()->update(1.0f / 60.0f);
    }
};

TEST_F(ButtonTest, SizeFromTheNormalImageAndTheZoomWithoutAPressedImage) {
    Button* button = Button::create();
    EXPECT_TRUE(button->getSize().equals(KTSize()));
    EXPECT_TRUE(button->isTouchEnabled());
    button->loadTextureNormal(png("normal.png", 40, 20).c_str());
    EXPECT_TRUE(button->getSize().equals(KTSize(40, 20)));
    EXPECT_TRUE(button->isTextureLoaded(Button::kNormal));
    KTNode* normal = button->getStateRenderer(Button::kNormal);

    // No pressed image was loaded, so the normal renderer stays visible and shows the press itself
    // by growing from 1 to 1.1.
    button->setFocused(true);
    EXPECT_FLOAT_EQ(normal->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(normal->getScaleY(), 1.1f);
    EXPECT_TRUE(normal->isVisible());
    button->setFocused(false);
    EXPECT_FLOAT_EQ(normal->getScaleX(), 1.0f);

    // Twice the image's size with ignore size off: normal scale 2, pressed 2.1.
    button->setIgnoreSize(false);
    // The fitted scale is 80/40 by 40/20, so 2 on both axes. The press adds 0.1 to it and does not
    // multiply: a factor of 1.1 would give 2.2, not the 2.1 expected below.
    button->setSize(KTSize(80, 40));
    EXPECT_TRUE(button->getFittedScale(Button::kNormal).equals(KTPoint(2, 2)));
    button->setFocused(true);
    EXPECT_FLOAT_EQ(normal->getScaleX(), 2.1f);
    EXPECT_FLOAT_EQ(normal->getScaleY(), 2.1f);
    button->setFocused(false);
    EXPECT_FLOAT_EQ(normal->getScaleX(), 2.0f);
}

TEST_F(ButtonTest, NineSliceKeepsItsSizeTurnsGreyAndRestoresIgnoreSize) {
    Button* button = Button::create();
    // None of the channels is 166, the grey of the pressed look, so the checks below can tell a
    // restored colour from one left grey.
    button->setColor(KTColor3B{250, 240, 230});
    button->loadTextureNormal(png("normal.png", 30, 30).c_str());
    button->setScale9Enabled(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(button->getSize().equals(KTSize(30, 30))) << "keeps its size";
    auto* normal = dynamic_cast<extension::KTScale9Sprite*>(button->getStateRenderer(Button::kNormal));
    ASSERT_NE(normal, nullptr);
    EXPECT_TRUE(button->isTextureLoaded(Button::kNormal));

    button->setIgnoreSize(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize()) << "ignored while nine-slice is on";
    button->setSize(KTSize(90, 50));
    EXPECT_TRUE(normal->getPreferredSize().equals(KTSize(90, 50)));

    // A nine-slice button without a pressed image answers a press with colour: red and blue both
    // become 166, whatever the widget's own colour is.
    button->setFocused(true);
    EXPECT_EQ(normal->getColor().r, 166);
    EXPECT_EQ(normal->getColor().b, 166);
    button->setFocused(false);
    EXPECT_EQ(normal->getColor().r, 250);
    EXPECT_EQ(normal->getColor().b, 230);

    // Switching nine-slice off brings back the ignore-size setting from before it was switched on.
    // That was true, so the 90 x 50 set meanwhile gives way to the image's 30 x 30.
    button->setScale9Enabled(false);
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(button->getSize().equals(KTSize(30, 30)));
    EXPECT_NE(dynamic_cast<KTSprite*>(button->getStateRenderer(Button::kNormal)), nullptr);
}

TEST_F(ButtonTest, MissingImagesAndFramesLeaveValidRenderersAndCountAsLoaded) {
    sheet("knob", 12, 6);
    Button* button = Button::create();
    button->loadTextureNormal("knob", ui::kTextureResPlist);
    EXPECT_TRUE(button->getSize().equals(KTSize(12, 6)));

    // The missing frame and the missing file take the two texture types, and both run with plain
    // and nine-slice renderers. isTextureLoaded is true for them all, so it does not tell whether
    // an image was found.
    for (bool scale9 : {false, true}) {
        button->setScale9Enabled(scale9);
        button->loadTexturePressed("no-such-frame", ui::kTextureResPlist);
        button->loadTextureDisabled("no/such/image.png");
        EXPECT_TRUE(button->isTextureLoaded(Button::kPressed));
        EXPECT_TRUE(button->isTextureLoaded(Button::kDisabled));
        EXPECT_NE(button->getStateRenderer(Button::kPressed), nullptr);
        button->setPosition(KTPoint(50, 50));
        button->setFocused(true);
        frame(button);  // draws the empty pressed renderer without failing
        button->setFocused(false);
        button->setBright(false);
        frame(button);
        button->setBright(true);
    }
    button->loadTextureNormal("knob", 5);  // an unknown type loads nothing
    // The type is stored as given, even though nothing was loaded for it.
    EXPECT_EQ(button->getTextureType(Button::kNormal), 5);
}

TEST_F(ButtonTest, ThePressedImageZoomsWithThePressedAction) {
    Button* button = Button::create();
    // Red for normal and green for pressed let one pixel at the button's centre tell which
    // renderer was drawn.
    button->loadTextures(png("n.png", 20, 20, ktRED).c_str(), png("p.png", 20, 20, ktGREEN).c_str(), nullptr);
    button->setPressedActionEnabled(true);
    button->setPosition(KTPoint(100, 100));
    // No scene runs the button here, so the test enters it by hand before the press and pairs that
    // with onExit at the end.
    button->onEnter();
    KTNode* normal = button->getStateRenderer(Button::kNormal);
    KTNode* pressed = button->getStateRenderer(Button::kPressed);

    button->setFocused(true);
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());
    // With the pressed action on, the scale is reached over time, so the frames must run before it
    // is read.
    zoomFrames();
    EXPECT_NEAR(pressed->getScaleX(), 1.1f, 1e-4);
    frame(button);
    EXPECT_TRUE(near(pixelAt(100, 100), kGreen));

    button->setFocused(false);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    zoomFrames();
    EXPECT_NEAR(normal->getScaleX(), 1.0f, 1e-4);
    frame(button);
    EXPECT_TRUE(near(pixelAt(100, 100), kRed));
    button->onExit();
}

TEST_F(ButtonTest, TheTitleSitsAtTheCentreInItsColourAndTheCloneCopiesAll) {
    Button* model = Button::create();
    model->loadTextureNormal(png("n.png", 40, 20).c_str());
    // With the anchor in the corner, the title's centre is half the size: 40/2 and 20/2, the (20,
    // 10) checked below.
    model->setAnchorPoint(KTPoint(0, 0));
    model->setTitleText("OK");
    model->setTitleFontSize(18);
    model->setTitleFontName("Sans");
    model->setTitleColor(KTColor3B{1, 2, 3});
    model->setCapInsetsPressed(KTRect(1, 1, 2, 2));
    model->setScale9Enabled(true);
    KTLabelTTF* title = model->getTitleRenderer();
    EXPECT_TRUE(title->getPosition().equals(KTPoint(20, 10)));
    EXPECT_EQ(title->getColor().r, 255) << "its own colour stays white";
    // The title colour reaches the label through its displayed colour, which is why the two
    // getters differ.
    EXPECT_EQ(title->getDisplayedColor().b, 3);

    auto* copy = dynamic_cast<Button*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_EQ(copy->getTextureFile(Button::kNormal), model->getTextureFile(Button::kNormal));
    EXPECT_TRUE(copy->getCapInsets(Button::kPressed).equals(KTRect(1, 1, 2, 2)));
    EXPECT_STREQ(copy->getTitleText(), "OK");
    EXPECT_STREQ(copy->getTitleFontName(), "Sans");
    EXPECT_FLOAT_EQ(copy->getTitleFontSize(), 18);
    EXPECT_EQ(copy->getTitleColor().g, 2);
    EXPECT_TRUE(copy->getSize().equals(KTSize(40, 20)));
}

}  // namespace
}  // namespace kite::test
