#include "platform/KTPlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "support/FileTestFolder.h"

using namespace kite;

namespace {

class PlistTest : public test::FileTestFolder {
protected:
    std::vector<std::string> keysOf(KTDictionary* dict) {
        std::vector<std::string> keys;
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(dict, element) keys.push_back(element->getStringKey());
        return keys;
    }
    std::string text(KTDictionary* dict, const char* key) {
        auto* value = dynamic_cast<KTString*>(dict->objectForKey(key));
        return value ? value->getString() : "<absent>";
    }
    std::vector<std::string> folderEntries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(PlistTest, DictionaryRoundTripKeepsOrderNestingAndText) {
    // The player's songs: their order is the file's order, not a sorted one.
    auto* songs = KTDictionary::create();
    const std::vector<std::string> names = {"Zebra Waltz", "alpha", "Mountain", "éclair & <tags>", "  spaced  ", ""};
    for (const std::string& name : names) songs->setObject(KTString::create("score of " + name), name);

    auto* nested = KTDictionary::create();
    nested->setObject(KTString::create("1"), "enabled");
    auto* list = KTArray::create();
    list->addObject(KTString::create("b"));
    list->addObject(KTDictionary::create());
    list->addObject(KTString::create("a"));
    auto* root = KTDictionary::create();
    root->setObject(songs, "music");
    root->setObject(nested, "options");
    root->setObject(list, "list");
    root->setObject(KTInteger::create(3), "not written");  // only dicts, arrays and strings are kept

    const std::string file = files()->getWritablePath() + "music";
    ASSERT_TRUE(files()->writeDictionaryToFile(root, file));

    KTDictionary* back = files()->createDictionaryFromFile(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(keysOf(back), std::vector<std::string>({"music", "options", "list"}));
    auto* songsBack = dynamic_cast<KTDictionary*>(back->objectForKey("music"));
    ASSERT_NE(songsBack, nullptr);
    EXPECT_EQ(keysOf(songsBack), names);
    for (const std::string& name : names) EXPECT_EQ(text(songsBack, name.c_str()), "score of " + name);
    auto* listBack = dynamic_cast<KTArray*>(back->objectForKey("list"));
    ASSERT_NE(listBack, nullptr);
    ASSERT_EQ(listBack->count(), 3u);
    EXPECT_NE(dynamic_cast<KTDictionary*>(listBack->objectAtIndex(1)), nullptr);
    EXPECT_EQ(static_cast<KTString*>(listBack->objectAtIndex(2))->getString(), "a");
    back->release();
}

TEST_F(PlistTest, ReadingMapsValuesToTextAndLeavesOutOtherKinds) {
    const std::string file = writeFile("res/values.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>yes</key><true/>
    <key>no</key><false/>
    <key>half</key><real>2.50</real>
    <key>big</key><integer>-9000000000</integer>
    <key>blob</key><data>AAEC</data>
    <key>when</key><date>2024-01-01T00:00:00Z</date>
    <key>bad number</key><integer>12abc</integer>
    <key>empty</key><string/>
    <key>dangling</key>
</dict>
</plist>)");
    KTDictionary* dict = files()->createDictionaryFromFile("values.plist");
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(keysOf(dict), std::vector<std::string>({"yes", "no", "half", "big", "empty"}));
    EXPECT_EQ(text(dict, "yes"), "1");
    EXPECT_EQ(text(dict, "no"), "0");
    EXPECT_EQ(text(dict, "half"), "2.5");
    EXPECT_EQ(text(dict, "big"), "-9000000000");
    EXPECT_EQ(text(dict, "empty"), "");
    dict->release();

    writeFile("res/list.plist", "<plist><array><string>x</string><integer>7</integer><dict/></array></plist>");
    KTArray* array = files()->createArrayFromFile("list.plist");
    ASSERT_EQ(array->count(), 3u);
    EXPECT_EQ(static_cast<KTString*>(array->objectAtIndex(1))->getString(), "7");
    array->release();
    // A file of the other kind is not what was asked for.
    EXPECT_EQ(files()->createDictionaryFromFile("list.plist"), nullptr);
    array = files()->createArrayFromFile(file);
    EXPECT_EQ(array->count(), 0u);
    array->release();
    array = files()->createArrayFromFile("missing.plist");
    EXPECT_EQ(array->count(), 0u);
    array->release();
}

TEST_F(PlistTest, AtomicWriteReplacesWholeOrReportsFailure) {
    const std::string folder = path("out");
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/settings";
    ASSERT_TRUE(KTPlist::writeFileAtomically(file, "first"));
    ASSERT_TRUE(KTPlist::writeFileAtomically(file, "second, longer"));
    EXPECT_EQ(test::readFile(file), "second, longer");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>({"settings"}));  // no temporary left

    // Failures are reported and leave the old file and no debris behind.
    std::filesystem::create_directories(folder + "/taken");
    EXPECT_FALSE(KTPlist::writeFileAtomically(folder + "/taken", "x"));  // a folder in the way
    EXPECT_FALSE(KTPlist::writeFileAtomically(path("no/such/folder/file"), "x"));
    EXPECT_FALSE(files()->writeDictionaryToFile(KTDictionary::create(), path("no/such/folder/file")));
    EXPECT_EQ(folderEntries(folder).size(), 2u);
    if (geteuid() != 0) {  // root writes anywhere
        chmod(folder.c_str(), 0500);
        EXPECT_FALSE(KTPlist::writeFileAtomically(file, "third"));
        chmod(folder.c_str(), 0700);
        EXPECT_EQ(test::readFile(file), "second, longer");
    }
}

}  // namespace
