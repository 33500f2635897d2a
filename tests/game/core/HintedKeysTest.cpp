// Settings keys that an earlier version wrote with line-break hints in them move to the keys
// as written, once, keeping the better best where both exist.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/HintedKeys.h"
#include "game/core/SongSequencer.h"
#include "platform/KTUserDefault.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {

class HintedKeysTest : public test::GameDataTest {
protected:
    void SetUp() override {
        test::GameDataTest::SetUp();
        // The Thai titles of the modes, as the table holds them.
        writeFile("res/th.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>Classic Mode</key><string>โหมดคลาสสิก</string>"
                  "<key>Rush Mode</key><string>โหมดเร่งสปีด</string>"
                  "<key>Arcade Mode</key><string>โหมดอาร์เคด</string>"
                  "<key>Sound</key><string>เสียง</string>"
                  "<key>More Games</key><string>เกมอื่นๆ</string>"
                  "</dict></plist>\n");
    }
    static KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    static bool has(const std::string& key) {
        const std::vector<std::string> keys = store()->getKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

TEST_F(HintedKeysTest, HintedKeysMoveToTheirPlainFormKeepingTheBetterBestOnce) {
    const std::string joiner = "\u2060", space = "\u200B";
    EXPECT_EQ(HintedKeys::withoutBreakHints("คลาส" + joiner + "สิก" + space), "คลาสสิก");
    const struct {
        const char* what;
        std::string plain;
        bool floats;
        float hinted, before;  // the values under the hinted and the plain key
        bool plainSet;         // whether the plain key holds `before`
        float after;
    } cases[] = {
        {"a count alone", "โหมดอาร์เคด", false, 77, 0, false, 77},
        {"a higher count", "โหมดอาร์เคด", false, 90, 77, true, 90},
        {"a lower count", "โหมดอาร์เคด", false, 50, 77, true, 77},
        {"a shorter time", "โหมดคลาสสิก", true, 4.0f, 5.0f, true, 4.0f},
        {"a longer time", "โหมดคลาสสิก", true, 6.0f, 5.0f, true, 5.0f},
        {"a time against none", "โหมดคลาสสิก", true, 6.0f, -1.0f, true, 6.0f},
        {"a faster speed", "โหมดเร่งสปีด", true, 9.5f, 8.0f, true, 9.5f},
        {"English title, higher count", "Zen Mode", false, 12, 10, true, 12},
        {"not a title: the plain value stays", "เสียง", false, 3, 2, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The joiner anywhere inside, as the tables had it.
        const size_t at = c.plain.size() > 12 ? 12 : 3;
        const std::string hinted = c.plain.substr(0, at) + joiner + c.plain.substr(at);
        store()->removeValueForKey(c.plain.c_str());
        if (c.floats) {
            store()->setFloatForKey(hinted.c_str(), c.hinted);
            if (c.plainSet) store()->setFloatForKey(c.plain.c_str(), c.before);
        } else {
            store()->setIntegerForKey(hinted.c_str(), static_cast<int>(c.hinted));
            if (c.plainSet) store()->setIntegerForKey(c.plain.c_str(), static_cast<int>(c.before));
        }
        EXPECT_EQ(HintedKeys::bringForward(), 1);
        EXPECT_FALSE(has(hinted));
        if (c.floats)
            EXPECT_EQ(store()->getFloatForKey(c.plain.c_str(), -2), c.after);
        else
            EXPECT_EQ(store()->getStringForKey(c.plain.c_str()), std::to_string(static_cast<int>(c.after)));
        EXPECT_EQ(HintedKeys::bringForward(), 0);
    }
    // Durable: the store read again from its file has the plain keys only.
    store()->setIntegerForKey(("เกม" + space + "อื่นๆ").c_str(), 4);
    EXPECT_EQ(HintedKeys::bringForward(), 1);
    KTUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(store()->getIntegerForKey("เกมอื่นๆ", 0), 4);
    EXPECT_EQ(store()->getFloatForKey("โหมดคลาสสิก", 0), 6.0f);
    for (const std::string& key : store()->getKeys()) EXPECT_EQ(HintedKeys::withoutBreakHints(key), key);
}

TEST_F(HintedKeysTest, KeysThatAreNoTableTextStayAsStored) {
    // A song of the player's, named with a zero-width space, is switched off under its own name.
    namespace songs = SongSequencer;
    const std::string name = "Moon\u200BRiver";
    ASSERT_TRUE(songs::saveUserSong(name, "MOQ"));
    songs::buildSongCatalogue();
    int index = -1;
    for (int i = 0; i < songs::songCount(); ++i)
        if (songs::songNameAt(i) == name) index = i;
    ASSERT_GE(index, 0);
    songs::setSongState(index, songs::kSongOff);
    // Texts of no table, each with a hint: one alone, one whose plain form holds a value too.
    const std::string alone = "โหมด\u2060ลับ", beside = "เสียง\u2060ดัง";
    store()->setIntegerForKey(alone.c_str(), 5);
    store()->setIntegerForKey(beside.c_str(), 6);
    store()->setIntegerForKey("เสียงดัง", 7);
    store()->flush();

    EXPECT_EQ(HintedKeys::bringForward(), 0);
    KTUserDefault::purgeSharedUserDefault();
    songs::buildSongCatalogue();
    EXPECT_EQ(songs::songStateAt(index), songs::kSongOff);
    EXPECT_TRUE(has(name));
    EXPECT_FALSE(has("MoonRiver"));
    EXPECT_EQ(store()->getIntegerForKey(alone.c_str(), 0), 5);
    EXPECT_FALSE(has("โหมดลับ"));
    EXPECT_EQ(store()->getIntegerForKey(beside.c_str(), 0), 6);
    EXPECT_EQ(store()->getIntegerForKey("เสียงดัง", 0), 7);
}

}  // namespace
