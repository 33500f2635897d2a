#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "extensions/ZHttpLib.h"
#include "game/core/Sharer.h"
#include "game/core/ValueUtils.h"
#include "game/services/AdSetting.h"
#include "game/services/CloudConfig.h"
#include "game/services/FileGetter.h"
#include "game/services/GameServices.h"
#include "game/services/HttpNetwork.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ZAds.h"
#include "game/core/KTJSONConverter.h"
#include "platform/KTImage.h"
#include "platform/KTPlist.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTFileUtilsLinux.h"
#include "support/HttpTestServer.h"
#include "support/FolderSwap.h"

using namespace kite;
using namespace kite::extension;

namespace {

constexpr const char* kAdSettingsBody = "lang=en&mode=6&platformId=apl&pv=2&r=api%2Fadset&version=19&";

// 2026-01-01 00:00:00 UTC plus a day of the year (0-based) and seconds.
std::time_t dayTime(int yday, int seconds) { return 1767225600 + yday * 86400 + seconds; }

class Target : public KTObject {
public:
    struct Call {
        std::string tag, path;
        bool duringCall;
    };
    void onFile(const std::string& tag, const std::string& path) { files.push_back({tag, path, inCall}); }
    void onReply(ZHttpExtraInfo* info, KTDictionary* reply) {
        replies.push_back(reply ? intFromObject(reply->objectForKey("error"), -99) : -100);
    }
    void onSettings(const std::string& tag, KTDictionary* settings) { settingsCalls.push_back(settings != nullptr); }
    void onPicture(const std::string& tag, KTImage* image) {
        pictures.push_back(image ? std::to_string(image->getWidth()) + "x" + std::to_string(image->getHeight()) : "");
        picturesDuringCall += inCall ? 1 : 0;
    }
    std::vector<std::string> pictures;  // "WxH", or "" for none
    int picturesDuringCall = 0;
    std::vector<Call> files;
    std::vector<int> replies;
    std::vector<bool> settingsCalls;
    bool inCall = false;
};

class GameHttpTest : public test::HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        m_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
        setenv("TZ", "UTC", 1);
        tzset();
        ServiceSettings::purge();
        ServiceClock::useManual(static_cast<double>(now), 0);
        MobClickCpp::reset();
        GameServices::install();
        target = new Target();
    }
    void releaseFixtures() override {
        target->release();
        Sharer::purgeSharer();
        CloudConfig::purgeSharedConfig();
        ServiceClock::useSystem();
        ServiceSettings::purge();
        MobClickCpp::reset();
        if (m_tz.empty()) unsetenv("TZ");
        else setenv("TZ", m_tz.c_str(), 1);
        tzset();
    }

    HttpNetwork* network() { return Sharer::sharedSharer()->getHttpNetwork(); }
    FileGetter* getter() { return Sharer::sharedSharer()->getFileGetter(); }
    KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    std::string downloads(const std::string& name = "") { return path("data/tonvale/downloads/" + name); }

    // Sends one game-server request; returns the reply's "error" (-100 for none).
    int request(const std::string& tag, long timeout = 20) {
        ZHttpRequest* r = network()->buildRequest(tag, {{"r", tag}}, target,
                                                  http_reply_selector(Target::onReply), nullptr, nullptr);
        if (!r) return -101;
        r->setTimeout(timeout);
        const size_t before = target->replies.size();
        if (!network()->send(r)) return -102;
        settle();
        if (target->replies.size() == before) return -100;
        return target->replies.back();
    }
    // Runs frames until the game server's queue is empty (a maintenance reply calls nobody).
    void settle() {
        test::pumpFrames([&] {
            return network()->queue()->activeRequests()->count() == 0 &&
                   network()->queue()->waitingRequests()->count() == 0;
        });
    }
    // Downloads url as name; returns the path the callback got ("?" for no callback).
    std::string download(const std::string& url, const std::string& name, bool force = true) {
        const size_t before = target->files.size();
        getter()->getFile(url, name, target, http_file_selector(Target::onFile), force);
        if (!test::pumpFrames([&] { return target->files.size() > before; }, 30)) return "?";
        return target->files.back().path;
    }
    // Asks for url as a picture named name; "WxH" of the image the callback got, "" for none, "?"
    // for no callback.
    std::string picture(const std::string& url, const std::string& name) {
        const size_t before = target->pictures.size();
        target->inCall = true;
        getter()->getPicture(url, name, target, http_picture_selector(Target::onPicture));
        target->inCall = false;
        if (!test::pumpFrames([&] { return target->pictures.size() > before; }, 30)) return "?";
        return target->pictures.back();
    }
    std::string record(const std::string& name) {
        return store()->getStringForKey((std::string(ZHttpFileLib::kRecordPrefix) + name).c_str(), "");
    }
    // What the download folder holds that no record accounts for (a file of another length than
    // its record's counts whole), once the workers have removed what they were given.
    uint64_t unreferencedBytes() {
        uint64_t bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(downloads())) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            ZHttpFileLib::Record stored;
            const bool referenced = name[0] != '.' && ZHttpFileLib::parseRecord(record(name), &stored) &&
                                    stored.length == entry.file_size();
            if (!referenced) bytes += entry.file_size();
        }
        return bytes;
    }

    void setNow(std::time_t t) {
        now = t;
        ServiceClock::setWall(static_cast<double>(t));
    }
    std::time_t now = dayTime(100, 12 * 3600);
    Target* target = nullptr;
    std::string m_tz;
};

