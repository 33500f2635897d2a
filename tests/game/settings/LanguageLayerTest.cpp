// The language screen: its rows, the check mark, Confirm and Back, and every language's script
// on the screens that show it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/KTInteger.h"
#include "base/KTNotificationCenter.h"
#include "extensions/KTButton.h"
#include "game/core/LocalizedString.h"
#include "game/screens/AboutLayer.h"
#include "game/screens/LanguageLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/settings/SettingsTest.h"
#include "platform/KTFileUtils.h"
#include "platform/KTTextRenderer.h"
#include "support/FileTestFolder.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

// Hears "kNotificationLanguageChanged".
class Listener : public KTObject {
public:
    void heard(KTObject* object) {
        auto* value = dynamic_cast<KTInteger*>(object);
        // A payload that isn't a KTInteger is recorded as -1, so a wrong object fails the
        // comparisons with the expected list instead of going unnoticed.
        posted.push_back(value ? value->getValue() : -1);
    }
    // The values in the order heard. Nothing clears the list during a test, so one comparison
    // checks both the values and how many posts there were.
    std::vector<int> posted;
};

class LanguageLayerTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_listener = new Listener();
        KTNotificationCenter::sharedNotificationCenter()->addObserver(
            m_listener, callfuncO_selector(Listener::heard), "kNotificationLanguageChanged", nullptr);
    }
    // The observer is taken out before the release, so the notification centre can't call the
    // listener once the fixture has given up its reference.
    void TearDown() override {
        KTNotificationCenter::sharedNotificationCenter()->removeAllObservers(m_listener);
        m_listener->release();
        SettingsTest::TearDown();
    }
    LocalizedString* strings() { return Sharer::sharedSharer()->getLocalizedString(); }
    // Goes through the settings screen and its tile as a player would. The result is null when the
    // settings don't open, so callers check it first.
    LanguageLayer* openLanguage() {
        if (!openMore()) return nullptr;
        return openTile<LanguageLayer>(MoreLayer::kLanguage);
    }
    // The container's y grows upwards while rows count from the top, so the mark for a row is
    // expected at 88 * (14 - row - 0.5), the middle of that row.
    float checkY(LanguageLayer* screen) {
        return screen->getTable()->getContainer()->getChildByTag(LanguageTable::kCheckTag)->getPositionY();
    }
    // Scrolls the row into view and then clicks its cell. The ASSERT in here leaves only this
    // helper, so after a failure the calling test still runs on.
    void clickRow(LanguageLayer* screen, int row) {
        ScreenTable* table = screen->getTable();
        const float y = -table->offsetFromIndex(static_cast<unsigned>(row)).y + 400;
        // The wanted offset is held between the table's own limits, so the first and last rows
        // don't scroll the table past its ends.
        table->setContentOffset(
            KTPoint(0, std::max(table->minContainerOffset().y, std::min(table->maxContainerOffset().y, y))), false);
        // One frame passes after the jump, before the table is asked for the cell at its new
        // offset.
        frames(1);
        KTNode* cell = table->cellAtIndex(static_cast<unsigned>(row));
        ASSERT_NE(cell, nullptr) << row;
        clickNode(cell);
    }
    // The 0.4 seconds let the slide back end, so callers can check at once that the sub-screen is
    // gone.
    void confirm(LanguageLayer* screen) {
        clickNode(screen->getConfirm());
        seconds(0.4);
    }
    Listener* m_listener = nullptr;
};

TEST_F(LanguageLayerTest, RowsAndLanguagesMapBothWays) {
    // The index is the row and the value is the language number: row 8 holds language 5 and row 13
    // holds language 17.
    const int languages[] = {0, 1, 2, 9, 3, 7, 8, 10, 5, 6, 4, 15, 12, 17};
    for (int row = 0; row < 14; ++row) {
        EXPECT_EQ(LanguageHandler::languageOfRow(row), languages[row]) << row;
        EXPECT_EQ(LanguageHandler::rowOfLanguage(languages[row]), row) << row;
    }
    // Languages without a row fall back to row 0, which is also the row of language 0. A result of
    // 0 therefore doesn't prove that the language is in the list.
    for (int language : {11, 13, 14, 16, 18, 19, 20, 21}) EXPECT_EQ(LanguageHandler::rowOfLanguage(language), 0);
    EXPECT_EQ(LanguageHandler::languageOfRow(14), -1);
    // Each language in its own script; Russian begins with the Latin capital P.
    EXPECT_STREQ(LanguageHandler::rowText(6), "P\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9");
    // The literal is split before the "e" because a hex escape takes in all the hex digits after
    // it, and "e" is one.
    EXPECT_STREQ(LanguageHandler::rowText(13), "T\xC3\xBCrk\xC3\xA7" "e");
}

