/*
 * Drives the game's sharing, messaging, push, store and settings services and checks the files
 * they leave under data/tonvale/platform. Each test sets conditions through ServiceSettings, such
 * as a system version or an installed messaging app, calls a service, then reads back the record,
 * log line or picture it wrote. The fixture prepares a fixed clock and one small saved picture
 * before each test, so the items and their numbers can be predicted. Results that arrive later,
 * such as that of an album save, come through the notification center, and a test must run
 * scheduler frames before it looks for them.
 */
#include <gtest/gtest.h>
#include <cjson/cJSON.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTInteger.h"
#include "base/KTNotificationCenter.h"
#include "base/KTString.h"
#include "game/core/KTNull.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/services/Helper.h"
#include "game/services/InternalDelegate.h"
#include "game/services/JsonText.h"
#include "game/services/LinuxServices.h"
#include "game/services/PlatformFolder.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "game/services/WechatActivity.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "platform/KTSettingsFile.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "tests/game/GameDataTest.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {
// Receives "kNotificationSaveImageToLibrary".
class SaveObserver : public KTObject {
public:
    // Registers itself while being built, so a test has to create the observer before the save
    // whose result it wants.
    SaveObserver() {
        KTNotificationCenter::sharedNotificationCenter()->addObserver(
            this, callfuncO_selector(SaveObserver::onSaved), "kNotificationSaveImageToLibrary", nullptr);
    }
    // The center was given this object's address, so the entry has to go before the object does.
    // It runs when the test drops its reference with release().
    ~SaveObserver() override { KTNotificationCenter::removeObserversOfDyingTarget(this); }
    // Anything that is not a KTString, null included, is recorded as "?", so a wrong payload shows
    // up as a failed comparison instead of a crash.
    void onSaved(KTObject* text) {
        auto* string = dynamic_cast<KTString*>(text);
        texts.push_back(string ? string->getCString() : "?");
    }
    std::vector<std::string> texts;
};

// Fixture for the service tests: it supplies the picture to share and short ways to reach the
// services, the platform folder and the next frame.
class PlatformServicesTest : public test::GameDataTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();  // lives for the whole program, not counted as the test's
        GameDataTest::SetUp();
        // With the clock set by hand, nothing the services write depends on when the test runs.
        ServiceClock::useManual(1.7e9, 100.0);
        // A small picture, as the result screen saves it.
        const unsigned char pixels[4 * 4 * 4] = {255, 0, 0, 255};
        // The array holds 4 * 4 * 4 = 64 bytes. The four listed values fill the first pixel with
        // opaque red, and the language sets the other 60 bytes to zero.
        KTImage* image = new KTImage();
        ASSERT_TRUE(image->initWithRawData(pixels, 4, 4, 8));
        m_picture = path("data/tonvale/tonvale_shooter.jpg");
        fs::create_directories(path("data/tonvale"));
        // The result is kept until the image has been released, because a failing ASSERT_TRUE
        // returns from SetUp at once and would skip the release.
        const bool saved = image->saveToFile(m_picture.c_str());
        image->release();
        ASSERT_TRUE(saved);
    }

    Helper* helper() { return Sharer::sharedSharer()->getHelper(); }
    ServiceSettings* settings() { return ServiceSettings::shared(); }
    // Names are relative to the platform folder, for example "album/IMG_1.jpg".
    bool exists(const std::string& name) { return fs::exists(path("data/tonvale/platform/" + name)); }
    // The number of items (files) in a platform folder.
    size_t itemCount(const std::string& folder) {
        // A folder that was never made counts as 0, since a directory_iterator on a missing path
        // would throw. Only direct entries count, and a share that leaves a record and its picture
        // counts as two.
        const fs::path dir = path("data/tonvale/platform/" + folder);
        if (!fs::is_directory(dir)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    // The JSON text of a platform file, parsed (null when it does not parse).
    cJSON* parsedFile(const std::string& name) { return cJSON_Parse(platformFile(name).c_str()); }
    // Advances the scheduler by a sixtieth of a second, which lets work put off to a later frame
    // run without a main loop.
    void frame() { KTDirector::sharedDirector()->getScheduler()->update(1.0f / 60); }

    std::string m_picture;
};

std::string member(cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (cJSON_IsString(item)) return item->valuestring;
    if (cJSON_IsBool(item)) return cJSON_IsTrue(item) ? "true" : "false";
    if (cJSON_IsNumber(item)) return std::to_string(item->valueint);
    return "<none>";
}

TEST_F(PlatformServicesTest, AlertsAndTheLogCarryJapaneseWordsAsWritten) {
    // What a search for the words as they read finds: no invisible characters between them.
    // The game's own tables.
    setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);
    // The purge follows the change of the resource variable, so that the file utilities are set up
    // again with the new value in place.
    KTFileUtils::purgeFileUtils();
    KTFileUtils::sharedFileUtils()->addSearchPath("localizations");
    // Checked first, so that a missing language table fails here and not later as a puzzling
    // difference in the alert's words.
    ASSERT_TRUE(Sharer::sharedSharer()->getLocalizedString()->isLanguageAvailable(10));
    Sharer::sharedSharer()->getLocalizedString()->setLanguage(10);
    settings()->setText("system_version", "6.0");
    // With no compose service on offer, sharing type 1 has to end in an alert, which is the text
    // this test is after.
    settings()->setList("compose_services", {});
    // Only the output of the one shareTo call is captured, so the words found below must come from
    // it.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(helper()->shareTo(1, "My score", m_picture));
    const std::string log = testing::internal::GetCapturedStdout();
    cJSON* alert = parsedFile("alerts.log");
    EXPECT_EQ(member(alert, "message"), "現在Twitterに送信できません。");
    cJSON_Delete(alert);
    // find() needs the characters side by side, so one invisible character among them would make
    // this fail.
    EXPECT_NE(log.find("送信できません"), std::string::npos) << log;
}

