#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTFileUtils.h"
#include "platform/KTTextRenderer.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {

// The interface languages in the game's index order; index i reads kCodes[i] + ".plist".
const char* const kCodes[22] = {"en", "cns", "cnt", "fr", "it", "de", "es", "nl", "ru", "ko", "jp",
                                "hu", "pt", "ar", "vi", "th", "id", "tr", "pl", "da", "el", "cs"};

// The printf conversions of a text, in order ("%d", "%.3f", ...); "%%" is no conversion.
std::vector<std::string> conversions(const std::string& text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0", text[j])) ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        }
        while (j < text.size() && std::strchr("hlzjt", text[j])) ++j;
        // A lone '%' at the end, or one followed by no conversion letter, still counts: printf
        // would misread it, so it must match the English text too.
        found.push_back(text.substr(i, j < text.size() ? j - i + 1 : j - i));
        i = j;
    }
    return found;
}

// Reads the language tables the way the game does: by file name through the search paths.
class LocalizationTables : public test::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        KTFileUtils::purgeFileUtils();
        KTFileUtils::sharedFileUtils()->addSearchPath("localizations");
    }
    void TearDown() override {
        KTFileUtils::purgeFileUtils();
        ObjectTest::TearDown();
    }

    static KTDictionary* table(const char* code) {
        return KTDictionary::createWithContentsOfFile((std::string(code) + ".plist").c_str());
    }

    static std::vector<std::string> keysOf(KTDictionary* dict) {
        std::vector<std::string> keys;
        KTArray* all = dict ? dict->allKeys() : nullptr;
        for (uint32_t i = 0; all && i < all->count(); ++i) {
            keys.push_back(static_cast<KTString*>(all->objectAtIndex(i))->getCString());
        }
        return keys;
    }
};

TEST(LocalizationConversions, FindsEveryConversionInOrder) {
    EXPECT_EQ(conversions("%s! %s %s!!"), (std::vector<std::string>{"%s", "%s", "%s"}));
    EXPECT_EQ(conversions("%d%% at %.3f/s, %-5ld"), (std::vector<std::string>{"%d", "%.3f", "%-5ld"}));
    EXPECT_EQ(conversions("no conversions"), std::vector<std::string>{});
    EXPECT_NE(conversions("%d then %s"), conversions("%s then %d"));
    EXPECT_NE(conversions("100%"), conversions("100"));
}

TEST_F(LocalizationTables, EveryTableLoadsAndHoldsEveryEnglishKeyAsText) {
    KTDictionary* english = table("en");
    ASSERT_NE(english, nullptr);
    const std::vector<std::string> keys = keysOf(english);
    ASSERT_GT(keys.size(), 100u);
    for (const char* code : kCodes) {
        KTDictionary* dict = table(code);
        ASSERT_NE(dict, nullptr) << code << ".plist does not load";
        EXPECT_EQ(dict->count(), keys.size()) << code;
        for (const std::string& key : keys) {
            auto* text = dynamic_cast<KTString*>(dict->objectForKey(key));
            ASSERT_NE(text, nullptr) << code << " has no text for '" << key << "'";
            EXPECT_GT(text->length(), 0u) << code << " '" << key << "'";
        }
    }
}

TEST_F(LocalizationTables, TranslationsKeepTheConversionsOfTheEnglishText) {
    KTDictionary* english = table("en");
    ASSERT_NE(english, nullptr);
    for (const char* code : kCodes) {
        KTDictionary* dict = table(code);
        ASSERT_NE(dict, nullptr) << code;
        for (const std::string& key : keysOf(english)) {
            const std::string original = english->valueForKey(key)->getCString();
            const std::string translated = dict->valueForKey(key)->getCString();
            EXPECT_EQ(conversions(translated), conversions(original))
                << code << " '" << key << "' -> '" << translated << "'";
        }
    }
}

TEST_F(LocalizationTables, EnglishHasTheTextsTheGameLooksUp) {
    KTDictionary* english = table("en");
    ASSERT_NE(english, nullptr);
    for (const char* key : {"Start", "Time Out", "BoostStartTips", "Not enough notes", "You have %d notes now.",
                            "You have %d note now.", "Play more rounds to collect more notes", "OK",
                            "BBWGTitleDesc", "BBWGDesc"}) {
        EXPECT_NE(dynamic_cast<KTString*>(english->objectForKey(key)), nullptr) << key;
    }
    // The home screen's tiles, the level lists' rows, its question and the settings' Back tile.
    for (const char* key : {"Classic", "Arcade", "Zen", "Rush", "Relay", "Arcade+", "Shuffle", "More",
                            "25", "50", "Plus", "5 x 5", "6 x 6", "Normal", "Faster", "Reverse", "15\"", "30\"",
                            "8\"", "10\"", "12\"", "Bomb", "Lightning", "The Dress", "Double", "Bilayer", "Mist",
                            "Unstable", "Rotatory", "Shaky", "Cloudy", "Shift", "Change", "Like us on Facebook.",
                            "Like", "No", "Back"}) {
        EXPECT_NE(dynamic_cast<KTString*>(english->objectForKey(key)), nullptr) << key;
    }
    // The continue card and the result screen.
    for (const char* key : {"Classic Mode", "Arcade Mode", "Zen Mode", "Rush Mode", "Relay Mode", "Arcade+ Mode",
                            "Cloud Mode", "The Dress Mode", "Failed!", "BEST", "NEW BEST", "DAILY BEST", "Share",
                            "Exit", "Again", "Tonvale", "pts", "End Game", "Play On",
                            "Like us & play without using notes", "Rate 5 if you like the game.",
                            "Rate 5 for new update.", "toRate", "Later", "Never Show Again", "Tonvale-The Dress",
                            "Normal sight W&G", "Sharp-eyed W&G", "20/20 vision B&B", "Hawk eyes B&B",
                            "God's eyes B&B", "I see white and gold, and you? Test now!",
                            "I see blue and black, and you? Test now!", "Get revived! Get higher!",
                            "Come on! U can do better!", "Go for another new best!", "Faster! Faster! Faster!",
                            "One more shot!", "Superman never die!", "Never give up!", "Break your limit!"}) {
        EXPECT_NE(dynamic_cast<KTString*>(english->objectForKey(key)), nullptr) << key;
    }
    // The share text is filled with three texts.
    EXPECT_EQ(conversions(english->valueForKey("%s! %s %s!! Awesome! Who can beat me in # Tonvale #")->getCString()),
              (std::vector<std::string>{"%s", "%s", "%s"}));
    // The settings screen and the song, tile movement and theme screens.
    for (const char* key : {"Ad Options", "Ad Removed", "Profile", "Leaderboard", "Songs", "Tap Animation: ON",
                            "Tap Animation: OFF", "Sound: Piano", "Sound: Default", "Sound: Typewriter",
                            "Piano & no clap", "Sound: OFF", "Tiles Movement", "Theme", "Language", "More Game",
                            "About", "Faster", "Smoother", "Smoothest is strongly recommended.",
                            "This option only affects tiles in Classic, Zen and Relay mode.", "Max"}) {
        EXPECT_NE(dynamic_cast<KTString*>(english->objectForKey(key)), nullptr) << key;
    }
    // The boost-start tip is formatted with the number of rows.
    EXPECT_EQ(conversions(english->valueForKey("BoostStartTips")->getCString()), std::vector<std::string>{"%d"});
}

