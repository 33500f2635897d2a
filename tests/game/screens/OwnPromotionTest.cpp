// Both promotions against the HTTP test server, in the window. The own promotion: the request
// and the frequency rule, the server's "no ads", installed apps and "recall", expiry, image
// names, a second show from the stored image, taps, and hostile replies. The sequel promotion:
// the switch from the server turns its icon, result image and popup on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/KTDictionary.h"
#include "extensions/ZHttpLib.h"
#include "game/ScreenTest.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/ValueUtils.h"
#include "game/ui/ScreenKit.h"
#include "game/core/GameLayer.h"
#include "game/core/GameResult.h"
#include "game/screens/GameOver.h"
#include "game/screens/HomeLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/services/CloudConfig.h"
#include "game/services/FileGetter.h"
#include "game/services/HttpNetwork.h"
#include "game/screens/NewAdLayer.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "game/services/ZAds.h"
#include "platform/KTFileUtils.h"
#include "scene/KTSprite.h"
#include "scene/KTPictureUpload.h"
#include "support/HttpTestServer.h"

namespace kite::test {
namespace {

// 2039-09-18, past the 32-bit seconds: an expiry read in 32 bits would be wrong here.
constexpr std::time_t kNow = 2200000000;
const std::string kPromotionImage = std::string(KITE_TEST_RES_DIR) + "/textures/kx2_ad_en.png";

// The JSON text as a string inside a server script.
std::string quoted(const std::string& json) {
    std::string out = "\"";
    for (char c : json) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct RecordingAdsDelegate : ZAdsInterstitialDelegate {
    void onAdLoaded(ZAdsInterstitial*, bool success) override { loaded.push_back(success); }
    void onAdShown(ZAdsInterstitial*) override {}
    void onAdAppInstalled(ZAdsInterstitial*) override { ++installed; }
    void onAdClosed(ZAdsInterstitial*) override {}
    void onAdClicked(ZAdsInterstitial*) override { ++clicked; }
    void onAdImageFailed(ZAdsInterstitial*, const std::string&) override {}
    void onAdRequestDone(bool) override {}
    std::vector<bool> loaded;
    int installed = 0, clicked = 0;
};

class OwnPromotionTest : public ScreenTest {
protected:
    void SetUp() override {
        m_windowWidth = kWidth / 2;
        m_windowHeight = kHeight / 2;
        m_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
        setenv("TZ", "UTC", 1);
        tzset();
        ScreenTest::SetUp();
        if (!m_skip.empty()) return;
        ServiceClock::useManual(static_cast<double>(kNow), 100);
        ZAdsInterstitial::resetProcessState();
        ServiceSettings::shared()->setText("own_promotion_unit", "tv1");
        if (!server.start()) {
            m_skip = "the HTTP test server did not start";
            return;
        }
        network()->setServerAddress(server.base());
        server.script("/img/a.png", R"({"file": ")" + kPromotionImage + R"("})");
    }
    void TearDown() override {
        if (!m_ended) settle();
        server.stop();
        extension::ZHttpRequest::setConnectTo("");
        ZAdsInterstitial::resetProcessState();
        ScreenTest::TearDown();
        if (m_tz.empty()) unsetenv("TZ");
        else setenv("TZ", m_tz.c_str(), 1);
        tzset();
    }

    HttpNetwork* network() { return Sharer::sharedSharer()->getHttpNetwork(); }
    ZAds* ads() { return Sharer::sharedSharer()->getAds(); }
    static bool idle(extension::ZHttpLib* queue) {
        return queue->activeRequests()->count() == 0 && queue->waitingRequests()->count() == 0 &&
               !queue->hasPendingJobs();
    }
    // Frames until every transfer has ended and been handed over (at most 20 s), and the
    // pictures they brought are uploaded.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            frames(1);
            if (transfersEnded() && KTPictureUpload::runningCount() == 0) return;
            extension::ZHttpRequest::waitForWorkerEnd(0.002);
        }
        ADD_FAILURE() << "transfers still running";
    }
    bool transfersEnded() {
        return extension::ZHttpRequest::liveWorkers() == 0 && idle(network()->queue()) &&
               idle(Sharer::sharedSharer()->getFileGetter()->queue());
    }
    // Frames until the ad is on screen (at most 20 s): a stored image is read on a worker.
    bool shownSoon() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!adLayer() && std::chrono::steady_clock::now() < deadline) {
            frames(1);
            extension::ZHttpRequest::waitForWorkerEnd(0.002);
        }
        return adLayer() != nullptr;
    }
    void reply(const std::string& json) { server.script("/", R"({"body": )" + quoted(json) + "}"); }
    KTDictionary* dictionary(const std::string& json) {
        return KTJSONConverter::sharedConverter()->dictionaryFromJSON(json);
    }
    std::string downloads(const std::string& name) { return path("data/tonvale/downloads/" + name); }
    ZAdsInterstitialLayer* adLayer() {
        return dynamic_cast<ZAdsInterstitialLayer*>(scene()->getChildByTag(ZAdsInterstitialLayer::kTag));
    }
    std::vector<std::string> events(const char* id) {
        std::vector<std::string> labels;
        for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) {
            if (e.id == id) labels.push_back(e.label);
        }
        return labels;
    }
    int today() { return breakDownTime(kNow, true).tm_yday; }

    HttpTestServer server;
    std::string m_tz;
    bool m_ended = false;  // the game was ended by the test: no more frames
};