// Runs each share type with its service present and absent, under both system versions. The answer
// is true in all these cases, even when the user only gets an alert, and the unknown type 99
// leaves neither an alert nor a file.
TEST_F(PlatformServicesTest, ShareTypesWithTheirServicesThereOrNot) {
    const std::string alertsFile = "alerts.log";
    const struct {
        int type;
        bool available;  // the compose service or the messaging app
        const char* alert;  // expected alert message, or null
        const char* made;   // expected file, or null
    } cases[] = {
        {1, false, "Cannot send a Twitter at the moment.", nullptr},
        {1, true, nullptr, "shared/1.txt"},
        {2, false, "This cannot be done before you install Wechat.", nullptr},
        {2, true, nullptr, "messaging/1.json"},
        {99, true, nullptr, nullptr},
    };
    for (const char* version : {"5.0", "6.0"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(version) + " type " + std::to_string(c.type) + (c.available ? " available" : ""));
            // Emptying the platform folder restarts the numbering at 1 and keeps an alert of one
            // round from being taken for the next one's.
            fs::remove_all(path("data/tonvale/platform"));
            settings()->setText("system_version", version);
            settings()->setList("compose_services", c.available ? std::vector<std::string>{"twitter"}
                                                                : std::vector<std::string>{});
            settings()->setFlag("wechat_installed", c.available);
            EXPECT_TRUE(helper()->shareTo(c.type, "My score", m_picture));
            if (c.alert) {
                cJSON* alert = parsedFile(alertsFile);
                EXPECT_EQ(member(alert, "title"), "Oops");
                EXPECT_EQ(member(alert, "message"), c.alert);
                EXPECT_EQ(member(alert, "button"), "Dismiss");
                cJSON_Delete(alert);
            } else {
                EXPECT_FALSE(exists(alertsFile));
            }
            if (c.made) {
                EXPECT_TRUE(exists(c.made));
            }
            // A successful share leaves two files, the record and the picture beside it. Adding
            // both folders together also shows that nothing went into the other service's folder.
            EXPECT_EQ(itemCount("shared") + itemCount("messaging"), c.made ? 2u : 0u);
        }
    }
    // The compose sheet's record and the Moments message.
    settings()->setText("system_version", "5.0");
    // The last round was type 99, which wrote nothing into the emptied folder, so the items made
    // from here on are number 1 again.
    settings()->setList("compose_services", {"twitter"});
    ASSERT_TRUE(helper()->shareTo(1, "My score", m_picture));
    EXPECT_EQ(test::readFile(path("data/tonvale/platform/shared/1.txt")),
              "sheet: compose\nservice: twitter\n\nMy score");
    EXPECT_EQ(test::readFile(path("data/tonvale/platform/shared/1.jpg")), test::readFile(m_picture));
    // The messaging app still counts as installed here, because the last row of the table left
    // that flag on. Changing that row would change what this call does.
    ASSERT_TRUE(helper()->shareTo(2, "My score", m_picture));
    cJSON* message = parsedFile("messaging/1.json");
    EXPECT_EQ(member(message, "scene"), "1");  // Moments
    EXPECT_EQ(member(message, "text_flag"), "false");
    // The caption passed to shareTo does not reach a Moments message: its text stays empty and its
    // text flag is off.
    EXPECT_EQ(member(message, "text"), "");
    EXPECT_EQ(member(message, "response"), "false");
    cJSON_Delete(message);
    EXPECT_EQ(test::readFile(path("data/tonvale/platform/messaging/1.jpg")), test::readFile(m_picture));
}

