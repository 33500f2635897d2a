#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "platform/linux/KTTextRendererLinux.h"

using namespace kite;

// The text renderer's font fallback and bidi reordering (platform/linux). The fonts of the
// interface languages come from the Debian packages the install script names.

namespace {

// Whether the font file's first face has a glyph for the character.
bool fontHasCharacter(const std::string& path, uint32_t codepoint) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool has = false;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        has = FT_Get_Char_Index(face, codepoint) != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return has;
}

}  // namespace

TEST(KTTextScriptsTest, CharactersTheSystemFontLacksFallBackToAnInstalledFontThatHasThem) {
    const std::string system = resolveFontFile("no such font at all");
    ASSERT_FALSE(system.empty());
    // Thai, Han (Chinese and Japanese), Hangul, Hiragana.
    for (uint32_t codepoint : {0x0E40u, 0x0E01u, 0x5F00u, 0xAC8Cu, 0x3092u}) {
        ASSERT_FALSE(fontHasCharacter(system, codepoint)) << std::hex << codepoint;
        const std::string fallback = fallbackFontFileForCharacter(codepoint);
        EXPECT_FALSE(fallback.empty()) << "no installed font has U+" << std::hex << codepoint;
        EXPECT_NE(fallback, system);
    }
    // Arabic, Hebrew, Greek, Cyrillic and Vietnamese letters are in the system font itself.
    for (uint32_t codepoint : {0x0627u, 0x05D0u, 0x03A9u, 0x0416u, 0x01A1u, 0x1EBFu})
        EXPECT_TRUE(fontHasCharacter(system, codepoint)) << std::hex << codepoint;
    // A private-use character that no font has.
    EXPECT_TRUE(fallbackFontFileForCharacter(0x10FFFD).empty());
}

TEST(KTTextScriptsTest, MixedDirectionLinesAreReorderedForDisplay) {
    struct Case {
        const char* line;
        std::vector<std::pair<std::string, bool>> runs;  // display order, left to right
    };
    const Case cases[] = {
        {"abc", {{"abc", false}}},
        {"\u05D0\u05D1\u05D2", {{"\u05D0\u05D1\u05D2", true}}},
        // A left-to-right paragraph keeps its English first.
        {"Score \u05D0\u05D1 end", {{"Score ", false}, {"\u05D0\u05D1", true}, {" end", false}}},
        // A right-to-left paragraph shows its first (Arabic) word at the right.
        {"\u0627\u0628 42 \u062A", {{" \u062A", true}, {"42", false}, {"\u0627\u0628 ", true}}},
        // A number with its unit as a left-to-right isolate keeps the unit right of the digits.
        {"\u0627\u0628 \u206612.5\"\u2069", {{"\u2069", true}, {"12.5\"", false}, {"\u0627\u0628 \u2066", true}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<KTTextDirectionRun> runs = displayRuns(c.line);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.line;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].first) << c.line << " run " << i;
            EXPECT_EQ(runs[i].rightToLeft, c.runs[i].second) << c.line << " run " << i;
        }
    }
}
