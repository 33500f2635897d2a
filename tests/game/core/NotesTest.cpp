/*
 * Tests the scrambling of stored text and the player data in UserData: the notes balance, the
 * notice list and the new-version notice. The balance goes into the store under "kTC" as scrambled
 * text and is read back after a restart, which the fixture imitates. Scrambling is its own
 * inverse, so one function serves both directions.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/KTArray.h"
#include "game/core/TextObfuscation.h"
#include "game/core/UserData.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class NotesTest : public test::GameDataTest {
protected:
    UserData* data() { return Sharer::sharedSharer()->getUserData(); }
    // The purge comes first so that the old UserData and the values it holds are gone before the
    // store is reopened; data() then makes a new one. A pointer taken before this call must not be
    // used after it.
    UserData* restarted() {
        Sharer::purgeSharer();
        reopenedStore();
        return data();
    }
    // Stores a balance text the way the game does.
    void storeBalanceText(const std::string& text) {
        writeScrambledString(store(), "kTC", text, UserData::kNotesKey);
    }
};

TEST(TextObfuscation, ScramblingTwiceGivesTheTextBack) {
    const std::string key = UserData::kNotesKey;
    EXPECT_EQ(key.size(), 28u);
    for (const std::string& original : {std::string("12345"), std::string("-7"), std::string("0"), key.substr(3, 9),
                                       std::string("T0n") /* 'T' equals its key letter */}) {
        // The key has 28 characters: 28 is one past its last position, -1 lies just before the
        // first and -29 more than a whole key length before it. INT_MIN cannot be negated within
        // an int.
        for (int offset : {0, 5, 27, 28, -1, -29, INT_MIN}) {
            std::string text = original;
            // The range includes both ends, hence size - 1. The call returns 0 when it has changed
            // the text and -1 when it refuses.
            ASSERT_EQ(scrambleString(text, 0, static_cast<int>(text.size()) - 1, offset, key), 0);
            if (original == "12345") {
                EXPECT_NE(text, original);
            }
            ASSERT_EQ(scrambleString(text, 0, static_cast<int>(text.size()) - 1, offset, key), 0);
            EXPECT_EQ(text, original) << "offset " << offset;
        }
    }
    // A negative offset counts from the end of the key, like its positive equivalent.
    std::string a = "98765", b = "98765";
    scrambleString(a, 0, 4, -1, key);
    scrambleString(b, 0, 4, 27, key);
    EXPECT_EQ(a, b);
}

TEST(TextObfuscation, RefusedCallsChangeNothing) {
    const std::string key = UserData::kNotesKey;
    struct Case {
        std::string text;
        int first, last;
        std::string key;
    } cases[] = {{"", 0, 0, key}, {"abc", 0, 3, key}, {"abc", -1, 1, key}, {"abc", 2, 1, key}, {"abc", 0, 2, ""}};
    for (Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(scrambleString(text, c.first, c.last, 0, c.key), -1);
        EXPECT_EQ(text, c.text);
    }
    std::string partial = "abcdef";
    EXPECT_EQ(scrambleString(partial, 2, 3, 0, key), 0);
    EXPECT_EQ(partial.substr(0, 2), "ab");
    EXPECT_EQ(partial.substr(4), "ef");
}

TEST_F(NotesTest, TheBalanceIsStoredObfuscatedAndFlushedWhenAsked) {
    UserData* d = data();
    d->setNotes(0, false);
    const std::string zero = store()->getStringForKey("kTC", "");
    EXPECT_EQ(zero.size(), 1u);  // one scrambled byte
    EXPECT_NE(zero, "0");
    // Without a flush the balance waits in the store for the caller's own save.
    d->addNotes(1234, false);
    EXPECT_TRUE(store()->hasUnsavedChanges());
    EXPECT_FALSE(onDisk("kTC"));
    // Adding nothing still honours the flush request, and so writes out the 1234 left waiting by
    // the call before.
    d->addNotes(0, true);
    EXPECT_FALSE(store()->hasUnsavedChanges());
    EXPECT_TRUE(onDisk("kTC"));
    EXPECT_EQ(diskText().find("1234"), std::string::npos);  // not in plain sight
    // Digits are 0x30 to 0x39, so none can show in this range, and no zero byte can cut the stored
    // text short.
    for (char c : store()->getStringForKey("kTC", "")) EXPECT_TRUE(c >= 0x40 && c <= 0x7F);
    EXPECT_EQ(restarted()->getNotes(), 1234);
}