TEST_F(PlatformServicesTest, SavingToTheAlbumReportsOnALaterFrame) {
    // Created before the first save, so it sees every result posted during the test.
    SaveObserver* observer = new SaveObserver();
    EXPECT_TRUE(helper()->shareTo(6, "", m_picture));
    EXPECT_TRUE(exists("album/IMG_1.jpg"));
    EXPECT_TRUE(observer->texts.empty());  // not in the same frame
    // The text has to be there once two frames have run. Which of the two delivers it is left
    // open.
    frame();
    frame();
    EXPECT_EQ(observer->texts, std::vector<std::string>{"Screenshot Saved!"});

    // A missing picture: nothing saved, nothing posted, and the answer is false.
    EXPECT_FALSE(helper()->shareTo(6, "", path("data/tonvale/nothing.jpg")));
    frame();
    frame();
    // The frames were run first, so a late notice for the refused save would have been counted
    // here.
    EXPECT_EQ(observer->texts.size(), 1u);
    EXPECT_EQ(itemCount("album"), 1u);

    // An album that cannot be written to (a file in its place): the save starts and fails.
    fs::remove_all(path("data/tonvale/platform/album"));
    // A plain file at the folder's path makes it impossible to create anything below it, even for
    // a user whom folder permissions would not stop.
    writeFile("data/tonvale/platform/album", "not a folder");
    // The answer only says that the save was started. The picture itself can be read, unlike the
    // missing one above, so this is true and the failure arrives by notification.
    EXPECT_TRUE(helper()->shareTo(6, "", m_picture));
    frame();
    frame();
    EXPECT_EQ(observer->texts.back(), "Screenshot save failed!");
    observer->release();
}

// Before system 6 (the default) share opens the game's own panel: the overlay tests show it.
TEST_F(PlatformServicesTest, ShareUsesTheActivitySheetFromSystemSix) {
    settings()->setText("system_version", "6.0");
    // With the messaging app not marked as installed, the record's list of offered activities is
    // empty. The three excluded ones are listed all the same.
    helper()->share("My score", m_picture);  // nobody chose an activity
    EXPECT_EQ(test::readFile(path("data/tonvale/platform/shared/1.txt")),
              "sheet: activity\nactivity: none\noffered: \nexcluded: print, copy, assign_to_contact\n\nMy score");

    // The chat entry chosen, with the messaging app installed: the sheet's picture goes to a chat.
    settings()->setFlag("wechat_installed", true);
    settings()->setText("share_activity", WechatActivity::kChatType);
    helper()->share("My score", m_picture);
    EXPECT_NE(test::readFile(path("data/tonvale/platform/shared/2.txt"))
                  .find("activity: SLServiceTypeSelfWechat\noffered: SLServiceTypeSelfWechat, SLServiceTypeSelfWechatMoment\n"),
              std::string::npos);
    // This is the second share but the first message: the messaging folder counts its items
    // separately from the shared folder.
    cJSON* message = parsedFile("messaging/1.json");
    EXPECT_EQ(member(message, "scene"), "0");
    EXPECT_EQ(member(message, "title"), "My score");
    cJSON_Delete(message);
    // The sent picture is decoded and its width compared, so this check does not ask for the same
    // bytes as the source file.
    KTImage* sent = new KTImage();
    EXPECT_TRUE(sent->initWithImageFile(path("data/tonvale/platform/messaging/1.jpg").c_str()));
    EXPECT_EQ(sent->getWidth(), 4);
    sent->release();

    // An excluded activity is never chosen.
    settings()->setText("share_activity", "print");
    helper()->share("My score", m_picture);
    EXPECT_NE(test::readFile(path("data/tonvale/platform/shared/3.txt")).find("activity: none\n"), std::string::npos);
}

