// The placeholder ads in the real window: the banner strip over the game and its reloads, the
// full-screen ad at the result after three plays, and no full-screen ad over a running round.
#include <string>

#include "game/play/GamePlayTest.h"
#include "game/screens/GameOver.h"
#include "game/services/AdSetting.h"
#include "game/services/AdsGoogle.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/InternalDelegate.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"

using namespace kite;

namespace kite::test {
namespace {

class AdsWindowTest : public GamePlayTest {
protected:
    // Units for the game's ads, and loads that take `loadSeconds`.
    void configure(double loadSeconds) {
        ServiceSettings* settings = ServiceSettings::shared();
        settings->setText("ad_banner_phone", "banner");
        settings->setText("ad_interstitial_phone", "full");
        settings->setNumber("ad_load_seconds", loadSeconds);
        Sharer::sharedSharer()->getHelper()->configureAds(2);
        InternalDelegate::sharedDelegate()->adsGoogle()->setRandomSource([] { return 99; });
    }
    FakeAdNetwork* network() { return static_cast<FakeAdNetwork*>(PlatformServices::shared()->adNetwork()); }
    int count(const std::string& call) {
        int n = 0;
        for (const std::string& line : network()->calls()) n += line == call;
        return n;
    }
    KTNode* adLayer() { return scene()->getChildByTag(FakeAdLayer::kTag); }
    // Loses a classic round at once: the continue card, once it has run the ad rule.
    void lose() {
        EXPECT_TRUE(tapDark());
        clickTile(lightTileOfOpenRow());
        seconds(1.5);
    }
};

TEST_F(AdsWindowTest, AFullScreenAdAppearsAtTheRoundsEndAfterThreePlaysAndNeverOverARound) {
    GAME_OR_SKIP();
    configure(4.0);
    AdSetting* counters = Sharer::sharedSharer()->getAdSetting();
    AdsGoogle* wrapper = InternalDelegate::sharedDelegate()->adsGoogle();
    ASSERT_NE(start(kModeClassic, 0), nullptr);
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        lose();
        EXPECT_EQ(adLayer(), nullptr);  // not due yet: one is preloaded
        ASSERT_NE(giveUp(), nullptr);
        seconds(4.5);
        clickResult(GameOver::kAgain);
        frames(5);
    }
    // The third play's end: the continue card shows the preloaded ad; the counters start again.
    lose();
    EXPECT_EQ(count("load full"), 1);
    EXPECT_EQ(count("present full"), 1);
    ASSERT_NE(adLayer(), nullptr);
    EXPECT_EQ(counters->getPlays(), 0);
    seconds(0.5);
    // The close button dismisses it.
    clickNode(static_cast<FakeAdLayer*>(adLayer())->getCloseButton());
    frames(2);
    EXPECT_EQ(adLayer(), nullptr);
    EXPECT_EQ(count("dismiss full"), 1);

    // A late ad: the result preloads (4 s); the next round's end finds the ad due while it
    // still loads, and Play On comes 0.5 s later.
    ASSERT_NE(giveUp(), nullptr);
    counters->addPlays(3);
    clickResult(GameOver::kAgain);
    frames(5);
    lose();
    EXPECT_TRUE(wrapper->isShowPending());
    seconds(0.5);
    playOn();
    seconds(5.0);
    EXPECT_FALSE(game()->isOver());
    EXPECT_EQ(count("loaded full"), 2);
    EXPECT_EQ(count("present full"), 1);  // nothing covers the round
    EXPECT_EQ(adLayer(), nullptr);
    EXPECT_TRUE(wrapper->interstitial()->isReady());
}

TEST_F(AdsWindowTest, TheBannerStripShowsAtTheBottomAndReloadsEveryThirtySeconds) {
    GAME_OR_SKIP();
    configure(0);
    // The bridge's 10-second rule reads the services clock: it moves with the frames here.
    ServiceClock::useManual(1.7e9, 1000.0);
    auto run = [this](double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) {
            ServiceClock::advance(1.0 / 60);
            frames(1);
        }
    };
    Sharer::sharedSharer()->getUserData()->setAdKind(0, UserData::kAdBanner);
    GameLayer* g = start(kModeClassic, 0);
    ASSERT_NE(g, nullptr);
    run(1.5);  // the game's ad check shows the banner a second after the start
    EXPECT_EQ(count("load banner"), 1);
    KTNode* strip = scene()->getChildByTag(7400);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    // 320 x 50 points at the bottom edge, centred: 640 x 100 design units.
    EXPECT_FLOAT_EQ(strip->getPosition().x, 0);
    EXPECT_FLOAT_EQ(strip->getPosition().y, 0);
    const KTColor4B grey = pixelAt(KTPoint(320, 50));
    EXPECT_EQ(grey.r, 128);
    EXPECT_EQ(grey.g, 128);
    run(30);
    EXPECT_EQ(count("load banner"), 2);
    run(30);
    EXPECT_EQ(count("load banner"), 3);
    // Leaving the game hides the strip.
    g->backToHome();
    run(1);
    EXPECT_FALSE(strip->isVisible());
}

}  // namespace
}  // namespace kite::test
