/*
 * Checks the random draws the game relies on: repeatable sequences from a seed, replacement of the
 * source by a script, and the ranges of the helpers built on a draw. Generator and source are
 * static state shared by the tests, so a test seeds or scripts them first and the fixture resets
 * them afterwards. Sequences are compared by drawing a run, seeding again with the same number and
 * drawing once more.
 */
#include "game/core/GameRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GameRandomTest : public ::testing::Test {
protected:
    // Scripted sources capture locals of the test body by reference, so none may stay installed
    // for the next test's draws.
    void TearDown() override {
        GameRandom::setSource(nullptr);
        GameRandom::seed(1);
    }
};

std::vector<unsigned> draws(int n) {
    std::vector<unsigned> out;
    for (int i = 0; i < n; ++i) out.push_back(GameRandom::next());
    return out;
}

TEST_F(GameRandomTest, ASeedGivesTheSameSequenceAndAnotherSeedAnother) {
    GameRandom::seed(42);
    const auto first = draws(20);
    GameRandom::seed(42);
    EXPECT_EQ(draws(20), first);
    GameRandom::seed(43);
    EXPECT_NE(draws(20), first);
    // Seed 0 is a sequence too, not a stuck source.
    GameRandom::seed(0);
    const auto zero = draws(5);
    EXPECT_NE(zero[0], zero[1]);
    for (unsigned v : first) EXPECT_LE(v, GameRandom::kMax);
}

TEST_F(GameRandomTest, AScriptedSourceGivesEveryLaterDrawMaskedAndNullRestoresTheSeededOne) {
    GameRandom::seed(7);
    const auto expected = draws(3);
    GameRandom::seed(7);
    std::vector<unsigned> script = {5, 0xffffffffu, 6, 7};
    size_t at = 0;
    GameRandom::setSource([&] { return script[at++ % script.size()]; });
    EXPECT_EQ(GameRandom::next(), 5u);
    EXPECT_EQ(GameRandom::next(), GameRandom::kMax);  // masked
    EXPECT_EQ(GameRandom::below(4), 2);               // 6 % 4
    EXPECT_TRUE(GameRandom::coin());                  // 7 & 1
    GameRandom::setSource(nullptr);
    // The scripted draws did not move the default source.
    EXPECT_EQ(draws(3), expected);
}

// A bound of zero or less gives 0 without consuming a draw; otherwise one draw is reduced by
// remainder, as 13 % 5 = 3.
TEST_F(GameRandomTest, BelowStaysInItsBoundsAndDrawsNothingForAnEmptyRange) {
    struct Case {
        unsigned draw;
        int bound, expected;
    } cases[] = {{0, 1, 0},  {9, 1, 0},  {13, 5, 3}, {GameRandom::kMax, 10, 7}, {4, 0, 0},
                 {4, -3, 0}, {4, INT32_MIN, 0}, {GameRandom::kMax, INT32_MAX, 0}};
    for (const Case& c : cases) {
        int calls = 0;
        GameRandom::setSource([&] {
            ++calls;
            return c.draw;
        });
        EXPECT_EQ(GameRandom::below(c.bound), c.expected) << c.draw << " " << c.bound;
        EXPECT_EQ(calls, c.bound > 0 ? 1 : 0) << c.bound;
    }
    GameRandom::setSource(nullptr);
    GameRandom::seed(3);
    for (int i = 0; i < 2000; ++i) {
        const int v = GameRandom::below(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST_F(GameRandomTest, UnitStaysBelowOne) {
    // A float has 24 significant bits, so a 31-bit draw next to kMax rounds up to 2^31 when
    // converted directly, and dividing by 2^31 would then give exactly 1.
    for (unsigned draw : {0u, 1u, 127u, 128u, GameRandom::kMax - 1, GameRandom::kMax}) {
        GameRandom::setSource([=] { return draw; });
        const float u = GameRandom::unit();
        EXPECT_GE(u, 0.0f) << draw;
        EXPECT_LT(u, 1.0f) << draw;
    }
    GameRandom::setSource([] { return GameRandom::kMax / 2 + 1; });
    EXPECT_FLOAT_EQ(GameRandom::unit(), 0.5f);
}

}  // namespace

namespace {

TEST_F(GameRandomTest, TheScreenStreamIsSeparateFromTheGameStream) {
    GameRandom::seed(11);
    const auto expected = draws(4);
    // Equal seeds give both streams the same numbers, so expected serves for either, and a shared
    // state would show as a skipped value.
    GameRandom::seed(11);
    ScreenRandom::seed(11);
    // Screen draws, scripted or not, leave the game's sequence where it was.
    EXPECT_EQ(ScreenRandom::next(), expected[0]);
    ScreenRandom::setSource([] { return 37u; });
    EXPECT_EQ(ScreenRandom::below(38), 37);
    EXPECT_EQ(draws(4), expected);
    ScreenRandom::setSource(nullptr);
    EXPECT_EQ(ScreenRandom::next(), expected[1]);
}

}  // namespace
