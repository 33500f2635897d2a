#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/core/AdsScoresDelegate.h"
#include "game/core/GameResult.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/UserData.h"
#include "game/services/AdSetting.h"
#include "game/services/FileGetter.h"
#include "game/services/Helper.h"
#include "game/services/HttpNetwork.h"
#include "game/services/ZAds.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class SharerTest : public test::GameDataTest {
protected:
    Sharer* sharer() { return Sharer::sharedSharer(); }
};

// The late start-up runs on the director's scheduler, made once for the whole program before the
// leak count starts.
class SharerStartUpTest : public SharerTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();
        SharerTest::SetUp();
    }
};

// Counts the posts of one notification.
class Listener : public KTObject {
public:
    explicit Listener(const char* name) {
        KTNotificationCenter::sharedNotificationCenter()->addObserver(this, callfuncO_selector(Listener::heard), name,
                                                                       nullptr);
    }
    ~Listener() override { KTNotificationCenter::removeObserversOfDyingTarget(this); }
    void heard(KTObject*) { ++count; }
    int count = 0;
};

GameResult resultOf(int mode, int level, int score) {
    GameResult result;
    result.mode = mode;
    result.subMode = level;
    result.score = score;
    return result;
}

const AnalyticsEvent& lastEvent() { return MobClickCpp::recentEvents().back(); }

TEST_F(SharerTest, SoundSettingsOfAFreshStore) {
    EXPECT_EQ(sharer()->getSoundMode(), 1);
    EXPECT_EQ(sharer()->getMusicFlag(), 0);
    sharer()->setSoundMode(1);
    EXPECT_EQ(store()->getIntegerForKey("SOUND", -1), -1);  // equal: nothing written
    sharer()->setSoundMode(3);
    EXPECT_EQ(sharer()->getSoundMode(), 3);
    EXPECT_TRUE(onDisk("SOUND"));
    Sharer::purgeSharer();
    EXPECT_EQ(sharer()->getSoundMode(), 3);
}

TEST_F(SharerTest, EachServiceIsMadeOnceAndLivesWithTheLocator) {
    UserData* data = sharer()->getUserData();
    EXPECT_EQ(sharer()->getUserData(), data);
    EXPECT_EQ(sharer()->getHelper(), sharer()->getHelper());
    EXPECT_EQ(sharer()->getAdSetting(), sharer()->getAdSetting());
    EXPECT_EQ(sharer()->getHttpNetwork(), sharer()->getHttpNetwork());
    EXPECT_EQ(sharer()->getFileGetter(), sharer()->getFileGetter());
    EXPECT_EQ(sharer()->getAds(), sharer()->getAds());
    EXPECT_EQ(sharer()->getLocalizedString(), sharer()->getLocalizedString());
    drainPool();
    EXPECT_EQ(sharer()->getUserData(), data);  // survives the frame's pool
    EXPECT_EQ(data->retainCount(), 1u);        // the locator's one reference
    // Purging releases them all (the fixture's leak check proves it).
    Sharer::purgeSharer();
    EXPECT_FALSE(Sharer::hasSharedSharer());
}

TEST_F(SharerTest, BackgroundAndForeground) {
    Listener background("KNotificationDidEnterBackground");
    Listener foreground("KNotificationDidEnterForeground");
    sharer()->onEnterBackground();
    EXPECT_EQ(m_sound->effectPauses, 1);
    EXPECT_TRUE(MobClickCpp::isInBackground());
    EXPECT_EQ(background.count, 1);

    sharer()->onEnterForeground();  // "MUSIC" absent: the music is not touched
    EXPECT_EQ(m_sound->musicResumes, 0);
    EXPECT_FALSE(MobClickCpp::isInBackground());
    EXPECT_EQ(foreground.count, 1);

    Sharer::purgeSharer();
    store()->setIntegerForKey("MUSIC", 1);
    sharer()->onEnterForeground();
    EXPECT_EQ(m_sound->musicResumes, 1);
    EXPECT_EQ(foreground.count, 2);
}

