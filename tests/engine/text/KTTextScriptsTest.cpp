#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "platform/KTTextRenderer.h"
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

namespace {

// The leftmost and rightmost inked column of each text line of the bitmap (-1, -1 for a line
// without ink), lines `lineHeight` pixels apart.
std::vector<std::pair<int, int>> lineInk(const KTTextBitmap& bitmap, int lineHeight, int lines) {
    std::vector<std::pair<int, int>> out(static_cast<size_t>(lines), {-1, -1});
    for (int y = 0; y < bitmap.height; ++y) {
        const int line = std::min(lines - 1, y / lineHeight);
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4 + 3] < 64) continue;
            auto& ink = out[static_cast<size_t>(line)];
            if (ink.first < 0 || x < ink.first) ink.first = x;
            ink.second = std::max(ink.second, x);
        }
    }
    return out;
}

}  // namespace

// A left-aligned paragraph starts its lines on the side its reader starts from: a right-to-left
// paragraph (its first strong character) at the box's right, each paragraph of a text by its
// own direction; centred and right-aligned text is placed as asked.
TEST(KTTextScriptsTest, RightToLeftParagraphsStartTheirLinesAtTheRight) {
    const std::string arabic =
        "\u0627\u0644\u0628\u0644\u0627\u0637\u0627\u062A \u062A\u062A\u062D\u0631\u0643 "
        "\u0628\u0633\u0644\u0627\u0633\u0629 \u0623\u0643\u062B\u0631 \u0639\u0644\u0649 "
        "\u0647\u0630\u0627 \u0627\u0644\u062C\u0647\u0627\u0632";
    KTTextRenderRequest request;
    request.fontName = "no such font at all";
    request.fontSize = 24;
    request.text = "\u0627";
    int width = 0, lineHeight = 0;
    ASSERT_TRUE(measureText(request, &width, &lineHeight));
    struct Case {
        std::string text;
        int alignment;
        std::vector<char> sides;  // per line: 'r' its ink ends at the box's right, 'l' starts at its left, 'c' centred
    };
    const Case cases[] = {
        {arabic, kTextAlignTop | kTextAlignLeft, {'r', 'r', 'r'}},
        // A Latin word first: the paragraph runs left to right.
        {"Tonvale " + arabic, kTextAlignTop | kTextAlignLeft, {'l', 'l', 'l'}},
        // Digits and spaces are weak: the first letter decides.
        {"12 " + arabic + "\nTonvale", kTextAlignTop | kTextAlignLeft, {'r', 'r', 'r', 'l'}},
        {arabic, kTextAlignTop | kTextAlignCenter, {'c', 'c', 'c'}},
        {"Tiles move\nsmoothly", kTextAlignTop | kTextAlignRight, {'r', 'r'}},
    };
    const int box = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        request.text = c.text;
        request.width = box;
        request.alignment = c.alignment;
        const std::vector<std::string> lines = wrappedLines(request);
        ASSERT_EQ(lines.size(), c.sides.size());
        KTTextBitmap bitmap;
        ASSERT_TRUE(renderTextToBitmap(request, &bitmap));
        ASSERT_EQ(bitmap.width, box);
        const std::vector<std::pair<int, int>> ink = lineInk(bitmap, lineHeight, static_cast<int>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            const int left = ink[i].first, right = ink[i].second;
            ASSERT_GE(left, 0);
            // The widest line fills the box: only the shorter ones show the side.
            if (c.sides[i] == 'r') { EXPECT_GE(right, box - 4); }
            if (c.sides[i] == 'l') { EXPECT_LE(left, 3); }
            if (c.sides[i] == 'c') { EXPECT_NEAR(left + right, box, 4); }
        }
    }
}

