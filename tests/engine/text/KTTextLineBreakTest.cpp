#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/KTTextRenderer.h"
#include "platform/linux/KTTextRendererLinux.h"

using namespace kite;

// Where the text renderer breaks lines: the Unicode line breaking rules (strict), Japanese
// phrases, Thai words, Korean words, and a word wider than the line split between characters.
// Fonts: the system font and the installed fallbacks the install script names.

namespace {

std::vector<std::string> linesOf(const std::string& text, int width, const std::string& language = "") {
    setTextLanguage(language);
    KTTextRenderRequest request;
    request.text = text;
    request.width = width;
    request.fontSize = 24.f;
    std::vector<std::string> lines = wrappedLines(request);
    setTextLanguage("");
    return lines;
}

int widthOf(const std::string& text) {
    KTTextRenderRequest request;
    request.text = text;
    request.fontSize = 24.f;
    int width = 0, height = 0;
    return measureText(request, &width, &height) ? width : -1;
}

std::string joined(const std::vector<std::string>& lines, const char* separator) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? separator : "") + lines[i];
    return out;
}

bool startsWithAny(const std::string& line, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes)
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

bool endsWithAny(const std::string& line, const std::vector<std::string>& suffixes) {
    for (const std::string& suffix : suffixes)
        if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

}  // namespace

TEST(KTTextLineBreakTest, JapaneseAndChineseLinesKeepPunctuationSmallKanaAndBracketsInPlace) {
    // No line starts with these (closing punctuation, full stops and commas, small kana, the
    // prolonged-sound mark) and none ends with an opening bracket.
    const std::vector<std::string> neverFirst = {"。", "、", "，", "？", "！", "）", "」", "ょ", "っ", "ゅ", "ィ", "ュ", "ッ", "ー"};
    const std::vector<std::string> neverLast = {"（", "「"};
    const std::string texts[] = {
        "広告のおかげでゲームは無料です。ここではモードごとにバナーとポップアップを表示するか選べます。",
        "コンティニューしますか？（はい）ちょっと、「ポップ」です。ジャンプ、シュッ、ピョン！",
        "广告让游戏保持免费。你可以在这里为每种模式选择是否显示横幅和弹窗（仅限经典模式）。",
    };
    for (const std::string& text : texts) {
        for (const char* language : {"", "ja", "zh"}) {
            for (int width = 100; width <= 240; width += 7) {  // every unbreakable stretch fits
                const std::vector<std::string> lines = linesOf(text, width, language);
                ASSERT_EQ(joined(lines, ""), text) << language << " " << width;
                for (size_t i = 0; i < lines.size(); ++i) {
                    EXPECT_FALSE(i > 0 && startsWithAny(lines[i], neverFirst))
                        << "[" << language << " " << width << "] line " << i << ": " << lines[i];
                    EXPECT_FALSE(i + 1 < lines.size() && endsWithAny(lines[i], neverLast))
                        << "[" << language << " " << width << "] line " << i << ": " << lines[i];
                }
            }
        }
    }
    // Japanese keeps its phrases whole where they fit (five characters a line here).
    EXPECT_EQ(linesOf("広告のおかげでゲームは無料です。", 130, "ja"),
              (std::vector<std::string>{"広告の", "おかげで", "ゲームは", "無料です。"}));
    EXPECT_EQ(linesOf("広告のおかげでゲームは無料です。", 130, "").front(), "広告のおか");
}