TEST_F(PlatformServicesTest, MessagingEntries) {
    // The constructor's flag picks the target: true for a chat, false for Moments.
    WechatActivity chat(true);
    WechatActivity moments(false);
    EXPECT_EQ(chat.activityType(), "SLServiceTypeSelfWechat");
    EXPECT_EQ(moments.activityType(), "SLServiceTypeSelfWechatMoment");
    EXPECT_EQ(chat.activityTitle(), "Wechat");
    EXPECT_EQ(moments.activityTitle(), "Moments");
    EXPECT_EQ(moments.activityImage(), "wechat_moment_ios.png");
    EXPECT_FALSE(chat.canPerform(ShareItems()));
    settings()->setFlag("wechat_installed", true);
    // The object was built before the flag changed, so canPerform must look at the setting at the
    // time of the call.
    EXPECT_TRUE(chat.canPerform(ShareItems()));

    // A later item of a kind replaces an earlier one; a missing kind keeps what was there.
    KTImage* first = new KTImage();
    KTImage* second = new KTImage();
    ShareItems items;
    items.text = "one";
    items.url = "https://example.org/";
    items.image = first;
    chat.prepare(items);
    // Starting from empty items clears the url, which makes the second prepare one with a missing
    // kind.
    items = ShareItems();
    items.text = "two";
    items.image = second;
    chat.prepare(items);
    EXPECT_EQ(chat.text(), "two");
    EXPECT_EQ(chat.url(), "https://example.org/");
    EXPECT_EQ(chat.image(), second);
    first->release();
    second->release();

    // The class operation: the panel's (false, false), a chat request and a reply.
    const struct {
        bool toChat, response;
        const char *scene, *flag, *text;
    } cases[] = {{false, false, "1", "false", ""}, {true, false, "0", "true", "hello"}, {true, true, "0", "false", ""}};
    long n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.toChat) + std::to_string(c.response));
        // Only a request to a chat carries the text. A reply goes to the same scene "0" but, like
        // the Moments message, has an empty text and its flag off.
        EXPECT_TRUE(WechatActivity::sendImageContent(m_picture, "hello", c.toChat, c.response));
        // Nothing earlier in this test wrote a message, so the rows become messages 1, 2 and 3 in
        // turn.
        cJSON* message = parsedFile("messaging/" + std::to_string(++n) + ".json");
        EXPECT_EQ(member(message, "scene"), c.scene);
        EXPECT_EQ(member(message, "text_flag"), c.flag);
        EXPECT_EQ(member(message, "text"), c.text);
        EXPECT_EQ(member(message, "response"), c.response ? "true" : "false");
        cJSON_Delete(message);
    }
    // No picture, no message.
    EXPECT_FALSE(WechatActivity::sendImageContent(path("nothing.jpg"), "hello", false, false));
    // Three rows with a record and a picture each make 6 files, and the refused send added none.
    EXPECT_EQ(itemCount("messaging"), 6u);
}