// A label's bitmap holds all of its ink at every size: what reaches the font's descender (the
// underscore of a handle) and the accents on capitals are not cut off by the rounded line box.
// The same text drawn in the middle of a box three times as high shows the whole ink.
TEST(KTTextScriptsTest, ABitmapHoldsAllOfItsInkAtEverySize) {
    const auto ink = [](const KTTextBitmap& bitmap) {
        long sum = 0;
        for (size_t i = 3; i < bitmap.pixels.size(); i += 4) sum += bitmap.pixels[i];
        return sum;
    };
    for (const char* text : {"@Tonvale_facebook", "Ég_\nÉg_"}) {
        for (int size = 8; size <= 40; ++size) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(size));
            KTTextRenderRequest request;
            request.text = text;
            request.fontSize = static_cast<float>(size);
            KTTextBitmap bitmap, roomy;
            ASSERT_TRUE(renderTextToBitmap(request, &bitmap));
            request.height = bitmap.height * 3;
            request.alignment = kTextAlignMiddle | kTextAlignCenter;
            ASSERT_TRUE(renderTextToBitmap(request, &roomy));
            EXPECT_EQ(ink(bitmap), ink(roomy));
        }
    }
}

// A Thai tone mark stacked over an upper vowel, drawn by a fallback font, rises above the primary
// font's ascender: the bitmap grows upward to hold it (its top row is the mark's top row), and the
// text's box below keeps the lines' spacing and place, as measured. Both the game's font and the
// system font, at the sizes the screens use.
TEST(KTTextScriptsTest, AToneMarkOverAnUpperVowelKeepsItsTopRow) {
    if (fallbackFontFileForCharacter(0x0E49).empty())
        GTEST_SKIP() << "no installed font has Thai (scripts/install-deps.sh installs fonts-tlwg-loma-otf)";
    const auto rowInk = [](const KTTextBitmap& bitmap, int row) {
        long sum = 0;
        for (int x = 0; x < bitmap.width; ++x) sum += bitmap.pixels[(static_cast<size_t>(row) * bitmap.width + x) * 4 + 3];
        return sum;
    };
    const auto inkRows = [&](const KTTextBitmap& bitmap) {
        std::vector<long> rows;
        for (int y = 0; y < bitmap.height; ++y) rows.push_back(rowInk(bitmap, y));
        while (!rows.empty() && rows.back() == 0) rows.pop_back();
        while (!rows.empty() && rows.front() == 0) rows.erase(rows.begin());
        return rows;
    };
    int grown = 0;
    for (const char* font : {"SourceSansPro-Bold.ttf", "no such font at all"}) {
        // "Faster" and "games played": ้ over ึ, ่ over ี.
        for (const char* text : {"\u0E40\u0E23\u0E47\u0E27\u0E02\u0E36\u0E49\u0E19",
                                 "\u0E08\u0E33\u0E19\u0E27\u0E19\u0E40\u0E01\u0E21\u0E17\u0E35\u0E48\u0E40\u0E25\u0E48\u0E19"}) {
            for (int size = 10; size <= 90; size += 4) {
                SCOPED_TRACE(std::string(font) + " " + text + " at " + std::to_string(size));
                KTTextRenderRequest request;
                request.fontName = font;
                request.text = text;
                request.fontSize = static_cast<float>(size);
                int width = 0, height = 0;
                ASSERT_TRUE(measureText(request, &width, &height));
                KTTextBitmap bitmap, roomy;
                ASSERT_TRUE(renderTextToBitmap(request, &bitmap));
                EXPECT_EQ(bitmap.height - bitmap.inkAbove - bitmap.inkBelow, height);
                if (bitmap.inkAbove > 0) {
                    ++grown;
                    EXPECT_GT(rowInk(bitmap, 0), 0) << "the top row is the highest ink";
                }
                // The same text in the middle of a box three times as high, all of its ink inside.
                request.height = 3 * height;
                request.alignment = kTextAlignMiddle | kTextAlignCenter;
                ASSERT_TRUE(renderTextToBitmap(request, &roomy));
                EXPECT_EQ(roomy.inkAbove, 0);
                EXPECT_EQ(inkRows(bitmap), inkRows(roomy));
            }
        }
    }
    // The marks do rise above the box at most sizes: the case the test is about is there.
    EXPECT_GT(grown, 10);
}