TEST_F(LocalizationTables, TheTwitterErrorCanBeMadeFromTheFacebookError) {
    // The share panel builds the Twitter error by replacing the translated "Facebook" in the
    // translated Facebook error with the translated "Twitter".
    for (const char* code : kCodes) {
        KTDictionary* dict = table(code);
        ASSERT_NE(dict, nullptr) << code;
        const std::string error = dict->valueForKey("Cannot send a Facebook at the moment.")->getCString();
        const std::string service = dict->valueForKey("Facebook")->getCString();
        EXPECT_NE(error.find(service), std::string::npos) << code << ": '" << error << "'";
    }
}

TEST_F(LocalizationTables, TextsAreAsWrittenAndTheListedWordsAreTheirs) {
    // Texts go to settings keys, shared text, alerts and the log: no invisible break hints.
    for (const char* code : kCodes) {
        KTDictionary* dict = table(code);
        ASSERT_NE(dict, nullptr) << code;
        for (const std::string& key : keysOf(dict)) {
            const std::string text = dict->valueForKey(key)->getString();
            EXPECT_EQ(text.find("\u2060"), std::string::npos) << code << " '" << key << "'";
            EXPECT_EQ(text.find("\u200B"), std::string::npos) << code << " '" << key << "'";
        }
    }
    // The words lines keep whole, by language code: each occurs in a text of its language.
    KTDictionary* lists = KTDictionary::createWithContentsOfFile("whole_words.plist");
    ASSERT_NE(lists, nullptr);
    const std::vector<std::string> languages = keysOf(lists);
    EXPECT_EQ(languages, (std::vector<std::string>{"th", "jp"}));
    for (const std::string& code : languages) {
        auto* words = dynamic_cast<KTArray*>(lists->objectForKey(code));
        ASSERT_NE(words, nullptr) << code;
        ASSERT_GT(words->count(), 0u) << code;
        KTDictionary* dict = table(code.c_str());
        ASSERT_NE(dict, nullptr) << code;
        for (uint32_t i = 0; i < words->count(); ++i) {
            auto* word = dynamic_cast<KTString*>(words->objectAtIndex(i));
            ASSERT_NE(word, nullptr) << code << " word " << i;
            bool found = false;
            for (const std::string& key : keysOf(dict))
                found = found || dict->valueForKey(key)->getString().find(word->getString()) != std::string::npos;
            EXPECT_TRUE(found) << code << " '" << word->getString() << "' occurs in no text";
        }
    }
}

TEST_F(LocalizationTables, TheThaiListSplitsWordsAsAThaiReaderDoes) {
    // With the game's Thai list: "game" that the dictionary splits is kept whole and a line may
    // end after it ("game" + "others"); "game" starting a longer word ("games" + "new") gives
    // that word no break at its end, so no line starts with the letter and its silencing mark.
    KTDictionary* lists = KTDictionary::createWithContentsOfFile("whole_words.plist");
    auto* list = lists ? dynamic_cast<KTArray*>(lists->objectForKey("th")) : nullptr;
    ASSERT_NE(list, nullptr);
    std::vector<std::string> words;
    for (uint32_t i = 0; i < list->count(); ++i)
        words.push_back(static_cast<KTString*>(list->objectAtIndex(i))->getString());
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"เกมอื่นๆ", {"เกม", "อื่นๆ"}},
        {"เกมส์ใหม่", {"เกมส์", "ใหม่"}},
        {"เกมส์ใหม่เกมอื่นๆ", {"เกมส์", "ใหม่", "เกม", "อื่นๆ"}},
    };
    setTextLanguage("th");
    setTextLanguageWords("th", words);
    for (const auto& c : cases) EXPECT_EQ(unbreakablePieces(c.text), c.pieces) << c.text;
    setTextLanguageWords("th", {});
    setTextLanguage("");
}

}  // namespace
