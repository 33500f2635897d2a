/*
 * Checks how property lists are read and written, both through files on disk and through the
 * in-memory calls of KTPlist. Each test builds a tree of dictionaries, arrays and strings, or an
 * XML text, sends it through the code and compares what comes back, including the order of keys.
 * One nesting limit, KTPlist::maxNestingDepth(), is held against both writing and reading, so what
 * can be written can also be read. Trees that come from a reading call are released by the test;
 * those built with create() are not.
 */
#include "platform/KTPlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "support/FileTestFolder.h"
#include "support/NumericLocale.h"

using namespace kite;

namespace {

class PlistTest : public test::FileTestFolder {
protected:
    // Keys come out in the order the dictionary is walked, so comparing two results checks order
    // as well as content.
    std::vector<std::string> keysOf(KTDictionary* dict) {
        std::vector<std::string> keys;
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(dict, element) keys.push_back(element->getStringKey());
        return keys;
    }
    // The marker "<absent>" stands for a missing key and for a value that is not a string, which
    // keeps both apart from a stored empty string.
    std::string text(KTDictionary* dict, const char* key) {
        auto* value = dynamic_cast<KTString*>(dict->objectForKey(key));
        return value ? value->getString() : "<absent>";
    }
    // Lists one level only, in whatever order the file system gives. Compare the whole list only
    // when a single entry is expected, otherwise its size.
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
    // Sorting would move these: "Zebra Waltz" comes first here, yet "Mountain" and the empty key
    // sort before it. The others need escaping, hold a letter outside ASCII, or have blanks at the
    // ends that must survive.
    const std::vector<std::string> names = {"Zebra Waltz", "alpha", "Mountain", "éclair & <tags>", "  spaced  ", ""};
    for (const std::string& name : names) songs->setObject(KTString::create("score of " + name), name);

    auto* nested = KTDictionary::create();
    nested->setObject(KTString::create("1"), "enabled");
    auto* list = KTArray::create();
    list->addObject(KTString::create("b"));
    // An empty dictionary between two strings must keep its place, or "a" would move from index 2
    // to index 1.
    list->addObject(KTDictionary::create());
    list->addObject(KTString::create("a"));
    auto* root = KTDictionary::create();
    root->setObject(songs, "music");
    root->setObject(nested, "options");
    root->setObject(list, "list");
    root->setObject(KTInteger::create(3), "not written");  // only dicts, arrays and strings are kept

    const std::string file = files()->getWritablePath() + "music";
    // The integer under "not written" is left out without making the write fail.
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
    // A bad entry costs only itself: data, date, the malformed integer and the key without a value
    // are dropped, and the entries around them still load in order.
    EXPECT_EQ(keysOf(dict), std::vector<std::string>({"yes", "no", "half", "big", "empty"}));
    EXPECT_EQ(text(dict, "yes"), "1");
    EXPECT_EQ(text(dict, "no"), "0");
    // Reals are formatted anew from the number, not copied, so 2.50 loses its last zero. The
    // integer below does not fit in 32 bits and must not be cut.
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
    // Failure differs by kind: a dictionary call answers null, while an array call that reads a
    // file answers an empty array, which still has to be released.
    array = files()->createArrayFromFile(file);
    EXPECT_EQ(array->count(), 0u);
    array->release();
    array = files()->createArrayFromFile("missing.plist");
    EXPECT_EQ(array->count(), 0u);
    array->release();
}

// Dictionaries nested `levels` deep (the outer one counts), the innermost holding one string.
KTDictionary* nestedDictionaries(int levels) {
    auto* top = KTDictionary::create();
    KTDictionary* inner = top;
    // Counting starts at 1 because the outer dictionary is already a level. With levels = 3 the
    // loop runs for i = 1 and 2, giving top, "next", "and next", and the leaf goes into the last.
    for (int i = 1; i < levels; ++i) {
        auto* next = KTDictionary::create();
        inner->setObject(next, i % 2 ? "next" : "and next");
        inner = next;
    }
    inner->setObject(KTString::create("bottom"), "leaf");
    return top;
}

// Counts dictionaries only: a string or an array gives 0 and is not looked into, an empty
// dictionary gives 1. A dictionary that contains itself directly would make this recurse without
// end.
int depthOf(KTObject* value) {
    int deepest = 0;
    if (auto* dict = dynamic_cast<KTDictionary*>(value)) {
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(dict, element) deepest = std::max(deepest, depthOf(element->getObject()));
        return deepest + 1;
    }
    return 0;
}

// A library that calls setlocale may leave the process reading "0,5" or a point of two bytes:
// numbers read all the same and keep their texts.
TEST_F(PlistTest, NumbersReadAlikeUnderAnyLocale) {
    // The long real has more digits than a double can hold; it must come back as the 16 digits
    // that still name the same double.
    const std::string plist = R"(<plist version="1.0"><dict>
        <key>half</key><real>2.50</real><key>third</key><real>0.333333333333333314829616256247</real>
        <key>big</key><real>1e21</real><key>count</key><integer>12</integer></dict></plist>)";
    const int locales = test::underEachNumericLocale([&](const char* name) {
        SCOPED_TRACE(name);
        KTDictionary* dict = KTPlist::createDictionaryFromData(plist.data(), plist.size());
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(text(dict, "half"), "2.5");
        EXPECT_EQ(text(dict, "third"), "0.3333333333333333");
        EXPECT_EQ(text(dict, "big"), "1e+21");
        EXPECT_EQ(text(dict, "count"), "12");
        dict->release();
    });
    // With no such locale installed the callback never ran, so the test is skipped instead of
    // counted as passed.
    if (locales == 0) GTEST_SKIP() << test::missingLocale("de_DE.UTF-8");
}

