/*
 * Checks a slider made of three sprites: where the progress bar and thumb sit for a value, and
 * which delegate calls a set value or a drag produces. The fixture attaches a listener that turns
 * each call into text, so one comparison covers the events and their order. The first test sets
 * values directly; the second uses a simulated finger, and enters the slider first so that the
 * dispatcher holds its handler.
 */
#include "extensions/KTSlider.h"

#include <string>
#include <vector>

#include "extensions/ExtensionTestSupport.h"
#include "extensions/KTScale9Sprite.h"
#include "renderer/KTSpriteFrame.h"
#include "scene/KTTouchHandler.h"

namespace kite::test {
namespace {

using extension::KTScale9Sprite;
using extension::KTSlider;
using extension::KTSliderDelegate;

class SliderListener : public KTSliderDelegate {
public:
    void onSliderValueChanged(KTSlider*, float value) override {
        // to_string writes six decimals, so the first four characters keep two of them: 0.5
        // becomes "0.50". This relies on a single digit before the point, which holds for 0 to 1.
        log.push_back("value " + std::to_string(value).substr(0, 4));
    }
    void onSliderTouchBegan(KTSlider*) override { log.push_back("began"); }
    void onSliderTouchMoved(KTSlider*) override { log.push_back("moved"); }
    void onSliderTouchEnded(KTSlider*) override { log.push_back("ended"); }
    // Empties the log as it returns it, so a check sees just the events since the previous one.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
};

using Events = std::vector<std::string>;

class SliderTest : public WidgetGLTest {
protected:
    KTScale9Sprite* piece(float w, float h) {
        return KTScale9Sprite::createWithSpriteFrame(KTSpriteFrame::create(blankTexture(256, 32), KTRect(0, 0, w, h)));
    }
    // A 200 x 20 slider centred at (128, 128): its node space starts at (28, 118).
    KTSlider* slider() {
        KTSlider* s = KTSlider::create(piece(20, 20), piece(200, 20), piece(200, 20));
        EXPECT_NE(s, nullptr);
        s->setPosition(KTPoint(128, 128));
        s->setDelegate(&listener);
        return s;
    }
    SliderListener listener;
};

TEST_F(SliderTest, ANewSliderIsFullAndValuesMoveTrackAndThumb) {
    KTSlider* s = slider();
    EXPECT_TRUE(s->getContentSize().equals(KTSize(200, 20)));
    EXPECT_TRUE(s->getAnchorPoint().equals(KTPoint(0.5f, 0.5f)));
    EXPECT_TRUE(s->isCascadeOpacityEnabled());
    EXPECT_FLOAT_EQ(s->getProgress()->getContentSize().width, 172.0f);
    EXPECT_FLOAT_EQ(s->getThumb()->getPositionX(), 172.0f);
    EXPECT_FLOAT_EQ(s->getThumb()->getPositionY(), 10.0f);
    EXPECT_TRUE(s->getProgress()->getAnchorPoint().equals(KTPoint(0.0f, 0.5f)));
    EXPECT_EQ(s->getChildrenCount(), 3u);

    struct Case {
        float given;
        float width;
        const char* heard;  // null: nothing sent
    };
    // The cases share one slider, so their order matters: a value is sent just when the clamped
    // value changes. -3 clamps to 0, which is already set, so nothing is heard. Widths follow 28 +
    // 144 x value, so 0.5 gives 100.
    const Case cases[] = {{0.0f, 28, "value 0.00"}, {0.0f, 28, nullptr},    {-3.0f, 28, nullptr},
                          {0.5f, 100, "value 0.50"}, {2.0f, 172, "value 1.00"}, {1.0f, 172, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        s->setValue(c.given);
        EXPECT_FLOAT_EQ(s->getProgress()->getContentSize().width, c.width);
        EXPECT_FLOAT_EQ(s->getThumb()->getPositionX(), c.width);
        EXPECT_EQ(listener.take(), c.heard ? Events{c.heard} : Events{});
    }

    EXPECT_EQ(KTSlider::create(nullptr, piece(10, 10), piece(10, 10)), nullptr);
}

TEST_F(SliderTest, DraggingTheThumbClampsAtTheEnds) {
    KTSlider* s = slider();
    s->onEnter();
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    ASSERT_NE(dispatcher->findHandler(s), nullptr);
    EXPECT_EQ(dispatcher->findHandler(s)->getPriority(), -128);

    Finger finger;
    finger.down(100, 128);  // on the track, off the thumb
    finger.up();
    EXPECT_TRUE(listener.take().empty());

    finger.down(200, 128);  // the thumb: world x 190..210
    finger.move(180, 128);  // -20 over the whole width of 200
    finger.move(300, 128);  // past the end: clamped to 1
    finger.move(400, 128);  // still clamped: no value, still a move
    finger.up();
    // Where a move changes the value, the value is reported before the move. The step to 300 adds
    // 120 / 200 to 0.90, and the 1.50 is held to 1.
    EXPECT_EQ(listener.take(),
              (Events{"began", "value 0.90", "moved", "value 1.00", "moved", "moved", "ended"}));

    // A cancelled drag ends like a released one.
    finger.down(200, 128);
    // From 1, a step of -200 over the width of 200 lands exactly on 0.
    finger.move(0, 128);
    finger.cancel();
    EXPECT_EQ(listener.take(), (Events{"began", "value 0.00", "moved", "ended"}));

    s->onExit();
    EXPECT_EQ(dispatcher->findHandler(s), nullptr);
}

}  // namespace
}  // namespace kite::test
