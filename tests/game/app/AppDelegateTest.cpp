#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/AppDelegate.h"
#include "game/core/GameRandom.h"
#include "game/core/ModeKeys.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "support/FileTestFolder.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class AppDelegateTest : public test::FileTestFolder {};

// Whether the store holds the key at all (a float or int default of -7 never occurs).
bool hasKey(KTUserDefault* store, const std::string& key) { return store->getIntegerForKey(key.c_str(), -7) != -7; }

TEST(AppDelegateDesignSize, WidthIs640AndHeightFollowsTheFrame) {
    struct Case {
        float w, h, designH;
    } cases[] = {{640, 1136, 1136}, {768, 1024, 853.3333f}, {405, 720, 1137.7778f}, {750, 1334, 1138.3467f}};
    for (const Case& c : cases) {
        float dw = 0, dh = 0;
        ASSERT_TRUE(AppDelegate::designSizeForFrame(c.w, c.h, &dw, &dh));
        EXPECT_FLOAT_EQ(dw, 640);
        EXPECT_NEAR(dh, c.designH, 0.01) << c.w << "x" << c.h;
    }
    float dw = 0, dh = 0;
    EXPECT_FALSE(AppDelegate::designSizeForFrame(0, 720, &dw, &dh));  // never from a zero-size drawable
    EXPECT_FALSE(AppDelegate::designSizeForFrame(405, 0, &dw, &dh));
}

// Every launch seeds the board's and the screens' streams from the clock: a shuffle, the
// continue phrase and the award amount differ from launch to launch, and the two streams
// never run in step.
TEST(AppDelegateSeeds, EachLaunchSeedsBothStreamsFromTheClock) {
    auto draws = [](auto next) {
        std::vector<unsigned> out;
        for (int i = 0; i < 8; ++i) out.push_back(next());
        return out;
    };
    ScreenRandom::seed(1);
    const auto unseeded = draws(ScreenRandom::next);
    std::vector<unsigned> launches[2];
    for (auto& screens : launches) {
        auto* app = new AppDelegate();
        screens = draws(ScreenRandom::next);
        EXPECT_NE(draws(GameRandom::next), screens);
        delete app;
        EXPECT_NE(screens, unseeded);
    }
    EXPECT_NE(launches[0], launches[1]);
    GameRandom::seed(1);
    ScreenRandom::seed(1);
}

TEST(AppDelegateDayStamp, DiffersEveryDayAndGrowsWithinAYear) {
    std::tm jan31{}, feb1{}, dec31{};
    jan31.tm_year = feb1.tm_year = dec31.tm_year = 126;
    jan31.tm_mon = 0;
    jan31.tm_yday = 30;
    feb1.tm_mon = 1;
    feb1.tm_yday = 31;
    dec31.tm_mon = 11;
    dec31.tm_yday = 364;
    EXPECT_EQ(AppDelegate::dayStamp(jan31), 126 * 10000 + 0 + 30);
    EXPECT_LT(AppDelegate::dayStamp(jan31), AppDelegate::dayStamp(feb1));
    EXPECT_LT(AppDelegate::dayStamp(feb1), AppDelegate::dayStamp(dec31));
}

TEST_F(AppDelegateTest, FirstStartMarksANewUserAndZeroesEveryDailyBest) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    AppDelegate::markNewUser();
    EXPECT_TRUE(store->getBoolForKey("is_new_user", false));
    AppDelegate::resetDailyBestsForDay(1260030);
    EXPECT_EQ(store->getIntegerForKey("daily_best_date", 0), 1260030);
    for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
        std::string key = ModeKeys::dailyBestKey(index);
        EXPECT_TRUE(hasKey(store, key)) << key;
        EXPECT_EQ(store->getFloatForKey(key.c_str(), -1.0f), 0.0f) << key;
    }
    EXPECT_EQ(ModeKeys::dailyBestKey(0), "new_daily_best_classic_15");
    EXPECT_EQ(ModeKeys::dailyBestKey(37), "new_daily_best_Cloud");

    // The reset was flushed: a fresh store reads it back from disk.
    KTUserDefault::purgeSharedUserDefault();
    store = KTUserDefault::sharedUserDefault();
    EXPECT_EQ(store->getIntegerForKey("daily_best_date", 0), 1260030);
    // Still new until an award is given, whatever the starts before saved.
    AppDelegate::markNewUser();
    EXPECT_TRUE(store->getBoolForKey("is_new_user", false));
    store->setIntegerForKey("date_of_award", 1260030);
    AppDelegate::markNewUser();
    EXPECT_FALSE(store->getBoolForKey("is_new_user", true));
}

TEST_F(AppDelegateTest, SecondStartOnTheSameDayKeepsTheDailyBests) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    AppDelegate::resetDailyBestsForDay(1260100);
    store->setIntegerForKey(ModeKeys::dailyBestKey(5).c_str(), 321);
    store->setFloatForKey(ModeKeys::dailyBestKey(0).c_str(), 12.5f);
    AppDelegate::resetDailyBestsForDay(1260100);
    EXPECT_EQ(store->getIntegerForKey(ModeKeys::dailyBestKey(5).c_str(), 0), 321);
    // ... and still flushed: the values are on disk.
    KTUserDefault::purgeSharedUserDefault();
    store = KTUserDefault::sharedUserDefault();
    EXPECT_EQ(store->getIntegerForKey(ModeKeys::dailyBestKey(5).c_str(), 0), 321);
    EXPECT_FLOAT_EQ(store->getFloatForKey(ModeKeys::dailyBestKey(0).c_str(), 0), 12.5f);
    // The next day zeroes them again.
    AppDelegate::resetDailyBestsForDay(1260101);
    EXPECT_EQ(store->getIntegerForKey(ModeKeys::dailyBestKey(5).c_str(), -1), 0);
}

