/*
 * Checks how the game picks its language and looks up texts: a saved index comes first, then the
 * device's language, then English when the choice is unknown or has no table file. The fixture
 * writes small tables into the test's resource folder, and the tests reach the strings through the
 * Sharer singleton. The language is chosen when that object is built, so a test purges the Sharer
 * to imitate a new start. The settings store outlives the purge and carries the saved choice over.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/core/LocalizedString.h"
#include "platform/KTApplication.h"
#include "platform/KTTextRenderer.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
// An application whose device language is fixed.
class DeviceLanguage : public KTApplication {
public:
    // Constructing the object is enough to put it in effect; the tests never pass it on. It has to
    // exist before strings() first builds the Sharer.
    explicit DeviceLanguage(int language) : m_language(language) {}
    bool onLaunchFinished() override { return true; }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
    int getCurrentLanguage() override { return m_language; }

private:
    int m_language;
};

class LocalizedStringTest : public test::GameDataTest {
protected:
    void writeTable(const std::string& file, const std::string& entries) {
        writeFile("res/" + file,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n");
    }
    void SetUp() override {
        test::GameDataTest::SetUp();
        // Only indexes 0, 1 and 3 get a table here. Index 5, German, is left out so that tests can
        // use it as a known language without a file.
        writeTable("en.plist", "<key>Play</key><string>Play</string>");
        writeTable("cns.plist", "<key>Play</key><string>\xE5\xBC\x80\xE5\xA7\x8B</string><key>Count</key><array><string>3</string></array>");
        writeTable("fr.plist", "<key>Play</key><string>Jouer</string><key>%d notes</key><string>%d notes</string>");
    }
    LocalizedString* strings() { return Sharer::sharedSharer()->getLocalizedString(); }
};

TEST_F(LocalizedStringTest, TheDeviceLanguageWhenNoneIsSaved) {
    {
        DeviceLanguage device(1);
        EXPECT_EQ(strings()->getLanguage(), 1);
        EXPECT_EQ(strings()->getLanguageCode(), "cns");
        EXPECT_EQ(strings()->getString("Play"), "\xE5\xBC\x80\xE5\xA7\x8B");
        EXPECT_EQ(strings()->getString("Count"), "Count");  // not a text entry: the key
        EXPECT_EQ(strings()->getString("Missing text"), "Missing text");
        // Purged while the device object still exists, so the next block builds its strings anew
        // under its own device language.
        Sharer::purgeSharer();
    }
    {
        DeviceLanguage device(99);  // a language the game does not know
        EXPECT_EQ(strings()->getLanguage(), 0);
        EXPECT_EQ(strings()->getLanguageCode(), "en");
        Sharer::purgeSharer();
    }
    {
        DeviceLanguage device(5);  // German: no table here
        EXPECT_EQ(strings()->getLanguage(), 0);
        Sharer::purgeSharer();
    }
}

TEST_F(LocalizedStringTest, SavedIndexesOutsideTheTableOrWithoutAFileFallBack) {
    // -1 and 22 lie just outside the valid indexes 0 to 21, while 5 is valid but has no file. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    for (int saved : {-1, 22, 1000, -2147483647 - 1, 5}) {
        store()->setIntegerForKey("constLanguageTypeKey", saved);
        LocalizedString* s = strings();
        EXPECT_EQ(s->getLanguage(), 0) << saved;
        EXPECT_EQ(s->getLanguageCode(), "en");
        EXPECT_EQ(store()->getIntegerForKey("constLanguageTypeKey", 0), saved);  // the store is not changed
        Sharer::purgeSharer();
    }
}

TEST_F(LocalizedStringTest, SetLanguageSavesOnlyAvailableChanges) {
    LocalizedString* s = strings();
    ASSERT_EQ(s->getLanguage(), 0);
    // Comparing the whole settings file shows that a refused or unchanged language writes nothing
    // at all.
    const std::string before = diskText();
    s->setLanguage(0);   // current
    s->setLanguage(5);   // no file
    s->setLanguage(-1);  // no such language
    s->setLanguage(22);
    EXPECT_EQ(diskText(), before);
    EXPECT_EQ(s->getLanguage(), 0);

    const std::string play = s->getString("Play");  // an owned copy outlives the table
    s->setLanguage(3);
    EXPECT_EQ(s->getLanguage(), 3);
    EXPECT_EQ(play, "Play");
    EXPECT_EQ(s->getString("Play"), "Jouer");
    // Lookup returns the text with its placeholder untouched; filling in the number is left to the
    // caller.
    EXPECT_EQ(s->getString("%d notes"), "%d notes");
    // The test does no flush of its own, so setLanguage itself must have brought the choice to
    // disk.
    EXPECT_TRUE(onDisk("constLanguageTypeKey"));

    Sharer::purgeSharer();
    EXPECT_EQ(strings()->getLanguage(), 3);  // the next start keeps the choice
}

TEST_F(LocalizedStringTest, AnUnreadableTableGivesTheKeys) {
    writeFile("res/it.plist", "this is not a property list");
    LocalizedString* s = strings();
    // The file exists, so the language is accepted and stays selected even though its content
    // cannot be parsed; each lookup then falls back to the key.
    s->setLanguage(4);
    EXPECT_EQ(s->getLanguage(), 4);
    EXPECT_EQ(s->getString("Play"), "Play");
}

TEST_F(LocalizedStringTest, TheLanguagesListedWordsGoToTheTextRendererWithIt) {
    writeTable("th.plist", "<key>More Game</key><string>เกมอื่นๆ</string>");
    writeFile("res/whole_words.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>th</key><array><string>เกม</string></array></dict></plist>\n");
    LocalizedString* s = strings();
    s->setLanguage(15);
    const std::string more = s->getString("More Game");
    EXPECT_EQ(more, "เกมอื่นๆ");  // as written
    // The listed word becomes a piece of its own and the remainder another. Only the text is
    // passed in, so the list must already have reached the renderer through setLanguage.
    EXPECT_EQ(unbreakablePieces(more), (std::vector<std::string>{"เกม", "อื่นๆ"}));
    // Without the file a language has no list.
    std::remove(path("res/whole_words.plist").c_str());
    // Setting the current language again does nothing, so the detour through French is needed to
    // have the word list read anew.
    s->setLanguage(3);
    s->setLanguage(15);
    EXPECT_NE(unbreakablePieces(more).front(), "เกม");
    // Leaves Thai, so that its word handling does not carry over into later tests.
    s->setLanguage(0);
}

TEST(LocalizedStringCodes, EveryIndexHasItsCode) {
    // The position in this list is the number saved in the settings, so reordering it would change
    // the language of existing players. The loop runs to kLanguageCount, so the list must grow
    // together with that constant.
    const char* codes[] = {"en", "cns", "cnt", "fr", "it", "de", "es", "nl", "ru", "ko", "jp",
                           "hu", "pt",  "ar",  "vi", "th", "id", "tr", "pl", "da", "el", "cs"};
    for (int i = 0; i < LocalizedString::kLanguageCount; ++i) {
        EXPECT_STREQ(LocalizedString::languageCode(i), codes[i]);
        EXPECT_EQ(std::string(LocalizedString::languageFile(i)), std::string(codes[i]) + ".plist");
    }
    EXPECT_EQ(LocalizedString::languageCode(22), nullptr);
    EXPECT_EQ(LocalizedString::languageFile(-1), nullptr);
}

}  // namespace