TEST_F(PlistTest, WritingRefusesWhatCouldNotBeReadBack) {
    const int deepest = KTPlist::maxNestingDepth();
    ASSERT_GE(deepest, 16);
    const std::string file = files()->getWritablePath() + "deep.plist";

    // The deepest tree is written and read back whole.
    ASSERT_TRUE(files()->writeDictionaryToFile(nestedDictionaries(deepest), file));
    KTDictionary* back = files()->createDictionaryFromFile(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(depthOf(back), deepest);
    back->release();

    // One level more is refused, and the file on disk stays as it was.
    const std::string before = test::readFile(file);
    EXPECT_FALSE(files()->writeDictionaryToFile(nestedDictionaries(deepest + 1), file));
    EXPECT_EQ(test::readFile(file), before);
    // Filled beforehand to show that a refused call empties the output and leaves no partial text.
    std::string text = "left over";
    EXPECT_FALSE(KTPlist::serializeDictionary(nestedDictionaries(deepest + 1), &text));
    EXPECT_EQ(text, "");

    // So is a dictionary that holds itself, which has no depth at all.
    auto* loop = KTDictionary::create();
    auto* list = KTArray::create();
    loop->setObject(list, "list");
    list->addObject(loop);
    EXPECT_FALSE(files()->writeDictionaryToFile(loop, file));
    // Opens the ring again, so that dictionary and list no longer hold each other.
    list->removeAllObjects();
}

TEST_F(PlistTest, ReadingRefusesDocumentsDeeperThanAreWritten) {
    // Without the plist element the reader would take one level more than can be written.
    auto document = [](int levels, bool wrapped) {
        // For two levels, wrapped, this gives
        // <plist><array><array><string>x</string></array></array></plist>. The plist element and
        // the string are not counted as levels.
        std::string text = wrapped ? "<plist>" : "";
        for (int i = 0; i < levels; ++i) text += "<array>";
        text += "<string>x</string>";
        for (int i = 0; i < levels; ++i) text += "</array>";
        return text + (wrapped ? "</plist>" : "");
    };
    const int deepest = KTPlist::maxNestingDepth();
    for (bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped ? "in a plist element" : "bare");
        std::string text = document(deepest, wrapped);
        KTArray* array = KTPlist::createArrayFromData(text.data(), text.size());
        ASSERT_NE(array, nullptr);
        array->release();
        text = document(deepest + 1, wrapped);
        EXPECT_EQ(KTPlist::createArrayFromData(text.data(), text.size()), nullptr);
        // Arrays and dictionaries share one count: a dictionary around the deepest allowed arrays
        // is one level too many.
        text = "<dict><key>k</key>" + document(deepest, false) + "</dict>";
        EXPECT_EQ(KTPlist::createDictionaryFromData(text.data(), text.size()), nullptr);
    }
}

TEST_F(PlistTest, EveryTextReadsBackExactly) {
    // The XML reader would turn a carriage return into a line feed and drop a text that is
    // only white space.
    const std::vector<std::string> texts = {" ", "\t\n", "\r", "\f", "\v ", "a\r\nb", " lead", "trail ", "&amp; <b> ]]>", "\"'"};
    auto* dict = KTDictionary::create();
    for (const std::string& text : texts) dict->setObject(KTString::create(text), "key " + text);
    // The "key " prefix above means none of those keys is blank throughout, so that case needs an
    // entry of its own.
    dict->setObject(KTString::create("value of a blank key"), "  ");
    std::string written;
    ASSERT_TRUE(KTPlist::serializeDictionary(dict, &written));
    KTDictionary* back = KTPlist::createDictionaryFromData(written.data(), written.size());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(keysOf(back), keysOf(dict));
    // The loop variable hides the fixture's method of the same name, hence this->.
    for (const std::string& text : texts) EXPECT_EQ(this->text(back, ("key " + text).c_str()), text);
    EXPECT_EQ(this->text(back, "  "), "value of a blank key");
    back->release();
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
    // The two are "settings" and "taken".
    EXPECT_EQ(folderEntries(folder).size(), 2u);
    if (geteuid() != 0) {  // root writes anywhere
        // Mode 0500 lets the folder be read and entered but no entry be created or renamed. The
        // file itself stays writable, so writing straight into it would succeed; the expected
        // failure shows that replacing goes through the folder.
        chmod(folder.c_str(), 0500);
        EXPECT_FALSE(KTPlist::writeFileAtomically(file, "third"));
        // Write permission must return, or the folder's entries could not be removed afterwards.
        chmod(folder.c_str(), 0700);
        EXPECT_EQ(test::readFile(file), "second, longer");
    }
}

}  // namespace