// Each row as a game-server request and as a download. Replies: the reply's "error"; downloads:
// whether a file was stored (with its size) and recorded. "old" rows start from a stored file
// of the same name, which a failure keeps.
TEST_F(GameHttpTest, FaultInjectionTable) {
    ASSERT_TRUE(server.start());
    network()->setServerAddress(server.base());
    getter()->queue()->setDownloadTimeout(2);
    struct Row {
        const char* name;
        std::string action;
        int error;           // the game-server reply's "error"
        long storedSize;     // -1: nothing stored (callback "")
        bool timeoutOne = false;
        bool refused = false;
    };
    const std::string json = R"({\"error\": 0, \"a\": [1, 2]})";
    const std::vector<Row> rows = {
        {"object", R"({"body": ")" + json + R"("})", 0, 25},
        {"array", R"({"body": "[1,2]"})", -2, 5},
        {"leading space", R"({"body": " {}"})", -2, 3},
        {"cut json", R"({"body": "{\"error\": 0"})", -2, 11},
        {"404 with body", R"({"status": 404, "body": "{\"error\": 0}"})", -1, -1},
        {"redirect to a file", R"({"status": 302, "location": "file:///etc/passwd", "body": "{}"})", -1, -1},
        {"redirect to loopback", R"({"status": 302, "location": "/never", "body": "{}"})", -1, -1},
        {"gzip", R"({"body": ")" + json + R"(", "gzip": true})", 0, 25},
        {"gzip bomb", R"({"zeros": 33554432, "gzip": true})", -1, -1},
        {"2 GiB announced", R"({"body": "{}", "length": 2147483648})", -1, -1},
        {"endless chunks", R"({"endless": true})", -1, -1},
        {"stall", R"({"stall": 3, "body": "{\"error\": 0}"})", -1, -1, true},
        {"no reply", R"({"no_reply": true})", -1, -1},
        {"short body", R"({"bytes": 1000, "length": 2000, "close_after": 1000})", -1, -1},
        {"reset", R"({"reset": true})", -1, -1},
        {"refused port", R"({"body": "{}"})", -1, -1, false, true},
        {"empty 200", R"({"body": ""})", -2, -1},
        {"30 KiB with NULs", R"({"bytes": 30720})", -2, 30720},
        // A file is not asked for compressed: a gzip stream cut short (which libcurl takes for
        // whole) never reaches the cache.
        {"truncated gzip", R"({"bytes": 30000, "gzip": true, "gzip_cut": 250})", -2, 30000},
        {"chunked", R"({"body": ")" + json + R"(", "chunked": true})", 0, 25},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = "/row" + std::to_string(n);
        const std::string name = "row" + std::to_string(n++);
        server.script(path, row.action);
        server.script(path + "/", row.action);  // the game server's address ends in "/?"
        // A file stored earlier under the name, from another address.
        server.script("/old", R"({"body": "old file"})");
        ASSERT_EQ(download(server.base() + "/old", name), downloads(name));
        const std::string oldRecord = record(name);
        if (row.refused) ZHttpRequest::setConnectTo("::127.0.0.1:1");

        network()->setServerAddress(server.base() + path);
        EXPECT_EQ(request(name, row.timeoutOne ? 1 : 20), row.error);
        const std::string got = download(server.base() + path, name);
        if (row.refused) ZHttpRequest::setConnectTo("::127.0.0.1:" + std::to_string(server.port()));

        if (row.storedSize >= 0) {
            EXPECT_EQ(got, downloads(name));
            EXPECT_EQ(static_cast<long>(std::filesystem::file_size(downloads(name))), row.storedSize);
            EXPECT_NE(record(name), oldRecord);
            EXPECT_EQ(getter()->queue()->storedFile(name, server.base() + path), downloads(name));
        } else {
            EXPECT_EQ(got, "");
            EXPECT_EQ(record(name), oldRecord);
            if (std::string(row.name) == "empty 200") {
                EXPECT_FALSE(std::filesystem::exists(downloads(name)));  // an empty body removes the file
            } else {
                EXPECT_EQ(test::readFile(downloads(name)), "old file");
            }
        }
    }
    EXPECT_EQ(server.count("/never"), 0);  // redirects are not followed
    // Replaced and failed files are removed by a worker: none is left once the workers are done.
    ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
    for (const auto& entry : std::filesystem::directory_iterator(downloads()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left: " << entry.path();
}

TEST_F(GameHttpTest, BodiesAtTheCapPassAndOneByteOverFails) {
    ASSERT_TRUE(server.start());
    const std::string head = R"({\"error\": 0, \"pad\": \")";
    const size_t fill = ZHttpRequest::kReplyCap - 23;  // {"error": 0, "pad": "...."} of exactly the cap
    server.script("/atcap", R"({"body": ")" + head + std::string(fill, 'x') + R"(\"}"})");
    server.script("/over", R"({"body": ")" + head + std::string(fill + 1, 'x') + R"(\"}"})");
    server.script("/file-atcap", R"({"bytes": 16777216})");
    server.script("/file-over", R"({"bytes": 16777217})");
    server.script("/atcap/", R"({"body": ")" + head + std::string(fill, 'x') + R"(\"}"})");
    server.script("/over/", R"({"body": ")" + head + std::string(fill + 1, 'x') + R"(\"}"})");
    network()->setServerAddress(server.base() + "/atcap");
    EXPECT_EQ(request("atcap"), 0);
    network()->setServerAddress(server.base() + "/over");
    EXPECT_EQ(request("over"), -1);
    EXPECT_EQ(download(server.base() + "/file-atcap", "big"), downloads("big"));
    EXPECT_EQ(std::filesystem::file_size(downloads("big")), 16777216u);
    EXPECT_EQ(download(server.base() + "/file-over", "big2"), "");
    EXPECT_FALSE(std::filesystem::exists(downloads("big2")));
}

