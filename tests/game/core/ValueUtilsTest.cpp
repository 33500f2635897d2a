/*
 * Checks the helpers that turn loosely typed objects, text, packed colours and times into plain
 * values. The object readers convert the kinds they know and otherwise fall back, to the caller's
 * default or to null where they return a pointer. Those tests create engine objects and so run on
 * a fixture, while the text and number tests need none.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "game/core/KTNumber.h"
#include "game/core/ValueUtils.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class ValueUtilsTest : public test::ObjectTest {};

// Returns the pieces as a value, so a test can compare the whole list at once.
std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> out;
    splitString(text, delimiter, out);
    return out;
}

TEST_F(ValueUtilsTest, IntReaderTakesEachKindInTurn) {
    // The fraction is cut off, so 2.9 gives 2 and not 3.
    EXPECT_EQ(intFromObject(KTNumber::create(2.9), -1), 2);
    EXPECT_EQ(intFromObject(KTString::create("12abc"), -1), 12);
    EXPECT_EQ(intFromObject(KTString::create("99999999999"), -1), INT_MAX);  // clamped, not wrapped
    EXPECT_EQ(intFromObject(KTString::create("-99999999999"), -1), INT_MIN);
    // A string without leading digits still counts as a recognised kind and reads as 0, not as the
    // default -1.
    EXPECT_EQ(intFromObject(KTString::create("abc"), -1), 0);
    EXPECT_EQ(intFromObject(KTInteger::create(7), -1), 7);
    EXPECT_EQ(intFromObject(KTBool::create(true), -1), -1);
    EXPECT_EQ(intFromObject(KTDouble::create(3.0), -1), -1);
    EXPECT_EQ(intFromObject(nullptr, -1), -1);
}

TEST_F(ValueUtilsTest, BoolAndStringReaders) {
    // Each default here is the opposite of the expected result, so a pass shows that the object
    // itself was read.
    EXPECT_TRUE(boolFromObject(KTNumber::create(2), false));
    EXPECT_FALSE(boolFromObject(KTNumber::create(0), true));
    EXPECT_FALSE(boolFromObject(KTString::create("false"), true));
    EXPECT_FALSE(boolFromObject(KTString::create(""), true));
    EXPECT_FALSE(boolFromObject(KTString::create("0"), true));
    // Text is not parsed for meaning: "no" is true, unlike "false", "0" and the empty string.
    EXPECT_TRUE(boolFromObject(KTString::create("no"), false));
    EXPECT_TRUE(boolFromObject(KTBool::create(true), false));
    EXPECT_TRUE(boolFromObject(KTInteger::create(0), true));  // not recognised: the default
    EXPECT_TRUE(boolFromObject(nullptr, true));

    EXPECT_EQ(stringFromObject(KTNumber::create(2.9), "d"), "2");
    EXPECT_EQ(stringFromObject(KTString::create("s"), "d"), "s");
    EXPECT_EQ(stringFromObject(KTInteger::create(4), "d"), "d");
    EXPECT_EQ(stringFromObject(nullptr, "d"), "d");

    KTString* same = KTString::create("x");
    // A string object is handed back as the same pointer, not as a copy.
    EXPECT_EQ(ktStringFromObject(same), same);
    ASSERT_NE(ktStringFromObject(KTNumber::create(-3.5)), nullptr);
    // Cutting goes towards zero, so -3.5 becomes "-3" and not "-4".
    EXPECT_EQ(ktStringFromObject(KTNumber::create(-3.5))->getString(), "-3");
    EXPECT_EQ(ktStringFromObject(KTBool::create(true)), nullptr);

    KTArray* array = KTArray::create();
    KTDictionary* dictionary = KTDictionary::create();
    EXPECT_EQ(asArray(array), array);
    EXPECT_EQ(asArray(dictionary), nullptr);
    EXPECT_EQ(asDictionary(dictionary), dictionary);
    EXPECT_EQ(asDictionary(nullptr), nullptr);
}

TEST(ValueUtilsText, SplitAndReplace) {
    // Empty pieces at the start or in the middle are kept, but a delimiter at the very end adds
    // none.
    EXPECT_EQ(split("a;;b;", ";"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split(";a", ";"), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(split("", ";").empty());
    // An empty delimiter yields no pieces at all, not the whole text as one.
    EXPECT_TRUE(split("abc", "").empty());

    std::string text = "aaa";
    // The replacement contains the pattern, so the search must resume after the inserted text or
    // it would never end; three letters become six.
    replaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    text = "x-y-z";
    replaceAll(text, "-", "");
    EXPECT_EQ(text, "xyz");
    replaceAll(text, "", "q");  // an empty pattern changes nothing
    EXPECT_EQ(text, "xyz");
}

TEST(ValueUtilsNumbers, ColoursIntegersAndTime) {
    // Red 0x12 and blue 0x56 change places while green 0x34 stays.
    EXPECT_EQ(swapRedBlue(0x123456), 0x563412);
    EXPECT_EQ(swapRedBlue(0x7F123456), 0x563412);  // the top byte is dropped
    EXPECT_EQ(packRGB(0x12, 0x34, 0x56), 0x123456);
    EXPECT_EQ(packRGB(255, 255, 255), 0xFFFFFF);
    EXPECT_EQ(intToString(-42), "-42");
    // Leading spaces and a plus sign are accepted, and reading stops at the first character that
    // is not a digit.
    EXPECT_EQ(clampedIntFromText("  +17x"), 17);
    EXPECT_EQ(clampedIntFromText(nullptr), 0);

    // 1970 was not a leap year, so 365 days land exactly on the next New Year; tm_year counts from
    // 1900 and tm_yday from 0.
    std::tm utc = breakDownTime(86400 * 365, false);  // 1971-01-01 00:00 UTC
    EXPECT_EQ(utc.tm_year, 71);
    EXPECT_EQ(utc.tm_yday, 0);
    EXPECT_EQ(utc.tm_hour, 0);
}

}  // namespace
