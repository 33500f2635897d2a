/*
 * Checks that the built-in and catalogue scores use known note symbols and well-formed chords,
 * keep within the length limits and are all different. countSteps does the parsing and
 * expectPlayable applies the limits; the parser has a test of its own because the others rest on
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/SongScores.h"

namespace {

const char* const kNoteSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]_-@^";

// Counts the steps of a score (a symbol or a whole chord each); -1 when the score holds anything but note symbols
// and single-level, closed, non-empty chords.
int countSteps(const std::string& score) {
    int steps = 0;
    bool inChord = false;
    int chordSize = 0;
    // A zero byte is turned away before strchr is asked, since strchr would find the terminator of
    // kNoteSymbols and accept it.
    for (char c : score) {
        if (c == '(') {
            if (inChord) return -1;
            inChord = true;
            chordSize = 0;
        } else if (c == ')') {
            if (!inChord || chordSize == 0) return -1;
            inChord = false;
            // A chord counts once, when it closes; its notes only raise chordSize. "AB(CD)E"
            // therefore gives 4.
            ++steps;
        } else if (c != '\0' && std::strchr(kNoteSymbols, c) != nullptr) {
            if (inChord) ++chordSize;
            else ++steps;
        } else {
            return -1;
        }
    }
    // A chord still open at the end makes the whole score unplayable, however many steps came
    // before.
    return inChord ? -1 : steps;
}

void expectPlayable(const char* score, const std::string& what) {
    // A string must not be built from null. The assertion leaves only this helper, so the caller's
    // loop goes on with the next score.
    ASSERT_NE(score, nullptr) << what;
    const std::string text = score;
    const int steps = countSteps(text);
    EXPECT_GE(steps, 51) << what << ": " << text;
    EXPECT_LE(steps, 216) << what << ": " << text;
    EXPECT_GE(text.size(), 51u) << what;
    EXPECT_LE(text.size(), 216u) << what;
}

}  // namespace

TEST(SongScores, CountStepsRejectsWhatThePlayerCannotPlay) {
    EXPECT_EQ(countSteps("AB(CD)E"), 4);
    EXPECT_EQ(countSteps("^@-_]["), 6);
    for (const char* bad : {"AB(CD", "AB)C", "A(B(C))", "A()B", "a", "A B", "A?"}) {
        EXPECT_EQ(countSteps(bad), -1) << bad;
    }
}

TEST(SongScores, EveryShippedScoreIsPlayableAndOfItsLength) {
    for (int i = 0; i < 7; ++i) expectPlayable(kBuiltInSongScores[i], "built-in song " + std::to_string(i));
    for (int i = 0; i < 34; ++i) expectPlayable(kCatalogueSongScores[i], "catalogue song " + std::to_string(i + 1));
}

TEST(SongScores, NoTwoSongsShareAScore) {
    std::vector<std::string> all(kBuiltInSongScores, kBuiltInSongScores + 7);
    all.insert(all.end(), kCatalogueSongScores, kCatalogueSongScores + 34);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]) << i << " and " << j;
}