TEST_F(GameHttpTest, AdSettingsArriveOnceADayAndAreStored) {
    ASSERT_TRUE(server.start());
    server.script("/", R"({"body": "{\"error\": 0, \"list\": [{\"plays\": 4}, {}, {}, {}, {}, {}]}"})");
    std::filesystem::create_directories(path("data/tonvale"));
    std::ofstream(path("data/tonvale/services.json")) << R"({"game_server": ")" << server.base() << R"("})";
    ServiceSettings::purge();
    AdSetting* ads = Sharer::sharedSharer()->getAdSetting();
    network()->setDelay(3600);

    ASSERT_TRUE(ads->requestSettings());
    ASSERT_TRUE(test::pumpFrames([&] { return !store()->getStringForKey(AdSetting::kSettingsKey, "").empty(); }));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/");
    EXPECT_EQ(log[0].body, kAdSettingsBody);
    EXPECT_EQ(log[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    store()->waitForWrites();  // the file is written off the frame
    EXPECT_NE(test::readFile(store()->getStoreFilePath()).find("constAdDatakey"), std::string::npos);  // flushed
    EXPECT_EQ(store()->getIntegerForKey("lastGetAdDay", -1), 100);
    ASSERT_FALSE(MobClickCpp::recentEvents().empty());
    EXPECT_EQ(MobClickCpp::recentEvents().back().id, "network");
    EXPECT_EQ(MobClickCpp::recentEvents().back().label, "adsetting_good");

    EXPECT_FALSE(ads->requestSettings());  // done today
    setNow(dayTime(102, 0));
    server.script("/", R"({"body": "{\"error\": 3}"})");
    ASSERT_TRUE(ads->requestSettings());
    ASSERT_TRUE(test::pumpFrames([&] { return MobClickCpp::recentEvents().back().label == "adsetting_error"; }));
    EXPECT_EQ(store()->getIntegerForKey("lastGetAdDay", -1), 100);  // a failure marks nothing
    EXPECT_NE(store()->getStringForKey(AdSetting::kSettingsKey, "").find("\"plays\""), std::string::npos);

    // The caller's callback gets null after an error.
    ASSERT_TRUE(network()->requestAdSettings(target, http_caller_selector(Target::onSettings)));
    ASSERT_TRUE(test::pumpFrames([&] { return target->settingsCalls.size() == 1; }));
    EXPECT_FALSE(target->settingsCalls[0]);
}

// Good ad settings are stored as the server sent them (not printed again), and the settings file
// is written off the frame that takes them (by the store's writer thread); a new start reads them.
TEST_F(GameHttpTest, AdSettingsAreStoredAsSentAndWrittenOffTheFrame) {
    ASSERT_TRUE(server.start());
    const std::string sent = "{\"list\": [{\"plays\": 4, \"time\": 1.2e2}, {}, {}, {}, {}, {\"aao\": true}],\r\n"
                             " \"error\": 0.0, \"note\": \"caf\\u00e9 \\/\"}  ";
    std::ofstream(path("adset.json"), std::ios::binary) << sent;
    server.script("/", R"({"file": ")" + path("adset.json") + R"("})");
    network()->setServerAddress(server.base());
    std::mutex mutex;
    std::vector<std::thread::id> writers;
    KTUserDefault::setFileWriter([&](const std::string& file, const std::string& contents) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            writers.push_back(std::this_thread::get_id());
        }
        return KTPlist::writeFileAtomically(file, contents);
    });
    struct WriterReset {
        ~WriterReset() {
            KTUserDefault::sharedUserDefault()->waitForWrites();
            KTUserDefault::setFileWriter(nullptr);
        }
    } writerReset;
    AdSetting* ads = Sharer::sharedSharer()->getAdSetting();

    ASSERT_TRUE(ads->requestSettings());
    ASSERT_TRUE(test::pumpFrames([&] { return !store()->getStringForKey(AdSetting::kSettingsKey, "").empty(); }));
    EXPECT_EQ(store()->getStringForKey(AdSetting::kSettingsKey, ""), sent);
    EXPECT_EQ(ads->entry(0).plays, 4);
    EXPECT_EQ(ads->entry(0).time, 120.0f);
    EXPECT_TRUE(ads->entry(5).aao);
    // Neither the day nor the settings reached the file in the frame: the writer wrote them.
    store()->waitForWrites();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_FALSE(writers.empty());
        for (const auto& writer : writers) EXPECT_NE(writer, std::this_thread::get_id());
    }

    KTUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(store()->getStringForKey(AdSetting::kSettingsKey, ""), sent);
    EXPECT_EQ(store()->getIntegerForKey("lastGetAdDay", -1), 100);
    AdSetting* restarted = new AdSetting();
    EXPECT_EQ(restarted->entry(0).plays, 4);
    EXPECT_EQ(restarted->entry(0).time, 120.0f);
    EXPECT_TRUE(restarted->entry(5).aao);
    restarted->release();
}

