// The song picker: prices, purchases, switching songs, the play order button, and what the next
// game plays afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "extensions/KTButton.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/TextObfuscation.h"
#include "game/core/SongSequencer.h"
#include "game/screens/PopupLayer.h"
#include "game/screens/SongsPicker.h"
#include "game/settings/SettingsTest.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTPlist.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

namespace songs = SongSequencer;

class SongsPickerTest : public SettingsTest {
protected:
    SongsPicker* openPicker() {
        if (!openMore()) return nullptr;
        return openTile<SongsPicker>(MoreLayer::kSongs);
    }
    // Scrolls the row into view and returns it.
    KTNode* row(SongsPicker* picker, unsigned index) {
        ScreenTable* table = picker->getTable();
        const float y = -table->offsetFromIndex(index).y + 400;
        table->setContentOffset(
            KTPoint(0, std::max(table->minContainerOffset().y, std::min(table->maxContainerOffset().y, y))), false);
        frames(1);
        return table->cellAtIndex(index);
    }
    void clickRow(SongsPicker* picker, unsigned index) {
        KTNode* cell = row(picker, index);
        ASSERT_NE(cell, nullptr);
        // On the title, clear of the badge.
        click(cell->convertToWorldSpace(KTPoint(100, 44)));
        frames(1);
    }
    static extension::KTScale9Sprite* badge(KTNode* cell) {
        return dynamic_cast<extension::KTScale9Sprite*>(cell->getChildByTag(SongsHandler::kBadgeTag));
    }
    static KTSprite* check(KTNode* cell) { return dynamic_cast<KTSprite*>(cell->getChildByTag(SongsHandler::kCheckTag)); }
    static bool shows(KTSprite* sprite, const char* file) {
        return sprite->getTexture() == KTTextureCache::sharedTextureCache()->addImage(file);
    }
    static KTLabelTTF* title(KTNode* cell) {
        return dynamic_cast<KTLabelTTF*>(cell->getChildByTag(SongsHandler::kTitleTag));
    }
    UserData* data() { return Sharer::sharedSharer()->getUserData(); }
};

