#include "extensions/KTButton.h"

#include <string>
#include <vector>

#include "extensions/ExtensionTestSupport.h"
#include "renderer/KTSpriteFrame.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouchHandler.h"

namespace kite::test {
namespace {

// Hears the button both ways and writes one line per event.
class Listener : public KTObject, public KTButtonDelegate {
public:
    void onClick(KTObject* sender) {
        log.push_back("callback");
        lastSender = sender;
    }
    void onButtonPressed(KTButton*) override { log.push_back("pressed"); }
    void onButtonReleased(KTButton*) override { log.push_back("released"); }
    void onButtonClicked(KTButton*) override { log.push_back("clicked"); }
    void onButtonRepeatEnded(KTButton*) override { log.push_back("repeatEnded"); }
    void onButtonEnabled(KTButton*) override { log.push_back("enabled"); }
    void onButtonDisabled(KTButton*) override { log.push_back("disabled"); }

    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : log) n += e == event;
        return n;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    KTObject* lastSender = nullptr;
};

using Events = std::vector<std::string>;

class ButtonTest : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        listener = new Listener();
        scheduler = new KTScheduler();
        texture = blankTexture(64, 64);
        normal = KTSpriteFrame::create(texture, KTRect(0, 0, 40, 20));
        selected = KTSpriteFrame::create(texture, KTRect(0, 20, 40, 20));
        disabled = KTSpriteFrame::create(texture, KTRect(0, 40, 40, 20));
    }
    void TearDown() override {
        for (KTButton* b : entered) {
            if (b->isRunning()) b->onExit();
            b->cleanup();
            b->release();
        }
        scheduler->release();
        listener->release();
        WidgetGLTest::TearDown();
    }

    // A 40 x 20 button with its lower-left corner at (100, 100), wired to the listener.
    KTButton* button(bool withDisabledFrame = true) {
        KTButton* b = KTButton::createWithSpriteFrames(normal, selected, withDisabledFrame ? disabled : nullptr);
        b->setAnchorPoint(pointZero);
        b->setPosition(KTPoint(100, 100));
        b->setTarget(listener, menu_selector(Listener::onClick));
        b->setDelegate(listener);
        b->setScheduler(scheduler);
        return b;
    }
    // As if the button's scene were running: registered for touches, timers live.
    KTButton* enter(KTButton* b) {
        b->retain();
        entered.push_back(b);
        b->onEnter();
        return b;
    }
    static bool shows(KTButton* b, KTSpriteFrame* frame) { return b->isFrameDisplayed(frame); }

    Listener* listener = nullptr;
    KTScheduler* scheduler = nullptr;
    KTTexture2D* texture = nullptr;
    KTSpriteFrame* normal = nullptr;
    KTSpriteFrame* selected = nullptr;
    KTSpriteFrame* disabled = nullptr;
    std::vector<KTButton*> entered;
};

