/*
 * Pins down how text and floating-point values become int, bool and float, above all for null,
 * malformed and out-of-range input. Each test calls the conversion functions directly and shares
 * no state with the others.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "armature/TextConversions.h"

using namespace kite::extension;

TEST(TextConversionsTest, TextToIntReadsLikeAtoiAndClamps) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"42", 42},
        {"  \t-17xyz", -17},
        {"+8", 8},
        {"1.9", 1},
        {"abc", 0},
        {"- 3", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-000000000000000000000000012", -12},
    };
    for (const auto& c : cases) {
        // The streamed text names the failing row. A null pointer must not reach the stream, so a
        // word stands in for it.
        EXPECT_EQ(textToInt(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(TextConversionsTest, TextToBoolIsTrueOnlyForOne) {
    EXPECT_TRUE(textToBool("1"));
    EXPECT_TRUE(textToBool(" 1.0"));
    EXPECT_FALSE(textToBool("2"));
    EXPECT_FALSE(textToBool("true"));
    EXPECT_FALSE(textToBool("0"));
    EXPECT_FALSE(textToBool(nullptr));
}

TEST(TextConversionsTest, TextToFloatReadsLikeAtof) {
    EXPECT_FLOAT_EQ(textToFloat("2.5e1"), 25.0f);
    EXPECT_FLOAT_EQ(textToFloat(" -0.125 px"), -0.125f);
    EXPECT_EQ(textToFloat(nullptr), 0.0f);
    EXPECT_EQ(textToFloat("x"), 0.0f);
    // Overflow gives infinity here, where textToInt clamps.
    EXPECT_TRUE(std::isinf(textToFloat("1e999")));
}

TEST(TextConversionsTest, FloatToIntTruncatesAndClamps) {
    EXPECT_EQ(floatToInt(3.99), 3);
    EXPECT_EQ(floatToInt(-3.99), -3);
    EXPECT_EQ(floatToInt(NAN), 0);
    EXPECT_EQ(floatToInt(INFINITY), INT_MAX);
    EXPECT_EQ(floatToInt(-INFINITY), INT_MIN);
    EXPECT_EQ(floatToInt(1e20), INT_MAX);
    EXPECT_EQ(floatToInt(-1e20), INT_MIN);
    // Passes only if the argument keeps double precision: as a float, 2147483646.5 would round to
    // 2147483648 and clamp to INT_MAX.
    EXPECT_EQ(floatToInt(2147483646.5), 2147483646);
}