// Writes values as JSON and reads them back with cJSON, an independent parser, so the escapes are
// judged by their meaning.
TEST_F(PlatformServicesTest, JsonTextParsesBackToTheSameTree) {
    auto text = [](const char* s) { return KTString::create(s); };
    KTArray* nested = KTArray::create();
    nested->addObject(KTInteger::create(1));
    KTArray* inner = KTArray::create();
    inner->addObject(text("a"));
    inner->addObject(KTNull::create());
    nested->addObject(inner);
    nested->addObject(KTBool::create(true));
    const struct {
        const char* name;
        KTObject* value;
        const char* expected;  // as JSON text
    } cases[] = {
        {"quote", text("say \"hi\""), R"("say \"hi\"")"},
        {"newline", text("a\nb"), R"("a\nb")"},
        {"backslash", text("C:\\dir\\"), R"("C:\\dir\\")"},
        {"tab", text("a\tb"), R"("a\tb")"},
        {"control", text("a\x01z"), R"("a\u0001z")"},
        {"non-ASCII", text("caf\xc3\xa9 \xe6\xbc\xa2"), "\"caf\xc3\xa9 \xe6\xbc\xa2\""},
        {"nested list", nested, R"([1, ["a", null], true])"},
        {"integer", KTInteger::create(-42), "-42"},
        {"double", KTDouble::create(0.25), "0.25"},
        {"empty map", KTDictionary::create(), "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing parsed trees leaves the writer free in its spacing: [1, ["a", null], true]
        // matches with or without the blanks.
        const std::string written = JsonText::jsonStringWithObject(c.value);
        cJSON* back = cJSON_Parse(written.c_str());
        cJSON* expected = cJSON_Parse(c.expected);
        ASSERT_NE(back, nullptr) << written;
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(cJSON_Compare(back, expected, true)) << written;
        cJSON_Delete(back);
        cJSON_Delete(expected);
    }
    // Keys are escaped too, and come in the dictionary's order.
    KTDictionary* payload = KTDictionary::create();
    payload->setObject(text("x"), std::string("b\"\\\n"));
    payload->setObject(KTInteger::create(3), std::string("a"));
    // Compared as exact text, because cJSON_Compare ignores the order of members. The key b,
    // quote, backslash, newline was added first and must come out before "a", so the order is not
    // alphabetical.
    EXPECT_EQ(JsonText::jsonStringWithDictionary(payload), R"({"b\"\\\n":"x","a":3})");
    // A null pointer gives an empty string, not the word null that a KTNull object gives.
    EXPECT_EQ(JsonText::jsonStringWithObject(nullptr), "");
}

TEST_F(PlatformServicesTest, PushRecordsItsStartChannelAndPayloadsButNeverTheTokenOrKey) {
    settings()->setText("push_app_key", "0123456789abcdef01234567");
    InternalDelegate::initPushMessage(nullptr);
    const unsigned char token[] = {0xde, 0xad, 0xbe, 0xef, 0x42};
    InternalDelegate::registerDeviceToken(token, sizeof token);
    // The cast relies on the push service in use here being a LocalPush, which has the extra calls
    // to look at the token flag and to deliver a payload.
    auto* push = static_cast<LocalPush*>(PlatformServices::shared()->push());
    EXPECT_TRUE(push->hasDeviceToken());

    KTDictionary* payload = KTDictionary::create();
    // The quote, line break, backslash and control character each need escaping. An unescaped line
    // break would also split the record in two and spoil the line count below.
    payload->setObject(KTString::create("Line \"1\"\n\\ and \x02"), std::string("alert"));
    payload->setObject(KTInteger::create(3), std::string("badge"));
    push->deliver(payload);

    const std::string log = platformFile("push.log");
    const std::vector<std::string> lines = test::linesOf(log);
    // Start, types, channel and payload take one line each. ASSERT is used because the lines are
    // indexed next.
    ASSERT_EQ(lines.size(), 4u) << log;
    // The log states that a key was set, not what it is.
    EXPECT_NE(lines[0].find(R"("call":"start","key_set":true)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(R"("types":7)"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("channel":"App_Store")"), std::string::npos);
    cJSON* record = cJSON_Parse(lines[3].c_str());
    cJSON* delivered = cJSON_GetObjectItemCaseSensitive(record, "payload");
    EXPECT_EQ(member(delivered, "alert"), "Line \"1\"\n\\ and \x02");
    EXPECT_EQ(member(delivered, "badge"), "3");
    cJSON_Delete(record);

    // Searches all files under the test's root, not just the push log. The token is looked for
    // both as hex digits and as raw bytes, and the key by its first 16 characters, so a shortened
    // copy would be found too.
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
        if (!entry.is_regular_file()) continue;
        const std::string contents = test::readFile(entry.path().string());
        EXPECT_EQ(contents.find("deadbeef"), std::string::npos) << entry.path();
        EXPECT_EQ(contents.find("\xde\xad\xbe\xef"), std::string::npos) << entry.path();
        EXPECT_EQ(contents.find("0123456789abcdef"), std::string::npos) << entry.path();  // the app key
    }
}

