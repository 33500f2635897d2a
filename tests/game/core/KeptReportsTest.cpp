// What a start sends of the reports the settings file keeps, and how often the leaderboard takes a
// round's score, through the game's own services (the local leaderboard's table).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class KeptReportsTest : public test::GameDataTest {
protected:
    Sharer* sharer() { return Sharer::sharedSharer(); }
    void SetUp() override {
        GameDataTest::SetUp();
        // The player's bests: Arcade Normal 500 tiles, Classic 25 20.5 s, Rush Normal 7.25/s.
        store()->setIntegerForKey(ModeKeys::bestKey(5).c_str(), 500);
        store()->setFloatForKey(ModeKeys::bestKey(0).c_str(), 20.5f);
        store()->setFloatForKey(ModeKeys::bestKey(15).c_str(), 7.25f);
        store()->setIntegerForKey(ModeKeys::bestKey(ModeKeys::kOtherModeIndex).c_str(), 40);  // music
        sharer()->getHelper()->initGameCenter();
    }
    // A start of the game on the settings file as it is now on disk.
    void restart() {
        Sharer::purgeSharer();
        reopenedStore();
        sharer()->getHelper()->initGameCenter();
    }
    int newBests() {
        int count = 0;
        for (const AnalyticsEvent& event : MobClickCpp::recentEvents()) count += event.id == "new_best";
        return count;
    }
};

// Only lines of the game's own shape, for a mode the player has a best for and a score no better
// than that best, are sent; the rest leave the key.
TEST_F(KeptReportsTest, ACraftedKeySendsOnlyWhatTheBestsBack) {
    const std::string lines[] = {
        "score\t5\t400",                                 // as an earlier version kept it
        "score\t5\t500\t00000000000000a1",               // equal to the best
        "score\t6\t100",                                 // a mode never played
        "score\t5\t2147483647",                          // above the best
        "score\t5\t-5",                                  // negative
        "score\t5\t99999999999",                         // past the int range
        "score\t38\t1",                                  // no such mode
        "score\t0\t20000",                               // a time better than the best
        "score\t0\t21000",                               // a slower time
        "score\t15\t7251",                               // a speed above the best
        "score\t15\t7000",                               //
        "tweet\t5\t400",                                 // no such kind
        "new_best\tArcade-Normal\t400.000000\t3\t0",     //
        "new_best\tArcade-Normal\t400.000000\t3\t0\tx",  // a field too many
        "new_best\tNowhere-Normal\t1.000000\t1\t0",      // no such mode
        "new_best\t-cloud\t30.000000\t1\t1",              // a mode without a name (music)
    };
    std::string key;
    for (const std::string& line : lines) key += line + "\n";
    store()->setStringForKey(Sharer::kToSendKey, key);
    ASSERT_TRUE(store()->flushAndWait());
    restart();

    sharer()->sendWhatIsSaved();
    EXPECT_EQ(test::boardScores(5), (std::vector<long long>{400, 500}));
    EXPECT_EQ(test::boardScores(0), std::vector<long long>{21000});
    EXPECT_EQ(test::boardScores(15), std::vector<long long>{7000});
    EXPECT_EQ(test::boardScores(6), std::vector<long long>{});
    EXPECT_EQ(newBests(), 2);
    EXPECT_EQ(store()->getStringForKey(Sharer::kToSendKey), "");

    // A key of 100,000 lines: only the last few are looked at.
    key.clear();
    for (int i = 0; i < 100000; ++i) key += "score\t5\t" + std::to_string(1 + i % 500) + "\n";
    store()->setStringForKey(Sharer::kToSendKey, key);
    ASSERT_TRUE(store()->flushAndWait());
    restart();
    sharer()->sendWhatIsSaved();
    EXPECT_EQ(test::boardScores(5).size(), 2 + Sharer::kMaxKeptReports);
    EXPECT_EQ(test::boardScores(5).back(), 500);
}

// A round's score reaches the leaderboard once however often a start finds it still kept: the
// game killed after it went and before the save that notes it, or during that save.
TEST_F(KeptReportsTest, ARoundsScoreSentAgainAfterAKillCountsOnce) {
    sharer()->keepScoreToSend(5, 500);
    ASSERT_TRUE(store()->flushAndWait());
    sharer()->sendOnceSaved(store()->lastFlush());
    const std::string saved = diskText(), file = store()->getStoreFilePath();
    ASSERT_NE(saved.find(Sharer::kToSendKey), std::string::npos);
    EXPECT_TRUE(sharer()->sendWhatIsSaved());
    EXPECT_EQ(test::boardScores(5), std::vector<long long>{500});

    for (int start = 0; start < 3; ++start) {
        // Killed: the file is the one the round's save left.
        Sharer::purgeSharer();
        KTUserDefault::purgeSharedUserDefault();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << saved;
        restart();
        sharer()->sendWhatIsSaved();
        EXPECT_EQ(test::boardScores(5), std::vector<long long>{500});
    }
}

// A leaderboard that cannot keep a score (its table cannot be written) leaves the line kept; it
// goes with a later send.
TEST_F(KeptReportsTest, AScoreTheLeaderboardCouldNotKeepStaysKept) {
    const std::filesystem::path table = path("data/tonvale/platform/leaderboard.tsv");
    std::filesystem::create_directories(table);  // no file can be written in its place
    sharer()->keepScoreToSend(5, 450);
    ASSERT_TRUE(store()->flushAndWait());
    sharer()->sendOnceSaved(store()->lastFlush());
    sharer()->sendWhatIsSaved();
    EXPECT_NE(store()->getStringForKey(Sharer::kToSendKey), "");

    ASSERT_TRUE(store()->flushAndWait());
    std::filesystem::remove(table);
    restart();
    sharer()->sendWhatIsSaved();
    EXPECT_EQ(test::boardScores(5), std::vector<long long>{450});
    EXPECT_EQ(store()->getStringForKey(Sharer::kToSendKey), "");
}

}  // namespace