TEST_F(SharerTest, NewBestCountsTheTriesItTook) {
    auto attributes = [](const GameResult& result, int tries) {
        std::map<std::string, std::string> map;
        for (const auto& attribute : Sharer::newBestAttributes(result, tries)) map.insert(attribute);
        return map;
    };
    GameResult arcade = resultOf(1, 0, 321);
    for (int i = 0; i < 4; ++i) sharer()->addTryCount(arcade);
    EXPECT_EQ(store()->getIntegerForKey("try_time_arcade", 0), 4);
    const int tries = sharer()->takeTryCount(arcade);
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(store()->getIntegerForKey("try_time_arcade", -1), 0);
    EXPECT_EQ(attributes(arcade, tries), (std::map<std::string, std::string>{
                                             {"mode", "Arcade-Normal"}, {"score", "321.000000"}, {"try_time", "5"},
                                             {"is_used_play_on", "0"}}));

    GameResult rush = resultOf(3, 1, 7250);
    rush.usedContinue = true;
    EXPECT_EQ(attributes(rush, sharer()->takeTryCount(rush)),
              (std::map<std::string, std::string>{
                  {"mode", "Rush-Reverse"}, {"score", "7.250000"}, {"try_time", "1"}, {"is_used_play_on", "1"}}));

    GameResult dress = resultOf(5, 2, 10);
    dress.dressMode = true;
    sharer()->addTryCount(dress);
    EXPECT_EQ(store()->getIntegerForKey("The Dress Mode", 0), 1);
    const auto dressed = attributes(dress, sharer()->takeTryCount(dress));
    EXPECT_EQ(dressed.at("mode"), "The Dress Mode");
    EXPECT_EQ(dressed.at("try_time"), "2");

    // Other modes and an unset scene tag count under index 37.
    sharer()->addTryCount(resultOf(-1, 0, 0));
    sharer()->addTryCount(resultOf(10, 1, 0));
    EXPECT_EQ(store()->getIntegerForKey("try_time_arcade_plus_Cloud", 0), 2);
}