TEST_F(LanguageLayerTest, OpeningInGermanMarksDeutschAndTurkishConfirmedRelabelsBeforeTheSlideBack) {
    SCREEN_OR_SKIP();
    strings()->setLanguage(5);
    LanguageLayer* screen = openLanguage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getChosenRow(), 8);
    // Row 8 gives 88 * 5.5 = 484, counted from the bottom of the container.
    EXPECT_FLOAT_EQ(checkY(screen), 88 * (14 - 8 - 0.5f));
    EXPECT_EQ(text(screen->getTitle()), strings()->getString("Language"));
    // The first row at the top, 30 units below the title bar like the other screens' rows.
    KTNode* first = screen->getTable()->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    // The point (0, 88) is the top edge of a cell 88 units high, expected here at 1136 - 130 =
    // 1006.
    EXPECT_NEAR(first->convertToWorldSpace(KTPoint(0, 88)).y, 1136 - 130, 0.01);
    EXPECT_EQ(text(first->getChildByTag(LanguageHandler::kTitleTag)), "English");

    clickRow(screen, 13);
    EXPECT_EQ(screen->getChosenRow(), 13);
    EXPECT_FLOAT_EQ(checkY(screen), 88 * 0.5f);
    MoreLayer* m = more();
    // The button is clicked directly and not through confirm(), whose wait would let the slide end
    // before the checks on the half-way state.
    clickNode(screen->getConfirm());
    // Relabelled at once, while the settings are still on their way back.
    EXPECT_EQ(strings()->getLanguage(), 17);
    EXPECT_EQ(m_listener->posted, std::vector<int>{17});
    EXPECT_LT(m->getPositionX(), -100);
    EXPECT_EQ(text(m->getLabel(MoreLayer::kSongs)), strings()->getString("Songs"));
    // Guards the check above: if the lookup merely gave back its key, the two texts could match
    // without any translation.
    EXPECT_NE(strings()->getString("Songs"), "Songs");
    seconds(0.4);
    EXPECT_TRUE(subScreens().empty());
    EXPECT_TRUE(m->getMenu()->isEnabled());
    // The home screen behind relabelled too.
    clickNode(m->getTile(MoreLayer::kBack));
    seconds(0.4);
    EXPECT_EQ(text(home()->getCaption(0)), strings()->getString("Classic"));
}

TEST_F(LanguageLayerTest, BackKeepsTheLanguageAndIsIgnoredDuringTheSlideIn) {
    SCREEN_OR_SKIP();
    MoreLayer* m = openMore();
    ASSERT_NE(m, nullptr);
    clickNode(m->getTile(MoreLayer::kLanguage));
    std::vector<SubScreen*> screens = subScreens();
    ASSERT_EQ(screens.size(), 1u);
    auto* screen = dynamic_cast<LanguageLayer*>(screens[0]);
    ASSERT_NE(screen, nullptr);
    // Half-way in: Back does nothing.
    seconds(0.1);
    // Called 0.1 seconds into the slide. Were it obeyed, the screen would not be resting at 0
    // after the 0.3 seconds that follow.
    screen->close();
    seconds(0.3);
    EXPECT_FLOAT_EQ(screen->getPositionX(), 0);
    // German is marked but not confirmed, so leaving with Back must drop the choice.
    clickRow(screen, 8);
    back(screen);
    EXPECT_TRUE(subScreens().empty());
    EXPECT_EQ(strings()->getLanguage(), 0);
    EXPECT_TRUE(m_listener->posted.empty());
}

// On a language the list lacks (Hungarian, Arabic, Greek) the mark starts on English; Confirm
// untouched keeps the language, stores and posts nothing; touching English switches to it.
TEST_F(LanguageLayerTest, OnALanguageTheListLacksTheMarkStartsOnEnglishAndOnlyATouchedRowApplies) {
    SCREEN_OR_SKIP();
    ASSERT_NE(openMore(), nullptr);
    for (int language : {11, 13, 14}) {
        SCOPED_TRACE(language);
        // The language goes through the store and is loaded from there, so the key already holds
        // it when Confirm is tested below.
        strings()->saveLanguage(language);
        strings()->loadStrings();
        ASSERT_EQ(strings()->getLanguage(), language);
        LanguageLayer* screen = openTile<LanguageLayer>(MoreLayer::kLanguage);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->getChosenRow(), 0);
        EXPECT_FLOAT_EQ(checkY(screen), 88 * (14 - 0.5f));
        confirm(screen);
        EXPECT_TRUE(subScreens().empty());
        EXPECT_EQ(strings()->getLanguage(), language);
        // The default of -1 tells a missing key apart from a stored language.
        EXPECT_EQ(store()->getIntegerForKey("constLanguageTypeKey", -1), language);
        EXPECT_TRUE(m_listener->posted.empty());
    }
    // Touched, English applies.
    LanguageLayer* screen = openTile<LanguageLayer>(MoreLayer::kLanguage);
    ASSERT_NE(screen, nullptr);
    // The mark is already on this row, so the touch itself, not a move of the mark, is what makes
    // Confirm apply English.
    clickRow(screen, 0);
    confirm(screen);
    EXPECT_EQ(strings()->getLanguage(), 0);
    EXPECT_EQ(m_listener->posted, std::vector<int>{0});
    // The language in use again: nothing to post.
    screen = openTile<LanguageLayer>(MoreLayer::kLanguage);
    ASSERT_NE(screen, nullptr);
    clickRow(screen, 0);
    confirm(screen);
    // Still a single entry: a second post would have made the list {0, 0}.
    EXPECT_EQ(m_listener->posted, std::vector<int>{0});
}

