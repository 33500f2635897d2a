// Image views, loading bars and sliders: sizes, nine-slice switching, cutting a bar to its
// percentage from either end, and a slider driven by touches.

#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/Slider.h"

#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/widgets/WidgetImageSupport.h"
#include "scene/KTSprite.h"

namespace kite::test {
namespace {

using extension::KTScale9Sprite;
using ui::ImageView;
using ui::LoadingBar;
using ui::Slider;

class BarsAndImagesTest : public WidgetImageTest {};

// Counts the slider's events.
class SliderLog : public KTObject {
public:
    void onPercent(KTObject* sender, ui::SliderEventType type) {
        (void)sender;
        // Other event types are left out, so the count stands for reported percentages only.
        if (type == ui::kSliderPercentChanged) ++events;
    }
    int events = 0;
};

TEST_F(BarsAndImagesTest, AnImageViewFollowsItsImageOrStretchesWhenNineSlice) {
    ImageView* view = ImageView::create();
    EXPECT_FALSE(view->isTouchEnabled());
    view->loadTexture(png("pic.png", 30, 20).c_str());
    EXPECT_TRUE(view->getSize().equals(KTSize(30, 20)));

    view->setScale9Enabled(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(view->getSize().equals(KTSize(30, 20)));
    // Fetched after the switch, because the renderer is a nine-slice sprite only while the mode is
    // on.
    auto* nine = dynamic_cast<KTScale9Sprite*>(view->getRenderer());
    ASSERT_NE(nine, nullptr);
    // One size is larger than the 30 x 20 image and the other is narrower than it, so both
    // stretching and squeezing are covered.
    for (const KTSize& size : {KTSize(90, 40), KTSize(12, 70)}) {
        view->setSize(size);
        EXPECT_TRUE(nine->getPreferredSize().equals(size));
    }
    view->setScale9Enabled(false);
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize()) << "the setting from before";
    EXPECT_TRUE(view->getSize().equals(KTSize(30, 20)));

    // A frame that cannot be found leaves the earlier picture and its size in place.
    view->loadTexture("no-such-frame", ui::kTextureResPlist);
    EXPECT_TRUE(view->getRenderer()->getContentSize().equals(KTSize(30, 20)));
}

TEST_F(BarsAndImagesTest, ABarIsCutToItsPercentageFromEitherEnd) {
    LoadingBar* bar = LoadingBar::create();
    // Without a texture the length is 0 and the call is dropped, so the percentage stays at its
    // initial 100.
    bar->setPercent(30);
    EXPECT_EQ(bar->getPercent(), 100) << "no length yet";
    bar->loadTexture(png("bar.png", 200, 20, ktGREEN).c_str());
    EXPECT_FLOAT_EQ(bar->getTotalLength(), 200);
    KTNode* renderer = bar->getRenderer();
    // The bar hangs by its left end at minus half its length, so cutting the width moves only the
    // right end.
    EXPECT_FLOAT_EQ(renderer->getPositionX(), -100);
    EXPECT_TRUE(renderer->getAnchorPoint().equals(KTPoint(0, 0.5f)));
    bar->setPosition(KTPoint(128, 128));  // the bar spans x 28-228

    // Half of 200 is 100, so the visible part covers x 28-128: the sample at 60 hits it and the
    // one at 180 does not.
    bar->setPercent(50);
    EXPECT_TRUE(renderer->getContentSize().equals(KTSize(100, 20)));
    frame(bar);
    EXPECT_TRUE(near(pixelAt(60, 128), kGreen));
    EXPECT_TRUE(near(pixelAt(180, 128), kBlack));

    // Now the right end is fixed at +100 and the visible part covers x 128-228, so the two samples
    // change places.
    bar->setDirection(ui::kLoadingBarRight);
    EXPECT_TRUE(renderer->getAnchorPoint().equals(KTPoint(1, 0.5f)));
    EXPECT_FLOAT_EQ(renderer->getPositionX(), 100);
    EXPECT_TRUE(static_cast<KTSprite*>(renderer)->isFlipX());
    frame(bar);
    EXPECT_TRUE(near(pixelAt(60, 128), kBlack));
    EXPECT_TRUE(near(pixelAt(180, 128), kGreen));

    // The bar ignores values outside 0-100 and keeps the last good one; the slider further down
    // clamps them instead.
    for (int ignored : {101, -1}) {
        bar->setPercent(ignored);
        EXPECT_EQ(bar->getPercent(), 50);
    }

    // Nine-slice: stretched to the percentage of its length.
    LoadingBar* nine = LoadingBar::create();
    nine->loadTexture(png("nine.png", 30, 20).c_str());
    nine->setScale9Enabled(true);
    nine->setSize(KTSize(200, 20));
    // A quarter of 200 is 50. Only the width follows the percentage; the height stays at 20.
    nine->setPercent(25);
    EXPECT_TRUE(static_cast<KTScale9Sprite*>(nine->getRenderer())->getPreferredSize().equals(KTSize(50, 20)));
}

TEST_F(BarsAndImagesTest, ABarFromARotatedFrameIsCutAlongItsShownWidth) {
    sheet("turned", 200, 20, true, ktRED);
    LoadingBar* bar = LoadingBar::create();
    bar->loadTexture("turned", ui::kTextureResPlist);
    EXPECT_FLOAT_EQ(bar->getTotalLength(), 200);
    bar->setPercent(50);
    EXPECT_TRUE(bar->getRenderer()->getContentSize().equals(KTSize(100, 20)));
    bar->setPosition(KTPoint(128, 128));
    frame(bar);
    EXPECT_TRUE(near(pixelAt(60, 128), kRed));
    // 8 above the centre is still inside the half height of 10, while 150 is 22 above it. The two
    // samples together show that the rotated frame is drawn lying down, not upright.
    EXPECT_TRUE(near(pixelAt(60, 136), kRed));
    EXPECT_TRUE(near(pixelAt(180, 128), kBlack));
    EXPECT_TRUE(near(pixelAt(60, 150), kBlack)) << "no taller than the bar";
}

TEST_F(BarsAndImagesTest, SliderPercentBallAndTouches) {
    Slider* slider = Slider::create();
    slider->loadBarTexture(png("track.png", 200, 10).c_str());
    slider->loadProgressBarTexture(png("fill.png", 200, 10, ktBLUE).c_str());
    EXPECT_FLOAT_EQ(slider->getBarLength(), 200);
    const struct {
        // The ball sits at -100 + percent * 2 on a bar of length 200. The last row leaves the
        // slider at 0, which the check after loading the ball images relies on.
        int set, percent;
        float ball;
    } table[] = {{0, 0, -100}, {50, 50, 0}, {100, 100, 100}, {150, 100, 100}, {-5, 0, -100}};
    for (const auto& row : table) {
        slider->setPercent(row.set);
        EXPECT_EQ(slider->getPercent(), row.percent) << row.set;
        EXPECT_FLOAT_EQ(slider->getBallNode()->getPositionX(), row.ball) << row.set;
    }
    slider->loadBallTextures(png("ball.png", 16, 16).c_str(), png("ballp.png", 16, 16).c_str(), nullptr);
    EXPECT_TRUE(slider->getSize().equals(KTSize(200, 10))) << "balls change no size";
    EXPECT_EQ(slider->getPercent(), 0);

    slider->setPosition(KTPoint(128, 128));  // node x = world x - 128
    SliderLog log;
    slider->addEventListenerSlider(&log, sliderpercentchangedselector(SliderLog::onPercent));
    TouchGroup* group = TouchGroup::create();
    group->addWidget(slider);
    group->onEnter();
    Finger finger;
    // (-50 + 100) / 200 gives 25 %, and pressing alone already counts as one event.
    finger.down(78, 128);  // node x -50
    EXPECT_EQ(slider->getPercent(), 25);
    EXPECT_EQ(log.events, 1);
    finger.move(27.5f, 128);  // node x -100.5: -0.25 truncated
    EXPECT_EQ(slider->getPercent(), 0);
    // Node x is 272, which would be 186 %, so the result is clamped to 100. The drag is still
    // followed although the finger has left the slider.
    finger.move(400, 128);  // past the right end
    EXPECT_EQ(slider->getPercent(), 100);
    EXPECT_FLOAT_EQ(slider->getBallNode()->getPositionX(), 100);
    finger.move(400, 128);  // no change, still an event
    // One press and three moves make four. The count is taken before the finger lifts.
    EXPECT_EQ(log.events, 4);
    finger.up();
    group->onExit();

    // Nine-slice progress: 30 % of 200 at the progress image's height.
    slider->setScale9Enabled(true);
    slider->setPercent(30);
    auto* progress = dynamic_cast<KTScale9Sprite*>(slider->getProgressBarRenderer());
    ASSERT_NE(progress, nullptr);
    EXPECT_NEAR(progress->getPreferredSize().width, 60, 1e-4);
    EXPECT_FLOAT_EQ(progress->getPreferredSize().height, 10);
}

TEST_F(BarsAndImagesTest, ATouchOnASliderWithoutLengthGivesZero) {
    Slider* slider = Slider::create();
    slider->setPosition(KTPoint(50, 50));
    // Set to a value other than 0 first, so that the 0 at the end has to come from the touch.
    slider->setPercent(70);
    SliderLog log;
    slider->addEventListenerSlider(&log, sliderpercentchangedselector(SliderLog::onPercent));
    TouchGroup* group = TouchGroup::create();
    group->addWidget(slider);
    group->onEnter();
    Finger finger;
    finger.down(50, 50);  // the 0 x 0 box's edge
    finger.move(60, 50);
    finger.up();
    group->onExit();
    // The press and the move each report once and lifting adds nothing. With a length of 0 there
    // is nothing to divide by, and the percentage becomes 0.
    EXPECT_EQ(log.events, 2);
    EXPECT_EQ(slider->getPercent(), 0);
}

}  // namespace
}  // namespace kite::test