TEST_F(AppDelegateTest, AStartWithNothingNewWritesNoSettings) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const std::string file = store->getStoreFilePath();
    // The first start and the second (no longer a new player) are saved.
    for (int start = 0; start < 2; ++start) {
        AppDelegate::markNewUser();
        AppDelegate::resetDailyBestsForDay(1260200);
        EXPECT_FALSE(store->hasUnsavedChanges());
    }
    store->waitForWrites();
    ASSERT_TRUE(std::filesystem::remove(file));
    // A third start on the same day sets what the store holds: nothing is written.
    AppDelegate::markNewUser();
    AppDelegate::resetDailyBestsForDay(1260200);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The next day's start is written at once.
    AppDelegate::markNewUser();
    AppDelegate::resetDailyBestsForDay(1260201);
    store->waitForWrites();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(AppDelegateTest, LaunchRemovesWhatKilledSavesOfTheScreenshotAndTheSongsLeft) {
    const char* stale[] = {"data/tonvale/tonvale_shooter.jpg.Ab12Yz", "data/tonvale/music.kite-tmp-000000",
                           "home/songs/music.kite-tmp-q1W2e3"};
    // The song file linked to one of the player's: its saves went to that file's folder.
    std::filesystem::create_directories(path("data/tonvale"));
    writeFile("home/songs/music", "<plist><dict/></plist>");
    std::filesystem::create_symlink(path("home/songs/music"), path("data/tonvale/music"));
    const char* kept[] = {
        "data/tonvale/tonvale_shooter.jpg",       "data/tonvale/tonvale_shooter.jpg.Ab12Y",
        "data/tonvale/music.backup",              "home/songs/music.orig12",
        "data/tonvale/tonvale_shooter.png.Ab12Yz", "data/tonvale/zad1.png.Ab12Yz",
        "data/tonvale/platform/music.Ab12Yz",     "cache/tonvale/tonvale_shooter.jpg.Ab12Yz",
    };
    for (const char* name : stale) writeFile(name, "half");
    for (const char* name : kept) writeFile(name, "mine");
    std::filesystem::create_directories(path("data/tonvale/music.Dir123"));
    std::filesystem::create_symlink(path(kept[0]), path("data/tonvale/tonvale_shooter.jpg.Link12"));

    AppDelegate::removeUnfinishedSaves();
    for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
    for (const char* name : kept) EXPECT_EQ(test::readFile(path(name)), "mine") << name;
    EXPECT_TRUE(std::filesystem::is_directory(path("data/tonvale/music.Dir123")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("data/tonvale/tonvale_shooter.jpg.Link12")));
}

// The life-cycle calls run the director; it is made once, before the leak count starts.
class AppDelegateLifeCycleTest : public test::GameDataTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();
        test::GameDataTest::SetUp();
    }
};

TEST_F(AppDelegateLifeCycleTest, BackgroundAndForegroundReachTheSoundAndTheAnalytics) {
    {
        AppDelegate app;
        store()->setIntegerForKey("best_before_background", 41);
        app.onEnterBackground();
        // On its way to the disk as the game goes quiet, the game's thread not waiting for it.
        EXPECT_FALSE(store()->hasUnsavedChanges());
        store()->waitForWrites();
        EXPECT_NE(test::readFile(store()->getStoreFilePath()).find("<integer>41</integer>"),
                  std::string::npos);
        EXPECT_TRUE(KTDirector::sharedDirector()->isPaused());
        EXPECT_EQ(m_sound->effectPauses, 1);
        EXPECT_TRUE(MobClickCpp::isInBackground());

        app.onEnterForeground();
        EXPECT_FALSE(KTDirector::sharedDirector()->isPaused());
        EXPECT_EQ(m_sound->effectResumes, 1);  // the effects paused on the way out play on
        EXPECT_FALSE(MobClickCpp::isInBackground());
        EXPECT_TRUE(store()->getIntegerForKey("daily_best_date", 0) != 0);
        EXPECT_TRUE(Sharer::hasSharedSharer());
    }
    // Exit: the analytics kit is told and the locator is gone.
    EXPECT_TRUE(MobClickCpp::hasEnded());
    EXPECT_FALSE(Sharer::hasSharedSharer());
}

TEST(AppDelegateModeNames, CommandLineNamesAndNumbersGiveTheirModeIds) {
    struct Case {
        const char* name;
        int mode;
    } cases[] = {{"classic", 0}, {"arcade", 1}, {"zen", 2},  {"rush", 3},    {"relay", 4}, {"arcadeplus", 5},
                 {"music", 10},  {"7", 7},      {"8", 8},    {"9", 9},       {"11", 11},   {"12", 12},
                 {"5", -1},      {"6", -1},     {"10", -1},  {"13", -1},     {"07", -1},   {"arcade+", -1},
                 {"", -1},       {"Classic", -1}};
    for (const Case& c : cases) EXPECT_EQ(AppDelegate::modeIdForName(c.name), c.mode) << c.name;
    EXPECT_EQ(AppDelegate::modeIdForName(nullptr), -1);
}

}  // namespace
