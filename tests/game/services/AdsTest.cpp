/*
 * Checks the ad services against a scripted ad network: how settings replies are parsed and
 * stored, when a full-screen ad is due, which unit is drawn, how loads are paced, and where the
 * banner sits. AdsGoogle asks the scripted network for banners and interstitials, and their loads
 * and presentations land in one ordered list of calls that the tests read and clear. An
 * interstitial's load stays open until a test calls finishLoad, which reports success or failure
 * to the delegate as a real network would. The network therefore has to be installed before the
 * wrapper asks for ads, and has to outlive them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extensions/ZHttpRequest.h"
#include "game/core/KTJSONConverter.h"
#include "game/services/AdSetting.h"
#include "game/services/AdsGoogle.h"
#include "game/services/Helper.h"
#include "game/services/InternalDelegate.h"
#include "game/services/PlatformFolder.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {

// An ad network whose loads end when the test says so; it records what the wrapper asks.
class ScriptedAdNetwork : public AdNetwork {
public:
    struct Banner : AdBanner {
        std::string name;
        // Points at the network's own calls list, so banner loads appear in order among the
        // interstitial calls.
        std::vector<std::string>* log;
        bool hidden = false;
        float x = -1, y = -1, adWidth = 0, width = 0, height = 0;
        const std::string& unit() const override { return name; }
        void load() override { log->push_back("load " + name); }
        void setHidden(bool h) override { hidden = h; }
        bool isHidden() const override { return hidden; }
        void setCenter(float cx, float cy) override { x = cx, y = cy; }
    };
    struct Interstitial : AdInterstitial {
        std::string name;
        ScriptedAdNetwork* network;
        AdInterstitialDelegate* delegate;
        bool ready = false, used = false, loading = false;
        // An ad takes itself out of live as it is destroyed. That is how finishLoad can tell
        // whether current still points at an existing ad.
        ~Interstitial() override { network->live.erase(this); }
        const std::string& unit() const override { return name; }
        void load() override {
            loading = true;
            network->calls.push_back("load " + name);
        }
        bool isReady() const override { return ready; }
        bool hasBeenUsed() const override { return used; }
        void present() override {
            // Set before the delegate hears of it, so a wrapper that asks hasBeenUsed() from
            // inside the callback already gets true.
            used = true;
            network->calls.push_back("present " + name);
            delegate->onInterstitialWillPresent(this);
        }
    };

    float viewWidth() override { return width; }
    float viewHeight() override { return height; }
    std::unique_ptr<AdBanner> createBanner(const std::string& unit, float aw, float w, float h,
                                           AdBannerDelegate*) override {
        auto banner = std::make_unique<Banner>();
        banner->name = unit;
        banner->log = &calls;
        banner->adWidth = aw;
        banner->width = w;
        banner->height = h;
        // Ownership goes to the caller. This plain pointer is only good for as long as the caller
        // keeps the banner.
        lastBanner = banner.get();
        return banner;
    }
    std::unique_ptr<AdInterstitial> createInterstitial(const std::string& unit, AdInterstitialDelegate* d) override {
        auto ad = std::make_unique<Interstitial>();
        ad->name = unit;
        ad->network = this;
        ad->delegate = d;
        live[ad.get()] = true;
        current = ad.get();
        return ad;
    }
    // The outstanding load of the newest interstitial ends.
    void finishLoad(bool ok) {
        // The order matters: live is searched by address alone, and current is dereferenced only
        // once it is known to exist. A failed ASSERT leaves just this function, so the calling
        // test runs on.
        ASSERT_TRUE(current && live.count(current) && current->loading);
        // Cleared before the callback. If the delegate starts another load on the same ad from
        // there, its loading flag is not wiped afterwards.
        current->loading = false;
        // Must be settled before the delegate is told, because a waiting show presents the ad from
        // within onInterstitialLoaded.
        current->ready = ok;
        if (ok) {
            current->delegate->onInterstitialLoaded(current);
        } else {
            current->delegate->onInterstitialFailed(current, "no fill");
        }
    }

    float width = 320, height = 568;
    std::vector<std::string> calls;
    Banner* lastBanner = nullptr;
    Interstitial* current = nullptr;
    // Used as a set: only the presence of a key counts, the bool is never read.
    std::map<Interstitial*, bool> live;
};

class AdsTest : public test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        ServiceClock::useManual(1.7e9, 5000.0);
        ServiceSettings* settings = ServiceSettings::shared();
        settings->setText("ad_second_interstitial_configure", "second-config");
        settings->setText("ad_second_interstitial", "second");
        auto scripted = std::make_unique<ScriptedAdNetwork>();
        // Taken before the move below, which empties scripted. PlatformServices owns the network
        // from then on and the fixture only borrows it.
        m_network = scripted.get();
        PlatformServices::shared()->setAdNetwork(std::move(scripted));
        m_ads = std::make_unique<AdsGoogle>();
        // The lambda reads m_r at each draw, so a test can change the number after the wrapper has
        // been built.
        m_ads->setRandomSource([this] { return m_r; });
    }
    void TearDown() override {
        // The wrapper goes first: destroying an interstitial writes to the network's live map, so
        // the network must still be there.
        m_ads.reset();
        GameDataTest::TearDown();
    }

    // Hands over the calls made since the last time and empties the list, so each expectation
    // covers only its own step.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = m_network->calls;
        m_network->calls.clear();
        return calls;
    }
    using Calls = std::vector<std::string>;

    ScriptedAdNetwork* m_network = nullptr;
    std::unique_ptr<AdsGoogle> m_ads;
    // The draw. The second account is taken when it is below the share, so 99 gives the first
    // account for every share under 100.
    int m_r = 99;
};

KTDictionary* json(const std::string& text) { return KTJSONConverter::sharedConverter()->dictionaryFromJSON(text); }

// Writes each family as plays/time/aao and a space: 5 plays, 60 seconds and aao set give "5/60/1
// ". The time is cut to whole seconds, so a fraction would not show.
std::string entries(AdSetting* ads) {
    std::string out;
    for (int i = 0; i < AdSetting::kFamilies; ++i) {
        const AdSettingEntry& e = ads->entry(i);
        out += std::to_string(e.plays) + "/" + std::to_string(static_cast<int>(e.time)) + (e.aao ? "/1 " : "/0 ");
    }
    return out;
}

TEST_F(AdsTest, SettingsRepliesAreParsedIntoTheFamiliesEntries) {
    // What six untouched families look like: 3 plays, 90 seconds, aao off.
    const std::string defaults = "3/90/0 3/90/0 3/90/0 3/90/0 3/90/0 3/90/0 ";
    // Parsed before each case so that a reset can be told from a reply that was ignored. Its times
    // 250 and 30 are accepted while 251 and 29 fall back to 90, which marks both ends of the
    // range.
    const std::string custom = R"({"error":0,"list":[{"plays":5,"time":60,"aao":true},{"plays":10,"time":250},
        {"plays":1,"time":30},{},{},{}]})";
    const struct {
        const char* what;
        std::string reply;
        std::string expected;
    } cases[] = {
        {"the example", R"({"error":0,"list":[{"plays":0,"time":500,"aao":1},{},{},{},{},{}]})",
         "3/90/1 3/90/0 3/90/0 3/90/0 3/90/0 3/90/0 "},
        {"six entries and a seventh", R"({"error":0,"list":[{"plays":4},{"time":31},{},{},{},{"aao":true},{"plays":9}]})",
         "4/90/0 3/31/0 3/90/0 3/90/0 3/90/0 3/90/1 "},
        {"five entries", R"({"error":0,"list":[{"plays":4},{},{},{},{}]})", defaults},
        {"list not an array", R"({"error":0,"list":{"plays":4}})", defaults},
        {"entries not objects keep theirs", R"({"error":0,"list":[7,"x",[],true,{"plays":2},{}]})",
         "5/60/1 10/250/0 1/30/0 3/90/0 2/90/0 3/90/0 "},
        {"plays as text", R"({"error":0,"list":[{"plays":"7"},{"plays":"x"},{},{},{},{}]})",
         "7/90/0 3/90/0 3/90/0 3/90/0 3/90/0 3/90/0 "},
        {"time out of every range", R"({"error":0,"list":[{"time":1e999},{"time":-1e999},{"time":29},{"time":251},{},{}]})",
         defaults},
    };
    for (const auto& c : cases) {
        AdSetting* ads = new AdSetting();
        ads->parseSettings(json(custom));
        // An empty object puts its family back to the defaults, while an entry that is no object
        // leaves the family alone. So [7,"x",[],true,...] keeps 5/60/1, 10/250/0, 1/30/0 and
        // 3/90/0 from the custom reply.
        ads->parseSettings(json(c.reply));
        EXPECT_EQ(entries(ads), c.expected) << c.what;
        // The thresholds never follow the server.
        for (int family = 0; family < AdSetting::kFamilies; ++family) {
            EXPECT_EQ(ads->getPlaysThreshold(family), 3);
            EXPECT_FLOAT_EQ(ads->getTimeThreshold(family), 90.0f);
            EXPECT_FALSE(ads->needsBothThresholds(family));
        }
        ads->release();
    }
}

TEST_F(AdsTest, OnlyAGoodReplyOfAtMost64KiBIsStoredAndReadAtTheNextStart) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    AdSetting* ads = new AdSetting();
    // The list itself is well formed and would give 5 plays; the non-zero error alone keeps it
    // from being stored or used.
    ads->onSettingsReply("", json(R"({"error":3,"list":[{"plays":5},{},{},{},{},{}]})"));
    ads->onSettingsReply("", nullptr);
    EXPECT_EQ(store->getStringForKey(AdSetting::kSettingsKey, ""), "");
    EXPECT_EQ(ads->entry(0).plays, 3);

    ads->onSettingsReply("", json(R"({"error":0,"list":[{"plays":5},{},{},{},{},{}]})"));
    EXPECT_EQ(ads->entry(0).plays, 5);
    // Written by a worker.
    for (int i = 0; i < 200 && extension::ZHttpRequest::liveWorkers() > 0; ++i) extension::ZHttpRequest::waitForWorkerEnd(0.05);
    EXPECT_TRUE(onDisk(AdSetting::kSettingsKey));  // flushed
    const std::string stored = store->getStringForKey(AdSetting::kSettingsKey, "");

    // A reply over 64 KiB is neither stored nor used.
    ads->onSettingsReply("", json(R"({"error":0,"pad":")" + std::string(64 * 1024, 'x') +
                                  R"(","list":[{"plays":8},{},{},{},{},{}]})"));
    EXPECT_EQ(store->getStringForKey(AdSetting::kSettingsKey, ""), stored);
    EXPECT_EQ(ads->entry(0).plays, 5);
    ads->release();

    // A new start reads the stored reply.
    AdSetting* next = new AdSetting();
    // This object was given no reply, so 5 instead of the default 3 can only have come from the
    // store.
    EXPECT_EQ(next->entry(0).plays, 5);
    next->release();
}

TEST_F(AdsTest, AFullScreenAdIsDueAtThreePlaysOrNinetySeconds) {
    AdSetting* ads = new AdSetting();
    ads->addPlays(2);
    // Two plays less five would be -3; the counter stops at 0.
    ads->addPlays(-5);
    EXPECT_EQ(ads->getPlays(), 0);
    const struct {
        int plays;
        float seconds;
        bool due;
    } cases[] = {{2, 89.5f, false}, {3, 0, true}, {0, 90, true}, {2, 89.9f, false}, {10, 200, true}};
    for (const auto& c : cases) {
        // Both counters add up, so without this the 90 seconds of the third case would make the
        // fourth one due. Either threshold is enough and is met at exactly 3 or 90, while 2 plays
        // with 89.9 seconds are not enough.
        ads->resetCounters();
        ads->addPlays(c.plays);
        ads->addPlayTime(c.seconds);
        EXPECT_EQ(ads->isInterstitialDue(0), c.due) << c.plays << " plays, " << c.seconds << " s";
    }
    ads->release();
}

TEST_F(AdsTest, TheSecondAccountsShareComesFromTheClampedStoredPercentage) {
    m_ads->configerBannerId("banner", "first", 2, true);
    // A share of 30 takes draws 0 to 29. Absent, zero, negative and non-numeric values all act as
    // a share of 6: draw 5 goes to the second account and 6 to the first. 250 acts as 100, and
    // 30.5 is not read as 30, since draw 6 stays with the first.
    const struct {
        const char* stored;  // JSON value of "myKey"; null: absent
        int r;
        bool second;
    } cases[] = {
        {nullptr, 5, true}, {nullptr, 6, false}, {"0", 5, true},    {"0", 6, false},    {"30", 29, true},
        {"30", 30, false},  {"100", 99, true},   {"-4", 5, true},   {"-4", 6, false},   {"250", 99, true},
        {"\"abc\"", 5, true}, {"\"abc\"", 6, false}, {"30.5", 6, false},
    };
    for (const auto& c : cases) {
        std::string file = c.stored ? std::string(R"({"myKey":)") + c.stored + "}" : "{}";
        ASSERT_TRUE(PlatformFolder::writeFile(PlatformFolder::filePath("defaults.json"), file));
        // The file and the draw must both be in place before the two calls below, which between
        // them settle the unit.
        m_r = c.r;
        m_ads->init2();
        m_ads->prepareFullScreenAd();
        EXPECT_EQ(m_ads->fullScreenUnit(), c.second ? "second" : "first") << (c.stored ? c.stored : "absent") << " r " << c.r;
        // Ended as a failure on purpose: a ready, unused ad would be kept, and the next case could
        // not choose its unit afresh.
        m_network->finishLoad(false);
    }
    // Stored values are clamped as well.
    AdsGoogle::storeSecondAccountShare(250);
    EXPECT_EQ(AdsGoogle::secondAccountShare(), 100);
    AdsGoogle::storeSecondAccountShare(-3);
    // Stored and read back as plain 0, although the draw above treats a stored 0 as 6.
    EXPECT_EQ(AdsGoogle::secondAccountShare(), 0);
}

TEST_F(AdsTest, InterstitialRequestsArePacedAndAShowWaitsForTheLoad) {
    m_ads->configerBannerId("banner", "first", 2, true);
    EXPECT_EQ(takeCalls(), Calls{"load second-config"});
    // Fails the configuration load, so no ready ad is left to satisfy the preparations that
    // follow.
    m_network->finishLoad(false);

    // Four preparations during one load: the first and the fourth request.
    for (int i = 0; i < 4; ++i) m_ads->prepareFullScreenAd();
    // The second and third preparations ask for nothing, as a load is already under way; the
    // fourth asks again.
    EXPECT_EQ(takeCalls(), (Calls{"load first", "load first"}));
    m_network->finishLoad(true);
    m_ads->prepareFullScreenAd();  // a ready, unused ad is kept
    EXPECT_TRUE(takeCalls().empty());

    // A ready ad is presented at once; the play counters start again as it appears.
    AdSetting* counters = Sharer::sharedSharer()->getAdSetting();
    // Raised to 3 so that the reset to 0 on presentation can be seen.
    counters->addPlays(3);
    m_ads->showFullScreenAd(true);
    EXPECT_EQ(takeCalls(), Calls{"present first"});
    EXPECT_EQ(counters->getPlays(), 0);

    // Nothing loaded: the show waits for the load...
    m_ads->showFullScreenAd(true);
    // The ad just presented counts as used, so a new one has to be loaded.
    EXPECT_EQ(takeCalls(), Calls{"load first"});
    EXPECT_TRUE(m_ads->isShowPending());
    m_network->finishLoad(true);
    EXPECT_EQ(takeCalls(), Calls{"present first"});
    // ...unless it is cancelled before the ad arrives.
    m_ads->showFullScreenAd(true);
    m_ads->showFullScreenAd(false);
    m_network->finishLoad(true);
    // One load and no presentation: the cancelled show leaves the loaded ad in place, unused.
    EXPECT_EQ(takeCalls(), Calls{"load first"});
    EXPECT_FALSE(m_ads->interstitial()->hasBeenUsed());
}

TEST_F(AdsTest, TheBannerIsMadeOnceAndPlacedByPositionAndDevice) {
    // The centre is always half the width, and y is offset by half the banner's height. On a phone
    // that is 25 of 50: position 1 gives 25, position 2 gives 568 - 25 = 543, and position 0 gives
    // 284 - 25 = 259.
    const struct {
        bool phone;
        int position;
        float x, y;
    } cases[] = {
        {true, 0, 160, 284 - 25}, {true, 1, 160, 25},  {true, 2, 160, 568 - 25},
        {false, 0, 384, 512 - 45}, {false, 1, 384, 45}, {false, 2, 384, 1024 - 45},
    };
    for (const auto& c : cases) {
        // The new wrapper is built before the old one and its ads are destroyed. It gets no
        // scripted draw, which does no harm here because only the number of calls is checked, not
        // the units.
        m_ads = std::make_unique<AdsGoogle>();
        m_network->width = c.phone ? 320 : 768;
        m_network->height = c.phone ? 568 : 1024;
        m_ads->configerBannerId("b", "f", c.position, c.phone);
        m_ads->configerBannerId("b", "f", 5, c.phone);  // keeps the position
        m_ads->showAd(true);
        m_ads->showAd(true);
        ScriptedAdNetwork::Banner* banner = m_network->lastBanner;
        ASSERT_EQ(banner, m_ads->banner());
        // On a tablet the ad is 728 wide inside a banner as wide as the 768 view; on a phone both
        // are 320.
        EXPECT_FLOAT_EQ(banner->adWidth, c.phone ? 320 : 728);
        EXPECT_FLOAT_EQ(banner->width, c.phone ? 320 : 768);
        EXPECT_FLOAT_EQ(banner->height, c.phone ? 50 : 90);
        EXPECT_FLOAT_EQ(banner->x, c.x);
        EXPECT_FLOAT_EQ(banner->y, c.y) << c.phone << " " << c.position;
        m_ads->showAd(false);
        EXPECT_TRUE(banner->isHidden());
        m_network->finishLoad(false);
    }
    // Each case makes four calls: one load for each configerBannerId and one for each
    // showAd(true). Six cases give 24, so neither hiding the banner nor the failed load may start
    // another.
    EXPECT_EQ(takeCalls().size(), 6u * 2 /* config loads */ + 6u * 2 /* two banner loads */);
}

}  // namespace
