// The modal popup: its layout from the texts, the opening lock, which button a touch reports,
// and a delegate that goes away while its popup is up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/KTScale9Sprite.h"
#include "game/ScreenTest.h"
#include "game/screens/PopupLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::test {
namespace {

struct RecordingDelegate : PopupDelegate {
    void onPopupButton(PopupLayer* popup, int buttonTag) override {
        buttons.push_back(buttonTag);
        last = popup;
    }
    void onPopupClosed(PopupLayer*) override { ++closed; }
    std::vector<int> buttons;
    int closed = 0;
    PopupLayer* last = nullptr;
};

class PopupLayerTest : public ScreenTest {
protected:
    PopupLayer* showPopup(const char* title, const char* message, const char* first, const char* second, int tag = 7) {
        PopupLayer* popup = PopupLayer::create(title, message, &m_delegate, first, second);
        if (popup) popup->show(tag);
        frames(1);
        return popup;
    }
    // After the opening animation.
    PopupLayer* openPopup(const char* first = "Yes", const char* second = "No") {
        PopupLayer* popup = showPopup("Title", "A message", first, second);
        seconds(0.3);
        EXPECT_FALSE(popup->isAnimating());
        return popup;
    }
    static float shownWidth(KTNode* node) { return node->getContentSize().width * node->getScaleX(); }
    static float shownHeight(KTNode* node) { return node->getContentSize().height * node->getScaleY(); }

    RecordingDelegate m_delegate;
};

TEST_F(PopupLayerTest, PanelHeightAndButtonsFollowTheTexts) {
    SCREEN_OR_SKIP();
    const std::string longText = "A first button text far too long for the one wide button of this popup";
    struct Case {
        const char* title;
        const char* message;
        const char* first;
        const char* second;
        const char* firstLabel;
        bool twoButtons;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "OK", false},
        {"Title", nullptr, "Like", "No", "Like", true},
        {nullptr, "Only a message", "Fine", nullptr, "Fine", false},
        {"Title", "A message that is long enough to wrap onto a second line inside the popup's text box",
         nullptr, "Cancel", "OK", true},
        {nullptr, nullptr, longText.c_str(), nullptr, longText.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLabel);
        PopupLayer* popup = PopupLayer::create(c.title, c.message, nullptr, c.first, c.second);
        ASSERT_NE(popup, nullptr);
        const float t = c.title ? shownHeight(popup->getTitleLabel()) : 0;
        const float m = c.message ? shownHeight(popup->getMessageLabel()) + 30 : 0;
        if (c.title) {
            EXPECT_GT(t, 30.0f);
        }
        if (c.message) {
            EXPECT_GT(m, 60.0f);
        }
        EXPECT_FLOAT_EQ(popup->getPanel()->getContentSize().height, 176 + t + m);
        // 44 units above the first text, 30 between the texts, 44 below the last above the buttons.
        if (c.title) {
            EXPECT_FLOAT_EQ(popup->getTitleLabel()->getPositionY(), 176 + t + m - 44);
        }
        if (c.title && c.message) {
            EXPECT_FLOAT_EQ(popup->getMessageLabel()->getPositionY(), 176 + t + m - 44 - t - 30);
        }
        if (c.message) {
            EXPECT_NEAR(popup->getMessageLabel()->getPositionY() - shownHeight(popup->getMessageLabel()), 88 + 44, 0.01);
        }
        EXPECT_EQ(text(popup->getButtonLabel(0)), c.firstLabel);
        ASSERT_EQ(popup->getSecondButton() != nullptr, c.twoButtons);
        EXPECT_FLOAT_EQ(popup->getFirstButton()->getContentSize().width, c.twoButtons ? 270 : 540);
        EXPECT_EQ(popup->getFirstButton()->getTag(), 0);
        if (c.twoButtons) {
            EXPECT_EQ(popup->getSecondButton()->getTag(), 1);
        }
        // The caption keeps its design size unless it would come closer than 25 units to an edge.
        KTLabelTTF* caption = popup->getButtonLabel(0);
        const float room = (c.twoButtons ? 270 : 540) - 50;
        if (c.firstLabel == longText.c_str()) {
            EXPECT_LT(caption->getScaleX(), 1 / ScreenKit::displayScale());
            // Shrunk to the room, or wrapped where that would be too small to read.
            if (caption->getDimensions().width == 0) {
                EXPECT_NEAR(shownWidth(caption), room, 0.01);
            } else {
                EXPECT_LE(shownWidth(caption), room + 0.01);
                EXPECT_GE(caption->getScaleX(), ScreenKit::readableScale(caption) - 1e-4);
            }
        } else {
            EXPECT_FLOAT_EQ(caption->getScaleX(), 1 / ScreenKit::displayScale());
            EXPECT_LT(shownWidth(caption), room);
        }
    }
}