TEST_F(GameHttpTest, NoAddressSendsNothing) {
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(Sharer::sharedSharer()->getAdSetting()->requestSettings());
    CloudConfig::sharedConfig()->requestSwitch();
    network()->setServerAddress("http://games.example");  // plain http off the machine: refused
    EXPECT_EQ(network()->requestUrl(), "");
    EXPECT_EQ(request("x"), -101);
    test::runFrames(3);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(store()->getIntegerForKey(CloudConfig::kRequestTimeKey, 0), 0);
}

TEST_F(GameHttpTest, TheDayRule) {
    const struct {
        int saved;  // -1: never saved
        int yday, seconds;
        bool done;
    } cases[] = {
        {100, 100, 10, true},          {100, 101, 600, true},   {100, 101, 3601, false},
        {100, 101, 3600, false},       {100, 102, 0, false},    {364, 0, 0, false},
        {-1, 100, 0, false},           {0, 0, 0, true},
    };
    for (const auto& c : cases) {
        const char* key = c.saved >= 0 ? "lastGetAdDay" : "neverSaved";
        if (c.saved >= 0) store()->setIntegerForKey(key, c.saved);
        setNow(dayTime(c.yday, c.seconds));
        EXPECT_EQ(network()->isDoneToday(key, 3600), c.done)
            << "saved " << c.saved << " day " << c.yday << " at " << c.seconds;
    }
}

TEST_F(GameHttpTest, MaintenancePausesSendingAndReconnectIsClamped) {
    ASSERT_TRUE(server.start());
    network()->setServerAddress(server.base());
    server.script("/", R"({"body": "{\"error\": 1000, \"reconnect\": 120}"})");
    const std::time_t start = now;
    EXPECT_EQ(request("first", 20), -100);  // maintenance: the request's own callback is not called
    EXPECT_EQ(network()->maintenanceNotices(), 1);
    EXPECT_EQ(network()->resumeTime(), static_cast<uint64_t>(start + 120));
    setNow(start + 60);
    EXPECT_EQ(request("dropped"), -102);
    test::runFrames(2);
    EXPECT_EQ(server.count("/"), 1);
    setNow(start + 121);
    EXPECT_EQ(request("again"), -100);
    EXPECT_EQ(server.count("/"), 2);
    EXPECT_EQ(network()->maintenanceNotices(), 2);  // sending had resumed, so the popup shows again

    const struct {
        const char* reconnect;
        int pause;
    } cases[] = {{"60", 60}, {"-5", 0}, {"1e12", 3600}, {"\\\"abc\\\"", 0}, {"1e999", 3600}, {"\\\"90\\\"", 90}};
    for (const auto& c : cases) {
        setNow(now + 4000);
        server.script("/", std::string(R"({"body": "{\"error\": 1000, \"reconnect\": )") + c.reconnect + R"(}"})");
        EXPECT_EQ(request("clamp"), -100) << c.reconnect;
        EXPECT_EQ(network()->resumeTime(), static_cast<uint64_t>(now + c.pause)) << c.reconnect;
    }
}

TEST_F(GameHttpTest, RemoteSwitch) {
    const struct {
        const char* text;
        bool on;
    } texts[] = {{"1", true}, {"1|0|0", true}, {"0|1", false}, {"", false}, {" 1", false}, {"1 |", false}};
    for (const auto& t : texts) {
        store()->setStringForKey(ZHttpFileLib::kSwitchKey, t.text);
        EXPECT_EQ(CloudConfig::sharedConfig()->isPromotionOn(), t.on) << "'" << t.text << "'";
    }

    ASSERT_TRUE(server.start());
    server.script("/g", R"({"body": "1|2|3"})");
    CloudConfig* config = CloudConfig::sharedConfig();
    config->setSwitchAddress(server.base());
    EXPECT_EQ(config->switchUrl(), server.base() + "/g");
    store()->setStringForKey(ZHttpFileLib::kSwitchKey, "");
    const std::time_t start = now;
    config->requestSwitch();
    ASSERT_TRUE(test::pumpFrames([&] { return config->isPromotionOn(); }));
    EXPECT_EQ(store()->getStringForKey(ZHttpFileLib::kSwitchKey, ""), "1|2|3");
    EXPECT_FALSE(std::filesystem::exists(downloads("100")));  // the switch is no file
    const struct {
        long long stored;  // the last request's time
        int after;         // seconds from start when asked again
        int requests;      // total requests seen
    } steps[] = {{-1, 299, 1}, {-1, 300, 2}, {0, 300 + 299, 2}, {start + 100000, 601, 3}};
    for (const auto& s : steps) {
        if (s.stored > 0) store()->setIntegerForKey(CloudConfig::kRequestTimeKey, static_cast<int>(s.stored));
        setNow(start + s.after);
        config->requestSwitch();
        test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; });
        test::runFrames(2);
        EXPECT_EQ(server.count("/g"), s.requests) << "after " << s.after;
    }
    // A failed fetch keeps the last text.
    server.script("/g", R"({"status": 500, "body": "0"})");
    setNow(now + 1000);
    config->requestSwitch();
    ASSERT_TRUE(test::pumpFrames([&] { return server.count("/g") == 4; }));
    test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; });
    test::runFrames(2);
    EXPECT_TRUE(config->isPromotionOn());
}

