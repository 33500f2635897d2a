// Mediated ads in the window: Facebook's native ad as the full-screen FbNativeInterstitial (its
// texts, its two images through the download cache, the action button and the close button),
// and a mediated banner's view at the banner's place.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "extensions/ZHttpLib.h"
#include "game/ScreenTest.h"
#include "game/core/Sharer.h"
#include "game/services/AdsGoogle.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/FbNativeInterstitial.h"
#include "game/services/FileGetter.h"
#include "game/services/InternalDelegate.h"
#include "game/services/ServiceSettings.h"
#include "scene/KTSprite.h"
#include "support/HttpTestServer.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

const std::string kImage = std::string(KITE_TEST_RES_DIR) + "/textures/kx2_ad_en.png";

class NativeAdTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (!m_skip.empty()) return;
        if (!server.start()) {
            m_skip = "the HTTP test server did not start";
            return;
        }
        server.script("/img/cover.png", R"({"file": ")" + kImage + R"("})");
        ServiceSettings* settings = ServiceSettings::shared();
        ASSERT_TRUE(settings->parse(R"({"ad_mediation": [
            {"unit": "full", "class": "FBInterstitial", "parameter": "fb-placement"},
            {"unit": "banner", "class": "GdtBanner", "parameter": "key,placement"}]})",
                                    nullptr));
        settings->setText("ad_native_title", "Tile Garden");
        settings->setText("ad_native_social_context", "12 friends play it");
        settings->setText("ad_native_body", "Grow a garden one tap at a time.");
        settings->setText("ad_native_call_to_action", "Get it");
        settings->setText("ad_native_icon_url", server.base() + "/img/missing.png");
        settings->setText("ad_native_cover_url", server.base() + "/img/cover.png");
        wrapper()->configerBannerId("banner", "full", 2, true);
        frames(2);
        network()->clearCalls();
    }
    void TearDown() override {
        server.stop();
        extension::ZHttpRequest::setConnectTo("");
        ScreenTest::TearDown();
    }

    AdsGoogle* wrapper() { return InternalDelegate::sharedDelegate()->adsGoogle(); }
    FakeAdNetwork* network() { return static_cast<FakeAdNetwork*>(PlatformServices::shared()->adNetwork()); }
    FbNativeInterstitial* view() {
        return dynamic_cast<FbNativeInterstitial*>(scene()->getChildByTag(FbNativeInterstitial::kTag));
    }
    int count(const std::string& call) {
        int n = 0;
        for (const std::string& line : network()->calls()) n += line == call;
        return n;
    }
    // Frames until done() holds, waiting for transfers in between (at most 20 s of real time).
    template <typename F>
    bool settle(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            frames(1);
            extension::ZHttpRequest::waitForWorkerEnd(0.002);
        }
        return done();
    }

    HttpTestServer server;
};