TEST_F(NotesTest, SpendingComparesSignedAndRefusesNegativeAmounts) {
    UserData* d = data();
    d->setNotes(50, false);
    EXPECT_FALSE(d->spendNotes(51, false));
    EXPECT_EQ(d->getNotes(), 50);
    EXPECT_FALSE(d->spendNotes(-10, false));  // would add notes
    // Subtracting INT_MIN would overflow, so the sign has to be tested before any arithmetic on
    // the amount.
    EXPECT_FALSE(d->spendNotes(INT_MIN, false));
    EXPECT_EQ(d->getNotes(), 50);
    EXPECT_TRUE(d->spendNotes(50, true));
    EXPECT_EQ(d->getNotes(), 0);
    // Zero is not a negative amount and an empty balance covers it, so this succeeds without
    // changing anything.
    EXPECT_TRUE(d->spendNotes(0, false));
    EXPECT_EQ(restarted()->getNotes(), 0);
}

TEST_F(NotesTest, AddingSaturatesAndTheBalanceNeverGoesNegative) {
    UserData* d = data();
    d->setNotes(INT_MAX - 2, false);
    // INT_MAX - 2 + 10 does not fit an int; the sum stops at INT_MAX instead of wrapping to a
    // negative balance.
    d->addNotes(10, false);
    EXPECT_EQ(d->getNotes(), INT_MAX);
    // INT_MAX + INT_MIN is -1, which fits an int but lies below zero, so the balance is held at 0.
    d->addNotes(INT_MIN, false);
    EXPECT_EQ(d->getNotes(), 0);
    d->setNotes(-5, false);
    EXPECT_EQ(d->getNotes(), 0);
}

TEST_F(NotesTest, StoredTextsLoadClamped) {
    // A leading number is used and what follows it ignored: "12abc" gives 12, "abc" gives 0. Too
    // large a number becomes INT_MAX and a negative one 0.
    struct Case {
        const char* text;
        int notes;
    } cases[] = {{"-40", 0}, {"99999999999999", INT_MAX}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"2147483647", INT_MAX}};
    for (const Case& c : cases) {
        storeBalanceText(c.text);
        EXPECT_EQ(restarted()->getNotes(), c.notes) << c.text;
    }
}

TEST_F(NotesTest, NoticesAreCountedOnceFromTheStoredList) {
    store()->setStringForKey(
        "NOTICES_KEY", R"({"msglist": [{"isRead": true}, {"isRead": 0}, {"title": "new"}, "plain", {"isRead": "false"}]})");
    UserData* d = data();
    // The bare string counts as a list element like the objects, so this is 5; the unread count is
    // worked out separately.
    EXPECT_EQ(d->getNotices()->count(), 5u);
    EXPECT_EQ(d->getUnreadNoticeCount(), 3);
    // Computed once per run.
    store()->setStringForKey("NOTICES_KEY", "{}");
    EXPECT_EQ(d->getNotices()->count(), 5u);
    EXPECT_EQ(d->getUnreadNoticeCount(), 3);

    // Broken text, a top-level array, a msglist that is a number and an object without msglist all
    // give an empty list, not a null one, so count() can still be called.
    for (const char* text : {"not json", "[1,2]", R"({"msglist": 3})", R"({"other": []})"}) {
        store()->setStringForKey("NOTICES_KEY", text);
        UserData* again = restarted();
        EXPECT_EQ(again->getNotices()->count(), 0u) << text;
        EXPECT_EQ(again->getUnreadNoticeCount(), 0) << text;
    }
}

TEST_F(NotesTest, NewVersionNotice) {
    UserData* d = data();
    store()->setIntegerForKey("NEW_VERSION", 20);
    EXPECT_FALSE(d->isNewVersionNoticeSeen());
    d->setNewVersionNoticeSeen(true);
    EXPECT_TRUE(d->isNewVersionNoticeSeen());
    // The flag's key is built from the number in NEW_VERSION, so 20 leads to "NOTICE_VER_20" and
    // each version has its own flag.
    EXPECT_TRUE(store()->getBoolForKey("NOTICE_VER_20", false));
    EXPECT_TRUE(onDisk("NOTICE_VER_20"));
    const std::string before = diskText();
    store()->flush();
    d->setNewVersionNoticeSeen(true);  // unchanged: nothing written
    EXPECT_EQ(diskText(), before);
    store()->setIntegerForKey("NEW_VERSION", 12);
    // Nothing here has written a flag for version 12, yet it counts as seen: the answer does not
    // rest on the stored flag alone.
    EXPECT_TRUE(d->isNewVersionNoticeSeen());
}

}  // namespace