// The switch's body must read the same before and after a restart: one that is not plain
// text counts as a failed download and keeps the last text.
TEST_F(GameHttpTest, ASwitchReplyThatIsNotPlainTextStoresNothing) {
    ASSERT_TRUE(server.start());
    CloudConfig* config = CloudConfig::sharedConfig();
    config->setSwitchAddress(server.base());
    const struct {
        const char* name;
        std::string body;
        const char* stored;
    } rows[] = {
        {"NUL", std::string("1\0|0", 4), "0|before"},
        {"control character", "1\x01|0", "0|before"},
        {"not UTF-8", "1|\xff\xfe", "0|before"},
        {"plain text", "1|\xc3\xa9\t\r\n", "1|\xc3\xa9\t\r\n"},
    };
    int requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store()->setStringForKey(ZHttpFileLib::kSwitchKey, "0|before");
        std::ofstream(path("switch-body"), std::ios::binary) << row.body;
        server.script("/g", R"({"file": ")" + path("switch-body") + R"("})");
        setNow(now + 1000);
        config->requestSwitch();
        ASSERT_TRUE(test::pumpFrames([&] { return server.count("/g") == requests + 1; }));
        ++requests;
        test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; });
        test::runFrames(2);
        EXPECT_EQ(store()->getStringForKey(ZHttpFileLib::kSwitchKey, ""), row.stored);
        ASSERT_TRUE(store()->flush());
        KTUserDefault::purgeSharedUserDefault();
        EXPECT_EQ(store()->getStringForKey(ZHttpFileLib::kSwitchKey, ""), row.stored);
    }
    EXPECT_FALSE(std::filesystem::exists(downloads("100")));
}

// A restart of the services while a switch request runs: the request keeps the old object
// alive, and the purge must forget it so that neither the next sharedConfig nor the next purge
// uses it (the request's end would release freed memory).
TEST_F(GameHttpTest, PurgingTheSwitchDuringItsRequestForgetsIt) {
    ASSERT_TRUE(server.start());
    server.script("/g", R"({"hold": "switch", "body": "1"})");
    CloudConfig* first = CloudConfig::sharedConfig();
    first->setSwitchAddress(server.base());
    first->requestSwitch();
    ASSERT_TRUE(test::pumpFrames([&] { return server.count("/g") == 1; }));
    Sharer::purgeSharer();  // purges the switch too
    CloudConfig* second = CloudConfig::sharedConfig();
    EXPECT_NE(second, first);
    CloudConfig::purgeSharedConfig();
    CloudConfig::purgeSharedConfig();
    server.release("switch");
    ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
    test::runFrames(2);
}

// Refused addresses are logged without their user information and their query's values.
TEST_F(GameHttpTest, RefusedAddressesAreLoggedWithoutSecrets) {
    const std::string address = "http://player:hunter2@games.example/api?key=s3cret";
    const std::function<void()> sites[] = {
        [&] { network()->setServerAddress(address); },
        [&] { CloudConfig::sharedConfig()->setSwitchAddress(address); },
        [&] { getter()->getFile(address, "x.png", target, http_file_selector(Target::onFile), false); },
        [&] { EXPECT_EQ(network()->queue()->createRequest(address, ZHttpRequest::kGet), nullptr); },
    };
    int n = 0;
    for (const auto& site : sites) {
        SCOPED_TRACE(n++);
        testing::internal::CaptureStdout();
        site();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("refused"), std::string::npos) << log;
        EXPECT_NE(log.find("http://games.example/api?key="), std::string::npos) << log;
        for (const char* secret : {"player", "hunter2", "s3cret"}) {
            EXPECT_EQ(log.find(secret), std::string::npos) << log;
        }
    }
}

