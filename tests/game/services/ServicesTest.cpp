/*
 * Runs the ad, leaderboard and analytics services against a fake ad network, files in the test's
 * own directory and a manual clock. Ad requests go from Helper through the AdsGoogle wrapper to
 * the network, whose call log is compared step by step; scores and analytics calls are checked in
 * the files they write. Time has two sources, the service clock and the scheduler, and tests of
 * the banner timer must move both. Several settings and services are shared objects, so tests
 * reset what they change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/core/UserData.h"
#include "game/services/AdSetting.h"
#include "game/services/Helper.h"
#include "game/services/AdsGoogle.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/InternalDelegate.h"
#include "game/services/LinuxServices.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "game/services/ZAds.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class ServicesTest : public test::GameDataTest {
protected:
    // The ad units get readable names, which then appear in the network's call log. They are set
    // before initAdsAdmob() and before any test creates the Helper, whose creation already loads
    // an interstitial.
    void SetUp() override {
        KTDirector::sharedDirector();  // lives for the whole program, not counted as the test's
        GameDataTest::SetUp();
        // Wall time and steady time are set apart on purpose, so a rule that reads the wrong one
        // shows up.
        ServiceClock::useManual(1.7e9, 5000.0);
        ServiceSettings* settings = ServiceSettings::shared();
        settings->setText("ad_banner_phone", "banner");
        settings->setText("ad_interstitial_phone", "full");
        settings->setText("ad_second_interstitial_configure", "second-config");
        settings->setText("ad_second_interstitial", "second");
        InternalDelegate::sharedDelegate()->initAdsAdmob();
        wrapper()->setRandomSource([] { return 99; });  // always the first account
    }

    // The first call creates the Helper, and that loads an interstitial and places the banner.
    // This is why some tests call it alone before looking at the log.
    Helper* helper() { return Sharer::sharedSharer()->getHelper(); }
    AdSetting* adSetting() { return Sharer::sharedSharer()->getAdSetting(); }
    AdsGoogle* wrapper() { return InternalDelegate::sharedDelegate()->adsGoogle(); }
    // The cast is not checked at run time; it relies on the platform's network being the fake one
    // in these tests.
    FakeAdNetwork* network() { return static_cast<FakeAdNetwork*>(PlatformServices::shared()->adNetwork()); }
    // The ad network's calls since the last look.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = network()->calls();
        network()->clearCalls();
        return calls;
    }
    using Calls = std::vector<std::string>;
};

TEST_F(ServicesTest, BannerShowsFollowTheTenSecondRuleOnSteadyTime) {
    helper();
    EXPECT_EQ(takeCalls(), (Calls{"createInterstitial second-config", "load second-config"}));

    // The first show is not held back by the rule, as there is no earlier one to measure from.
    helper()->showAd(true, false);  // at 0 s
    EXPECT_EQ(takeCalls(), (Calls{"createBanner banner", "load banner"}));
    EXPECT_TRUE(helper()->isBannerShown());
    EXPECT_TRUE(adSetting()->isBannerTimerOn());

    ServiceClock::advance(9);
    helper()->showAd(true, false);  // 9 s: nothing at all
    EXPECT_TRUE(takeCalls().empty());

    // The limit is inclusive: at exactly 10 s the show goes through. It reloads the existing
    // banner and creates no second one.
    ServiceClock::advance(1);
    helper()->showAd(true, false);  // 10 s: reloads the banner
    EXPECT_EQ(takeCalls(), Calls{"load banner"});

    // A wall clock set back an hour changes nothing: the rule reads steady time.
    ServiceClock::setWall(1.7e9 - 3600);
    ServiceClock::advance(10);
    helper()->showAd(true, false);
    EXPECT_EQ(takeCalls(), Calls{"load banner"});

    helper()->showAd(false, false);  // a hide resets the time: the next show goes through at once
    helper()->showAd(true, false);
    // No time passed between the hide and the show, so the load proves the reset. The extra "show
    // banner" appears because the banner was hidden.
    EXPECT_EQ(takeCalls(), (Calls{"hide banner", "load banner", "show banner"}));

    // Full screen leaves the banner state and its timer alone.
    helper()->showAd(true, true);
    helper()->showAd(false, true);
    EXPECT_EQ(takeCalls(), (Calls{"drop second-config", "createInterstitial full", "load full"}));
    EXPECT_FALSE(wrapper()->isShowPending());
    EXPECT_TRUE(helper()->isBannerShown());
    EXPECT_TRUE(adSetting()->isBannerTimerOn());

    // Ads off: shows are ignored, a hide still hides and stops the timer.
    Sharer::sharedSharer()->getUserData()->setAdEnabled(false);  // hides the banner itself
    EXPECT_EQ(takeCalls(), Calls{"hide banner"});
    EXPECT_FALSE(helper()->isBannerShown());
    EXPECT_FALSE(adSetting()->isBannerTimerOn());
    // After 60 s the ten-second rule would allow a show, so the silence can only come from ads
    // being off.
    ServiceClock::advance(60);
    helper()->showAd(true, false);
    helper()->showAd(true, true);
    helper()->prepareFullScreenAd(true);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(wrapper()->banner()->isHidden());
}

TEST_F(ServicesTest, TheBannerTimerReloadsEveryThirtySecondsWhileShown) {
    helper();
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    // The fake network finishes a load during a scheduler update, so "loaded" appears only after
    // one has run.
    scheduler->update(0.0f);  // the configuration's interstitial loads
    EXPECT_EQ(takeCalls(), (Calls{"createInterstitial second-config", "load second-config", "loaded second-config"}));
    // Moves both clocks by the same amount: the ten-second rule reads the service clock, while the
    // timer counts the time passed to update(). Moving only one would make them disagree.
    auto run = [&](double seconds) {
        ServiceClock::advance(seconds);
        scheduler->update(static_cast<float>(seconds));
    };
    helper()->showAd(true, false);  // 0 s
    scheduler->update(0.0f);        // the timer's first tick starts its clock; the banner loads
    EXPECT_EQ(takeCalls(), (Calls{"createBanner banner", "load banner", "loaded banner"}));
    run(25);
    helper()->showAd(true, false);  // a screen's show at 25 s reloads...
    EXPECT_EQ(takeCalls(), Calls{"load banner"});
    // The tick at 30 s comes 5 s after the show at 25 s, so the rule drops it. The "loaded" seen
    // here belongs to the load started at 25 s.
    run(5);  // ...and swallows the tick at 30 s (within 10 s of it)
    EXPECT_EQ(takeCalls(), Calls{"loaded banner"});
    // The tick at 60 s is 35 s after the last load, so it goes through. The empty run after it
    // lets that load finish.
    run(30);  // 60 s
    run(0);
    EXPECT_EQ(takeCalls(), (Calls{"load banner", "loaded banner"}));

    helper()->showAd(false, false);  // a hide stops the timer
    takeCalls();
    // Two full periods pass, so a timer still running would have been noticed.
    run(60);
    EXPECT_TRUE(takeCalls().empty());
    helper()->showAd(true, false);  // a new show ticks 30 s later
    // Starts the new timer's clock and finishes the load; those calls are thrown away. The timer
    // counts from this show and not from the old ticks, hence silence at 29 s and a reload at 30
    // s.
    run(0);
    takeCalls();
    run(29);
    EXPECT_TRUE(takeCalls().empty());
    run(1);
    run(0);
    EXPECT_EQ(takeCalls(), (Calls{"load banner", "loaded banner"}));
}

TEST_F(ServicesTest, AdUnitsFollowTheDeviceKindAndFullScreenPreparation) {
    ServiceSettings* settings = ServiceSettings::shared();
    settings->setText("ad_banner_tablet", "bt");
    settings->setText("ad_interstitial_tablet", "it");
    helper();  // the constructor puts the banner at the bottom
    EXPECT_EQ(wrapper()->position(), 2);
    EXPECT_TRUE(wrapper()->isIphone());
    // The Helper already exists with the phone's units, so this also checks that configureAds()
    // can change the kind and position afterwards.
    settings->setText("device_kind", "tablet");
    helper()->configureAds(1);
    EXPECT_EQ(wrapper()->position(), 1);
    EXPECT_FALSE(wrapper()->isIphone());
    takeCalls();

    helper()->showAd(true, false);
    EXPECT_EQ(takeCalls(), (Calls{"createBanner bt", "load bt"}));
    EXPECT_EQ(wrapper()->bannerHeight(), 90);
    helper()->prepareFullScreenAd(true);
    helper()->prepareFullScreenAd(false);  // hides the banner in the wrapper only
    // The interstitial loaded for the phone is dropped only when a full-screen ad is prepared. The
    // Helper still counts the banner as shown although the network has hidden it; its state and
    // timer follow showAd() alone.
    EXPECT_EQ(takeCalls(), (Calls{"drop second-config", "createInterstitial it", "load it", "hide bt"}));
    EXPECT_TRUE(helper()->isBannerShown());
    EXPECT_TRUE(adSetting()->isBannerTimerOn());
}

TEST_F(ServicesTest, OnlyAFullScreenAdAboutToAppearResetsThePlayCounters) {
    // Sources 4 and 0 both reset, so the source does not decide. It takes a full-screen ad and
    // event 1 together; events 0 and 2 leave the counters alone.
    const struct {
        int source;
        bool fullScreen;
        int event;
        bool resets;
    } cases[] = {{4, true, 1, true}, {0, true, 1, true}, {4, false, 1, false}, {4, true, 0, false}, {4, true, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.fullScreen) + " " + std::to_string(c.event));
        // The counters live in a shared object, so each case has to start again from zero.
        adSetting()->resetCounters();
        adSetting()->addPlays(3);
        adSetting()->addPlayTime(95.0f);
        helper()->onInterstitialShown(c.source, c.fullScreen, c.event);
        EXPECT_EQ(adSetting()->getPlays(), c.resets ? 0 : 3);
        EXPECT_FLOAT_EQ(adSetting()->getPlayTime(), c.resets ? 0.0f : 95.0f);
    }
}

TEST_F(ServicesTest, ScoresGoToTheLocalLeaderboardOfTheirMode) {
    helper()->submitScore(5, 1);  // not signed in yet: nothing
    helper()->initGameCenter();
    // Indexes -1 and 38 have no board and their scores are dropped. 37 shares the board of 36,
    // which therefore holds 136 and 137.
    for (int index : {-1, 0, 36, 37, 38}) helper()->submitScore(index, 100 + index);
    helper()->submitScore(1, 22500);
    EXPECT_EQ(test::boardScores(0), std::vector<long long>{100});
    EXPECT_EQ(test::boardScores(36), (std::vector<long long>{136, 137}));  // 37 reports to 36's board
    EXPECT_EQ(test::boardScores(5), std::vector<long long>{});
    EXPECT_EQ(Helper::leaderboardId(-1), nullptr);
    EXPECT_EQ(Helper::leaderboardId(38), nullptr);

    const std::string table = platformFile("leaderboard.tsv");
    // A line is time, board and score, separated by tabs. A score sent without a round ends right
    // after the score.
    EXPECT_NE(table.find("1700000000\tcom.tavik.tile_classics_15\t100\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\tcom.tavik.tile_classics\t22500\n"), std::string::npos) << table;
    // Four lines: 100, 136, 137 and 22500. The score sent before signing in and the two without a
    // board left nothing.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
    helper()->showLeaderboard();  // logs the boards; writes nothing
    EXPECT_EQ(platformFile("leaderboard.tsv"), table);
}

TEST_F(ServicesTest, EachBoardsBestsOutliveAnyNumberOfRotations) {
    LocalLeaderboard::setRotationBytes(1024);
    // A table of an earlier version: its rotated part holds the only score of a board.
    writeFile("data/tonvale/platform/leaderboard.tsv.1", "1600000000\told_board\t999\n");
    writeFile("data/tonvale/platform/leaderboard.tsv", "1600000001\tboard_a\t5\n");
    helper()->initGameCenter();
    LeaderboardService* board = PlatformServices::shared()->leaderboard();
    const std::string times = "com.example.tile_classics_t";  // least first
    // The best score of each board goes in first, so it is in the oldest part and survives only if
    // every rotation carries it on.
    board->reportScore(1000, "board_a", 0);
    board->reportScore(100, times, 0);
    // i % 50 runs through 0 to 49 four times, which leaves 1000 and four 49s as the best of
    // board_a. The times run from 500 to 699, so the best there are 100 and then 500 to 503.
    for (int i = 0; i < 200; ++i) {
        board->reportScore(i % 50, "board_a", 0);
        board->reportScore(500 + i, times, 0);
    }
    // Many rotations, each file kept small.
    const std::string rotated = platformFile("leaderboard.tsv.1");
    // A table begun by a rotation opens with "# ", while the one written above opens with a score.
    // Finding the mark in the rotated part therefore shows that more than one rotation took place.
    EXPECT_EQ(rotated.rfind("# ", 0), 0u) << rotated;
    EXPECT_LT(rotated.size(), 1100u);
    EXPECT_LT(platformFile("leaderboard.tsv").size(), 1100u);

    // Takes a copy, as sorting would lose the order checked further down. The min keeps resize()
    // from padding a short list with zeros.
    auto best = [](std::vector<long long> scores, bool lower) {
        std::sort(scores.begin(), scores.end());
        if (!lower) std::reverse(scores.begin(), scores.end());
        scores.resize(std::min<size_t>(scores.size(), 5));
        return scores;
    };
    EXPECT_EQ(LocalLeaderboard::scoresOf("old_board"), std::vector<long long>{999});
    EXPECT_EQ(best(LocalLeaderboard::scoresOf("board_a"), false), (std::vector<long long>{1000, 49, 49, 49, 49}));
    EXPECT_EQ(best(LocalLeaderboard::scoresOf(times), true), (std::vector<long long>{100, 500, 501, 502, 503}));
    EXPECT_EQ(LocalLeaderboard::scoresOf(times).back(), 699);  // the newest stays the last

    testing::internal::CaptureStdout();
    PlatformServices::shared()->leaderboard()->showBoards("", 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("leaderboard: 3 boards"), std::string::npos) << log;
    EXPECT_NE(log.find("old_board: 999\n"), std::string::npos) << log;
    EXPECT_NE(log.find("board_a: 1000, 49, 49, 49, 49\n"), std::string::npos) << log;
    EXPECT_NE(log.find(times + ": 100, 500, 501, 502, 503\n"), std::string::npos) << log;
    // The rotation size is static and would carry over into later tests; 0 takes the small limit
    // away again.
    LocalLeaderboard::setRotationBytes(0);
}

// A round's score is taken once, also when the table rotated right after it; lines without a
// round (an earlier version's, a report naming none) read as before and are always taken.
TEST_F(ServicesTest, TheLeaderboardTakesARoundOnce) {
    writeFile("data/tonvale/platform/leaderboard.tsv", "1600000001\tboard_a\t5\n");
    helper()->initGameCenter();
    LeaderboardService* board = PlatformServices::shared()->leaderboard();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(board->reportScore(1000 + i, "board_a", 0));
    EXPECT_TRUE(board->reportScore(7, "board_a", 0x1234));
    // A repeated round returns true although nothing is written, so the caller sees it as
    // delivered and need not send it again.
    EXPECT_TRUE(board->reportScore(7, "board_a", 0x1234));
    EXPECT_TRUE(board->reportScore(7, "board_b", 0x1234));  // another board's round
    // Round 0 means no round and is never compared with earlier ones. This is the second 7 in the
    // list below; the repeat of 0x1234 added none.
    EXPECT_TRUE(board->reportScore(7, "board_a", 0));
    EXPECT_EQ(LocalLeaderboard::scoresOf("board_a"), (std::vector<long long>{5, 1000, 1001, 1002, 1003, 1004, 7, 7}));
    EXPECT_EQ(LocalLeaderboard::scoresOf("board_b"), std::vector<long long>{7});
    // The round is a fourth field, written as 16 hexadecimal digits with leading zeros.
    EXPECT_NE(platformFile("leaderboard.tsv").find("\tboard_a\t7\t0000000000001234\n"), std::string::npos);

    // The next score rotates the table; the round (not among the bests carried) is in the part
    // rotated out, and is still not taken again.
    LocalLeaderboard::setRotationBytes(64);
    EXPECT_TRUE(board->reportScore(2000, "board_a", 0x5678));
    LocalLeaderboard::setRotationBytes(0);
    // Stops the test if no rotation happened, because the repeat would then be found in the
    // current table and prove nothing about the rotated part.
    ASSERT_EQ(platformFile("leaderboard.tsv").rfind("# ", 0), 0u);
    EXPECT_TRUE(board->reportScore(7, "board_a", 0x1234));
    EXPECT_EQ(platformFile("leaderboard.tsv").find("\tboard_a\t7\t"), std::string::npos);
    // Only the five best carried over and the new score are left; 5 and both 7s stayed in the
    // rotated part. That part is still searched for rounds but no longer adds scores.
    EXPECT_EQ(LocalLeaderboard::scoresOf("board_a"), (std::vector<long long>{1000, 1001, 1002, 1003, 1004, 2000}));
}

// A named pipe where a table's rotated part belongs is read as nothing, without waiting.
TEST_F(ServicesTest, APipeInPlaceOfTheRotatedTableHoldsNoOne) {
    writeFile("data/tonvale/platform/leaderboard.tsv", "1600000001\tboard_a\t5\n");
    ASSERT_EQ(mkfifo(path("data/tonvale/platform/leaderboard.tsv.1").c_str(), 0600), 0);
    helper()->initGameCenter();
    // By default SIGALRM ends the process, so a blocked read becomes a failure after 20 s.
    // alarm(0) below must cancel it, or it would strike a later test.
    alarm(20);  // a wait for a writer ends the program
    EXPECT_EQ(LocalLeaderboard::scoresOf("board_a"), std::vector<long long>{5});
    // The existing line has 21 bytes, already over 16, so this report has to rotate the table
    // while the pipe holds the rotated part's name.
    LocalLeaderboard::setRotationBytes(16);
    PlatformServices::shared()->leaderboard()->reportScore(7, "board_a", 0);
    alarm(0);
    LocalLeaderboard::setRotationBytes(0);
    EXPECT_EQ(LocalLeaderboard::scoresOf("board_a"), (std::vector<long long>{5, 7}));
}

TEST_F(ServicesTest, AnUnavailableLeaderboardTakesNoScores) {
    // Set before initGameCenter(), so the delegate ends up without a service. The later calls must
    // cope with that and must not even create the table.
    ServiceSettings::shared()->setFlag("leaderboard_unavailable", true);
    helper()->initGameCenter();
    EXPECT_FALSE(InternalDelegate::sharedDelegate()->gcDelegate()->hasService());
    helper()->submitScore(0, 100);
    helper()->showLeaderboard();
    EXPECT_FALSE(std::filesystem::exists(path("data/tonvale/platform/leaderboard.tsv")));
}

TEST_F(ServicesTest, AdCountersAndTheOwnInterstitial) {
    AdSetting* ads = adSetting();
    ads->addPlays(3);
    // 3 - 10 would be -7, but the count stops at 0. At the other end it stays at INT_MAX, where a
    // plain addition would overflow, which is undefined for a signed int.
    ads->addPlays(-10);
    EXPECT_EQ(ads->getPlays(), 0);
    ads->addPlays(INT_MAX);
    ads->addPlays(5);
    EXPECT_EQ(ads->getPlays(), INT_MAX);
    ads->addPlayTime(2.5f);
    // A negative time is ignored, not subtracted: the total stays 2.5 and does not fall to 1.5.
    ads->addPlayTime(-1.0f);
    EXPECT_FLOAT_EQ(ads->getPlayTime(), 2.5f);
    ads->requestSettings();
    EXPECT_EQ(ads->settingsRequests(), 1);

    // The round's check of the own promotion only clears a pending show.
    ZAds* own = Sharer::sharedSharer()->getAds();
    own->setShowPending(true);
    own->requestInterstitial(false);
    EXPECT_FALSE(own->isShowPending());
    EXPECT_EQ(own->getInterstitial(), nullptr);
}

TEST_F(ServicesTest, AnalyticsKeepsTheRecentEvents) {
    // With the event after the loop there are 71 events, and the oldest one left is labelled "7".
    // So 64 are kept: taps 7 to 69 and new_best.
    for (int i = 0; i < 70; ++i) MobClickCpp::event("tap", std::to_string(i).c_str());
    MobClickCpp::event("new_best", {{"score", "1"}}, 0);
    ASSERT_EQ(MobClickCpp::recentEvents().size(), MobClickCpp::kKeptEvents);
    EXPECT_EQ(MobClickCpp::recentEvents().front().label, "7");
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "new_best");
    EXPECT_EQ(MobClickCpp::recentEvents().back().attributes.at("score"), "1");
    MobClickCpp::end();
    EXPECT_TRUE(MobClickCpp::hasEnded());

    // Every call is one JSON line of analytics.jsonl.
    const std::vector<std::string> lines = test::linesOf(platformFile("analytics.jsonl"));
    // The file keeps what memory has dropped: 70 taps, new_best and end() make 72 lines, the first
    // still being tap 0.
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_EQ(lines[0], R"({"call":"event","id":"tap","label":"0","t":1700000000})");
    EXPECT_EQ(lines[70], R"({"call":"event","id":"new_best","attributes":{"score":"1"},"counter":0,"t":1700000000})");
    EXPECT_EQ(lines[71], R"({"call":"end","t":1700000000})");
}

TEST_F(ServicesTest, AnalyticsCountsEveryBreachOfTheKitsLimits) {
    using Attributes = std::map<std::string, std::string>;
    Attributes ten, eleven;
    // The loop puts only k10 into eleven; the insert below adds the other ten keys.
    for (int i = 0; i < 11; ++i) (i < 10 ? ten : eleven)["k" + std::to_string(i)] = "v";
    eleven.insert(ten.begin(), ten.end());
    // Each limit is tried at its last allowed value and one past it: 10 attributes, keys of 128
    // and values of 256. The four keys of the reserved case give three breaches, so each reserved
    // key counts by itself and one that merely looks similar does not. A finish breaches if that
    // level is not the one running, which includes a second finish. On the page case only the
    // empty name counts.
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
        // Sets the breach count back to 0, so each case is judged by its own calls. The file is
        // not emptied, and the searches below rely on finding lines from all the cases.
        MobClickCpp::reset();
        c.call();
        EXPECT_EQ(MobClickCpp::breachCount(), c.breaches) << c.what;
    }
    // A breaching call is still recorded.
    MobClickCpp::reset();
    MobClickCpp::event("", "label");
    EXPECT_EQ(MobClickCpp::recentEvents().back().label, "label");
    // Each call is a line of analytics.jsonl; a breaching call's line counts its breaches.
    const std::string log = platformFile("analytics.jsonl");
    EXPECT_NE(log.find(R"({"call":"event","id":"","label":"label","breaches":1,"t":)"), std::string::npos);
    // The attributes come from a std::map and so are written in key order, not in the order given
    // in the case.
    EXPECT_NE(log.find(R"({"call":"event","id":"e","attributes":{"du":"3","id":"1","idx":"4","ts":"2"},"counter":0,"breaches":3,"t":)"), std::string::npos);
    // The quote in the level name is escaped in the JSON. The first finish has no "breaches"
    // field; the repeated one, searched for next, has it with 1.
    EXPECT_NE(log.find(R"({"call":"finishLevel","level":"Zen-15\"","t":)"), std::string::npos);
    EXPECT_NE(log.find(R"({"call":"finishLevel","level":"Zen-15\"","breaches":1,"t":)"), std::string::npos);
    EXPECT_NE(log.find(R"({"call":"beginLogPageView","page":"","breaches":1,"t":)"), std::string::npos);
    MobClickCpp::reset();
}

}  // namespace
