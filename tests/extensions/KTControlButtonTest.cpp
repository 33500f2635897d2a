// Controls and control buttons: registrations and event delivery, per-state content, the
// layout around the title or at a preferred size, the touch sequence with its zoom, and the
// presses that must end cleanly (disabled mid-touch, leaving the scene).

#include "extensions/KTControlButton.h"

#include <string>
#include <vector>

#include "actions/KTActionTween.h"
#include "base/KTString.h"
#include "extensions/KTScale9Sprite.h"
#include "extensions/ScrollTestSupport.h"
#include "scene/KTNodeRGBA.h"
#include "text/KTLabelProtocol.h"

namespace kite::test {
namespace {

using extension::ControlEvent;
using extension::KTControl;
using extension::KTControlButton;
using extension::KTScale9Sprite;

// A label of a fixed size that remembers its text.
class FixedLabel : public KTNodeRGBA, public KTLabelProtocol {
public:
    static FixedLabel* create(float width, float height) {
        auto* label = new FixedLabel();
        label->setContentSize(KTSize(width, height));
        label->autorelease();
        return label;
    }
    void setString(const char* text) override { m_text = text ? text : ""; }
    const char* getString() const override { return m_text.c_str(); }

private:
    std::string m_text;
};

// Writes every event it hears as "<name>:<bit>".
class Handler : public KTObject {
public:
    void first(KTObject*, uint32_t event) { log.push_back("first:" + std::to_string(event)); }
    void second(KTObject*, uint32_t event) { log.push_back("second:" + std::to_string(event)); }
    // Removes every registration of this handler and lets the control go while it is called.
    void dropAll(KTObject* sender, uint32_t event) {
        log.push_back("drop:" + std::to_string(event));
        auto* control = static_cast<KTControl*>(sender);
        control->removeTargetForEvents(this, nullptr, 0x1FF);
        if (releaseSender) control->release();
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    bool releaseSender = false;
};

using Events = std::vector<std::string>;

class ControlButtonTest : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        handler = new Handler();
    }
    void TearDown() override {
        for (KTNode* node : entered) {
            if (node->isRunning()) node->onExit();
            node->cleanup();
            node->release();
        }
        handler->release();
        WidgetGLTest::TearDown();
    }
    // A button on a 100 x 20 label, lower-left corner at (100, 100) once laid out, all events
    // going to the handler.
    KTControlButton* button() {
        KTControlButton* b = KTControlButton::create(FixedLabel::create(100, 20), KTScale9Sprite::createEmpty());
        EXPECT_NE(b, nullptr);
        b->setAnchorPoint(KTPoint(0, 0));
        b->setPosition(KTPoint(100, 100));
        b->addTargetForEvents(handler, cccontrol_selector(Handler::first), 0x1FF);
        return b;
    }
    template <typename T>
    T* enter(T* node) {
        node->retain();
        entered.push_back(node);
        node->onEnter();
        return node;
    }
    Handler* handler = nullptr;
    std::vector<KTNode*> entered;
};

TEST_F(ControlButtonTest, RegistrationsAndDelivery) {
    KTControl* control = KTControl::create();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getState(), extension::kControlStateNormal);
    EXPECT_EQ(control->getTouchPriority(), 1);

    // One registration for two events: one call per event with its own bit.
    control->addTargetForEvents(handler, cccontrol_selector(Handler::first), 32 | 64);
    control->sendActionsForEvents(32);
    control->sendActionsForEvents(64);
    control->sendActionsForEvents(1);
    EXPECT_EQ(handler->take(), (Events{"first:32", "first:64"}));

    // Bits in increasing order, handlers in registration order; the same pair twice is two calls.
    control->addTargetForEvents(handler, cccontrol_selector(Handler::second), 1 | 32);
    control->addTargetForEvents(handler, cccontrol_selector(Handler::first), 32);
    control->sendActionsForEvents(32 | 1);
    EXPECT_EQ(handler->take(), (Events{"second:1", "first:32", "second:32", "first:32"}));

