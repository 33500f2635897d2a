/*
 * Checks the conversion between JSON text and the engine's dictionaries, arrays, strings and
 * numbers, in both directions. Most tests parse a literal and inspect the objects; the writing
 * tests turn a dictionary into text and parse that again, so they depend on the reader being
 * right. Failure is reported as a null dictionary, which is why results are asserted non-null
 * before use. Limits on length, depth and int range are probed on both sides of the edge where one
 * exists.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/KTNull.h"
#include "game/core/KTNumber.h"
#include "support/KiteTestEnv.h"
#include "support/NumericLocale.h"

using namespace kite;

namespace {
class KTJSONConverterTest : public test::ObjectTest {
protected:
    KTJSONConverter* json() { return KTJSONConverter::sharedConverter(); }
    // Gives null when the key holds another kind of object, so callers that dereference the result
    // at once rely on the value having become a KTNumber.
    KTNumber* number(KTDictionary* d, const char* key) { return dynamic_cast<KTNumber*>(d->objectForKey(std::string(key))); }
};

// Builds balanced empty arrays, one level per unit of depth: nested(3) is [[[]]].
std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST_F(KTJSONConverterTest, OnlyAnObjectAtTheTopGivesADictionary) {
    // An empty object gives an empty dictionary, not null, so a caller can tell it from a failed
    // parse.
    KTDictionary* empty = json()->dictionaryFromJSON("{}");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count(), 0u);
    // The first five are valid JSON with another kind of value at the top; the rest are malformed,
    // empty or followed by extra text. Both groups give the same null.
    for (const char* text : {"[]", "12", "\"text\"", "true", "null", "", "{", "{\"a\":}", "{} trailing"}) {
        EXPECT_EQ(json()->dictionaryFromJSON(text), nullptr) << text;
    }
    EXPECT_EQ(json()->dictionaryFromJSON(nullptr, 4), nullptr);
}

TEST_F(KTJSONConverterTest, MapsEveryKindOfValue) {
    KTDictionary* d = json()->dictionaryFromJSON(
        R"({"t": true, "f": false, "n": null, "x": 2.9, "neg": -2.9, "s": "h\u00e9", "a": [1, {"k": "v"}, [2]],
            "dup": 1, "dup": 2})");
    ASSERT_NE(d, nullptr);
    // Booleans arrive as KTNumber 1 and 0, so nothing in the dictionary tells true from the number
    // 1.
    EXPECT_EQ(number(d, "t")->intValue(), 1);
    EXPECT_EQ(number(d, "f")->intValue(), 0);
    // A JSON null is stored as an object of its own, which keeps the key present in the
    // dictionary.
    EXPECT_NE(dynamic_cast<KTNull*>(d->objectForKey(std::string("n"))), nullptr);
    EXPECT_EQ(number(d, "x")->intValue(), 2);
    // The number keeps its full double; the fraction is lost only in what intValue returns.
    EXPECT_DOUBLE_EQ(number(d, "x")->doubleValue(), 2.9);
    EXPECT_EQ(number(d, "neg")->intValue(), -2);  // truncated toward zero
    EXPECT_EQ(static_cast<KTString*>(d->objectForKey(std::string("s")))->getString(), "h\xC3\xA9");
    EXPECT_EQ(number(d, "dup")->intValue(), 2);  // a later member replaces an earlier one

    auto* a = dynamic_cast<KTArray*>(d->objectForKey(std::string("a")));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->count(), 3u);
    EXPECT_NE(dynamic_cast<KTNumber*>(a->objectAtIndex(0)), nullptr);
    auto* inner = dynamic_cast<KTDictionary*>(a->objectAtIndex(1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->valueForKey("k")->getString(), "v");
    EXPECT_NE(dynamic_cast<KTArray*>(a->objectAtIndex(2)), nullptr);
}

TEST_F(KTJSONConverterTest, NumbersBeyondTheIntRangeClamp) {
    // 2147483648 is INT_MAX + 1, the first whole number that no longer fits. Converting an
    // out-of-range double or a NaN to int is undefined in C++, so the value has to be clamped
    // before the cast.
    KTDictionary* d = json()->dictionaryFromJSON(R"({"big": 1e300, "small": -1e300, "edge": 2147483648})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(number(d, "big")->intValue(), INT_MAX);
    EXPECT_EQ(number(d, "small")->intValue(), INT_MIN);
    EXPECT_EQ(number(d, "edge")->intValue(), INT_MAX);
    EXPECT_EQ(KTNumber::clampToInt(std::nan("")), 0);
    EXPECT_EQ(KTNumber::create(std::nan(""))->intValue(), 0);
}

TEST_F(KTJSONConverterTest, ReadsExactlyTheGivenLength) {
    // A reply body is not NUL-terminated: bytes after the length must not be read.
    const char body[] = {'{', '"', 'a', '"', ':', '1', '}', 'X', 'Y'};
    // The object closes at the seventh byte, so 6 loses the brace and 9 takes in the X and Y.
    KTDictionary* d = json()->dictionaryFromJSON(body, 7);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(number(d, "a")->intValue(), 1);
    EXPECT_EQ(json()->dictionaryFromJSON(body, 6), nullptr);  // cut short: invalid
    EXPECT_EQ(json()->dictionaryFromJSON(body, 9), nullptr);  // trailing bytes: invalid
}

TEST_F(KTJSONConverterTest, NestingDeeperThanTheBoundIsRefused) {
    const int bound = KTJSONConverter::kMaxDepth;
    // The object itself is level 1.
    EXPECT_NE(json()->dictionaryFromJSON("{\"a\":" + nested(bound - 1) + "}"), nullptr);
    EXPECT_EQ(json()->dictionaryFromJSON("{\"a\":" + nested(bound) + "}"), nullptr);
    // A depth this far past the bound must come back as null too, rather than use up the stack.
    EXPECT_EQ(json()->dictionaryFromJSON("{\"a\":" + nested(100000) + "}"), nullptr);
}

TEST_F(KTJSONConverterTest, WritesNumbersNotBooleansAndSkipsUnknownValues) {
    KTDictionary* d = json()->dictionaryFromJSON(R"({"t": true, "f": false, "x": 2.9, "n": null, "s": "q\"uote"})");
    ASSERT_NE(d, nullptr);
    // KTInteger is not a kind the writer knows, unlike KTNumber, so its member is left out with
    // its key.
    d->setObject(KTInteger::create(5), std::string("boxed"));
    const std::string text = json()->jsonFromDictionary(d);
    EXPECT_EQ(text.find("true"), std::string::npos) << text;
    EXPECT_EQ(text.find("false"), std::string::npos) << text;
    EXPECT_EQ(text.find("boxed"), std::string::npos) << text;
    EXPECT_NE(text.find('\n'), std::string::npos);  // the formatted printer

    KTDictionary* back = json()->dictionaryFromJSON(text);
    ASSERT_NE(back, nullptr);
    // The five parsed members survive, the null among them; only the boxed integer is gone.
    EXPECT_EQ(back->count(), 5u);
    EXPECT_EQ(number(back, "t")->intValue(), 1);
    EXPECT_EQ(number(back, "f")->intValue(), 0);
    EXPECT_DOUBLE_EQ(number(back, "x")->doubleValue(), 2.9);
    EXPECT_NE(dynamic_cast<KTNull*>(back->objectForKey(std::string("n"))), nullptr);
    EXPECT_EQ(back->valueForKey("s")->getString(), "q\"uote");
}

// A library that calls setlocale may leave the process writing "0,5" or a point of two bytes:
// saved JSON is written and read the same as under the C locale all the same.
TEST_F(KTJSONConverterTest, NumbersAreWrittenAndReadAlikeUnderAnyLocale) {
    // The values mix plain fractions, a negative, a third with no finite decimal form, and
    // magnitudes large and small enough for exponent notation. They are compared exactly after the
    // round trip, so the writer must print enough digits to restore each double.
    const struct {
        const char* key;
        double value;
    } numbers[] = {{"share", 0.5}, {"third", 1.0 / 3}, {"big", 1e21}, {"neg", -2.75}, {"tiny", 2.5e-7}};
    KTDictionary* d = KTDictionary::create();
    for (const auto& n : numbers) d->setObject(KTNumber::create(n.value), std::string(n.key));
    // Taken before any locale is switched, this text is the reference for each locale below.
    const std::string inC = json()->jsonFromDictionary(d);
    ASSERT_NE(inC.find("0.5"), std::string::npos) << inC;

    // An ASSERT inside the callback returns from the callback only, so a failure ends the checks
    // for that locale and not the whole test.
    const int locales = test::underEachNumericLocale([&](const char* name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(json()->jsonFromDictionary(d), inC);
        KTDictionary* back = json()->dictionaryFromJSON(inC);
        ASSERT_NE(back, nullptr) << inC;
        for (const auto& n : numbers) EXPECT_EQ(number(back, n.key)->doubleValue(), n.value) << n.key;
        // Text that did not come from the writer, so a reader that misreads the point cannot be
        // hidden by a writer making the matching mistake.
        back = json()->dictionaryFromJSON(R"({"a": 0.5, "b": [1.25e2, -0.125]})");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(number(back, "a")->doubleValue(), 0.5);
        auto* b = dynamic_cast<KTArray*>(back->objectForKey(std::string("b")));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(static_cast<KTNumber*>(b->objectAtIndex(0))->doubleValue(), 125.0);
        EXPECT_EQ(static_cast<KTNumber*>(b->objectAtIndex(1))->doubleValue(), -0.125);
    });
    // With no locale to switch to, the callback's checks never ran, so the test counts as skipped
    // rather than passed.
    if (locales == 0) GTEST_SKIP() << test::missingLocale("de_DE.UTF-8");
}

TEST_F(KTJSONConverterTest, NestedArraysOfObjectsKeepTheirOrder) {
    const char* text = R"({"rows": [{"id": 3}, {"id": 1}, {"id": 2, "sub": [{"id": 9}, {"id": 8}]}]})";
    // Parsed, written and parsed again, so the order has to survive both directions. The ids 3, 1,
    // 2 are unsorted on purpose: sorting or reversing them would show.
    KTDictionary* back = json()->dictionaryFromJSON(json()->jsonFromDictionary(json()->dictionaryFromJSON(text)));
    ASSERT_NE(back, nullptr);
    auto* rows = dynamic_cast<KTArray*>(back->objectForKey(std::string("rows")));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 3u);
    int ids[3];
    for (uint32_t i = 0; i < 3; ++i) ids[i] = number(static_cast<KTDictionary*>(rows->objectAtIndex(i)), "id")->intValue();
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
    auto* sub = dynamic_cast<KTArray*>(static_cast<KTDictionary*>(rows->objectAtIndex(2))->objectForKey(std::string("sub")));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(number(static_cast<KTDictionary*>(sub->objectAtIndex(0)), "id")->intValue(), 9);
}

TEST_F(KTJSONConverterTest, NullDictionaryAndSelfContainingDictionary) {
    // A null dictionary is written as an empty object, so the text still parses.
    KTDictionary* back = json()->dictionaryFromJSON(json()->jsonFromDictionary(nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count(), 0u);

    // A dictionary that holds itself ends at the depth bound instead of recursing for ever.
    KTDictionary* loop = KTDictionary::create();
    loop->setObject(KTString::create("v"), std::string("leaf"));
    loop->setObject(loop, std::string("self"));
    const std::string text = json()->jsonFromDictionary(loop);
    // The cut-off text must still be valid and no deeper than the reader accepts, so the writer's
    // limit may not exceed the reader's.
    EXPECT_NE(json()->dictionaryFromJSON(text), nullptr);
    loop->removeObjectForKey(std::string("self"));  // break the cycle so it can be freed
}

}  // namespace
