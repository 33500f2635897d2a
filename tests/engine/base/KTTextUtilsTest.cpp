/*
 * Runs the text helpers over tables of good and malformed input: base64 decoding, UTF-8 conversion
 * to wider units, sequence validation, and space and search functions on UTF-16. The decoder and
 * the UTF-16 converter hand back buffers that the caller must free, so the tests free each one
 * they receive. Failure shows as a null buffer or a false result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/KTTextUtils.h"

using namespace kite;

namespace {

// Decodes text, returning the bytes, or "<error>" when the decoder reports one.
std::string decode(const std::string& text) {
    // Starts as a non-null junk address so that an error shows only if the decoder itself writes
    // null; a decoder that left it alone would be caught.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    const uint32_t length =
        base64Decode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()), &out);
    if (!out) return length == 0 ? "<error>" : "<null with a length>";
    std::string result(reinterpret_cast<char*>(out), length);
    std::free(out);
    return result;
}

using Units = std::vector<unsigned short>;

}  // namespace

TEST(TextUtilsTest, Base64Decoding) {
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"T=", "<error>"},
        {"TWFuT", "Man"},                    // incomplete last group dropped
        {"TW\nFu IG1h\r\nbg==", "Man man"},  // white space skipped
        {std::string("TW\0Fu", 5), "Man"},   // a zero byte is just another foreign byte
        {"=TWFu", ""},                       // padding ends the input at once
        {"", ""},
        {"//8=", "\xff\xff"},
    };
    // In "TWE=" four characters carry two bytes, the padding taking the place of the third, hence
    // "Ma".
    for (const Case& c : cases) EXPECT_EQ(decode(c.input), c.expected) << "input " << c.input;
}

// The output buffer is inLength * 3 / 4 + 1 bytes. For this length a single-precision size
// computation rounds down to one byte less than the decoded data, which ASan reports.
TEST(TextUtilsTest, Base64BufferHoldsLargeOutputs) {
    // Decoding yields 22369628 / 4 * 3 = 16777221 bytes, an odd number just above 2^24, where a
    // float can hold only even integers.
    const uint32_t inLength = 22369628;
    std::string input(inLength, 'A');
    // The final group "AAAB" decodes to 0, 0, 1, so the last byte differs from the zeros before it
    // and proves that the end was written.
    input[inLength - 1] = 'B';
    unsigned char* out = nullptr;
    const uint32_t length = base64Decode(reinterpret_cast<const unsigned char*>(input.data()), inLength, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(length, inLength / 4 * 3);
    EXPECT_EQ(out[length - 1], 1);
    std::free(out);
}

TEST(TextUtilsTest, Utf8ToUtf16) {
    struct Case {
        const char* input;
        bool ok;
        Units expected;
    } cases[] = {
        {"", true, {}},
        {"A\xC3\xA9", true, {0x41, 0x00E9}},
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, {0xFFFF, 0xDBFF, 0xDFFF}},
        {"\xC0\x80", false, {}},           // overlong
        {"\xE0\x80\xAF", false, {}},       // overlong three-byte form
        {"\xED\xA0\x80", false, {}},       // surrogate code point
        {"\xF4\x90\x80\x80", false, {}},   // above U+10FFFF
        {"\xE2\x82", false, {}},           // cut short by the end
        {"ab\x80", false, {}},             // stray continuation byte
        {"\xC3\x41", false, {}},           // continuation byte out of range
    };
    for (const Case& c : cases) {
        int length = -1;
        unsigned short* units = utf8ToUtf16(c.input, &length);
        if (!c.ok) {
            EXPECT_EQ(units, nullptr) << "input " << c.input;
            continue;
        }
        ASSERT_NE(units, nullptr) << "input " << c.input;
        EXPECT_EQ(length, static_cast<int>(c.expected.size()));
        EXPECT_EQ(utf16ToVector(units), c.expected);
        // The returned length leaves out the closing zero unit, which must still be there.
        EXPECT_EQ(units[c.expected.size()], 0);
        std::free(units);
    }
    EXPECT_EQ(utf8ToUtf16(nullptr), nullptr);
}

TEST(TextUtilsTest, ConverterWidthsAndFailurePosition) {
    const char* text = "a\xC3\xA9\xF0\x9F\x98\x80";
    uint32_t wide[8] = {};
    char* cursor = reinterpret_cast<char*>(wide);
    // The first argument is the unit width in bytes. Three code points advance the cursor by three
    // 4-byte units, and U+1F600 stays whole instead of becoming a surrogate pair.
    ASSERT_TRUE(utf8ToUtf16Convert(4, text, &cursor, nullptr));
    EXPECT_EQ(cursor, reinterpret_cast<char*>(wide + 3));
    EXPECT_EQ(wide[0], 0x61u);
    EXPECT_EQ(wide[1], 0xE9u);
    EXPECT_EQ(wide[2], 0x1F600u);

    char bytes[16] = {};
    cursor = bytes;
    ASSERT_TRUE(utf8ToUtf16Convert(1, text, &cursor, nullptr));
    // With width 1 the seven UTF-8 bytes come out unchanged.
    EXPECT_EQ(std::string(bytes, cursor), text);

    const char* bad = "ok\xFF";
    const char* failure = nullptr;
    cursor = bytes;
    EXPECT_FALSE(utf8ToUtf16Convert(2, bad, &cursor, &failure));
    EXPECT_EQ(failure, bad + 2);
    EXPECT_EQ(cursor, bytes);  // nothing written on failure
    // A width of 3 is refused even for valid text.
    EXPECT_FALSE(utf8ToUtf16Convert(3, "a", &cursor, nullptr));
}

TEST(TextUtilsTest, LegalSequences) {
    struct Case {
        const char* bytes;
        int length;
        bool legal;
    } cases[] = {
        {"A", 1, true},          {"\xC3\xA9", 2, true},   {"\xC3\xA9", 1, false},
        {"\xC1\xBF", 2, false},  {"\xF0\x9F\x98\x80", 4, true}, {"\xF5\x80\x80\x80", 4, false},
        {"AB", 2, false},        {"", 0, false},
    };
    // The length must cover exactly one sequence: "AB" fails with 2 although both bytes are legal
    // alone, and a two-byte character fails with 1.
    for (const Case& c : cases) {
        EXPECT_EQ(isLegalUTF8Sequence(reinterpret_cast<const unsigned char*>(c.bytes), c.length), c.legal)
            << "length " << c.length;
    }
}

TEST(TextUtilsTest, SpacesTrimmingAndSearch) {
    for (unsigned short ch : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                              0x205F, 0x3000}) {
        EXPECT_TRUE(isUnicodeSpace(ch)) << ch;
    }
    // These include direct neighbours of accepted values, such as 0x08 and 0x0E around the control
    // range and 0x200B after 0x200A.
    for (unsigned short ch : {0x08, 0x0E, 0x41, 0x200B, 0xFEFF}) EXPECT_FALSE(isUnicodeSpace(ch)) << ch;

    Units text{'a', 0x3000, 0x20};
    utf16TrimTrailingSpaces(text);
    EXPECT_EQ(text, Units{'a'});
    Units blank{0x20};
    utf16TrimTrailingSpaces(blank);
    EXPECT_TRUE(blank.empty());

    EXPECT_EQ(utf16LastIndexNotChar({'a', 'b', 'b'}, 'b'), 0);
    // -1 means that no other character was found, which also covers empty input.
    EXPECT_EQ(utf16LastIndexNotChar({'b', 'b'}, 'b'), -1);
    EXPECT_EQ(utf16LastIndexNotChar({}, 'b'), -1);

    const unsigned short units[] = {'h', 'i', 0};
    EXPECT_EQ(utf16Length(units), 2);
    EXPECT_EQ(utf16ToVector(units), (Units{'h', 'i'}));
    EXPECT_TRUE(utf16ToVector(units + 2).empty());
}