TEST_F(PlatformServicesTest, StorePagesAcceptOnlyPlainIds) {
    settings()->setText("store_app_id", "id1234567");
    helper()->rateGame();
    helper()->openStorePage("com.example.game_2-b");
    // 64 characters is the longest id accepted here; the list below has one of 65 that must be
    // refused.
    helper()->openStorePage(std::string(64, 'a'));
    // Covers an empty id, a blank, a semicolon, slashes and a line break. The dot, underscore and
    // hyphen in the accepted id above are allowed.
    for (const std::string& bad : std::vector<std::string>{"", "a b", "id;rm -rf", "../x/..", "id\n1", std::string(65, 'a')}) {
        helper()->openStorePage(bad);
    }
    const std::string log = platformFile("urls.log");
    EXPECT_NE(log.find(R"("store":"rating","id":"id1234567")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("store":"product","id":"com.example.game_2-b")"), std::string::npos) << log;
    // One line for each of the three accepted calls. The six refused ids must leave no line at
    // all.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(PlatformServicesTest, UnfinishedSavesAreSweptFromEachFolderAndNeverCountAsItems) {
    // What saves of a killed process left, with names that only look like theirs.
    const char* stale[] = {"album/IMG_7.jpg.kite-tmp-Ab12Yz", "shared/3.jpg.kite-tmp-000000", "shared/3.txt.q1W2e3",
                           "messaging/9.json.kite-tmp-XXXXXX", "defaults.json.Zz9Yy8", "leaderboard.tsv.kite-tmp-Ab12Yz"};
    // The player's own backups among them stay, as do names of the earlier form no random draw made.
    const char* kept[] = {"album/IMG_7.jpg.Ab12Y",      "album/IMG_x.jpg.Ab12Yz",  "album/sub/IMG_8.jpg.Ab12Yz",
                          "shared/IMG_8.jpg.Ab12Yz",    "messaging/9.json.Ab-2Yz", "urls.log.kite-tmp-Ab12Yz",
                          "album/IMG_6.jpg.Link12",     "defaults.json.backup",    "album/IMG_3.jpg.backup",
                          "album/IMG_3.jpg.orig12",     "shared/3.jpg.000000",     "messaging/9.json.XXXXXX"};
    // Two endings mark a leftover: ".kite-tmp-" with six letters or digits, or the earlier form, a
    // dot and six characters. In the marked form even 000000 and XXXXXX are swept, while the same
    // endings without the mark are kept.
    for (const char* name : stale) writeFile(std::string("data/tonvale/platform/") + name, "half");
    // Each name misses the pattern in one way: "Ab12Y" has five characters, "Ab-2Yz" a hyphen,
    // "IMG_x" no number, and "IMG_8" in the shared folder has the album's prefix. Others lie in a
    // subfolder or are six-character words such as "backup".
    for (const char* name : kept) writeFile(std::string("data/tonvale/platform/") + name, "mine");
    // The loop above wrote a plain file under this name. It is replaced by a link, to show that a
    // link stays even when its name has the shape of a leftover.
    fs::remove(path("data/tonvale/platform/album/IMG_6.jpg.Link12"));
    fs::create_symlink(m_picture, path("data/tonvale/platform/album/IMG_6.jpg.Link12"));
    // A folder named like a leftover must stay as well.
    fs::create_directories(path("data/tonvale/platform/album/IMG_5.jpg.Dir123"));

    settings()->setText("system_version", "6.0");
    settings()->setList("compose_services", {"twitter"});
    settings()->setFlag("wechat_installed", true);
    // The three types write to the shared, messaging and album folders in turn, which is what sets
    // off the sweep. The leftovers beside those folders, of defaults.json and leaderboard.tsv,
    // have to be gone too.
    for (int type : {1, 2, 6}) EXPECT_TRUE(helper()->shareTo(type, "My score", m_picture));
    for (const char* name : stale) EXPECT_FALSE(exists(name)) << name;
    for (const char* name : kept) EXPECT_TRUE(exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(path("data/tonvale/platform/album/IMG_5.jpg.Dir123")));
    // The new items are number 1 although names with 3, 7 and 9 lay there, so neither leftovers
    // nor backups take part in the numbering.
    for (const char* item : {"shared/1.txt", "messaging/1.json", "album/IMG_1.jpg"}) EXPECT_TRUE(exists(item)) << item;

    // A temporary that turns up later (another process saving) is no picture: it neither
    // numbers the next one nor makes the album drop its pictures as if 60 were the newest.
    writeFile("data/tonvale/platform/album/IMG_60.jpg.Ab12Yz", "half");
    EXPECT_TRUE(helper()->shareTo(6, "", m_picture));
    EXPECT_TRUE(exists("album/IMG_2.jpg"));
    EXPECT_TRUE(exists("album/IMG_1.jpg"));
    EXPECT_TRUE(exists("album/IMG_60.jpg.Ab12Yz"));
    // Album saves report on a later frame, so these frames let the pending results run before the
    // test ends.
    frame();
    frame();
}