TEST_F(GameHttpTest, DownloadCache) {
    ASSERT_TRUE(server.start("local"));
    ServiceSettings::shared()->setText("tls_ca_file", test::testCertificateFolder() + "/ca.pem");
    server.script("/a.png", R"({"body": "picture A"})");
    const std::string url = server.base() + "/a.png";
    ASSERT_EQ(download(url, "a.png", false), downloads("a.png"));
    EXPECT_EQ(server.count("/a.png"), 1);

    // A hit is read and checked on a worker: it answers on a later frame, without a request.
    target->inCall = true;
    getter()->getFile(url, "a.png", target, http_file_selector(Target::onFile), false);
    target->inCall = false;
    EXPECT_EQ(target->files.size(), 1u);
    ASSERT_TRUE(test::pumpFrames([&] { return target->files.size() == 2; }));
    EXPECT_FALSE(target->files[1].duringCall);
    EXPECT_EQ(target->files[1].path, downloads("a.png"));
    EXPECT_EQ(server.count("/a.png"), 1);
    EXPECT_EQ(download(url, "a.png", true), downloads("a.png"));  // force fetches again
    EXPECT_EQ(server.count("/a.png"), 2);

    // A new cache over the same folder (a restart) still answers, and clears leftovers.
    std::ofstream(downloads(".a.png.7.part")) << "half";
    Sharer::purgeSharer();
    store()->flush();
    KTUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(download(url, "a.png", false), downloads("a.png"));
    EXPECT_EQ(server.count("/a.png"), 2);
    EXPECT_FALSE(std::filesystem::exists(downloads(".a.png.7.part")));

    // Deleted or altered behind the cache's back: fetched again.
    std::filesystem::remove(downloads("a.png"));
    EXPECT_EQ(download(url, "a.png", false), downloads("a.png"));
    EXPECT_EQ(server.count("/a.png"), 3);
    std::ofstream(downloads("a.png"), std::ios::binary) << "picture B";  // same length
    EXPECT_EQ(download(url, "a.png", false), downloads("a.png"));
    EXPECT_EQ(server.count("/a.png"), 4);
    EXPECT_EQ(test::readFile(downloads("a.png")), "picture A");
    // The same name asked for another address downloads, and the record follows.
    server.script("/b.png", R"({"body": "picture B!"})");
    EXPECT_EQ(download(server.base() + "/b.png", "a.png", false), downloads("a.png"));
    EXPECT_EQ(getter()->queue()->storedFile("a.png", url), "");

    // Names and addresses that are refused: answered at once with "", nothing sent.
    const int before = static_cast<int>(server.requests().size());
    const std::string refusedNames[] = {"", ".hidden", "a/b", "..", "a b", std::string(65, 'n'), "UserDefaults.plist/"};
    for (const auto& name : refusedNames) {
        target->inCall = true;
        getter()->getFile(url, name, target, http_file_selector(Target::onFile), false);
        target->inCall = false;
        EXPECT_EQ(target->files.back().path, "") << name;
        EXPECT_TRUE(target->files.back().duringCall) << name;
    }
    for (const char* refused : {"http://games.example/x.png", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        target->inCall = true;
        getter()->getFile(refused, "x.png", target, http_file_selector(Target::onFile), false);
        target->inCall = false;
        EXPECT_EQ(target->files.back().path, "") << refused;
    }
    test::runFrames(3);
    EXPECT_EQ(static_cast<int>(server.requests().size()), before);
    EXPECT_EQ(download(url, std::string(64, 'n'), false), downloads(std::string(64, 'n')));
    // The record is no game setting: it lives under its own prefix.
    EXPECT_EQ(store()->getStringForKey("a.png", "none"), "none");
}

struct FailedAdsDelegate : ZAdsInterstitialDelegate {
    void onAdLoaded(ZAdsInterstitial*, bool success) override { loaded.push_back(success); }
    void onAdShown(ZAdsInterstitial*) override {}
    void onAdAppInstalled(ZAdsInterstitial*) override {}
    void onAdClosed(ZAdsInterstitial*) override {}
    void onAdClicked(ZAdsInterstitial*) override {}
    void onAdImageFailed(ZAdsInterstitial*, const std::string& name) override { failed.push_back(name); }
    void onAdRequestDone(bool) override {}
    std::vector<bool> loaded;
    std::vector<std::string> failed;
};

// Three launches, each offered another ad whose "picture" is 16 MB of noise: each fails to
// decode and takes its file with its record. Files an earlier version left without a record
// (or with a record of another length) go when the cache opens.
TEST_F(GameHttpTest, UndecodableAdPicturesLeaveNoByteBehindOverThreeLaunches) {
    ASSERT_TRUE(server.start());
    std::string noise(16000000, '\0');
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    writeFile("noise.png", noise);
    server.script("/noise.png", R"({"file": ")" + path("noise.png") + R"("})");
    std::filesystem::create_directories(downloads());
    writeFile("data/tonvale/downloads/zad20.png", std::string(1 << 20, 'n'));
    writeFile("data/tonvale/downloads/zad19.jpg", "a picture cut short");
    store()->setStringForKey((std::string(ZHttpFileLib::kRecordPrefix) + "zad19.jpg").c_str(),
                             ZHttpFileLib::recordText(4096, 0x1234, server.base() + "/zad19.jpg"));

    int launch = 0;
    for (int id : {21, 22, 23}) {
        SCOPED_TRACE(id);
        // A new run: the services and the settings store made afresh, the cache opened anew.
        Sharer::purgeSharer();
        store()->flush();
        KTUserDefault::purgeSharedUserDefault();
        ZAdsInterstitial::resetProcessState();
        getter();

        FailedAdsDelegate delegate;
        ZAdsInterstitial* ad = ZAdsInterstitial::create("tv1", "en", KTSize(600, 900), "apl", "19", &delegate);
        KTDictionary* reply = KTJSONConverter::sharedConverter()->dictionaryFromJSON(
            "{\"error\": 0, \"id\": " + std::to_string(id) + ", \"imageUrl\": \"" + server.base() + "/noise.png\"}");
        ad->onAdReply(nullptr, reply);
        ASSERT_TRUE(test::pumpFrames([&] { return !delegate.loaded.empty(); }, 30));
        EXPECT_EQ(delegate.loaded, std::vector<bool>{false});
        EXPECT_EQ(delegate.failed, std::vector<std::string>{"zad" + std::to_string(id) + ".png"});
        EXPECT_EQ(server.count("/noise.png"), ++launch);
        ad->release();

        ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
        EXPECT_EQ(unreferencedBytes(), 0u);
        EXPECT_EQ(record("zad" + std::to_string(id) + ".png"), "");
    }
    EXPECT_EQ(record("zad19.jpg"), "");
    EXPECT_TRUE(std::filesystem::is_empty(downloads()));
}

// A link planted at the name a download spools to is never written through: the spool is a new
// file, the file the link led to stays as it was.
TEST_F(GameHttpTest, ADownloadNeverWritesThroughALinkAtItsSpoolName) {
    ASSERT_TRUE(server.start("local"));
    ServiceSettings::shared()->setText("tls_ca_file", test::testCertificateFolder() + "/ca.pem");
    server.script("/a.png", R"({"body": "picture A"})");
    getter();
    ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
    writeFile("home/elsewhere.txt", "mine");
    for (int n = 1; n <= 3; ++n) {
        std::filesystem::create_symlink(path("home/elsewhere.txt"), downloads(".a.png." + std::to_string(n) + ".part"));
    }
    EXPECT_EQ(download(server.base() + "/a.png", "a.png", true), downloads("a.png"));
    EXPECT_EQ(test::readFile(downloads("a.png")), "picture A");
    EXPECT_EQ(test::readFile(path("home/elsewhere.txt")), "mine");
}

// The download folder linked to a folder of the player's: opening the cache takes only what
// the cache itself left there, and says so; the player's files, whatever their names, stay.
TEST_F(GameHttpTest, OpeningTheCacheRemovesOnlyItsOwnFilesEvenInALinkedFolder) {
    const char* ours[] = {".a.png.7.part", ".zad3.png.12.old.part", "..a.png.7.part.8.old.part", "zad20.png",
                          "zad19.jpg", "zad-4.jpg", "fb_native_icon"};
    const char* players[] = {"holiday.jpg", "cat.png", ".notes.part", ".a.png.part", ".a.png.x7.part", ".7.part",
                             "zad.png", "zad20.png.bak", "zad20.gif", "zad007.png", "fb_native_icon2", "a b.7.part"};
    for (const char* name : ours) writeFile(std::string("home/Pictures/") + name, "the cache's");
    for (const char* name : players) writeFile(std::string("home/Pictures/") + name, "mine");
    writeFile("home/elsewhere.png", "mine");
    std::filesystem::create_symlink(path("home/elsewhere.png"), path("home/Pictures/zad5.png"));
    std::filesystem::create_symlink(path("home/elsewhere.png"), path("home/Pictures/.zad5.png.1.part"));
    std::filesystem::create_directories(path("data/tonvale"));
    std::filesystem::create_symlink(path("home/Pictures"), downloads().substr(0, downloads().size() - 1));
    // A stored picture whose record gives another length is the cache's too.
    store()->setStringForKey((std::string(ZHttpFileLib::kRecordPrefix) + "zad19.jpg").c_str(),
                             ZHttpFileLib::recordText(4096, 0x1234, "https://games.example/zad19.jpg"));

    testing::internal::CaptureStdout();
    getter();
    ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
    const std::string log = testing::internal::GetCapturedStdout();
    for (const char* name : ours) {
        EXPECT_FALSE(std::filesystem::exists(path(std::string("home/Pictures/") + name))) << name;
        EXPECT_NE(log.find(std::string("removing ") + downloads(name)), std::string::npos) << name << "\n" << log;
    }
    for (const char* name : players) EXPECT_EQ(test::readFile(path(std::string("home/Pictures/") + name)), "mine") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(path("home/Pictures/zad5.png")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("home/Pictures/.zad5.png.1.part")));
    EXPECT_EQ(test::readFile(path("home/elsewhere.png")), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(downloads().substr(0, downloads().size() - 1)));
    size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path("home/Pictures"))) {
        (void)entry;
        ++left;
    }
    EXPECT_EQ(left, std::size(players) + 2);  // nothing set aside is left over either

    // Every name the game gives its downloads is one the cache may take back.
    EXPECT_TRUE(FileGetter::isOwnDownloadName(ZAdsInterstitial::imageName(123, "https://x.example/a.PNG")));
    EXPECT_TRUE(FileGetter::isOwnDownloadName(ZAdsInterstitial::imageName(-2147483647 - 1, "https://x.example/a")));
}

