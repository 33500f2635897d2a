/*
 * Checks how a bitmap font description is turned into glyphs, kerning, padding and an atlas image
 * path, and how loaded configurations are cached. Most tests feed text straight to initWithText
 * through parse(), which skips the cache; others load the grid font fixture through create() or
 * loadBMFontConfiguration(). The cache is shared by the whole program, so the fixture empties it
 * after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/KTAutoreleasePool.h"
#include "engine/text/TextTestSupport.h"
#include "support/FileTestFolder.h"
#include "text/KTBMFontConfiguration.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTBMFontConfigurationTest : public ObjectTest {
protected:
    // The cache holds references to its configurations, so it is purged before the base teardown,
    // where they would otherwise still be alive.
    void TearDown() override {
        purgeBMFontConfigurationCache();
        ObjectTest::TearDown();
    }

    static std::string fileText(const std::string& path) { return readFile(path); }

    // A configuration parsed from text, or null when the text is refused.
    static KTBMFontConfiguration* parse(const std::string& text, const char* name = "fonts/x.fnt") {
        // Autoreleased before parsing, so a configuration whose text is refused is freed by the
        // pool as well. The name matters even though no file is read: the atlas path is built from
        // it.
        auto* configuration = new KTBMFontConfiguration();
        configuration->autorelease();
        return configuration->initWithText(text, name) ? configuration : nullptr;
    }
};

// The least text that is accepted: a line height and a page with a quoted image name. It ends in a
// line feed so that tests can append further lines.
const char* const kMinimal = "common lineHeight=20\npage id=0 file=\"f.png\"\n";

TEST_F(KTBMFontConfigurationTest, ReadsGlyphsKerningPaddingAndTheAtlasImage) {
    KTBMFontConfiguration* font = KTBMFontConfiguration::create(gridFont().c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getLineHeight(), 20);
    // The file lists top, right, bottom, left.
    EXPECT_EQ(font->getPadding().top, 1);
    EXPECT_EQ(font->getPadding().right, 2);
    EXPECT_EQ(font->getPadding().bottom, 3);
    EXPECT_EQ(font->getPadding().left, 4);
    EXPECT_EQ(font->getAtlasName(), textFixture("grid.png"));

    // This glyph is 14 wide but advances the pen by only 10, so width and advance must be kept as
    // separate values.
    const BMFontGlyph* w = font->glyphForCharacter('W');
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->x, 50.f);
    EXPECT_FLOAT_EQ(w->y, 40.f);
    EXPECT_FLOAT_EQ(w->width, 14.f);
    EXPECT_FLOAT_EQ(w->height, 20.f);
    EXPECT_EQ(w->xadvance, 10);
    EXPECT_EQ(font->getCharacterSet().size(), 19u);
    EXPECT_EQ(font->glyphForCharacter('z'), nullptr);

    // The first character fills the upper 16 bits and the second the lower: 65 * 65536 + 86 =
    // 4259926. Order therefore matters, and the pair V, A finds no entry and gives 0.
    EXPECT_EQ(bmfontKerningKey(65, 86), 65u * 65536u + 86u);
    EXPECT_EQ(font->kerningAmountForKey(bmfontKerningKey('A', 'V')), -2);
    EXPECT_EQ(font->kerningAmountForKey(bmfontKerningKey('V', 'A')), 0);
    // Stored, but out of a 16-bit label's reach.
    EXPECT_TRUE(font->getCharacterSet().count(70000));
    // The first character is cut to 16 bits, so 70000 makes the same key as 70000 - 65536 = 4464.
    EXPECT_EQ(bmfontKerningKey(70000, 65), bmfontKerningKey(70000 & 0xFFFF, 65));
}

TEST_F(KTBMFontConfigurationTest, CarriageReturnLineEndsParseAsLineFeeds) {
    const std::string lf = fileText(gridFont());
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Both texts get the same name, since the atlas paths compared below depend on it.
    KTBMFontConfiguration* a = parse(lf, gridFont().c_str());
    KTBMFontConfiguration* b = parse(crlf, gridFont().c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getAtlasName(), a->getAtlasName());
    EXPECT_EQ(b->getLineHeight(), 20);
    EXPECT_EQ(b->getPadding().left, 4);
    EXPECT_EQ(b->getCharacterSet(), a->getCharacterSet());
    EXPECT_EQ(b->kerningAmountForKey(bmfontKerningKey('A', 'V')), -2);
    // The character sets were found equal above, so each code from a must have a glyph in b too.
    for (uint32_t code : a->getCharacterSet()) {
        const BMFontGlyph* ga = a->glyphForCharacter(code);
        const BMFontGlyph* gb = b->glyphForCharacter(code);
        ASSERT_NE(gb, nullptr) << code;
        EXPECT_EQ(gb->xadvance, ga->xadvance) << code;
        EXPECT_FLOAT_EQ(gb->height, ga->height) << code;
    }
}

TEST_F(KTBMFontConfigurationTest, MissingKeysAndBrokenValuesUseDefaults) {
    // The second char line mixes a word, an empty value and a number above 32767 with a good
    // xadvance, to show that a bad value falls back to 0 without spoiling the rest of its line.
    // The bare "char" line has no id at all.
    KTBMFontConfiguration* font = parse(std::string("info face=\"x\" size=3\n") + kMinimal +
                                        "char id=65 x=4 width=9\n"
                                        "char id=66 x=abc y= xoffset=99999 xadvance=7\n"
                                        "char\n"
                                        "kerning first=65 amount=3\n"
                                        "kerning first=65 second=66\n"
                                        "some words that mean nothing\n"
                                        "\n");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getPadding().top, 0);
    const BMFontGlyph* a = font->glyphForCharacter('A');
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->x, 4.f);
    EXPECT_FLOAT_EQ(a->width, 9.f);
    EXPECT_EQ(a->xadvance, 0);
    const BMFontGlyph* b = font->glyphForCharacter('B');
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->x, 0.f);
    EXPECT_EQ(b->xoffset, 0);  // out of the 16-bit range
    EXPECT_EQ(b->xadvance, 7);
    // A kerning line without its second character is dropped; one without an amount counts 0.
    EXPECT_EQ(font->kerningAmountForKey(bmfontKerningKey('A', 0)), 0);
    // A missing pair also reads as 0, so the amount alone cannot show that the A, B line was
    // stored; hasKerning() does. In the lookup before this, an incomplete line stored with second
    // = 0 would have given 3.
    EXPECT_TRUE(font->hasKerning());
    EXPECT_EQ(font->kerningAmountForKey(bmfontKerningKey('A', 'B')), 0);
}

TEST_F(KTBMFontConfigurationTest, FilesWithoutLineHeightOrAtlasImageAreRefused) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Apart from the empty text, each case lacks or spoils one thing and keeps the rest valid, so
    // a refusal points to that one thing.
    const Case cases[] = {
        {"empty", ""},
        {"no page line", "common lineHeight=20\nchar id=65 x=0\n"},
        {"no common line", "page id=0 file=\"f.png\"\n"},
        {"page without a quoted name", "common lineHeight=20\npage id=0 file=f.png\n"},
        {"page with an unclosed quote", "common lineHeight=20\npage id=0 file=\"f.png\n"},
        {"page with an empty name", "common lineHeight=20\npage id=0 file=\"\"\n"},
        {"page leaving the font folder", "common lineHeight=20\npage id=0 file=\"../../etc/passwd\"\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), nullptr) << c.what;
    // The counterpart to the refusals: the same two lines intact are accepted, even with no char
    // lines.
    KTBMFontConfiguration* font = parse(kMinimal);
    ASSERT_NE(font, nullptr);
    // The check below compares the last 11 characters, the length of "fonts/f.png". A shorter
    // atlas name would make the subtraction wrap and substr throw std::out_of_range.
    EXPECT_EQ(font->glyphCount(), 0u);
    // The image is found next to the font file as the caller named it.
    EXPECT_EQ(font->getAtlasName().substr(font->getAtlasName().size() - 11), "fonts/f.png");
}

TEST_F(KTBMFontConfigurationTest, TheCacheSharesOneConfigurationPerNameAndForgetsFailures) {
    const std::string path = gridFont();
    KTBMFontConfiguration* first = loadBMFontConfiguration(path.c_str());
    ASSERT_NE(first, nullptr);
    // Compares pointers: a second load must return the same object, not an equal one.
    EXPECT_EQ(loadBMFontConfiguration(path.c_str()), first);
    // The same file under another name is parsed again.
    const std::string unnormalised = textFixture(".") + "/./grid.fnt";
    // The cache goes by the name as given and does not normalise paths, so two spellings of one
    // file make two configurations.
    KTBMFontConfiguration* second = loadBMFontConfiguration(unnormalised.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    EXPECT_EQ(loadBMFontConfiguration("no/such/font.fnt"), nullptr);
    EXPECT_EQ(loadBMFontConfiguration(nullptr), nullptr);

    // Purging releases the cache's hold; a configuration retained elsewhere survives.
    first->retain();
    // The test's own reference keeps first usable past this point and is given back at the end, so
    // nothing is left alive.
    purgeBMFontConfigurationCache();
    EXPECT_EQ(first->getLineHeight(), 20);
    KTBMFontConfiguration* reloaded = loadBMFontConfiguration(path.c_str());
    EXPECT_NE(reloaded, nullptr);
    first->release();
}

}  // namespace