TEST_F(ButtonTest, FramesFollowTheStateAndTheDelegateHearsEveryChange) {
    KTButton* b = button();
    EXPECT_TRUE(shows(b, normal));
    EXPECT_TRUE(b->getHitRect().equals(KTRect(0, 0, 40, 20)));
    EXPECT_EQ(b->getTouchPriority(), -128);

    b->setSelected(true);
    EXPECT_TRUE(shows(b, selected));
    b->setSelected(false);
    EXPECT_TRUE(shows(b, normal));
    EXPECT_EQ(listener->take(), (Events{"pressed", "released"}));

    b->setEnabled(false);
    EXPECT_TRUE(shows(b, disabled));
    b->setEnabled(false);  // unchanged: nothing
    b->setSelected(true);  // disabled: only the flag
    EXPECT_TRUE(b->isSelected());
    EXPECT_TRUE(shows(b, disabled));
    b->setSelected(false);
    b->setEnabled(true);
    EXPECT_TRUE(shows(b, normal));
    EXPECT_EQ(listener->take(), (Events{"disabled", "enabled"}));

    // Without a disabled frame the display stays; the delegate still hears it.
    KTButton* plain = button(false);
    plain->setEnabled(false);
    EXPECT_TRUE(shows(plain, normal));
    EXPECT_EQ(listener->take(), (Events{"disabled"}));

    // A frame stored later shows at once when it matches the state.
    KTSpriteFrame* other = KTSpriteFrame::create(texture, KTRect(40, 0, 20, 20));
    plain->setDisabledFrame(other);
    EXPECT_TRUE(shows(plain, other));
    plain->setNormalFrame(normal);
    EXPECT_TRUE(shows(plain, other));

    // Hit rectangle and radius exclude each other.
    b->setHitRadius(60);
    EXPECT_TRUE(b->getHitRect().equals(rectZero));
    b->setHitRect(KTRect(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(b->getHitRadius(), 0.0f);
}

TEST_F(ButtonTest, AClickThroughTheDispatcher) {
    KTButton* b = enter(button());
    Finger finger;
    finger.down(110, 110);
    EXPECT_TRUE(shows(b, selected));
    finger.move(300, 300);  // off
    finger.move(120, 105);  // back on
    finger.up();
    EXPECT_EQ(listener->take(), (Events{"pressed", "released", "pressed", "callback", "clicked", "released"}));
    EXPECT_EQ(listener->lastSender, b);
    EXPECT_TRUE(shows(b, normal));

    // A cancelled touch that still holds the button fires it, like a release.
    finger.down(110, 110);
    finger.cancel();
    EXPECT_EQ(listener->take(), (Events{"pressed", "callback", "clicked", "released"}));

    // Without a target only the delegate hears the click.
    b->clearTarget();
    finger.down(110, 110);
    finger.up();
    EXPECT_EQ(listener->take(), (Events{"pressed", "clicked", "released"}));
}

TEST_F(ButtonTest, HitTestsAtTheirEdges) {
    KTButton* b = enter(button());
    struct Case {
        const char* name;
        float x, y;
        bool taken;
    };
    // Rectangle: edges are inside.
    const Case rectCases[] = {
        {"corner", 100, 100, true}, {"far edge", 140, 120, true}, {"outside", 140.5f, 110, false}};
    for (const Case& c : rectCases) {
        Finger finger;
        finger.down(c.x, c.y);
        EXPECT_EQ(b->isSelected(), c.taken) << c.name;
        finger.up();
    }

    // Circle of radius 10 around the content centre (120, 110): on the circle is outside.
    b->setHitRadius(10);
    const Case circleCases[] = {{"centre", 120, 110, true}, {"inside", 127, 116, true}, {"on circle", 130, 110, false}};
    for (const Case& c : circleCases) {
        Finger finger;
        finger.down(c.x, c.y);
        EXPECT_EQ(b->isSelected(), c.taken) << c.name;
        finger.up();
    }

    // Rect-only buttons ignore the radius.
    KTButton* rectOnly = KTButton::create(nullptr, nullptr, nullptr, 1);
    rectOnly->setHitRadius(50);
    rectOnly->setHitRect(KTRect(0, 0, 10, 10));
    rectOnly->setHitRadius(50);
    EXPECT_TRUE(rectOnly->getHitRect().equals(rectZero));
}

TEST_F(ButtonTest, ButtonsThatMustNotTakeTouches) {
    // No images: zero rectangle, zero radius.
    KTButton* empty = enter(KTButton::create(nullptr, nullptr, nullptr));
    EXPECT_TRUE(empty->getHitRect().equals(rectZero));
    Finger finger;
    finger.down(0, 0);
    EXPECT_FALSE(empty->isSelected());
    finger.up();

    // A visible button in an invisible parent.
    KTNode* parent = KTNode::create();
    KTButton* b = button();
    parent->addChild(b);
    enter(b);
    parent->setVisible(false);
    finger.down(110, 110);
    EXPECT_FALSE(b->isSelected());
    finger.up();
    parent->setVisible(true);

    b->setEnabled(false);
    finger.down(110, 110);
    EXPECT_FALSE(b->isSelected());
    finger.up();
    parent->removeChild(b);
}

TEST_F(ButtonTest, ToggleKeepsItsSelectedFrameUntilTheSecondTap) {
    KTButton* b = enter(button());
    b->setMode(KTButton::kModeToggle);
    Finger finger;
    finger.down(110, 110);
    finger.up();
    EXPECT_TRUE(b->isToggled());
    EXPECT_TRUE(shows(b, selected));
    EXPECT_EQ(listener->take(), (Events{"pressed", "callback", "clicked", "released"}));

    finger.down(110, 110);
    finger.up();
    EXPECT_FALSE(b->isToggled());
    EXPECT_TRUE(shows(b, normal));
    EXPECT_EQ(listener->take(), (Events{"pressed", "repeatEnded", "released"}));

    b->setMode(KTButton::kModeClick);
    b->setToggled(true);
    EXPECT_FALSE(b->isToggled());  // only toggle mode reports it
    EXPECT_TRUE(b->isFired());
}

TEST_F(ButtonTest, HoldToRepeatFiresOnItsIntervalWhileHeld) {
    KTButton* b = enter(button());
    b->setMode(KTButton::kModeRepeat);
    b->setRepeatInterval(0.25f);
    Finger finger;
    finger.down(110, 110);
    EXPECT_EQ(listener->take(), (Events{"callback", "clicked", "pressed"}));

    // Explicit frame times. The frame after the press only starts the timer's clock; then a
    // repeat every 0.25 s of holding.
    scheduler->update(0.0f);
    scheduler->update(0.125f);
    EXPECT_EQ(listener->count("callback"), 0);
    scheduler->update(0.125f);
    EXPECT_EQ(listener->count("callback"), 1);
    for (float dt : {0.125f, 0.1f}) scheduler->update(dt);
    EXPECT_EQ(listener->count("callback"), 1);
    scheduler->update(0.025f);
    EXPECT_EQ(listener->count("callback"), 2);
    listener->take();

    // Dragging off stops the repeats; the fired flag keeps the selected frame.
    finger.move(300, 300);
    EXPECT_EQ(listener->take(), (Events{"released"}));
    EXPECT_TRUE(shows(b, selected));
    for (int i = 0; i < 5; ++i) scheduler->update(0.25f);
    EXPECT_EQ(listener->count("callback"), 0);

    // Back on: fires at once and repeats again; release over the button ends the repeat.
    finger.move(110, 110);
    scheduler->update(0.0f);
    scheduler->update(0.25f);
    finger.up();
    EXPECT_EQ(listener->take(), (Events{"callback", "clicked", "pressed", "callback", "clicked", "repeatEnded",
                                        "released"}));
    EXPECT_TRUE(shows(b, normal));
    scheduler->update(1.0f);
    EXPECT_TRUE(listener->log.empty());

    // Interval 0: every frame while held.
    b->setRepeatInterval(0.0f);
    finger.down(110, 110);
    scheduler->update(0.0f);
    for (int i = 0; i < 4; ++i) scheduler->update(1.0f / 60.0f);
    EXPECT_EQ(listener->count("callback"), 5);
    finger.up();
}

TEST_F(ButtonTest, ADisabledButtonNeverFires) {
    KTButton* b = enter(button());
    Finger finger;

    // Disabled while held: the release does not fire.
    finger.down(110, 110);
    b->setEnabled(false);
    finger.up();
    EXPECT_EQ(listener->count("callback"), 0);
    EXPECT_EQ(listener->count("released"), 0);
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(shows(b, disabled));
    b->setEnabled(true);
    EXPECT_TRUE(shows(b, normal)) << "the pressed frame must not come back";
    listener->take();

    // Without a disabled frame the held button shows its normal frame once disabled.
    KTButton* plain = enter(button(false));
    plain->setPosition(KTPoint(300, 300));
    finger.down(310, 310);
    EXPECT_TRUE(shows(plain, selected));
    plain->setEnabled(false);
    EXPECT_TRUE(shows(plain, normal));
    finger.up();
    plain->setEnabled(true);
    EXPECT_TRUE(shows(plain, normal));
    listener->take();

    // A held hold-to-repeat button stops repeating when disabled, and its release is silent.
    b->setMode(KTButton::kModeRepeat);
    b->setRepeatInterval(0.1f);
    finger.down(110, 110);
    scheduler->update(0.0f);
    scheduler->update(0.1f);
    EXPECT_EQ(listener->count("callback"), 2);
    b->setEnabled(false);
    for (int i = 0; i < 5; ++i) scheduler->update(0.1f);
    finger.cancel();
    EXPECT_EQ(listener->count("callback"), 2);
    EXPECT_EQ(listener->count("repeatEnded"), 0);
    b->setEnabled(true);
    b->endRepeat();
    listener->take();

    // Unselecting stops the repeat even when the mode changed while held.
    finger.down(110, 110);
    b->setMode(KTButton::kModeClick);
    finger.up();
    listener->take();
    for (int i = 0; i < 5; ++i) scheduler->update(0.1f);
    EXPECT_EQ(listener->count("callback"), 0);
}

TEST_F(ButtonTest, RegistrationLastsFromEnterToExit) {
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    KTButton* b = button();
    b->setTouchPriority(-5);
    enter(b);
    ASSERT_TRUE(b->isRegisteredForTouches());
    ASSERT_NE(dispatcher->findHandler(b), nullptr);
    EXPECT_EQ(dispatcher->findHandler(b)->getPriority(), -5);

    // Changes while in the scene wait for the next enter.
    b->setTouchPriority(-7);
    EXPECT_EQ(dispatcher->findHandler(b)->getPriority(), -5);

    // Turning touch off while in the scene must not leave the button registered on exit.
    b->setTouchEnabled(false);
    b->onExit();
    EXPECT_EQ(dispatcher->findHandler(b), nullptr);
    EXPECT_FALSE(b->isRegisteredForTouches());
    b->onEnter();
    EXPECT_EQ(dispatcher->findHandler(b), nullptr);
    b->onExit();
    b->setTouchEnabled(true);
    b->onEnter();
    ASSERT_NE(dispatcher->findHandler(b), nullptr);
    EXPECT_EQ(dispatcher->findHandler(b)->getPriority(), -7);
}

TEST_F(ButtonTest, SettingTheTextureRectLeavesASharedFrameAlone) {
    KTButton* b = button();
    b->setTextureRect(KTRect(0, 0, 30, 10));
    EXPECT_TRUE(normal->getRect().equals(KTRect(0, 0, 40, 20)));  // the caller's frame
    EXPECT_TRUE(b->getNormalFrame()->getRect().equals(KTRect(0, 0, 30, 10)));
    EXPECT_TRUE(b->getHitRect().size.equals(KTSize(30, 10)));
    EXPECT_TRUE(b->getContentSize().equals(KTSize(30, 10)));

    // With a radius the hit area stays a circle.
    b->setHitRadius(8);
    b->setTextureRect(KTRect(0, 0, 20, 10));
    EXPECT_TRUE(b->getHitRect().equals(rectZero));
}

TEST_F(ButtonTest, CreatorsFromTexturesAndFiles) {
    KTButton* fromTextures = KTButton::createWithTextures(blankTexture(16, 8), nullptr, blankTexture(4, 4));
    EXPECT_TRUE(fromTextures->getContentSize().equals(KTSize(16, 8)));
    EXPECT_TRUE(fromTextures->getHitRect().equals(KTRect(0, 0, 16, 8)));
    EXPECT_EQ(fromTextures->getSelectedFrame(), nullptr);
    ASSERT_NE(fromTextures->getDisabledFrame(), nullptr);

    KTButton* fromFiles = KTButton::create(ninePng().c_str(), "/nonexistent/pressed.png", nullptr);
    ASSERT_NE(fromFiles, nullptr);
    EXPECT_TRUE(fromFiles->getContentSize().equals(KTSize(3, 3)));
    EXPECT_NE(fromFiles->getNormalFrame(), nullptr);
    EXPECT_EQ(fromFiles->getSelectedFrame(), nullptr);

    auto* byName = new KTButton();
    EXPECT_TRUE(byName->initWithFrameNames("no-such-frame.png", nullptr, nullptr));
    EXPECT_EQ(byName->getNormalFrame(), nullptr);
    byName->release();
}

}  // namespace
}  // namespace kite::test