// The stored files stay within the bound: after each download, the least recently used (stored
// or answered from the folder, also before a restart) go first; the file just stored stays,
// even alone over the bound.
TEST_F(GameHttpTest, TheFolderKeepsWithinItsBoundLeastRecentlyUsedFirst) {
    ASSERT_TRUE(server.start());
    for (const char* name : {"a", "b", "c"}) server.script(std::string("/") + name, R"({"bytes": 40})");
    server.script("/big", R"({"bytes": 150})");
    auto url = [&](const std::string& name) { return server.base() + "/" + name; };
    ASSERT_EQ(download(url("a"), "a", false), downloads("a"));
    ASSERT_EQ(download(url("b"), "b", false), downloads("b"));
    ASSERT_EQ(download(url("a"), "a", false), downloads("a"));  // from the folder: a is used after b
    EXPECT_EQ(server.count("/a"), 1);
    Sharer::purgeSharer();
    store()->flush();
    KTUserDefault::purgeSharedUserDefault();
    getter()->queue()->setSizeBound(100);
    ASSERT_EQ(download(url("c"), "c", false), downloads("c"));  // 120 bytes: b goes
    EXPECT_FALSE(std::filesystem::exists(downloads("b")));
    EXPECT_EQ(record("b"), "");
    EXPECT_TRUE(std::filesystem::exists(downloads("a")));
    EXPECT_TRUE(std::filesystem::exists(downloads("c")));
    ASSERT_EQ(download(url("b"), "b", false), downloads("b"));  // fetched again; a, the oldest, goes
    EXPECT_EQ(server.count("/b"), 2);
    EXPECT_FALSE(std::filesystem::exists(downloads("a")));

    ASSERT_EQ(download(url("big"), "big", false), downloads("big"));
    EXPECT_FALSE(std::filesystem::exists(downloads("b")));
    EXPECT_FALSE(std::filesystem::exists(downloads("c")));
    EXPECT_EQ(getter()->queue()->storedFile("big", url("big")), downloads("big"));
    ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
    EXPECT_EQ(unreferencedBytes(), 0u);
    EXPECT_EQ(std::filesystem::file_size(downloads("big")), 150u);
}