TEST_F(SongsPickerTest, ANewPlayersGreyBadgesDoNothing) {
    SCREEN_OR_SKIP();
    data()->setNotes(999, true);
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(text(picker->getTitle()), "Songs");
    ASSERT_EQ(picker->getTable()->getHandler()->getCellCount(picker->getTable()), 41u);
    for (unsigned i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        KTNode* cell = row(picker, i);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(badge(cell)->isVisible());
        EXPECT_FALSE(check(cell)->isVisible());
        EXPECT_EQ(rgb(badge(cell)->getColor()), "146,146,146");
        EXPECT_EQ(text(badge(cell)->getChildByTag(SongsHandler::kPriceTag)), std::to_string(SongPrices::at(i)));
        clickRow(picker, i);
        EXPECT_EQ(songs::songStateAt(static_cast<int>(i)), songs::kSongLocked);
        EXPECT_TRUE(badge(cell)->isVisible());
    }
    EXPECT_EQ(data()->getNotes(), 999);
    // No player songs: the catalogue follows the built-in songs, all black and on.
    for (unsigned i = 7; i < 41; i += 11) {
        KTNode* cell = row(picker, i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(rgb(title(cell)->getColor()), "0,0,0");
        EXPECT_FALSE(badge(cell)->isVisible());
        EXPECT_TRUE(check(cell)->isVisible());
    }
}

TEST_F(SongsPickerTest, ExactlyTheBalanceBuysASongAndTheNextGamePlaysIt) {
    SCREEN_OR_SKIP();
    data()->setNotes(10000, true);
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    KTNode* cell = row(picker, 2);
    EXPECT_EQ(rgb(badge(cell)->getColor()), "81,164,1");
    EXPECT_EQ(rgb(dynamic_cast<KTLabelTTF*>(badge(cell)->getChildByTag(SongsHandler::kPriceTag))->getColor()),
              "176,255,145");
    clickRow(picker, 3);
    EXPECT_EQ(data()->getNotes(), 0);
    EXPECT_EQ(songs::songStateAt(3), songs::kSongBoughtOn);
    EXPECT_EQ(SongsPicker::lastSongBought(), 3);
    for (unsigned i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        KTNode* c = row(picker, i);
        ASSERT_NE(c, nullptr);
        if (i == 3) {
            EXPECT_FALSE(badge(c)->isVisible());
            EXPECT_TRUE(check(c)->isVisible());
            EXPECT_TRUE(shows(check(c), "unlock_song.png"));
        } else {
            EXPECT_EQ(rgb(badge(c)->getColor()), "146,146,146");
        }
    }
    // A bought song toggles off (4) and on (3).
    clickRow(picker, 3);
    EXPECT_EQ(songs::songStateAt(3), songs::kSongBoughtOff);
    EXPECT_FALSE(check(row(picker, 3))->isVisible());
    clickRow(picker, 3);
    EXPECT_EQ(songs::songStateAt(3), songs::kSongBoughtOn);
    EXPECT_TRUE(check(row(picker, 3))->isVisible());
    back(picker);
    clickNode(more()->getTile(MoreLayer::kBack));

    // The next game's taps play the bought song from its first note.
    GameLayer* g = start(0, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(songs::currentSongIndex(), 3);
    m_sound->played.clear();
    ASSERT_EQ(botTaps(4), 4);
    std::string expected;
    const std::string score = songs::songScoreAt(3);
    std::vector<std::string> played;
    for (const std::string& file : m_sound->played) {
        if (file.rfind("sound", 0) == 0) played.push_back(file.substr(5, file.size() - 9));
    }
    ASSERT_FALSE(played.empty());
    std::string joined;
    for (const std::string& p : played) joined += p;
    std::string symbols;
    for (char c : score) {
        if (songs::isNoteSymbol(c)) symbols += c;
    }
    EXPECT_EQ(symbols.substr(0, joined.size()), joined);
}

// A purchase is saved at once, the notes spent and the song bought in the same write: the
// settings file read while the screen is still open (a game killed now) holds both.
TEST_F(SongsPickerTest, APurchaseIsInTheSettingsFileAtOnceWithTheSongItBought) {
    SCREEN_OR_SKIP();
    data()->setNotes(1500, true);
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->waitForWrites();
    // Every write the purchase makes is seen: the file read after each holds both or neither.
    // The writer thread only keeps the text it reads back; the objects that read it are made
    // here on the main thread, the only one that may make them, once the writes have ended.
    std::vector<std::string> files;
    KTUserDefault::setFileWriter([&files](const std::string& path, const std::string& contents) {
        const bool written = KTAtomicFile::write(path, contents.data(), contents.size());
        files.push_back(readFile(path));
        return written;
    });
    clickRow(picker, 0);
    store->waitForWrites();
    KTUserDefault::setFileWriter(nullptr);
    EXPECT_EQ(data()->getNotes(), 500);
    std::vector<std::pair<int, int>> seen;  // balance, state of the song
    for (const std::string& text : files) {
        KTDictionary* file = KTPlist::createDictionaryFromData(text.data(), text.size());
        if (!file) continue;
        std::string balance;
        if (KTString* value = file->valueForKey("kTC")) balance = value->getString();
        if (!balance.empty()) scrambleString(balance, 0, static_cast<int>(balance.size()) - 1, 0, UserData::kNotesKey);
        KTString* state = file->valueForKey(songs::songNameAt(0));
        seen.emplace_back(balance.empty() ? -1 : std::atoi(balance.c_str()), state ? std::atoi(state->getString().c_str()) : -1);
        file->release();
    }
    ASSERT_FALSE(seen.empty());
    for (const auto& [balance, state] : seen) {
        EXPECT_EQ(balance, 500);
        EXPECT_EQ(state, songs::kSongBoughtOn);
    }
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(SongsPickerTest, CatalogueRowsToggleOnAndOffAndASongSwitchedOffLeavesTheOrder) {
    SCREEN_OR_SKIP();
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    clickRow(picker, 9);
    EXPECT_EQ(songs::songStateAt(9), songs::kSongOff);
    EXPECT_FALSE(check(row(picker, 9))->isVisible());
    clickRow(picker, 10);
    clickRow(picker, 10);
    EXPECT_EQ(songs::songStateAt(10), songs::kSongOn);
    EXPECT_TRUE(check(row(picker, 10))->isVisible());
    EXPECT_TRUE(shows(check(row(picker, 10)), "check.png"));
    back(picker);
    const std::vector<int>& order = songs::playOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), 9), 0);
    EXPECT_EQ(std::count(order.begin(), order.end(), 10), 1);
    EXPECT_EQ(order.size(), 33u);
    EXPECT_EQ(SongsPicker::lastSongBought(), -1);
}

