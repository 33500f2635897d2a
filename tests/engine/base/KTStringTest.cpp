/*
 * Checks string objects from creation to reading: number and truth conversion, data with zero
 * bytes, equality and copying, formatting, and loading from a file. Objects from the create calls
 * are not released here, while the result of copy is, because the caller owns it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/KTInteger.h"
#include "base/KTString.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class StringTest : public test::ObjectTest {};

bool reformat(KTString* s, const char* fmt, ...) KT_PRINTF_FORMAT(2, 3);
bool reformat(KTString* s, const char* fmt, ...) {
    va_list args;
    // The variable arguments are forwarded as a va_list, which must be closed with va_end before
    // returning, so the result is kept in a local first.
    va_start(args, fmt);
    bool ok = s->initWithFormatArguments(fmt, args);
    va_end(args);
    return ok;
}

TEST_F(StringTest, NumberAndTruthConversions) {
    struct Case {
        const char* text;
        int i;
        double d;
        bool b;
    };
    // Truth depends on the exact text: the empty string, "0" and "false" are false, while "00", "
    // 0" and "False" are true. Integer parsing reads decimal digits and stops at the first other
    // character, so "0x10" gives 0, whereas the floating-point parse accepts hexadecimal and gives
    // 16.
    const Case cases[] = {
        {"", 0, 0, false},       {"0", 0, 0, false},         {"false", 0, 0, false},
        {"00", 0, 0, true},      {"False", 0, 0, true},      {"true", 0, 0, true},
        {"1", 1, 1, true},       {"x", 0, 0, true},          {" 0", 0, 0, true},
        {"12abc", 12, 12, true}, {"abc", 0, 0, true},        {" 7", 7, 7, true},
        {"2.5e1", 2, 25, true},  {"-3.75", -3, -3.75, true}, {"0x10", 0, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KTString* s = KTString::create(c.text);
        EXPECT_EQ(s->intValue(), c.i);
        EXPECT_DOUBLE_EQ(s->doubleValue(), c.d);
        EXPECT_FLOAT_EQ(s->floatValue(), static_cast<float>(c.d));
        EXPECT_EQ(s->boolValue(), c.b);
    }
}

TEST_F(StringTest, CreateWithDataStopsAtZeroByte) {
    const unsigned char bytes[] = {'a', 0, 'b'};
    KTString* s = KTString::createWithData(bytes, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length(), 1u);
    EXPECT_STREQ(s->getCString(), "a");
    EXPECT_EQ(KTString::createWithData(nullptr, 3), nullptr);
    KTString* empty = KTString::createWithData(bytes, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length(), 0u);
}

TEST_F(StringTest, EqualityCompareAndCopy) {
    KTString* a = KTString::create("same");
    KTString* b = KTString::create(std::string("same"));
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(KTString::create("Same")));
    EXPECT_FALSE(a->isEqual(KTInteger::create(0)));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_EQ(a->compare("same"), 0);
    EXPECT_LT(a->compare("samf"), 0);
    EXPECT_GT(a->compare("sam"), 0);

    KTObject* c = a->copy();
    EXPECT_NE(c, a);
    EXPECT_TRUE(c->isEqual(a));
    EXPECT_EQ(c->retainCount(), 1u);
    c->release();
}

TEST_F(StringTest, FormatTakesArgumentsAndCapsLength) {
    // The "%s" inside the argument must come out as plain text; it is not expanded a second time.
    EXPECT_STREQ(KTString::createWithFormat("%s-%03d", "a%sb", 7)->getCString(), "a%sb-007");
    EXPECT_EQ(KTString::createWithFormat("%s", "")->length(), 0u);
    const std::string big(200000, 'z');
    KTString* capped = KTString::createWithFormat("%s", big.c_str());
    // 200000 characters go in and the result is cut to 102399 instead of failing.
    EXPECT_EQ(capped->length(), 102399u);

    KTString* s = KTString::create("old");
    EXPECT_TRUE(reformat(s, "%d/%d", 1, 2));
    EXPECT_STREQ(s->getCString(), "1/2");
}

TEST_F(StringTest, ContentsOfFile) {
    const std::string path = testing::TempDir() + "kt_string_test.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 17 bytes are 8 for each line plus the newline; no terminator is written, so the loader has
    // to supply it.
    std::fwrite("line one\nline two", 1, 17, f);
    std::fclose(f);
    KTString* s = KTString::createWithContentsOfFile(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getCString(), "line one\nline two");
    std::remove(path.c_str());

    EXPECT_EQ(KTString::createWithContentsOfFile("/nonexistent/dir/none.txt"), nullptr);
}

}  // namespace