TEST_F(LanguageLayerTest, AMissingTableChangesNothingAndPostsNothing) {
    SCREEN_OR_SKIP();
    // Only English's table is found.
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    // The file utils are shared, so the paths are kept here and put back at the end for the tests
    // that follow.
    const std::vector<std::string> saved = files->getSearchPaths();
    const std::string folder = path("tables");
    // The copy has to be made before the search paths change, while en.plist can still be found in
    // its usual folder.
    writeFile("tables/en.plist", readFile(files->fullPathForFilename("en.plist")));
    std::vector<std::string> paths;
    for (const std::string& p : saved) {
        if (p.find("localizations") == std::string::npos) paths.push_back(p);
    }
    paths.push_back(folder);
    files->setSearchPaths(paths);
    // Without this, a path remembered from an earlier lookup could still lead to a table outside
    // the new search paths.
    files->purgeCachedEntries();

    LanguageLayer* screen = openLanguage();
    ASSERT_NE(screen, nullptr);
    // Row 8 is German, whose table can't be found now. The language stays 0, yet the screen still
    // closes.
    clickRow(screen, 8);
    confirm(screen);
    EXPECT_EQ(strings()->getLanguage(), 0);
    EXPECT_TRUE(m_listener->posted.empty());
    EXPECT_TRUE(subScreens().empty());
    files->setSearchPaths(saved);
}

// Every label of a node tree.
void collectLabels(KTNode* node, std::vector<KTLabelTTF*>* out) {
    if (auto* label = dynamic_cast<KTLabelTTF*>(node)) out->push_back(label);
    KTArray* children = node->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        collectLabels(static_cast<KTNode*>(children->objectAtIndex(i)), out);
    }
}

TEST_F(LanguageLayerTest, EveryLanguagesTextsHaveAFontForEveryCharacter) {
    SCREEN_OR_SKIP();
    LocalizedString* s = strings();
    float thaiWidth = 0, arabicWidth = 0;
    for (int language = 0; language < LocalizedString::kLanguageCount; ++language) {
        SCOPED_TRACE(LocalizedString::languageCode(language));
        s->saveLanguage(language);
        s->loadStrings();
        // The screens are built anew in each pass, after the strings are loaded, so that their
        // labels are made with that language's texts.
        std::vector<KTNode*> screens = {HomeLayer::create(), MoreLayer::create(), LanguageLayer::create(),
                                        ProfileLayer::create(), ProfileDetail::create(1, s->getString("Games Played")),
                                        ProfileDetail::create(0, s->getString("Best Score")), AboutLayer::create()};
        std::vector<KTLabelTTF*> labels;
        for (KTNode* screen : screens) {
            ASSERT_NE(screen, nullptr);
            collectLabels(screen, &labels);
        }
        // Keeps the loop below from passing merely because few or no labels were collected.
        ASSERT_GT(labels.size(), 40u);
        for (KTLabelTTF* label : labels) {
            const std::vector<uint32_t> missing = uncoveredCharacters(label->getFontName(), label->getString());
            EXPECT_TRUE(missing.empty()) << "\"" << label->getString() << "\" lacks U+" << std::hex
                                         << (missing.empty() ? 0 : missing[0]);
        }
        // Thai and Arabic come out as wide as their text, not as a few boxes or nothing.
        auto* settings = static_cast<MoreLayer*>(screens[1]);
        KTLabelTTF* songs = settings->getLabel(MoreLayer::kSongs);
        // The scale is counted in, which gives the width as drawn even when a label has been
        // shrunk to fit.
        const float width = songs->getContentSize().width * songs->getScaleX();
        if (language == 15) thaiWidth = width;
        // Arabic has no row in the language list but is measured here, because the loop runs over
        // the language numbers and not over the rows.
        if (language == 13) arabicWidth = width;
        // Screens leave with a cleanup that ends their actions (the tables' indicator fades), as in the game.
        for (KTNode* screen : screens) screen->cleanup();
    }
    EXPECT_GT(thaiWidth, 35);
    EXPECT_LT(thaiWidth, 270);
    EXPECT_GT(arabicWidth, 35);
    EXPECT_LT(arabicWidth, 270);
    // The query itself: a character no font has is reported once.
    EXPECT_EQ(uncoveredCharacters("", "a\xF3\xB0\x80\x80" "b\xF3\xB0\x80\x80"), std::vector<uint32_t>{0xF0000});
}

}  // namespace
}  // namespace kite::test