TEST_F(SongsPickerTest, ThePlayersOwnSongsAreBlue) {
    SCREEN_OR_SKIP();
    ASSERT_TRUE(songs::saveUserSong("My tune", "ABC"));
    songs::buildSongCatalogue();
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    KTNode* own = row(picker, 7);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(text(title(own)), "My tune");
    EXPECT_EQ(rgb(title(own)->getColor()), "0,0,255");
    EXPECT_EQ(rgb(title(row(picker, 8))->getColor()), "0,0,0");
}

TEST_F(SongsPickerTest, TheOrderButtonShowsTheOrderInForce) {
    SCREEN_OR_SKIP();
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    KTButton* button = picker->getOrderButton();
    EXPECT_EQ(button->getTag(), SongsPicker::kOrderButtonTag);
    EXPECT_TRUE(shows(button, "repeat.png"));
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        clickNode(button);
        const bool random = press % 2 == 1;
        EXPECT_EQ(songs::getSongSequenceMode(), random ? 1 : 0);
        EXPECT_TRUE(shows(button, random ? "shuffle.png" : "repeat.png"));
    }
    // Pressing and releasing again keeps the image in force.
    frames(2);
    EXPECT_TRUE(shows(button, "shuffle.png"));
}

// The wheel over the list scrolls it three lines' worth per notch, within its ends; a
// sideways turn, or one beside the list, moves nothing.
TEST_F(SongsPickerTest, TheWheelScrollsTheListUnderThePointer) {
    SCREEN_OR_SKIP();
    SongsPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    ScreenTable* table = picker->getTable();
    const float top = table->minContainerOffset().y;
    ASSERT_FLOAT_EQ(table->getContentOffset().y, top);  // opened at the first song
    const KTPoint onList = table->convertToWorldSpace(KTPoint(table->getViewSize().width / 2, table->getViewSize().height / 2));

    wheel(onList, 0, 1);  // away from the player at the top: nothing above
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top);
    wheel(onList, 0, -1);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top + kWheelPointsPerNotch);
    wheel(onList, 0, -0.5f);  // a touchpad's half notch
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top + 1.5f * kWheelPointsPerNotch);
    wheel(onList, 3, 0);  // the list does not scroll sideways
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top + 1.5f * kWheelPointsPerNotch);
    wheel(worldCentre(picker->getTitle()), 0, -1);  // not on the list
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top + 1.5f * kWheelPointsPerNotch);
    wheel(onList, 0, 1);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top + 0.5f * kWheelPointsPerNotch);

    // A popup over the list takes the wheel as it takes touches.
    PopupLayer* popup = PopupLayer::create("Title", nullptr, nullptr, "Yes", "No");
    ASSERT_NE(popup, nullptr);
    popup->show(7);
    seconds(0.3);
    wheel(onList, 0, -1);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, top + 0.5f * kWheelPointsPerNotch);
    popup->close();
    seconds(0.3);
    ASSERT_TRUE(popups().empty());

    // To the last song and no further; the rows shown follow.
    wheel(onList, 0, -1000);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, table->maxContainerOffset().y);
    const unsigned last = table->getHandler()->getCellCount(table) - 1;
    EXPECT_NE(table->cellAtIndex(last), nullptr);
    EXPECT_EQ(table->cellAtIndex(0), nullptr);
}

}  // namespace

}  // namespace kite::test
