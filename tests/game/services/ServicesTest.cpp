#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>

#include "game/services/AdSetting.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ZAds.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class ServicesTest : public test::GameDataTest {
protected:
    Helper* helper() { return Sharer::sharedSharer()->getHelper(); }
};
}  // namespace

TEST_F(ServicesTest, BannerRequestsFollowTheAdSwitchAndTheRepeatRule) {
    AdSetting* ads = Sharer::sharedSharer()->getAdSetting();
    helper()->showAd(true, false);
    EXPECT_TRUE(helper()->isBannerShown());
    EXPECT_TRUE(ads->isBannerShown());  // the change reached the ad settings
    helper()->showAd(false, false);
    EXPECT_FALSE(helper()->isBannerShown());
    helper()->showAd(true, false);  // within 10 s of the previous show: ignored
    EXPECT_FALSE(helper()->isBannerShown());
    EXPECT_FALSE(ads->isBannerShown());

    helper()->showAd(true, true);
    EXPECT_EQ(helper()->fullScreenAdRequests(), 1);
    store()->setBoolForKey("ENABLE_AD", false);
    helper()->showAd(true, true);
    EXPECT_EQ(helper()->fullScreenAdRequests(), 1);
}

TEST_F(ServicesTest, ScoresGoToTheLocalLeaderboardFile) {
    helper()->submitScore(5, 321);
    helper()->submitScore(16, 7250);
    helper()->submitScore(5, 400);
    helper()->submitScore(38, 1);
    helper()->submitScore(-1, 1);
    EXPECT_EQ(Helper::submittedScore(5, -1), 400);
    EXPECT_EQ(Helper::submittedScore(16, -1), 7250);
    EXPECT_EQ(Helper::submittedScore(0, -1), -1);
    EXPECT_EQ(Helper::submittedScore(38, -1), -1);
    const std::string file = test::readFile(Helper::leaderboardFilePath());
    EXPECT_NE(file.find("<key>arcade</key>"), std::string::npos) << file;
    EXPECT_NE(file.find("<key>rush_reverse</key>"), std::string::npos) << file;

    EXPECT_FALSE(helper()->isSignedIn());
    helper()->initGameCenter();
    EXPECT_TRUE(helper()->isSignedIn());
}

TEST_F(ServicesTest, AdCountersAndTheOwnInterstitial) {
    AdSetting* ads = Sharer::sharedSharer()->getAdSetting();
    ads->addPlays(3);
    ads->addPlays(-10);
    EXPECT_EQ(ads->plays(), 0);
    ads->addPlays(INT_MAX);
    ads->addPlays(5);
    EXPECT_EQ(ads->plays(), INT_MAX);
    ads->addPlayTime(2.5f);
    ads->addPlayTime(-1.0f);
    EXPECT_FLOAT_EQ(ads->playTime(), 2.5f);
    ads->requestSettings();
    EXPECT_EQ(ads->settingsRequests(), 1);

    ZAds* own = Sharer::sharedSharer()->getAds();
    own->requestInterstitial(false);
    EXPECT_EQ(own->interstitialRequests(), 1);
}

TEST_F(ServicesTest, AnalyticsKeepsTheRecentEvents) {
    for (int i = 0; i < 70; ++i) MobClickCpp::event("tap", std::to_string(i).c_str());
    MobClickCpp::event("new_best", {{"score", "1"}}, 0);
    ASSERT_EQ(MobClickCpp::recentEvents().size(), MobClickCpp::kKeptEvents);
    EXPECT_EQ(MobClickCpp::recentEvents().front().label, "7");
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "new_best");
    EXPECT_EQ(MobClickCpp::recentEvents().back().attributes.at("score"), "1");
    MobClickCpp::end();
    EXPECT_TRUE(MobClickCpp::hasEnded());
}

TEST_F(ServicesTest, AnalyticsCountsEveryBreachOfTheKitsLimits) {
    using Attributes = std::map<std::string, std::string>;
    Attributes ten, eleven;
    for (int i = 0; i < 11; ++i) (i < 10 ? ten : eleven)["k" + std::to_string(i)] = "v";
    eleven.insert(ten.begin(), ten.end());
    struct Case {
        const char* what;
        std::function<void()> call;
        int breaches;
    } cases[] = {
        {"plain event", [] { MobClickCpp::event("tap", "label"); }, 0},
        {"null id", [] { MobClickCpp::event(nullptr); }, 1},
        {"empty id", [] { MobClickCpp::event("", Attributes{}, 0); }, 1},
        {"ten attributes", [&] { MobClickCpp::event("e", ten, 0); }, 0},
        {"eleven attributes", [&] { MobClickCpp::event("e", eleven, 0); }, 1},
        {"key of 128", [] { MobClickCpp::event("e", {{std::string(128, 'k'), "v"}}, 0); }, 0},
        {"key of 129", [] { MobClickCpp::event("e", {{std::string(129, 'k'), "v"}}, 0); }, 1},
        {"reserved keys", [] { MobClickCpp::event("e", {{"id", "1"}, {"ts", "2"}, {"du", "3"}, {"idx", "4"}}, 0); }, 3},
        {"value of 256", [] { MobClickCpp::event("e", {{"k", std::string(256, 'v')}}, 0); }, 0},
        {"value of 257", [] { MobClickCpp::event("e", {{"k", std::string(257, 'v')}}, 0); }, 1},
        {"level started and finished", [] { MobClickCpp::startLevel("Classic-25"); MobClickCpp::finishLevel("Classic-25"); }, 0},
        {"level finished twice", [] { MobClickCpp::startLevel("Zen-15\""); MobClickCpp::finishLevel("Zen-15\""); MobClickCpp::finishLevel("Zen-15\""); }, 1},
        {"another level finished", [] { MobClickCpp::startLevel("Rush-Normal"); MobClickCpp::finishLevel("Relay-8\""); }, 1},
        {"empty page", [] { MobClickCpp::beginLogPageView(""); MobClickCpp::endLogPageView("Classic-25"); }, 1},
    };
    for (const Case& c : cases) {
        MobClickCpp::reset();
        c.call();
        EXPECT_EQ(MobClickCpp::breachCount(), c.breaches) << c.what;
    }
    // A breaching call is still recorded.
    MobClickCpp::reset();
    MobClickCpp::event("", "label");
    EXPECT_EQ(MobClickCpp::recentEvents().back().label, "label");
    MobClickCpp::reset();
}