TEST_F(NativeAdTest, TheNativeAdShowsItsPartsAndClosesByItsButtons) {
    SCREEN_OR_SKIP();
    wrapper()->showFullScreenAd(true);
    frames(2);
    FbNativeInterstitial* ad = view();
    ASSERT_NE(ad, nullptr);
    KTTexture2D* empty = KTSprite::create()->getTexture();
    EXPECT_EQ(count("mediate FBInterstitial full"), 1);
    EXPECT_EQ(count("will present full"), 1);
    EXPECT_EQ(count("facebook native register fb-placement"), 1);
    EXPECT_EQ(count("facebook native impression fb-placement"), 1);
    EXPECT_EQ(text(ad->getTitleLabel()), "Tile Garden");
    EXPECT_EQ(text(ad->getSourceLabel()), "12 friends play it");
    EXPECT_EQ(text(ad->getDetailLabel()), "Grow a garden one tap at a time.");
    EXPECT_EQ(text(ad->getActionLabel()), "Get it");
    EXPECT_EQ(ad->getContentSize().width, scene()->getContentSize().width);

    // Both images come through the download cache, are uploaded a strip a frame and are set
    // together, each as a picture sprite in its view; the missing icon leaves its view empty.
    ASSERT_TRUE(settle([&] { return ad->imagesSettled(); }));
    EXPECT_EQ(ad->getIconView()->getTexture(), empty);
    EXPECT_EQ(ad->getIconView()->getChildrenCount(), 0u);
    ASSERT_EQ(ad->getBackgroundImageView()->getChildrenCount(), 1u);
    EXPECT_GT(ad->getBackgroundImageView()->getContentSize().width, 0);
    EXPECT_EQ(server.count("/img/cover.png"), 1);
    EXPECT_EQ(server.count("/img/missing.png"), 1);
    const std::string stored = Sharer::sharedSharer()->getFileGetter()->localPath("fb_native_cover");
    EXPECT_FALSE(stored.empty());

    // The window is dimmed around the panel; the action button is drawn in its colour.
    const KTColor4B dim = pixelAt(KTPoint(10, 10));
    EXPECT_LT(dim.r, 60);
    KTNode* action = ad->getActionButton();
    const KTColor4B button = pixelAt(action->convertToWorldSpace(KTPoint(40, 50)));
    EXPECT_GT(button.b, 150);
    EXPECT_LT(button.r, 100);

    // The action button is the ad's: a tap is a click, and the finished click closes the ad.
    clickNode(action);
    frames(2);
    EXPECT_EQ(count("facebook native click fb-placement"), 1);
    EXPECT_EQ(count("facebook adClose "), 1);
    EXPECT_EQ(count("dismiss full"), 1);
    EXPECT_EQ(view(), nullptr);

    // The next ad closes by its close button; taps elsewhere do nothing.
    wrapper()->showFullScreenAd(true);
    frames(2);
    ad = view();
    ASSERT_NE(ad, nullptr);
    click(KTPoint(10, 10));
    frames(1);
    EXPECT_EQ(view(), ad);
    clickNode(ad->getCloseButton());
    frames(1);
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(count("facebook adClose "), 2);
    EXPECT_EQ(count("dismiss full"), 2);
    EXPECT_EQ(count("facebook native click fb-placement"), 1);
    settle([] { return extension::ZHttpRequest::liveWorkers() == 0; });
}

// Escape closes the ad as its close button does, and the screen under it hears nothing.
TEST_F(NativeAdTest, EscapeClosesTheNativeAdAndReachesNothingUnderIt) {
    SCREEN_OR_SKIP();
    BackKeyCounter* under = BackKeyCounter::create();
    ASSERT_NE(under, nullptr);
    scene()->addChildAtZ(under, 50);
    wrapper()->showFullScreenAd(true);
    frames(2);
    ASSERT_NE(view(), nullptr);
    pressEscape();
    frames(1);
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(count("facebook adClose "), 1);
    EXPECT_EQ(count("dismiss full"), 1);
    EXPECT_EQ(under->backs, 0);
    under->removeFromParentWithCleanup(true);
    settle([] { return extension::ZHttpRequest::liveWorkers() == 0; });
}

TEST_F(NativeAdTest, AMediatedBannerShowsItsNetworksViewAtTheBannersPlace) {
    SCREEN_OR_SKIP();
    wrapper()->showAd(true);
    frames(2);
    EXPECT_EQ(count("mediate GdtBanner banner"), 1);
    EXPECT_EQ(count("loaded banner"), 1);
    KTNode* gdt = scene()->getChildByTag(7402);
    ASSERT_NE(gdt, nullptr);
    EXPECT_TRUE(gdt->isVisible());
    // GDT's 320 x 50 points at the bottom, centred: 640 x 100 design units.
    EXPECT_FLOAT_EQ(gdt->getPosition().x, scene()->getContentSize().width / 2 - 320);
    EXPECT_FLOAT_EQ(gdt->getPosition().y, 0);
    const KTColor4B grey = pixelAt(KTPoint(scene()->getContentSize().width / 2, 50));
    EXPECT_EQ(grey.r, 128);
    wrapper()->showAd(false);
    frames(1);
    EXPECT_FALSE(gdt->isVisible());
}

}  // namespace
}  // namespace kite::test