TEST(KTTextLineBreakTest, ThaiBreaksBetweenWordsAndAWordWiderThanTheLineBetweenCharacters) {
    // The words of the sentence: every line is made of whole ones.
    const std::vector<std::string> words = {"ตอน", "นี้", "คุณ", "มี", "โน้ต", "เล่น", "เพิ่ม", "อีก", "เพื่อ", "สะสม", "ให้", "มาก", "ขึ้น"};
    std::string sentence;
    for (const std::string& word : words) sentence += word;
    for (int width = 60; width <= 240; width += 20) {
        const std::vector<std::string> lines = linesOf(sentence, width, "th");
        ASSERT_EQ(joined(lines, ""), sentence) << width;
        for (const std::string& line : lines) {
            std::string rest = line;
            while (!rest.empty()) {
                size_t before = rest.size();
                for (const std::string& word : words)
                    if (rest.compare(0, word.size(), word) == 0) {
                        rest.erase(0, word.size());
                        break;
                    }
                ASSERT_NE(rest.size(), before) << "width " << width << ": \"" << line << "\" splits a word";
            }
        }
    }
    // Too wide for any line: split between characters, never before a combining mark, and
    // at least one character a line however narrow the box.
    const std::string word = "Donaudampfschiffe\u0301\u0301hrte";
    const std::vector<std::string> lines = linesOf(word, 60);
    EXPECT_GT(lines.size(), 2u);
    EXPECT_EQ(joined(lines, ""), word);
    for (const std::string& line : lines) EXPECT_NE(line.compare(0, 2, "\u0301"), 0) << line;
    EXPECT_EQ(linesOf("abc", 1), (std::vector<std::string>{"a", "b", "c"}));
    // Spaces at a wrap belong to neither line; a line may end after a hyphen.
    EXPECT_EQ(linesOf("Zen-Modus   Klassik", 110), (std::vector<std::string>{"Zen-", "Modus", "Klassik"}));
}

TEST(KTTextLineBreakTest, KoreanLinesBreakBetweenWordsAndAWordWiderThanTheLineBetweenSyllables) {
    const std::string text = "받아 보세요. 지우시겠습니까? 여기서 Facebook에서 10개를 받으세요!";
    std::vector<std::string> words;
    int widest = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        widest = std::max(widest, widthOf(words.back()));
        at = end + 1;
    }
    for (int width = widest + 1; width <= widest + 200; width += 23) {
        const std::vector<std::string> lines = linesOf(text, width, "ko");
        ASSERT_EQ(joined(lines, " "), text) << width;
        size_t word = 0;
        for (const std::string& line : lines) {
            std::string whole;
            while (word < words.size() && whole.size() < line.size()) whole += (whole.empty() ? "" : " ") + words[word++];
            EXPECT_EQ(line, whole) << "width " << width << ": a line breaks inside a word";
        }
    }
    // Only a word wider than the line is split, between syllables, and no line starts with
    // its question mark.
    const std::vector<std::string> lines = linesOf("여기서 지우시겠습니까?", widthOf("지우시겠") + 2, "ko");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "여기서");
    EXPECT_EQ(lines[1] + lines[2], "지우시겠습니까?");
    EXPECT_NE(lines[2], "?");
    // In other languages Hangul keeps the root rules.
    EXPECT_GT(linesOf("지우시겠습니까?", widthOf("지우시겠습니까?") - 10, "").size(), 1u);
}

TEST(KTTextLineBreakTest, AWordJoinerKeepsAWordWholeAndDrawsNothing) {
    // The dictionary does not know "pop-up" (it would split it after its first syllable), nor
    // Japanese phrases that a verb's ending follows.
    const struct {
        const char* language;
        std::string text;
        std::string word;
    } cases[] = {
        {"th", "ที่นี่คุณเลือกได้ว่าจะแสดงป๊อ\u2060ปอัปในแต่ละโหมด", "ป๊อ\u2060ปอัป"},
        {"ja", "バナーとポップアップを表示\u2060するか選べます。", "表示\u2060するか"},
    };
    for (const auto& c : cases) {
        for (int width = widthOf(c.word) + 1; width <= 260; width += 9) {
            const std::vector<std::string> lines = linesOf(c.text, width, c.language);
            ASSERT_EQ(joined(lines, ""), c.text) << width;
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.find(c.word) != std::string::npos; }))
                << c.language << " " << width << ": " << joined(lines, " / ");
        }
        // Shaped as if it were not there.
        std::string plain = c.text;
        plain.erase(plain.find("\u2060"), 3);
        EXPECT_EQ(widthOf(c.text), widthOf(plain)) << c.language;
    }
}