TEST_F(PlatformServicesTest, LogsRotateAtOneMebibyteAndFoldersKeepTheirNewestItems) {
    const std::string line(1023, 'x');  // 1 KiB with its newline
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(PlatformFolder::appendLine("test.log", line));
    // 1024 lines of 1024 bytes make exactly 1048576 bytes. A log that is just full stays in place;
    // the append that would pass the limit moves it aside first.
    EXPECT_FALSE(exists("test.log.1"));
    ASSERT_TRUE(PlatformFolder::appendLine("test.log", "next"));
    EXPECT_EQ(fs::file_size(path("data/tonvale/platform/test.log.1")), 1u << 20);
    EXPECT_EQ(platformFile("test.log"), "next\n");

    // Two more items than are kept, pruning after each one. The numbers keep rising while the
    // oldest go, so items 1 and 2 are dropped and 3 is the oldest left.
    for (int i = 0; i < PlatformFolder::kKeptItems + 2; ++i) {
        long number = 0;
        // The stem is a path without an extension, so the caller adds one for each file belonging
        // to the item.
        const std::string stem = PlatformFolder::newItem("album", "IMG_", &number);
        EXPECT_EQ(number, i + 1);
        ASSERT_TRUE(PlatformFolder::writeFile(stem + ".jpg", "x"));
        PlatformFolder::pruneItems("album", "IMG_");
    }
    EXPECT_EQ(itemCount("album"), static_cast<size_t>(PlatformFolder::kKeptItems));
    EXPECT_FALSE(exists("album/IMG_2.jpg"));
    EXPECT_TRUE(exists("album/IMG_3.jpg"));
}

// The stand-in's settings file: each damaged one (also one with more after its end) is kept aside under a name of its own before a
// new one is written (the newest taking the last name once all are taken), a link to a file not
// made yet gets it, and one that cannot be read is left as it is.
TEST_F(PlatformServicesTest, DamagedDefaultsAreKeptAsideAndUnreadableOnesLeftAlone) {
    const std::string file = path("data/tonvale/platform/defaults.json");
    const std::string first = "{\"myKey\":30,\"best\":";
    const std::string second = "{\"myKey\":";
    // One object is used throughout while the file is changed underneath it, so the checks show
    // that it goes back to the file rather than trusting values it saw before.
    LocalDefaults defaults;
    writeFile("data/tonvale/platform/defaults.json", first);
    defaults.setInteger("new", 1);
    writeFile("data/tonvale/platform/defaults.json", second);
    long long value = 0;
    // The value was saved a moment ago, but the file has since been replaced by a damaged one, so
    // it must no longer be found.
    EXPECT_FALSE(defaults.integer("new", &value));
    defaults.setInteger("newer", 2);
    EXPECT_EQ(platformFile("defaults.json.damaged"), first);
    EXPECT_EQ(platformFile("defaults.json.damaged-2"), second);
    EXPECT_TRUE(defaults.integer("newer", &value));
    EXPECT_EQ(value, 2);
    // More after the object's end: damaged as a whole, not read as its first part.
    const std::string twice = "{\"myKey\":30}\n{\"myKey\":31}\n";
    writeFile("data/tonvale/platform/defaults.json", twice);
    // Only a read happens before the next check, so reading alone is enough to set the damaged
    // file aside.
    EXPECT_FALSE(defaults.integer("myKey", &value));
    EXPECT_EQ(platformFile("defaults.json.damaged-3"), twice);

    // Takes every remaining name up to the last; the first two exist from the steps above. The
    // next damaged file then has no free name.
    for (int copy = 3; copy <= kDamagedCopiesKept; ++copy) {
        writeFile("data/tonvale/platform/defaults.json.damaged-" + std::to_string(copy), "older");
    }
    writeFile("data/tonvale/platform/defaults.json", "{");
    defaults.setInteger("last", 4);
    EXPECT_TRUE(defaults.integer("last", &value));
    EXPECT_EQ(platformFile("defaults.json.damaged-" + std::to_string(kDamagedCopiesKept)), "{");
    // Only the last name is reused, so the copy before it keeps its contents.
    EXPECT_EQ(platformFile("defaults.json.damaged-" + std::to_string(kDamagedCopiesKept - 1)), "older");

    fs::remove(file);
    fs::create_directories(path("elsewhere"));
    // The link's target does not exist yet but its folder does, so the save must create the target
    // and leave the link a link.
    fs::create_symlink(path("elsewhere/defaults.json"), file);
    defaults.setInteger("linked", 5);
    EXPECT_TRUE(defaults.integer("linked", &value));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::exists(path("elsewhere/defaults.json")));

    fs::remove(file);
    // Here the target's folder is missing too. Reading, setting and removing must neither create
    // it nor replace the link with a new file.
    fs::create_symlink(path("unmounted/defaults.json"), file);
    EXPECT_FALSE(defaults.integer("newer", &value));
    defaults.setInteger("newest", 3);
    defaults.remove("newer");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_FALSE(fs::exists(path("unmounted/defaults.json")));
}

