// The sequel promotion's popup in the window: its layout, taps during the slide-in, the close
// sprite and the follow action (the link opens 0.3 s after the tap, the click is counted and
// the layer goes on a later frame).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/ZHttpLib.h"
#include "game/ScreenTest.h"
#include "game/core/LocalizedString.h"
#include "game/screens/NewAdLayer.h"
#include "game/services/ServiceSettings.h"
#include "scene/KTSprite.h"

namespace kite::test {
namespace {


class PromotionLayerTest : public ScreenTest {
protected:
    void SetUp() override {
        // Half size: the popup's geometry is in design units either way.
        m_windowWidth = kWidth / 2;
        m_windowHeight = kHeight / 2;
        ScreenTest::SetUp();
        if (!m_skip.empty()) return;
        store()->setStringForKey(extension::ZHttpFileLib::kSwitchKey, "1");
        // The home screen's daily check (1 s after it enters) finds the popup's shows used up:
        // the only popup is the test's own.
        store()->setIntegerForKey(NewAdLayer::kShowsKey, NewAdLayer::kMaxShows);
        ServiceSettings::shared()->setText("sequel_popup_url", "https://sequel.example/c?s=7");
        m_counter = TouchCounter::create(NewAdLayer::kTouchPriority + 1);  // just behind the popup
        scene()->addChild(m_counter);
    }
    NewAdLayer* popupInScene() { return dynamic_cast<NewAdLayer*>(scene()->getChildByTag(NewAdLayer::kTag)); }
    int clicks() { return store()->getIntegerForKey(NewAdLayer::kClicksKey, 0); }

    TouchCounter* m_counter = nullptr;
};

TEST_F(PromotionLayerTest, ThePopupIsLaidOutFromItsImageAndTheWindow) {
    SCREEN_OR_SKIP();
    NewAdLayer* popup = NewAdLayer::create(2);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popupInScene(), popup);
    EXPECT_EQ(popup->getZOrder(), NewAdLayer::kTag);
    EXPECT_EQ(popup->getKind(), 2);
    EXPECT_EQ(popup->getOpacity(), 120);
    // The popup image whatever the kind, fitted by the shared rule (scale 0.5: natural size is
    // twice the texture's).
    const int language = Sharer::sharedSharer()->getLocalizedString()->getLanguage();
    KTTexture2D* expected =
        KTTextureCache::sharedTextureCache()->addImage(NewAdLayer::imageName(NewAdLayer::kPopupImage, language).c_str());
    KTSprite* image = popup->getImage();
    EXPECT_EQ(image->getTexture(), expected);
    const KTSize content = image->getContentSize();
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    const float width = NewAdLayer::fittedWidth(KTSize(content.width * 2, content.height * 2), win);
    EXPECT_FLOAT_EQ(image->getScale(), width / content.width);
    const float height = content.height * image->getScale();
    KTSprite* close = popup->getCloseButton();
    EXPECT_NEAR(close->getPositionX(), win.width / 2 + width / 2 - 20, 1e-3);
    EXPECT_NEAR(close->getPositionY(), win.height / 2 + height / 2 - 20, 1e-3);
    EXPECT_FLOAT_EQ(close->getScale(), image->getScale());
    // It slides in from below in 0.3 s and only then takes touches.
    EXPECT_NEAR(popup->getChildByTag(NewAdLayer::kContainerTag)->getPositionY(), -win.height, 1e-3);
    seconds(0.35);
    EXPECT_TRUE(popup->isReady());
    EXPECT_NEAR(popup->getChildByTag(NewAdLayer::kContainerTag)->getPositionY(), 0, 1e-3);
}

// During the slide-in a tap reaches the layer below; once in, every tap is the popup's. The
// close sprite removes it without following.
TEST_F(PromotionLayerTest, TapsPassDuringTheSlideInAndTheCloseSpriteClosesIt) {
    SCREEN_OR_SKIP();
    NewAdLayer* popup = NewAdLayer::create(0);
    ASSERT_NE(popup, nullptr);
    frames(2);
    click(KTPoint(320, 568));
    EXPECT_EQ(m_counter->began, 1);
    seconds(0.35);
    ASSERT_TRUE(popup->isReady());
    click(KTPoint(10, 10));  // the dimmed ground: claimed and ignored
    EXPECT_EQ(m_counter->began, 1);
    EXPECT_EQ(popupInScene(), popup);
    clickNode(popup->getCloseButton());
    frames(1);
    EXPECT_EQ(popupInScene(), nullptr);
    EXPECT_TRUE(openedLinks().empty());
    EXPECT_EQ(clicks(), 0);
}

TEST_F(PromotionLayerTest, FollowingOpensTheLinkAfterADelayCountsTheClickAndCloses) {
    SCREEN_OR_SKIP();
    NewAdLayer* popup = NewAdLayer::create(0);
    ASSERT_NE(popup, nullptr);
    seconds(0.35);
    clickNode(popup->getImage());
    seconds(0.25);
    EXPECT_TRUE(openedLinks().empty());
    EXPECT_EQ(popupInScene(), popup);
    seconds(0.1);
    EXPECT_EQ(openedLinks(), std::vector<std::string>{"https://sequel.example/c?s=7"});
    EXPECT_EQ(clicks(), 1);
    EXPECT_TRUE(onDisk(NewAdLayer::kClicksKey));
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "AD_popup_click_ios");
    frames(1);
    EXPECT_EQ(popupInScene(), nullptr);
    // Without a link setting the tap opens nothing (the link not set is recorded as asked for)
    // but still counts.
    ServiceSettings::shared()->setText("sequel_popup_url", "");
    popup = NewAdLayer::create(0);
    ASSERT_NE(popup, nullptr);
    seconds(0.35);
    clickNode(popup->getImage());
    seconds(0.4);
    EXPECT_EQ(openedLinks(), (std::vector<std::string>{"https://sequel.example/c?s=7", ""}));
    EXPECT_NE(platformFile("urls.log").find(R"("open":"","opened":false)"), std::string::npos);
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(popupInScene(), nullptr);
}

}  // namespace
}  // namespace kite::test