TEST(KTTextLineBreakTest, WithoutBreakIteratorsLinesBreakAfterSpacesAndThatIsSaidOnce) {
    setBreakIteratorsFailForTesting(true);
    testing::internal::CaptureStdout();
    const std::vector<std::string> first = linesOf("Tap the dark tile", 70);
    const std::vector<std::string> second = linesOf("Zen-Modus Klassik", widthOf("Zen-Modus") + 4);
    const std::vector<std::string> pieces = unbreakablePieces("Tap the dark-tile");
    const std::string log = testing::internal::GetCapturedStdout();
    setBreakIteratorsFailForTesting(false);
    EXPECT_EQ(first, (std::vector<std::string>{"Tap", "the", "dark", "tile"}));
    EXPECT_EQ(second, (std::vector<std::string>{"Zen-Modus", "Klassik"}));
    EXPECT_EQ(pieces, (std::vector<std::string>{"Tap", "the", "dark-tile"}));
    size_t said = 0;
    for (size_t at = 0; (at = log.find("cannot open a break iterator", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << log;
    // Opened again once ICU can.
    EXPECT_EQ(unbreakablePieces("Tap the dark-tile"), (std::vector<std::string>{"Tap", "the", "dark-", "tile"}));
}

TEST(KTTextLineBreakTest, UnbreakablePiecesAreWhatALineKeepsWhole) {
    const struct {
        const char* text;
        const char* language;
        std::vector<std::string> pieces;
    } cases[] = {
        {"Tap  the dark\ntile ", "", {"Tap", "the", "dark", "tile"}},
        {"方块。", "", {"方", "块。"}},
        {"สวัสดีครับ", "th", {"สวัสดี", "ครับ"}},
        {"받아 보세요.", "ko", {"받아", "보세요."}},
        {"", "", {}},
        {"   ", "", {}},
    };
    for (const auto& c : cases) {
        setTextLanguage(c.language);
        EXPECT_EQ(unbreakablePieces(c.text), c.pieces) << c.text;
        setTextLanguage("");
    }
}

TEST(KTTextLineBreakTest, AListedWordIsKeptWholeAndItsEdgesBreakWhereTheScriptHasNoSpaces) {
    // Words the dictionaries do not know: Thai "pop-up" (split after its first syllable) and a
    // Japanese phrase that a verb's ending follows. The texts are as written, with no hints.
    const struct {
        const char* language;
        std::string text;
        std::string word;
    } cases[] = {
        {"th", "ที่นี่คุณเลือกได้ว่าจะแสดงป๊อปอัปในแต่ละโหมด", "ป๊อปอัป"},
        {"ja", "バナーとポップアップを表示するか選べます。", "表示するか"},
    };
    for (const auto& c : cases) {
        auto keptWhole = [&](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(c.word) != std::string::npos; });
        };
        bool splitWithoutList = false;
        for (int width = widthOf(c.word) + 1; width <= 260; width += 9)
            splitWithoutList = splitWithoutList || !keptWhole(linesOf(c.text, width, c.language));
        EXPECT_TRUE(splitWithoutList) << c.language << ": the rules alone keep " << c.word << " whole";
        setTextLanguageWords(c.language, {c.word});
        for (int width = widthOf(c.word) + 1; width <= 260; width += 9) {
            const std::vector<std::string> lines = linesOf(c.text, width, c.language);
            ASSERT_EQ(joined(lines, ""), c.text) << width;
            EXPECT_TRUE(keptWhole(lines)) << c.language << " " << width << ": " << joined(lines, " / ");
        }
        // Only in its own language; a word alone wider than the line still splits.
        EXPECT_FALSE(keptWhole(linesOf(c.text, widthOf(c.word) + 1, "ko")));
        EXPECT_EQ(joined(linesOf(c.word, widthOf(c.word) / 2, c.language), ""), c.word);
        setTextLanguageWords(c.language, {});
    }
    // Thai "game" + "others": the dictionary splits "game"; listed, a line may end right after it
    // (Thai writes no space there), and a tag that narrows the language has the list too.
    const std::string more = "เกมอื่นๆ";
    setTextLanguage("th");
    const std::vector<std::string> unlisted = unbreakablePieces(more);
    setTextLanguageWords("th", {"เกม"});
    const std::vector<std::string> listed = unbreakablePieces(more);
    setTextLanguage("th-TH");
    const std::vector<std::string> narrowed = unbreakablePieces(more);
    setTextLanguageWords("th", {});
    const std::vector<std::string> cleared = unbreakablePieces(more);
    setTextLanguage("");
    EXPECT_NE(unlisted.front(), "เกม");
    EXPECT_EQ(listed, (std::vector<std::string>{"เกม", "อื่นๆ"}));
    EXPECT_EQ(narrowed, listed);
    EXPECT_EQ(cleared, unlisted);
    // Where the script has spaces, a listed word inside a longer one gives that one no break.
    setTextLanguageWords("en", {"tile"});
    EXPECT_EQ(linesOf("Tap the tiles", widthOf("Tap the ti"), "en"), (std::vector<std::string>{"Tap the", "tiles"}));
    setTextLanguageWords("en", {});
}

TEST(KTTextLineBreakTest, CzechAndPolishLinesDoNotEndWithAOneLetterWord) {
    const struct {
        const char* language;
        std::string text;
        std::string letter;  // the one-letter word
    } cases[] = {
        {"cs", "Tato volba ovlivňuje jen dlaždice v režimech Klasika, Zen a Štafeta.", "v"},
        {"cs", "Sleduj nás a dozvíš se novinky o našich hrách.", "o"},
        {"pl", "Ta opcja dotyczy tylko kafelków w trybach Klasyczny, Zen i Sztafeta.", "w"},
        {"pl", "Zagraj teraz Z trybem Zen", "Z"},
    };
    for (const auto& c : cases) {
        // Lines that would end with the letter in other languages: the line up to it fits exactly.
        const size_t at = c.text.find(" " + c.letter + " ");
        ASSERT_NE(at, std::string::npos) << c.text;
        const int width = widthOf(c.text.substr(0, at + 2)) + 1;
        const std::vector<std::string> other = linesOf(c.text, width, "");
        ASSERT_EQ(other.front().back(), c.letter.back()) << joined(other, " / ");
        for (const char* language : {"cs", "pl"}) {
            for (int w = width; w < width + 120; w += 11) {
                const std::vector<std::string> lines = linesOf(c.text, w, language);
                ASSERT_EQ(joined(lines, " "), c.text) << w;
                for (size_t i = 0; i + 1 < lines.size(); ++i) {
                    const std::string& line = lines[i];
                    EXPECT_FALSE(line.size() >= 2 && line[line.size() - 2] == ' ' &&
                                 std::string("vkszouaiwVKSZOUAIW").find(line.back()) != std::string::npos)
                        << language << " " << w << ": " << joined(lines, " / ");
                }
            }
        }
    }
    // A line that cannot be filled otherwise still ends with it, rather than split a word.
    const std::string narrow = "v režimech";
    EXPECT_EQ(linesOf(narrow, widthOf("režimech") + 2, "cs"), (std::vector<std::string>{"v", "režimech"}));
    // Longer words and other letters end lines as before.
    EXPECT_EQ(linesOf("ve hře", widthOf("ve hř"), "cs"), (std::vector<std::string>{"ve", "hře"}));
    EXPECT_EQ(linesOf("x y", widthOf("x "), "cs"), (std::vector<std::string>{"x", "y"}));
}