// With no data folder for the run, or none any more, the stand-ins write nothing anywhere: a file
// of the player's named defaults.json in the working folder is neither read, moved aside nor
// written over. A folder given up during the run gets nothing at once, before any save of the
// settings notices, and after the engine's purge at exit too.
TEST_F(PlatformServicesTest, WithoutADataFolderTheStandInsWriteNothingAnywhere) {
    const struct {
        const char* what;
        bool givenUpMidRun;
    } cases[] = {{"none for the run", false}, {"given up during the run", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = path("base" + std::to_string(++n));
        fs::create_directories(base + "/tonvale");
        if (!c.givenUpMidRun) chmod((base + "/tonvale").c_str(), 0777);  // refused at the first look
        setVariable("XDG_DATA_HOME", base);
        // The data folder is worked out again after the purge, so this has to follow the change of
        // the variable.
        KTFileUtils::purgeFileUtils();
        long number = 0;
        // The item is reserved while the folder is still accepted. Its stem is used after the
        // folder is given up, to show that a path handed out earlier is refused as well.
        const std::string stem = c.givenUpMidRun ? PlatformFolder::newItem("album", "IMG_", &number) : "";
        if (c.givenUpMidRun) {
            ASSERT_TRUE(PlatformFolder::appendLine("ads.log", "before"));
            chmod((base + "/tonvale").c_str(), 0777);
        }
        fs::create_directories(path("cwd"));
        // A bait for relative paths: with an empty data folder, a bare "defaults.json" would mean
        // this file. Its text is not JSON, so treating it as damaged settings would move it aside.
        writeFile("cwd/defaults.json", "the player's own notes");
        const fs::path before = fs::current_path();
        fs::current_path(path("cwd"));
        LocalDefaults defaults;
        defaults.setInteger("myKey", 3);
        long long value = 0;
        EXPECT_FALSE(defaults.integer("myKey", &value));
        defaults.remove("myKey");
        EXPECT_FALSE(PlatformFolder::appendLine("ads.log", "after"));
        if (!stem.empty()) { EXPECT_FALSE(PlatformFolder::writeFile(stem + ".jpg", "a picture")); }
        KTFileUtils::purgeFileUtils();  // the engine's purge at exit: the last lines come after it
        EXPECT_FALSE(PlatformFolder::appendLine("analytics.jsonl", "at exit"));
        // The working folder is put back before the checks, and so before the folder it pointed to
        // is removed at the end of the round.
        fs::current_path(before);
        EXPECT_EQ(test::readFile(path("cwd/defaults.json")), "the player's own notes");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path("cwd"))) names.push_back(entry.path().filename());
        // Exactly one entry also rules out a copy set aside or a log written next to the player's
        // file.
        EXPECT_EQ(names, std::vector<std::string>{"defaults.json"});
        std::vector<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(base + "/tonvale")) {
            written.push_back(entry.path().filename());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(written.begin(), written.end());
        // A folder refused from the start stays empty. One given up midway holds only what was
        // made before: the platform folder, the album folder from newItem and the first log line's
        // file.
        const std::vector<std::string> expected =
            c.givenUpMidRun ? std::vector<std::string>{"ads.log", "album", "platform"} : std::vector<std::string>{};
        EXPECT_EQ(written, expected) << base;
        chmod((base + "/tonvale").c_str(), 0700);
        fs::remove_all(path("cwd"));
    }
}

}  // namespace