TEST_F(PopupLayerTest, OpensOverEverythingAndSwallowsTouchesWhileAnimating) {
    SCREEN_OR_SKIP();
    auto* counter = TouchCounter::create(-1000);
    scene()->addChildAtZ(counter, 50);
    frames(1);
    click(KTPoint(320, 100));
    ASSERT_EQ(counter->began, 1);

    PopupLayer* popup = showPopup("Title", nullptr, "Yes", "No", 42);
    ASSERT_EQ(PopupLayer::getVisiblePopup(42), popup);
    EXPECT_EQ(PopupLayer::getVisiblePopup(43), nullptr);
    EXPECT_EQ(popup->getZOrder(), ScreenZ::kPopup);
    // During the opening a tap on a button does nothing and reaches nothing underneath.
    EXPECT_TRUE(popup->isAnimating());
    clickNode(popup->getFirstButton());
    EXPECT_TRUE(m_delegate.buttons.empty());
    EXPECT_EQ(counter->began, 1);
    seconds(0.3);
    EXPECT_EQ(popup->getOpacity(), 128);
    EXPECT_EQ(popup->getPanel()->getOpacity(), 255);
    EXPECT_FLOAT_EQ(popup->getPanel()->getScale(), 1.0f);
    // Outside the panel: swallowed, no report, still open.
    click(KTPoint(20, 20));
    EXPECT_EQ(counter->began, 1);
    EXPECT_TRUE(m_delegate.buttons.empty());
    EXPECT_EQ(PopupLayer::getVisiblePopup(42), popup);

    clickNode(popup->getSecondButton());
    EXPECT_EQ(m_delegate.buttons, std::vector<int>{1});
    EXPECT_EQ(m_delegate.last, popup);
    // Closing: more taps do nothing; then the delegate hears of it and the popup is gone.
    EXPECT_TRUE(popup->isAnimating());
    clickNode(popup->getFirstButton());
    EXPECT_EQ(m_delegate.buttons, std::vector<int>{1});
    EXPECT_EQ(m_delegate.closed, 0);
    seconds(0.3);
    EXPECT_EQ(m_delegate.closed, 1);
    EXPECT_EQ(PopupLayer::getVisiblePopup(42), nullptr);
    EXPECT_TRUE(popups().empty());
    click(KTPoint(320, 100));
    EXPECT_EQ(counter->began, 2);
}

TEST_F(PopupLayerTest, TheButtonUnderTheFingerAtTheEndIsReported) {
    SCREEN_OR_SKIP();
    {
        PopupLayer* popup = openPopup();
        drag(worldCentre(popup->getFirstButton()), worldCentre(popup->getSecondButton()));
        EXPECT_EQ(m_delegate.buttons, std::vector<int>{1});
        seconds(0.3);
    }
    {
        // Begun outside every button, released on the first.
        m_delegate.buttons.clear();
        PopupLayer* popup = openPopup();
        drag(KTPoint(320, 1000), worldCentre(popup->getFirstButton()));
        EXPECT_EQ(m_delegate.buttons, std::vector<int>{0});
        seconds(0.3);
    }
    {
        // Slid off every button: nothing reported, the popup stays, the button is white again.
        m_delegate.buttons.clear();
        PopupLayer* popup = openPopup("Only");
        drag(worldCentre(popup->getFirstButton()), KTPoint(320, 1000));
        EXPECT_TRUE(m_delegate.buttons.empty());
        EXPECT_EQ(rgb(popup->getFirstButton()->getColor()), "255,255,255");
        EXPECT_FALSE(popup->isAnimating());
        EXPECT_EQ(popups().size(), 1u);
        clickNode(popup->getFirstButton());
        EXPECT_EQ(m_delegate.buttons, std::vector<int>{0});
        seconds(0.3);
    }
}

TEST_F(PopupLayerTest, APressedButtonTurnsGreyAndACancelledTouchReportsItLikeARelease) {
    SCREEN_OR_SKIP();
    PopupLayer* popup = openPopup();
    int x = 0, y = 0;
    toPixel(worldCentre(popup->getFirstButton()), &x, &y);
    push(SDL_MOUSEBUTTONDOWN, x, y);
    frames(1);
    EXPECT_EQ(rgb(popup->getFirstButton()->getColor()), "232,232,232");
    EXPECT_EQ(rgb(popup->getSecondButton()->getColor()), "255,255,255");
    // Losing the window's focus cancels the touch in progress.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
    frames(1);
    push(SDL_MOUSEBUTTONUP, x, y);
    frames(1);
    EXPECT_EQ(m_delegate.buttons, std::vector<int>{0});
    EXPECT_EQ(rgb(popup->getFirstButton()->getColor()), "255,255,255");
    seconds(0.3);
    EXPECT_EQ(m_delegate.closed, 1);
}

TEST_F(PopupLayerTest, ADelegateDestroyedWhileItsPopupIsUpIsNeverCalled) {
    SCREEN_OR_SKIP();
    auto* doomed = new RecordingDelegate();
    PopupLayer* popup = PopupLayer::create("Title", nullptr, doomed, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    popup->show(9);
    // Another popup of another delegate keeps its own.
    PopupLayer* other = showPopup(nullptr, "Other", nullptr, nullptr, 10);
    seconds(0.3);
    delete doomed;  // detaches itself; the sanitizer build would see any later call
    EXPECT_EQ(popup->getDelegate(), nullptr);
    EXPECT_EQ(other->getDelegate(), &m_delegate);
    // The newer popup lies on top; close it first, then the orphan.
    clickNode(other->getFirstButton());
    seconds(0.3);
    EXPECT_EQ(m_delegate.buttons, std::vector<int>{0});
    clickNode(popup->getFirstButton());
    seconds(0.3);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(m_delegate.closed, 1);
}

TEST_F(PopupLayerTest, PixelsShowTheDimmedLayerAndTheWhitePanel) {
    SCREEN_OR_SKIP();
    PopupLayer* popup = openPopup();
    const KTColor4B panel = pixelAt(worldCentre(popup->getFirstButton()) + KTPoint(0, 60));
    EXPECT_GE(panel.r, 250);
    EXPECT_GE(panel.g, 250);
    EXPECT_GE(panel.b, 250);
    // Outside the panel the screen underneath shows at half brightness or darker.
    const KTColor4B dim = pixelAt(KTPoint(10, 10));
    EXPECT_LE(dim.r, 130);
    EXPECT_LE(dim.g, 130);
}

}  // namespace
}  // namespace kite::test