TEST_F(OwnPromotionTest, TheRequestAndTheFrequencyRule) {
    SCREEN_OR_SKIP();
    reply(R"({"error": 1})");
    const int day = today();
    // The first rows run on a fresh store: neither key is stored yet.
    const struct {
        const char* name;
        int frequency;  // -1: not stored (counts as 1)
        int shownDay;   // -1: not stored
        std::time_t now;
        bool create;
        int requests;
    } rows[] = {
        {"once a day, never shown", -1, -1, kNow, true, 1},
        // The first of January: a day never stored is not day 0.
        {"1 January, never shown", -1, -1, 2177452800, true, 1},
        {"1 January, shown that day", 1, 0, 2177452800, true, 0},
        {"never", 0, -1, kNow, true, 0},
        {"once a day, shown today", 1, day, kNow, true, 0},
        {"once a day, shown yesterday", 1, day - 1, kNow, true, 1},
        {"no limit, shown today", 2, day, kNow, true, 1},
        {"the round's check makes none", 2, day - 1, kNow, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.frequency >= 0) store()->setIntegerForKey(ZAds::kFrequencyKey, row.frequency);
        if (row.shownDay >= 0) store()->setIntegerForKey(ZAds::kShownDayKey, row.shownDay);
        ServiceClock::setWall(static_cast<double>(row.now));
        const int before = server.count("/");
        auto* own = new ZAds();
        own->setShowPending(true);
        own->requestInterstitial(row.create);
        EXPECT_FALSE(own->isShowPending());
        settle();
        EXPECT_EQ(server.count("/") - before, row.requests);
        EXPECT_EQ(own->getInterstitial() != nullptr, row.requests == 1);
        own->release();
    }
    // The body: the nine fields, form-encoded in key order.
    const std::string lang = Sharer::sharedSharer()->getLocalizedString()->getLanguageCode();
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(server.requests().back().body,
              "channel=apl&h=900&lang=" + lang + "&lastId=0&pv=1&r=api%2Fzads&unit=tv1&ver=19&w=600&");
    EXPECT_EQ(events("ZAD_REQUEST"), std::vector<std::string>(4, "AD_FAILED"));
}