// What a round sends out of the game is saved with it: it goes once a save holding it is on disk,
// in order, and leaves the store then; what a run saved and did not send (it ended first) goes at
// the next start, and once only. A file without the key has nothing to send.
TEST_F(SharerTest, WhatARoundSendsIsSavedWithItAndGoesOnce) {
    struct Hook : AdsScoresDelegate {
        AdsScoresDelegate* inner = AdsScoresDelegate::shared();
        std::vector<std::pair<int, int>> scores;
        bool submitScore(int index, int score, uint64_t) override {
            scores.emplace_back(index, score);
            return true;
        }
    } hook;
    AdsScoresDelegate::install(&hook);
    struct Uninstall {
        AdsScoresDelegate* inner;
        ~Uninstall() {
            AdsScoresDelegate::install(inner);
            KTUserDefault::setFileWriter(nullptr);
        }
    } uninstall{hook.inner};
    const size_t events = MobClickCpp::recentEvents().size();
    EXPECT_FALSE(sharer()->sendWhatIsSaved());
    // The bests the rounds set (a time of 0.321 s, 400 tiles).
    store()->setFloatForKey(ModeKeys::bestKey(3).c_str(), 0.321f);
    store()->setIntegerForKey(ModeKeys::bestKey(5).c_str(), 400);

    // Its save failed: nothing goes.
    GameResult arcade = resultOf(1, 0, 321);
    sharer()->keepScoreToSend(3, 321);
    sharer()->keepNewBestToSend(arcade, 4);
    KTUserDefault::setFileWriter([](const std::string&, const std::string&) { return false; });
    store()->flush();
    sharer()->sendOnceSaved(store()->lastFlush());
    store()->waitForWrites();
    EXPECT_FALSE(sharer()->sendWhatIsSaved());
    KTUserDefault::setFileWriter(nullptr);

    // A later save holds it; the game ends before it is sent.
    ASSERT_TRUE(store()->flushAndWait());
    Sharer::purgeSharer();
    reopenedStore();
    EXPECT_TRUE(hook.scores.empty());
    EXPECT_EQ(MobClickCpp::recentEvents().size(), events);

    // The next start sends it; a round kept and not yet saved waits for its save.
    sharer()->keepScoreToSend(5, 77);
    EXPECT_TRUE(sharer()->sendWhatIsSaved());
    EXPECT_EQ(hook.scores, (std::vector<std::pair<int, int>>{{3, 321}}));
    ASSERT_EQ(MobClickCpp::recentEvents().size(), events + 1);
    EXPECT_EQ(lastEvent().id, "new_best");
    EXPECT_EQ(lastEvent().attributes.at("mode"), "Arcade-Normal");
    EXPECT_EQ(lastEvent().attributes.at("score"), "321.000000");
    EXPECT_EQ(lastEvent().attributes.at("try_time"), "5");
    EXPECT_EQ(lastEvent().attributes.at("is_used_play_on"), "0");
    EXPECT_FALSE(sharer()->sendWhatIsSaved());
    ASSERT_TRUE(store()->flushAndWait());
    sharer()->sendOnceSaved(store()->lastFlush());
    EXPECT_TRUE(sharer()->sendWhatIsSaved());
    EXPECT_EQ(hook.scores, (std::vector<std::pair<int, int>>{{3, 321}, {5, 77}}));

    // Sent, and noted so by the next save: a later start sends nothing again.
    ASSERT_TRUE(store()->flushAndWait());
    Sharer::purgeSharer();
    reopenedStore();
    EXPECT_FALSE(sharer()->sendWhatIsSaved());
    EXPECT_EQ(hook.scores.size(), 2u);
    EXPECT_EQ(MobClickCpp::recentEvents().size(), events + 1);
}

TEST_F(SharerStartUpTest, LateStartUpRunsOnceAfterTheDelay) {
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    writeFile("data/tonvale/music", "");  // no user songs
    writeFile("data/tonvale/services.json", R"({"analytics_app_key": "0123456789abcdef01234567"})");
    sharer()->startUp();
    EXPECT_NE(sharer()->getHelper(), nullptr);
    scheduler->update(0.1f);  // the timer's first tick only starts its clock
    scheduler->update(0.15f);
    EXPECT_FALSE(MobClickCpp::isStarted());
    scheduler->update(0.06f);  // 0.21 s after the start-up step
    EXPECT_TRUE(MobClickCpp::isStarted());
    EXPECT_EQ(MobClickCpp::channel(), "App_Store");
    EXPECT_EQ(MobClickCpp::appKey(), "0123456789abcdef01234567");  // from the service settings
    EXPECT_FALSE(MobClickCpp::isLogEnabled());
    EXPECT_EQ(m_sound->preloaded.size(), 42u);  // sound mode 1
    EXPECT_EQ(SongSequencer::songCount(), 41);
    EXPECT_EQ(sharer()->getAdSetting()->settingsRequests(), 1);
    EXPECT_TRUE(test::signedIn());
    scheduler->update(1.0f);
    scheduler->update(1.0f);
    EXPECT_EQ(sharer()->getAdSetting()->settingsRequests(), 1);  // once only
}

TEST_F(SharerStartUpTest, NoSignInWhenAutoLoginIsOff) {
    store()->setBoolForKey("AUTO_LOGIN_KEY", false);
    sharer()->lateStartUp(0);
    EXPECT_FALSE(test::signedIn());
}

TEST(SharerSplitText, KeepsEveryPiece) {
    EXPECT_EQ(splitText("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitText("a,", ","), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(splitText("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(splitText("a;;b", ";;"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