    // Removal: A, B, C with A and C matching leaves B.
    control->removeTargetForEvents(handler, cccontrol_selector(Handler::first), 32);
    control->sendActionsForEvents(32);
    EXPECT_EQ(handler->take(), (Events{"second:32"}));
    // A target without an action removes all its registrations for the event.
    control->addTargetForEvents(handler, cccontrol_selector(Handler::first), 32);
    control->removeTargetForEvents(handler, nullptr, 32);
    control->sendActionsForEvents(32);
    EXPECT_TRUE(handler->take().empty());
    // Neither target nor action empties the list.
    control->addTargetForEvents(handler, cccontrol_selector(Handler::first), 64);
    control->removeTargetForEvents(nullptr, nullptr, 64);
    control->sendActionsForEvents(64);
    EXPECT_TRUE(handler->take().empty());

    // Enabled and disabled set the state, even while highlighted.
    control->setHighlighted(true);
    control->setEnabled(false);
    EXPECT_EQ(control->getState(), extension::kControlStateDisabled);
    control->setEnabled(true);
    EXPECT_EQ(control->getState(), extension::kControlStateNormal);

    // A handler that removes registrations and releases the control's last reference while
    // called: the walk finishes on a retained copy.
    KTControl* owned = KTControl::create();
    owned->retain();
    handler->releaseSender = true;
    owned->addTargetForEvents(handler, cccontrol_selector(Handler::dropAll), 1);
    owned->addTargetForEvents(handler, cccontrol_selector(Handler::second), 1);
    owned->sendActionsForEvents(1);
    EXPECT_EQ(handler->take(), (Events{"drop:1", "second:1"}));
}

TEST_F(ControlButtonTest, LayoutAroundTheTitleOrAtThePreferredSize) {
    KTControlButton* b = button();
    EXPECT_FLOAT_EQ(b->getContentSize().width, 116.f);
    EXPECT_FLOAT_EQ(b->getContentSize().height, 24.f);
    EXPECT_FLOAT_EQ(b->getBackgroundSprite()->getContentSize().width, 116.f);
    EXPECT_TRUE(b->getTitleLabel()->getPosition().equals(KTPoint(58, 12)));

    b->setPreferredSize(KTSize(200, 50));
    EXPECT_FLOAT_EQ(b->getContentSize().width, 200.f);
    EXPECT_FLOAT_EQ(b->getContentSize().height, 50.f);
    EXPECT_FLOAT_EQ(b->getBackgroundSprite()->getContentSize().height, 50.f);
    b->setPreferredSize(KTSize(0, 0));
    EXPECT_FLOAT_EQ(b->getContentSize().width, 116.f);
    b->setMargins(4, 10);
    EXPECT_FLOAT_EQ(b->getContentSize().width, 108.f);
    EXPECT_FLOAT_EQ(b->getContentSize().height, 40.f);

    // A title of state 1 only shows while highlighted; a state's own title and colour win.
    b->setTitleForState(KTString::create("Play"), extension::kControlStateNormal);
    b->setHighlighted(true);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Play");
    EXPECT_STREQ(dynamic_cast<KTLabelProtocol*>(b->getTitleLabel())->getString(), "Play");
    b->setTitleForState(KTString::create("Go"), extension::kControlStateHighlighted);
    b->setTitleColorForState(KTColor3B{255, 0, 0}, extension::kControlStateHighlighted);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Go");
    EXPECT_EQ(b->getCurrentTitleColor().g, 0);
    b->setHighlighted(false);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Play");
    EXPECT_EQ(b->getCurrentTitleColor().g, 255);

    // Setting a state's label or background to the one it holds changes nothing.
    KTNode* label = b->getTitleLabelForState(extension::kControlStateNormal);
    KTScale9Sprite* background = b->getBackgroundSpriteForState(extension::kControlStateNormal);
    b->setTitleLabelForState(label, extension::kControlStateNormal);
    b->setBackgroundSpriteForState(background, extension::kControlStateNormal);
    EXPECT_EQ(label->getParent(), b);
    EXPECT_EQ(background->getParent(), b);
    EXPECT_TRUE(label->isVisible());
    EXPECT_FLOAT_EQ(b->getContentSize().width, 108.f);

    // A selected-state background (8) is kept but never shown.
    KTScale9Sprite* selectedBackground = KTScale9Sprite::createEmpty();
    b->setBackgroundSpriteForState(selectedBackground, extension::kControlStateSelected);
    b->setSelected(true);
    EXPECT_EQ(b->getBackgroundSprite(), background);
    EXPECT_FALSE(selectedBackground->isVisible());

    // A missing label or background refuses the button.
    EXPECT_EQ(KTControlButton::create(nullptr, KTScale9Sprite::createEmpty()), nullptr);
    EXPECT_EQ(KTControlButton::create(FixedLabel::create(10, 10), nullptr), nullptr);
    EXPECT_EQ(KTControlButton::create(KTNode::create(), KTScale9Sprite::createEmpty()), nullptr);
    b->cleanup();  // its zoom action waits for it to run
}

