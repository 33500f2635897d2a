/*
 * Checks that numbers are written and read as in the C locale, whatever numeric locale the process
 * uses. One table of texts is checked under the starting locale and again under each other locale
 * the helper can set. A second test covers the scope object that gives its thread C-locale numbers
 * for direct calls to the C library. Where the needed locale is not installed, the tests skip
 * instead of passing unproven.
 */
#include "base/KTNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "support/NumericLocale.h"

using namespace kite;

namespace {

// The texts the C library gives in the C locale, which stored files hold.
void expectTexts() {
    // Each text has the fewest digits that still read back as the same double: 0.1 needs one, 0.1
    // + 0.2 needs seventeen.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.5, "0.5"}, {0.1, "0.1"}, {-2.75, "-2.75"}, {1e21, "1e+21"}, {123456789012345680.0, "1.2345678901234568e+17"},
        {1.0 / 3, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"}, {100000, "100000"}, {2.5e-7, "2.5e-07"},
    };
    for (const auto& c : doubles) EXPECT_EQ(shortestNumberText(c.value), c.text) << c.text;
    // Floats need their own overload: widened to double, 0.1f would need many more digits than
    // "0.1".
    const struct {
        float value;
        const char* text;
    } floats[] = {{0.1f, "0.1"}, {0.5f, "0.5"}, {16777216.0f, "16777216"}, {1.0f / 3, "0.33333334"}, {-2.75f, "-2.75"}};
    for (const auto& c : floats) EXPECT_EQ(shortestNumberText(c.value), c.text) << c.text;

    // The last column counts the characters consumed. Leading blanks and the sign count, so "
    // \t+2.5e3x" uses 8 and stops at x; "12,5" stops at the comma. Text without a number uses 0,
    // and an overflow gives infinity but is still consumed.
    const struct {
        const char* text;
        double value;
        size_t used;
    } reads[] = {
        {"0.5", 0.5, 3},   {" \t+2.5e3x", 2500, 8}, {"-0x1p-1", -0.5, 7}, {"12,5", 12, 2},
        {"abc", 0, 0},     {"", 0, 0},              {"1e999", HUGE_VAL, 5},
    };
    for (const auto& c : reads) {
        char* end = nullptr;
        EXPECT_EQ(numberFromText(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    EXPECT_EQ(floatFromText("0.1"), 0.1f);
    EXPECT_TRUE(std::isnan(numberFromText("nan")));
}

}  // namespace

TEST(KTNumberTextTest, TextsAreTheCLocalesUnderAnyLocale) {
    expectTexts();
    const int locales = test::underEachNumericLocale([&](const char* name) {
        SCOPED_TRACE(name);
        char sample[16];
        std::snprintf(sample, sizeof sample, "%g", 0.5);
        // A locale that prints 0.5 with a point would prove nothing, so it fails the test here.
        ASSERT_STRNE(sample, "0.5") << "the locale writes numbers as the C locale does";
        expectTexts();
    });
    if (locales == 0) GTEST_SKIP() << test::missingLocale("de_DE.UTF-8");
}

TEST(KTNumberTextTest, AScopeGivesItsThreadTheCLocalesNumbers) {
    test::ProcessNumericLocale locale("de_DE.UTF-8");
    if (!locale.active()) GTEST_SKIP() << test::missingLocale("de_DE.UTF-8");
    char text[16];
    {
        KTCNumericScope numbers;
        std::snprintf(text, sizeof text, "%g", 0.5);
        EXPECT_STREQ(text, "0.5");
    }
    // Outside the braces the scope has ended, and the comma shows that it changed nothing lasting.
    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0,5");  // the process's own again
}