TEST_F(OwnPromotionTest, AnIdOfZeroMeansNoFurtherRequestThisRun) {
    SCREEN_OR_SKIP();
    reply(R"({"error": 0, "id": "0", "imageUrl": "http://127.0.0.1/img/a.png"})");
    ads()->requestInterstitial(true);
    settle();
    ZAdsInterstitial* ad = ads()->getInterstitial();
    ASSERT_NE(ad, nullptr);
    EXPECT_TRUE(ZAdsInterstitial::serverHasNoAds());
    EXPECT_EQ(ad->reply(), nullptr);
    ad->requestAd(true);
    ads()->setShowPending(true);
    ads()->showIfReady();
    settle();
    EXPECT_EQ(server.count("/"), 1);
    EXPECT_EQ(server.count("/img/a.png"), 0);
    EXPECT_EQ(events("ZAD_REQUEST"), std::vector<std::string>{"AD_GOT"});
}

// Which offers are kept (their image fetched) by the installed test, "recall" and "expire".
TEST_F(OwnPromotionTest, InstalledAppsRecallAndExpiry) {
    SCREEN_OR_SKIP();
    const std::string image = R"("imageUrl": "http://127.0.0.1/img/a.png")";
    const struct {
        const char* name;
        std::string fields;
        bool installed, seenBefore;
        bool kept;
        int installEvents;
    } rows[] = {
        {"installed", R"("game": "tv3")", true, false, false, 1},
        {"removed, no recall", R"("game": "tv3")", false, true, false, 1},
        {"removed, recall", R"("game": "tv3", "recall": true)", false, true, true, 1},
        {"never installed, scheme with a path", R"("game": "tv3://open/x")", false, false, true, 0},
        {"empty game", R"("game": "")", false, false, false, 0},
        {"expired", R"("expire": 2199999999)", false, false, false, 0},
        {"expires later", R"("expire": 2200000100)", false, false, true, 0},
        {"expires at 2^40", R"("expire": 1099511627776)", false, false, true, 0},
        {"expire out of range", R"("expire": 1e300)", false, false, true, 0},
        {"expire 0", R"("expire": 0)", false, false, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServiceSettings::shared()->setList("installed_schemes", row.installed ? std::vector<std::string>{"tv3"}
                                                                             : std::vector<std::string>{});
        store()->setBoolForKey("in_tv3", row.seenBefore);
        MobClickCpp::reset();
        auto* own = new ZAds();
        ZAdsInterstitial* ad = ZAdsInterstitial::create("tv1", "en", KTSize(600, 900), "apl", "19", own);
        const int fetched = server.count("/img/a.png");
        ad->onAdReply(nullptr, dictionary(R"({"error": 0, "id": 5, )" + image + ", " + row.fields + "}"));
        settle();
        EXPECT_EQ(ad->reply() != nullptr, row.kept);
        EXPECT_EQ(server.count("/img/a.png") > fetched, row.kept) << "fetched only when kept";
        if (row.installed) {
            EXPECT_TRUE(reopenedStore()->getBoolForKey("in_tv3", false));
        }
        EXPECT_EQ(static_cast<int>(events("ZAD_INSTALL").size()), row.installEvents);
        if (row.installEvents) {
            EXPECT_EQ(events("ZAD_INSTALL").back(), "install_5");
        }
        ad->release();
        own->release();
        std::filesystem::remove(downloads("zad5.png"));  // the next row fetches again
    }
}

// The image is stored as zad<id>.png or .jpg by its address, decoded by its bytes; the ad shows,
// closes, and shows again from the stored file without a new request.
TEST_F(OwnPromotionTest, ImageNamesAShowAndASecondShowFromTheStoredImage) {
    SCREEN_OR_SKIP();
    server.script("/img/b.webp", R"({"file": ")" + kPromotionImage + R"("})");
    server.script("/img/c.PNG", R"({"file": ")" + kPromotionImage + R"("})");
    for (const auto& [url, name] : std::vector<std::pair<std::string, std::string>>{
             {"/img/c.PNG", "zad7.png"}, {"/img/b.webp", "zad7.jpg"}}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ZAdsInterstitial::imageName(7, server.base() + url), name);
        RecordingAdsDelegate delegate;
        ZAdsInterstitial* ad = ZAdsInterstitial::create("tv1", "en", KTSize(600, 900), "apl", "19", &delegate);
        ad->onAdReply(nullptr, dictionary(R"({"error": 0, "id": 7, "imageUrl": ")" + server.base() + url + "\"}"));
        settle();
        EXPECT_TRUE(std::filesystem::exists(downloads(name)));
        EXPECT_EQ(delegate.loaded, std::vector<bool>{true});
        EXPECT_TRUE(ad->hasImage());
        ad->release();
    }

    reply(R"({"error": 0, "id": 9, "imageUrl": ")" + server.base() + R"(/img/a.png"})");
    ads()->requestInterstitial(true);
    ads()->setShowPending(true);
    settle();
    ZAdsInterstitialLayer* layer = adLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(ads()->isShowPending());
    EXPECT_EQ(events("ZAD_SHOW"), std::vector<std::string>{"show_9"});
    EXPECT_EQ(reopenedStore()->getIntegerForKey(ZAds::kShownDayKey, -1), today());
    // Laid out by the shared rule, the marks inside the image's bottom corners.
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    KTSprite* image = layer->getImage();
    const KTSize content = image->getContentSize();
    const float s = ScreenKit::displayScale();
    const float width = NewAdLayer::fittedWidth(KTSize(content.width / s, content.height / s), win);
    EXPECT_FLOAT_EQ(image->getScale(), width / content.width);
    const float height = content.height * image->getScale();
    EXPECT_NEAR(layer->getCloseButton()->getPositionX(), win.width / 2 - width / 2 + 10, 1e-3);
    EXPECT_NEAR(layer->getValidate()->getPositionY(), win.height / 2 - height / 2 + 10, 1e-3);
    EXPECT_EQ(layer->getCloseButton()->getOpacity(), 200);
    seconds(0.35);
    clickNode(layer->getCloseButton());
    seconds(0.3);
    EXPECT_EQ(adLayer(), nullptr);
    ZAdsInterstitial* ad = ads()->getInterstitial();
    EXPECT_FALSE(ad->hasImage());
    ASSERT_NE(ad->reply(), nullptr);

    // Again: answered from the stored file (read on a worker), no request of any kind.
    const size_t requests = server.requests().size();
    ads()->setShowPending(true);
    ads()->showIfReady();
    EXPECT_TRUE(shownSoon());
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(events("ZAD_SHOW").size(), 2u);
}

// Escape closes the ad as its close button does, and the screen under it hears nothing, also
// while the ad slides out.
TEST_F(OwnPromotionTest, EscapeClosesTheAdAndReachesNothingUnderIt) {
    SCREEN_OR_SKIP();
    BackKeyCounter* under = BackKeyCounter::create();
    ASSERT_NE(under, nullptr);
    scene()->addChildAtZ(under, 50);
    reply(R"({"error": 0, "id": 5, "imageUrl": ")" + server.base() + R"(/img/a.png"})");
    ads()->startFromHome();
    settle();
    ASSERT_NE(adLayer(), nullptr);
    seconds(0.35);
    pressEscape();
    ASSERT_NE(adLayer(), nullptr);
    EXPECT_TRUE(adLayer()->isClosing());
    pressEscape();
    seconds(0.3);
    EXPECT_EQ(adLayer(), nullptr);
    EXPECT_EQ(under->backs, 0);
    EXPECT_FALSE(ads()->getInterstitial()->hasImage());
    under->removeFromParentWithCleanup(true);
}

// The picture is made into textures a strip a frame after it arrives: until the last strip is
// in, the ad is still loading, has no image and does not show, and the delegate hears nothing.
TEST_F(OwnPromotionTest, TheAdIsNotLoadedUntilItsPictureIsUploaded) {
    SCREEN_OR_SKIP();
    RecordingAdsDelegate delegate;
    ZAdsInterstitial* ad = ZAdsInterstitial::create("tv1", "en", KTSize(600, 900), "apl", "19", &delegate);
    ad->onAdReply(nullptr, dictionary(R"({"error": 0, "id": 12, "imageUrl": ")" + server.base() + R"(/img/a.png"})"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(transfersEnded() && ad->picture()) && std::chrono::steady_clock::now() < deadline) {
        frames(1);
        extension::ZHttpRequest::waitForWorkerEnd(0.002);
    }
    ASSERT_NE(ad->picture(), nullptr);
    ASSERT_GT(ad->picture()->getStripCount(), 1u);
    int strips = 0;
    while (!ad->picture()->isComplete() && strips < 1000) {
        EXPECT_TRUE(ad->isLoading());
        EXPECT_FALSE(ad->hasImage());
        EXPECT_FALSE(ad->show());
        EXPECT_TRUE(delegate.loaded.empty());
        frames(1);
        ++strips;
    }
    EXPECT_EQ(static_cast<size_t>(strips), ad->picture()->getStripCount());
    EXPECT_FALSE(ad->isLoading());
    EXPECT_EQ(delegate.loaded, std::vector<bool>{true});
    ASSERT_TRUE(ad->show());
    // Shown whole: the picture sprite holds every strip.
    EXPECT_EQ(adLayer()->getImage()->getChildrenCount(), ad->picture()->getStripCount());
    adLayer()->close(false);
    frames(3);
    EXPECT_EQ(adLayer(), nullptr);
    EXPECT_EQ(ad->picture(), nullptr);
    ad->release();
}

// The game ends while the ad's picture is still being uploaded: the end purges the director
// first, and neither the interstitial, which goes later with the service locator, nor the
// records written after it make a director or file utilities anew.
TEST_F(OwnPromotionTest, TheGameEndingWhileThePictureUploadsMakesNoSharedObjectAnew) {
    SCREEN_OR_SKIP();
    reply(R"({"error": 0, "id": 6, "imageUrl": ")" + server.base() + R"(/img/a.png"})");
    ads()->startFromHome();
    ZAdsInterstitial* ad = ads()->getInterstitial();
    ASSERT_NE(ad, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ad->picture() && std::chrono::steady_clock::now() < deadline) {
        frames(1);
        extension::ZHttpRequest::waitForWorkerEnd(0.002);
    }
    ASSERT_NE(ad->picture(), nullptr);
    ASSERT_FALSE(ad->picture()->isComplete());
    ASSERT_GT(KTPictureUpload::runningCount(), 0u);
    m_ended = true;
    m_controller->shutdown();
    ASSERT_FALSE(KTDirector::hasSharedDirector());
    EXPECT_FALSE(KTFileUtils::hasSharedFileUtils());  // the ads' last records are written all the same
    delete m_app;  // the application's end: the service locator goes with it
    m_app = nullptr;
    EXPECT_FALSE(KTDirector::hasSharedDirector());
    EXPECT_FALSE(KTFileUtils::hasSharedFileUtils());
    EXPECT_EQ(KTPictureUpload::runningCount(), 0u);
    // The analytics kit's last record reached its log in the test's folder.
    const std::string analytics = platformFile("analytics.jsonl");
    EXPECT_NE(analytics.find("\"end\"", analytics.rfind('{')), std::string::npos) << analytics;
}

// Started as the home screen starts it (with "own_promotion" on): shown once ready; once a day;
// a round's ad check clears the pending show.
TEST_F(OwnPromotionTest, StartedFromHomeItShowsWhenReadyOnceADay) {
    SCREEN_OR_SKIP();
    reply(R"({"error": 0, "id": 4, "imageUrl": ")" + server.base() + R"(/img/a.png"})");
    ads()->startFromHome();
    EXPECT_TRUE(ads()->isShowPending());
    settle();
    ASSERT_NE(adLayer(), nullptr);
    EXPECT_FALSE(ads()->isShowPending());
    seconds(0.35);
    clickNode(adLayer()->getCloseButton());
    seconds(0.3);
    ASSERT_EQ(adLayer(), nullptr);
    ads()->startFromHome();  // shown today: nothing
    EXPECT_FALSE(ads()->isShowPending());
    EXPECT_EQ(adLayer(), nullptr);
    // The next day it comes again, from the stored image (read on a worker); a round's check
    // clears a pending show.
    ServiceClock::setWall(static_cast<double>(kNow + 86400));
    ads()->startFromHome();
    EXPECT_TRUE(shownSoon());
    EXPECT_EQ(server.count("/"), 1);
    ads()->setShowPending(true);
    ads()->requestInterstitial(false);
    EXPECT_FALSE(ads()->isShowPending());
}

// A tap on the image opens the store page, else the link, else nothing (no click event); the
// ad closes either way.
TEST_F(OwnPromotionTest, ATapOpensTheStorePageOrTheLinkOrNothing) {
    SCREEN_OR_SKIP();
    const struct {
        const char* fields;
        int storePages;
        std::vector<std::string> links;
        int clicks;
    } rows[] = {
        {R"("appid": "tv3app", "url": "https://tv3.example/")", 1, {}, 1},
        {R"("url": "https://tv3.example/get")", 0, {"https://tv3.example/get"}, 1},
        {R"("appid": "")", 0, {}, 0},
    };
    int id = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fields);
        MobClickCpp::reset();
        ++id;
        auto* own = new ZAds();
        ZAdsInterstitial* ad = ZAdsInterstitial::create("tv1", "en", KTSize(600, 900), "apl", "19", own);
        ad->onAdReply(nullptr, dictionary("{\"error\": 0, \"id\": " + std::to_string(id) + ", \"imageUrl\": \"" +
                                          server.base() + "/img/a.png\", " + row.fields + "}"));
        settle();
        ASSERT_TRUE(ad->show());
        seconds(0.35);
        const size_t linksBefore = openedLinks().size();
        const int pagesBefore = storePages("product");
        clickNode(adLayer()->getImage());
        frames(1);
        EXPECT_EQ(adLayer(), nullptr);
        EXPECT_EQ(storePages("product") - pagesBefore, row.storePages);
        const std::vector<std::string> links = openedLinks();
        EXPECT_EQ(std::vector<std::string>(links.begin() + linksBefore, links.end()), row.links);
        EXPECT_EQ(static_cast<int>(events("ZAD_CLICK").size()), row.clicks);
        ad->release();
        own->release();
    }
}

// Hostile fields: nothing opened, fetched or stored.
TEST_F(OwnPromotionTest, HostileRepliesOpenFetchAndStoreNothing) {
    SCREEN_OR_SKIP();
    const std::string image = "\"imageUrl\": \"" + server.base() + "/img/a.png\"";
    const std::string longGame(300, 'a');
    const struct {
        std::string fields;
        bool kept;  // the offer is kept (its image may load)
    } rows[] = {
        {image + R"(, "url": "file:///etc/passwd")", true},
        {image + R"x(, "url": "javascript:alert(1)")x", true},
        {image + R"(, "url": "https://a.example/x y")", true},
        {image + R"(, "url": "https://a.example/)" + std::string(2048, 'x') + "\"", true},
        {image + R"(, "appid": "a b")", true},
        {image + R"(, "appid": "../../x")", true},
        {image + R"(, "game": "../x")", false},
        {image + R"(, "game": ")" + longGame + "\"", false},
        {image + R"(, "game": "tv3://../../etc")", false},
        {R"("imageUrl": "ftp://127.0.0.1/img/a.png")", true},
        {R"("imageUrl": "http://other.example/img/a.png")", true},
        {R"("imageUrl": "file:///etc/passwd")", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fields.substr(0, 120));
        MobClickCpp::reset();
        RecordingAdsDelegate delegate;
        const size_t requests = server.requests().size();
        ZAdsInterstitial* ad = ZAdsInterstitial::create("tv1", "en", KTSize(600, 900), "apl", "19", &delegate);
        ad->onAdReply(nullptr, dictionary(R"({"error": 0, "id": 3, )" + row.fields + "}"));
        settle();
        EXPECT_EQ(ad->reply() != nullptr, row.kept);
        ad->onAdTapped();
        EXPECT_EQ(delegate.clicked, 0);
        EXPECT_TRUE(openedLinks().empty());
        EXPECT_EQ(storePages("product"), 0);
        // Only the one good image address may have been fetched.
        for (size_t i = requests; i < server.requests().size(); ++i) EXPECT_EQ(server.requests()[i].path, "/img/a.png");
        ad->release();
    }
    EXPECT_FALSE(std::filesystem::exists(path("data/tonvale/platform/urls.log")));
    EXPECT_FALSE(store()->getBoolForKey(("in_" + longGame).c_str(), false));
    EXPECT_FALSE(store()->getBoolForKey("in_../x", false));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(downloads("")))) {
        EXPECT_EQ(entry.path().filename(), "zad3.png");
    }
}

}  // namespace
}  // namespace kite::test

namespace kite::test {
namespace {

using SequelPromotionWindowTest = OwnPromotionTest;

// The switch fetched from a local server turns the sequel's home icon, result image and popup
// on, within their limits.
TEST_F(SequelPromotionWindowTest, TheSwitchFromTheServerBringsTheIconTheResultImageAndThePopup) {
    SCREEN_OR_SKIP();
    server.script("/g", R"({"body": "1|0"})");
    CloudConfig::sharedConfig()->setSwitchAddress(server.base());
    auto* home = dynamic_cast<HomeLayer*>(scene()->getChildByTag(ScreenTag::kHome));
    ASSERT_NE(home, nullptr);
    auto resultPromotion = [&] {
        GameResult r;
        r.mode = kModeZen;
        r.score = 3;
        GameOver* over = GameOver::createWithResult(r);
        return over && over->getChildByTag(ScreenTag::kResultPromotion) != nullptr;
    };
    home->showPromotionIcon();  // no switch yet: no icon; the switch is asked for
    EXPECT_EQ(home->getChildByTag(ScreenTag::kPromotionMenu), nullptr);
    EXPECT_FALSE(resultPromotion());
    settle();
    EXPECT_EQ(server.count("/g"), 1);
    home->showPromotionIcon();
    EXPECT_NE(home->getChildByTag(ScreenTag::kPromotionMenu), nullptr);
    EXPECT_TRUE(resultPromotion());
    ASSERT_TRUE(NewAdLayer::shouldShowPopup());
    ASSERT_NE(NewAdLayer::create(0), nullptr);
    frames(1);
    EXPECT_NE(scene()->getChildByTag(NewAdLayer::kTag), nullptr);
    EXPECT_FALSE(NewAdLayer::shouldShowPopup());  // not again within a day
    // Followed three times: gone everywhere.
    store()->setIntegerForKey(NewAdLayer::kClicksKey, 3);
    home->showPromotionIcon();
    EXPECT_EQ(home->getChildByTag(ScreenTag::kPromotionMenu), nullptr);
    EXPECT_FALSE(resultPromotion());
    ServiceClock::setWall(static_cast<double>(kNow + 2 * 86400));
    EXPECT_FALSE(NewAdLayer::shouldShowPopup());
    // The switch was asked for once: at most every 300 s, in 2039 too.
    settle();
    EXPECT_EQ(server.count("/g"), 1);
}

}  // namespace
}  // namespace kite::test