// Pictures are read, checked and decoded on a worker within their budget; one that cannot be
// decoded loses its record, and the next request fetches it again.
TEST_F(GameHttpTest, PicturesAreDecodedOnAWorkerWithinTheirBudget) {
    ASSERT_TRUE(server.start());
    const struct {
        const char* name;
        std::string action;
        std::string got;  // "WxH", or "" for none
    } rows[] = {
        {"small", R"({"png": [64, 32]})", "64x32"},
        {"at the budget", R"({"png": [2048, 2048]})", "2048x2048"},
        {"at the budget in another shape", R"({"png": [4096, 1024]})", "4096x1024"},
        {"over the budget by its header", R"({"png": [4096, 2049]})", ""},
        {"not a picture", R"({"body": "<html>moved</html>"})", ""},
        {"cut short", R"({"png": [64, 32], "close_after": 60})", ""},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "pic" + std::to_string(n++);
        const std::string url = server.base() + "/" + name;
        server.script("/" + name, row.action);
        EXPECT_EQ(picture(url, name), row.got);
        EXPECT_EQ(target->picturesDuringCall, 0);
        EXPECT_EQ(getter()->queue()->storedFile(name, url).empty(), row.got.empty());  // a failure keeps no record
    }

    // A stored picture that no longer decodes (its record matching: it was stored so) is
    // dropped, and fetched again by the next request; a good one answers from the file.
    server.script("/ad", R"({"body": "half a picture"})");
    const std::string url = server.base() + "/ad";
    getter()->getFile(url, "ad", target, http_file_selector(Target::onFile), false);
    ASSERT_TRUE(test::pumpFrames([&] { return !target->files.empty(); }));
    ASSERT_FALSE(record("ad").empty());
    EXPECT_EQ(picture(url, "ad"), "");
    EXPECT_EQ(record("ad"), "");
    EXPECT_EQ(server.count("/ad"), 1);
    server.script("/ad", R"({"png": [16, 16]})");
    EXPECT_EQ(picture(url, "ad"), "16x16");
    EXPECT_EQ(server.count("/ad"), 2);
    EXPECT_EQ(picture(url, "ad"), "16x16");
    EXPECT_EQ(server.count("/ad"), 2);
    // Changed on disk behind the cache's back: fetched again rather than decoded.
    std::ofstream(downloads("ad"), std::ios::binary | std::ios::in | std::ios::out).write("X", 1);
    EXPECT_EQ(picture(url, "ad"), "16x16");
    EXPECT_EQ(server.count("/ad"), 3);
}

// The data folder's name swapped for a folder (or a link) another user put there, after the look
// a write of the download queue starts with: nothing is written in what was put there. Swapped
// while the body arrives, the download fails (the folder is given up by the time it would be
// stored); swapped right after the look that stores it, it lands in the folder looked at.
TEST_F(GameHttpTest, ADownloadGoesToTheFolderLookedAtNotToWhatIsPutAtItsNameSince) {
    ASSERT_TRUE(server.start());
    int run = 0;
    for (const bool link : {false, true}) {
        for (const bool atTheStore : {false, true}) {
            SCOPED_TRACE(std::string(link ? "a link" : "a folder") + (atTheStore ? ", at the store" : ", mid-body"));
            // A data folder of its own each time: one given up stays so for the run.
            const std::string base = path("data" + std::to_string(++run));
            const std::string folder = base + "/tonvale";
            const std::string theirs = path("theirs" + std::to_string(run));
            Sharer::purgeSharer();
            KTUserDefault::purgeSharedUserDefault();
            setVariable("XDG_DATA_HOME", base);
            KTFileUtils::purgeFileUtils();
            std::filesystem::create_directories(theirs + "/downloads");
            const std::string hold = "go" + std::to_string(run);
            server.script("/pic", R"({"hold": ")" + hold + R"(", "body": "picture"})");
            getter()->getFile(server.base() + "/pic", "pic", target, http_file_selector(Target::onFile), true);
            ASSERT_TRUE(test::pumpFrames([&] { return server.count("/pic") == run; }));
            std::unique_ptr<kite_test::SwapAtNextLook> swap;
            if (atTheStore) {
                swap = std::make_unique<kite_test::SwapAtNextLook>(folder, theirs, link);
            } else {
                kite_test::putAtFoldersName(folder, theirs, link);
            }
            const size_t before = target->files.size();
            server.release(hold);
            const bool answered = test::pumpFrames([&] { return target->files.size() > before; });
            swap.reset();
            ASSERT_TRUE(answered);
            ASSERT_TRUE(test::pumpFrames([] { return ZHttpRequest::liveWorkers() == 0; }));
            const std::string put = link ? theirs : folder;
            EXPECT_TRUE(std::filesystem::is_empty(put + "/downloads"))
                << std::filesystem::directory_iterator(put + "/downloads")->path();
            if (atTheStore) {
                EXPECT_EQ(test::readFile(folder + ".away/downloads/pic"), "picture");
            } else {
                EXPECT_EQ(target->files.back().path, "");
            }
        }
    }
}

}  // namespace