TEST_F(ControlButtonTest, TouchSequenceSendsEventsAndZooms) {
    KTControlButton* b = enter(button());
    Finger finger;
    // The first step of an action starts its clock: 0.05 s later is four frames on.
    auto scaleAfterZoom = [&] {
        ticks(4);
        return b->getScale();
    };
    finger.down(150, 110);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->getState(), extension::kControlStateHighlighted);
    EXPECT_NEAR(scaleAfterZoom(), 1.1f, 1e-4f);
    finger.move(400, 400);
    EXPECT_NEAR(scaleAfterZoom(), 1.0f, 1e-4f);
    finger.move(150, 110);
    EXPECT_NEAR(scaleAfterZoom(), 1.1f, 1e-4f);
    finger.move(152, 111);
    finger.up();
    EXPECT_NEAR(scaleAfterZoom(), 1.0f, 1e-4f);
    EXPECT_EQ(handler->take(), (Events{"first:1", "first:16", "first:8", "first:2", "first:32"}));
    EXPECT_FALSE(b->isPushed());

    // Ending outside, and a cancel.
    finger.down(150, 110);
    finger.move(500, 500);
    finger.move(510, 500);
    finger.up();
    finger.down(150, 110);
    finger.cancel();
    EXPECT_EQ(handler->take(), (Events{"first:1", "first:16", "first:4", "first:64", "first:1", "first:128"}));

    // Disabled, or under a hidden parent: no claim.
    b->setEnabled(false);
    finger.down(150, 110);
    finger.up();
    b->setEnabled(true);
    KTNode* parent = KTNode::create();
    KTControlButton* nested = enter(button());
    parent->addChild(nested);
    nested->setPosition(KTPoint(300, 300));
    parent->setVisible(false);
    finger.down(310, 310);
    finger.up();
    EXPECT_TRUE(handler->take().empty());
    nested->removeFromParent();
}

TEST_F(ControlButtonTest, PressesEndCleanlyWhenDisabledOrLeavingTheScene) {
    KTControlButton* b = enter(button());
    Finger finger;
    finger.down(150, 110);
    ticks(4);
    b->setEnabled(false);
    finger.up();
    EXPECT_EQ(b->getState(), extension::kControlStateDisabled);
    EXPECT_EQ(handler->take(), (Events{"first:1", "first:128"})) << "no touch up inside from a disabled button";
    ticks(4);
    EXPECT_NEAR(b->getScale(), 1.0f, 1e-4f);
    b->setEnabled(true);

    // Leaving the scene mid-touch: not pushed, not highlighted, normal size.
    finger.down(150, 110);
    ticks(4);
    EXPECT_NEAR(b->getScale(), 1.1f, 1e-4f);
    b->onExit();
    EXPECT_FALSE(b->isPushed());
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(b->getState(), extension::kControlStateNormal);
    EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
    finger.up();
    b->onEnter();
}

TEST_F(ControlButtonTest, TweenedWidthKeepsThePreferredHeight) {
    _KTControlButton* b = _KTControlButton::create(FixedLabel::create(100, 20), KTScale9Sprite::createEmpty());
    ASSERT_NE(b, nullptr);
    enter(b);
    b->setPreferredSize(KTSize(100, 60));
    b->runAction(KTActionTween::create(1.0f, "m_preferredSize", 100, 300));
    tick(0.0f);
    float last = b->getContentSize().width;
    for (int i = 0; i < 6; ++i) {
        tick(0.2f);
        EXPECT_GE(b->getContentSize().width, last);
        last = b->getContentSize().width;
        EXPECT_FLOAT_EQ(b->getPreferredSize().height, 60.f);
        EXPECT_FLOAT_EQ(b->getContentSize().height, 60.f);
    }
    EXPECT_FLOAT_EQ(b->getContentSize().width, 300.f);
}

}  // namespace
}  // namespace kite::test
