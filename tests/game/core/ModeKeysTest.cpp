/*
 * Checks how a mode and level become one index from 0 to 37, and which storage keys and labels
 * belong to it. The index made by modeIndex is what the key functions take, while the label
 * functions take the mode and level numbers themselves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "game/core/ModeKeys.h"

TEST(ModeKeys, ModeIndexOfEveryModeAndLevel) {
    // Modes 0 to 4 have five levels each, so the index is mode * 5 + level: mode 3, level 1 gives
    // 16. Mode 5 starts at 25 and reaches 36 at level 11. The remaining pairs, out of range on
    // either side, end at 37.
    struct Case {
        int mode, level, index;
    } cases[] = {{0, 0, 0},  {0, 4, 4},   {1, 0, 5},   {2, 3, 13}, {3, 1, 16},  {4, 4, 24},  {5, 0, 25},
                 {5, 11, 36}, {5, 12, 37}, {0, 5, 37},  {1, 7, 37}, {2, -1, 37}, {-1, 0, 37}, {6, 0, 37},
                 {10, 1, 37}, {INT_MAX, INT_MAX, 37}, {INT_MIN, 0, 37}};
    for (const Case& c : cases) EXPECT_EQ(ModeKeys::modeIndex(c.mode, c.level), c.index) << c.mode << "," << c.level;
}

TEST(ModeKeys, KeyTables) {
    EXPECT_EQ(ModeKeys::bestKey(16), "best_rush_reverse");
    EXPECT_STREQ(ModeKeys::playsKey(16), "rush_played");
    EXPECT_EQ(ModeKeys::dailyBestKey(25), "new_daily_best_arcade_plus_Bomb");
    EXPECT_EQ(ModeKeys::tryKey(37), "try_time_arcade_plus_Cloud");
    EXPECT_EQ(ModeKeys::tryKey(5), "try_time_arcade");
    EXPECT_EQ(ModeKeys::tapsKey(12), "kTilesTap_12");
    // Both values lie just outside 0..37. The string getters answer with an empty string, but
    // playsKey with a null pointer, which a caller must test before building a string.
    for (int bad : {-1, 38}) {
        EXPECT_EQ(ModeKeys::bestKey(bad), "");
        EXPECT_EQ(ModeKeys::tryKey(bad), "");
        EXPECT_EQ(ModeKeys::tapsKey(bad), "");
        EXPECT_EQ(ModeKeys::playsKey(bad), nullptr);
    }
    std::set<std::string> plays;
    for (int i = 0; i < ModeKeys::kModeIndexCount; ++i) plays.insert(ModeKeys::playsKey(i));
    EXPECT_EQ(plays.size(), 38u);  // no two counters share a key
}

TEST(ModeKeys, AnalyticsLabels) {
    EXPECT_EQ(ModeKeys::modeLabel(0, 1), "Classic-50");
    EXPECT_EQ(ModeKeys::modeLabel(2, 0), "Zen-15\"");
    EXPECT_EQ(ModeKeys::modeLabel(4, 2), "Relay-12\"");
    EXPECT_EQ(ModeKeys::modeLabel(5, 2), "Arcade+-The Dress");
    EXPECT_EQ(ModeKeys::modeLabel(5, 40), "Arcade+-cloud");
    EXPECT_STREQ(ModeKeys::modeName(8), "Facebook");
    EXPECT_STREQ(ModeKeys::modeName(9), "");
    EXPECT_STREQ(ModeKeys::levelName(-1), "");
}
