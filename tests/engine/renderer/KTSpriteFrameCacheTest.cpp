// Sprite frames and the sprite-frame cache: atlas lists of formats 0 to 3 written as
// property lists beside a PNG made by the image saver.

#include "renderer/KTSpriteFrameCache.h"

#include <gtest/gtest.h>

#include <string>

#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "renderer/KTAnimationCache.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTexture2D.h"
#include "TextureFileTest.h"

namespace kite::test {
namespace {

// A property list with optional metadata and the given frame entries (each "<key>name</key><dict>...</dict>").
std::string atlas(const std::string& frames, int format = -1, const std::string& textureFileName = "") {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
        "</dict>";
    // With neither a format nor a texture name the metadata dictionary is left out altogether,
    // which is a case of its own for the loader. Either one can also be given alone: a format of
    // -1 writes no format key, and an empty name writes no name key.
    if (format >= 0 || !textureFileName.empty()) {
        text += "<key>metadata</key><dict>";
        if (format >= 0) text += "<key>format</key><integer>" + std::to_string(format) + "</integer>";
        if (!textureFileName.empty()) text += "<key>textureFileName</key><string>" + textureFileName + "</string>";
        text += "</dict>";
    }
    return text + "</dict></plist>\n";
}

// Names and values go into the XML as they are, without escaping, so they must not contain markup
// characters such as & or <.
std::string frame(const std::string& name, const std::string& body) {
    return "<key>" + name + "</key><dict>" + body + "</dict>";
}

std::string str(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><string>" + value + "</string>";
}
// Takes text rather than a number, so the list holds exactly the digits the test wrote, such as
// "-2" or "1.5".
std::string real(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><real>" + value + "</real>";
}
// Property lists write a boolean as an empty element, not as a string.
std::string flag(const std::string& key, bool value) {
    return "<key>" + key + "</key>" + (value ? "<true/>" : "<false/>");
}

class SpriteFrameCacheTest : public TextureFileTest {
protected:
    // The animation cache is shared by the whole process, and the last test below brings it to
    // life. It is purged before the base class does its own tear-down, so nothing in it carries
    // over to the next test.
    void TearDown() override {
        KTAnimationCache::purgeSharedAnimationCache();
        TextureFileTest::TearDown();
    }
    KTSpriteFrameCache* frames() { return KTSpriteFrameCache::sharedSpriteFrameCache(); }
};

// A failed ASSERT leaves only this helper and not the calling test, which goes on with its next
// line.
void expectFrame(KTSpriteFrame* f, KTRect rect, bool rotated, KTPoint offset, KTSize original) {
    ASSERT_NE(f, nullptr);
    // The rectangles are compared through equals(), so a failure would print no numbers by itself;
    // the position and size are added by hand.
    EXPECT_TRUE(f->getRectInPixels().equals(rect)) << f->getRectInPixels().origin.x << "," << f->getRectInPixels().origin.y
                                                    << " " << f->getRectInPixels().size.width << "x"
                                                    << f->getRectInPixels().size.height;
    EXPECT_EQ(f->isRotated(), rotated);
    EXPECT_TRUE(f->getOffsetInPixels().equals(offset));
    EXPECT_TRUE(f->getOriginalSizeInPixels().equals(original))
        << f->getOriginalSizeInPixels().width << "x" << f->getOriginalSizeInPixels().height;
    // Content scale 1 here: points equal pixels.
    EXPECT_TRUE(f->getRect().equals(rect));
}

TEST_F(SpriteFrameCacheTest, EachAtlasFormatReadsItsOwnKeys) {
    writePNG("atlas.png", 32, 32);
    // Format 0 gives each number its own key. The original size is read without its sign, so
    // "-100" becomes 100, and it is accepted both as a string and as an integer.
    writeText("f0.plist",
              atlas(frame("zero", real("x", "1") + real("y", "2") + real("width", "3") + real("height", "4") +
                                      real("offsetX", "1.5") + real("offsetY", "-2") + str("originalWidth", "-100") +
                                      "<key>originalHeight</key><integer>50</integer>"),
                    0, "atlas.png"));
    // Format 1 packs the numbers into brace strings. It has no rotation, so the flag written here
    // must be ignored and the frame is expected unrotated.
    writeText("f1.plist",
              atlas(frame("one", str("frame", "{{5,6},{7,8}}") + flag("rotated", true) + str("offset", "{1,-1}") +
                                     str("sourceSize", "{9,10}")),
                    1, "atlas.png"));
    // The same entry as for format 1, but format 2 does honour the rotated flag; the two lists
    // differ only in format and frame name.
    writeText("f2.plist",
              atlas(frame("two", str("frame", "{{5,6},{7,8}}") + flag("rotated", true) + str("offset", "{1,-1}") +
                                     str("sourceSize", "{9,10}")),
                    2, "atlas.png"));
    // Format 3 takes the position from textureRect but the size from spriteSize: {{2,4},{10,10}}
    // with {8,6} gives the rectangle 2, 4, 8, 6. The sizes differ on purpose, so that mixing them
    // up would show.
    writeText("f3.plist", atlas(frame("three", str("textureRect", "{{2,4},{10,10}}") + str("spriteSize", "{8,6}") +
                                                   flag("textureRotated", true) + str("spriteOffset", "{3,4}") +
                                                   str("spriteSourceSize", "{12,14}") +
                                                   "<key>aliases</key><array><string>three-alias</string>"
                                                   "<string>other-alias</string></array>"),
                                3, "atlas.png"));
    // Without metadata the format is 0 and the texture is the list's own name with ".png".
    writeText("atlas.plist", atlas(frame("bare", real("width", "2") + real("height", "2"))));
    writeText("f9.plist", atlas(frame("nine", str("frame", "{{1,1},{1,1}}")), 9, "atlas.png"));

    // All six go into one shared cache, which is why every list uses frame names of its own.
    for (const char* list : {"f0.plist", "f1.plist", "f2.plist", "f3.plist", "atlas.plist", "f9.plist"}) {
        frames()->addSpriteFramesWithFile(list);
    }
    KTTexture2D* texture = cache()->textureForKey("atlas.png");
    ASSERT_NE(texture, nullptr);

    expectFrame(frames()->spriteFrameByName("zero"), {1, 2, 3, 4}, false, {1.5f, -2}, {100, 50});
    expectFrame(frames()->spriteFrameByName("one"), {5, 6, 7, 8}, false, {1, -1}, {9, 10});
    expectFrame(frames()->spriteFrameByName("two"), {5, 6, 7, 8}, true, {1, -1}, {9, 10});
    expectFrame(frames()->spriteFrameByName("three"), {2, 4, 8, 6}, true, {3, 4}, {12, 14});
    // Keys missing from a format 0 entry count as 0, so only the width and height are set.
    expectFrame(frames()->spriteFrameByName("bare"), {0, 0, 2, 2}, false, {0, 0}, {0, 0});
    EXPECT_EQ(frames()->spriteFrameByName("three")->getTexture(), texture);

    // An alias leads to the very same frame object, not to a copy, so the pointers are compared.
    EXPECT_EQ(frames()->spriteFrameByName("three-alias"), frames()->spriteFrameByName("three"));
    EXPECT_EQ(frames()->spriteFrameByName("other-alias"), frames()->spriteFrameByName("three"));
    EXPECT_EQ(frames()->spriteFrameByName("nine"), nullptr) << "format 9 adds nothing";
    EXPECT_EQ(frames()->spriteFrameByName("nowhere"), nullptr);
    // A null name is answered like an unknown one.
    EXPECT_EQ(frames()->spriteFrameByName(nullptr), nullptr);
}

TEST_F(SpriteFrameCacheTest, ListsLoadOnceUntilTheirFramesAreRemoved) {
    writePNG("ui/atlas.png", 8, 8);
    // The list names no texture, so its own path with the extension changed is used, folder
    // included: ui/atlas.plist leads to ui/atlas.png.
    writeText("ui/atlas.plist", atlas(frame("a", str("frame", "{{0,0},{2,2}}")), 1));
    frames()->addSpriteFramesWithFile("ui/atlas.plist");
    KTSpriteFrame* a = frames()->spriteFrameByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture(), cache()->textureForKey("ui/atlas.png"));

    // Loaded once: a changed file is not read again...
    writeText("ui/atlas.plist",
              atlas(frame("a", str("frame", "{{4,4},{2,2}}")) + frame("b", str("frame", "{{1,1},{1,1}}")), 1));
    frames()->addSpriteFramesWithFile("ui/atlas.plist");
    // Frame b exists only in the rewritten file, so its absence shows that the second call read
    // nothing.
    EXPECT_EQ(frames()->spriteFrameByName("b"), nullptr);

    // ...until its frames are removed; then it is read afresh.
    frames()->removeSpriteFramesFromFile("ui/atlas.plist");
    EXPECT_EQ(frames()->spriteFrameByName("a"), nullptr);
    frames()->addSpriteFramesWithFile("ui/atlas.plist");
    ASSERT_NE(frames()->spriteFrameByName("b"), nullptr);
    // The rectangle now comes from the rewritten file; the old one began at 0, 0. The pointer
    // fetched earlier isn't used again, since removal may have ended that frame.
    expectFrame(frames()->spriteFrameByName("a"), {4, 4, 2, 2}, false, {0, 0}, {0, 0});
}

TEST_F(SpriteFrameCacheTest, ExistingFramesWinOverLaterLists) {
    writePNG("first.png", 8, 8);
    writePNG("second.png", 8, 8);
    writeText("first.plist", atlas(frame("shared", str("frame", "{{1,1},{2,2}}")), 1));
    // This list repeats one name and adds another: the repeated entry is skipped by itself, and
    // the rest of the list still loads.
    writeText("second.plist", atlas(frame("shared", str("frame", "{{3,3},{4,4}}")) +
                                        frame("new", str("frame", "{{0,0},{1,1}}")), 1));
    frames()->addSpriteFramesWithFile("first.plist");
    frames()->addSpriteFramesWithFile("second.plist");
    KTSpriteFrame* shared = frames()->spriteFrameByName("shared");
    expectFrame(shared, {1, 1, 2, 2}, false, {0, 0}, {0, 0});
    // The earlier frame is kept whole, so its texture is still the first one as well as its
    // rectangle.
    EXPECT_EQ(shared->getTexture(), cache()->textureForKey("first.png"));
    EXPECT_EQ(frames()->spriteFrameByName("new")->getTexture(), cache()->textureForKey("second.png"));
}

TEST_F(SpriteFrameCacheTest, UnreadableListsAndMissingTexturesAddNothing) {
    writePNG("late.png", 8, 8);
    // The list does not exist yet: nothing happens and it is not marked as loaded.
    frames()->addSpriteFramesWithFile("late.plist");
    // All three ways of adding a list are tried while the file is missing, because each could
    // wrongly mark it as loaded. The plain call after the file is written succeeds only if none of
    // them did.
    frames()->addSpriteFramesWithFileAndTexture("late.plist", cache()->addImage("late.png"));
    frames()->addSpriteFramesWithFileAndTextureName("late.plist", "late.png");
    writeText("late.plist", atlas(frame("late", str("frame", "{{0,0},{1,1}}")), 1));
    frames()->addSpriteFramesWithFile("late.plist");
    EXPECT_NE(frames()->spriteFrameByName("late"), nullptr);

    // A broken list is no better than a missing one.
    writeText("broken.plist", "<plist><dict><key>frames</key>");
    frames()->addSpriteFramesWithFile("broken.plist");
    // Removing reads the list too, so it must also cope with one that can't be parsed.
    frames()->removeSpriteFramesFromFile("broken.plist");

    // A texture that cannot be loaded leaves the list unloaded.
    writeText("orphan.plist", atlas(frame("orphan", str("frame", "{{0,0},{1,1}}")), 1));
    frames()->addSpriteFramesWithFile("orphan.plist");
    // The first call looks for orphan.png by the list's own name, and this one for a texture named
    // outright. Neither file exists at this point.
    frames()->addSpriteFramesWithFileAndTextureName("orphan.plist", "nothing.png");
    EXPECT_EQ(frames()->spriteFrameByName("orphan"), nullptr);
    writePNG("orphan.png", 8, 8);
    // Nothing changed but the texture file, so this works only because the failed attempts left no
    // mark on the list.
    frames()->addSpriteFramesWithFile("orphan.plist");
    EXPECT_NE(frames()->spriteFrameByName("orphan"), nullptr);

    // A texture name may not climb out of the list's folder.
    writePNG("outside.png", 8, 8);
    // The texture does exist one folder up, so the missing frame below is due to the refused path
    // and not to a missing file.
    writeText("pack/escape.plist", atlas(frame("escape", str("frame", "{{0,0},{1,1}}")), 1, "../outside.png"));
    frames()->addSpriteFramesWithFile("pack/escape.plist");
    EXPECT_EQ(frames()->spriteFrameByName("escape"), nullptr);
}

TEST_F(SpriteFrameCacheTest, ListsWithAGivenTexture) {
    writePNG("sheet.png", 8, 8);
    // No texture is named and there is no data.png, so the frame's texture can only come from the
    // name given in the call.
    writeText("data.plist", atlas(frame("given", str("frame", "{{0,0},{4,4}}")), 2));
    frames()->addSpriteFramesWithFileAndTextureName("data.plist", "sheet.png");
    KTSpriteFrame* given = frames()->spriteFrameByName("given");
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->getTexture(), cache()->textureForKey("sheet.png"));

    // The cache is told what to remove by the frame names in this dictionary, so the same list is
    // parsed again, this time by its full path.
    KTDictionary* dictionary = KTDictionary::createWithContentsOfFile(path("data.plist").c_str());
    ASSERT_NE(dictionary, nullptr);
    frames()->removeSpriteFramesFromDictionary(dictionary);
    EXPECT_EQ(frames()->spriteFrameByName("given"), nullptr);
}

TEST_F(SpriteFrameCacheTest, FramesCopyAndFindTheirTextures) {
    writePNG("named.png", 8, 8);
    KTSpriteFrame* byName = new KTSpriteFrame();
    // Only a file name is given here; the texture is looked up through the texture cache, as the
    // comparison with textureForKey shows.
    ASSERT_TRUE(byName->initWithTextureFilename("named.png", {1, 2, 3, 4}, true, {5, 6}, {7, 8}));
    KTTexture2D* texture = byName->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, cache()->textureForKey("named.png"));

    // copy() hands its caller a reference of its own, so each copy in this test is released here.
    KTSpriteFrame* copy = static_cast<KTSpriteFrame*>(byName->copy());
    expectFrame(copy, {1, 2, 3, 4}, true, {5, 6}, {7, 8});
    // The copy keeps the file name as well, so it can find its texture without the frame it came
    // from.
    EXPECT_EQ(copy->getTextureFilename(), "named.png");
    copy->release();

    KTSpriteFrame* plain = KTSpriteFrame::create(texture, {0, 0, 4, 2});
    // Without an offset and original size, the frame counts as untrimmed: the offset is 0 and the
    // original size is that of the rectangle, 4 x 2.
    expectFrame(plain, {0, 0, 4, 2}, false, {0, 0}, {4, 2});
    // One count belongs to the texture cache and one to this frame. It is checked before the next
    // copy is made, which may take a count of its own.
    EXPECT_EQ(texture->retainCount(), 2u) << "the frame retains its texture";
    KTSpriteFrame* plainCopy = static_cast<KTSpriteFrame*>(plain->copy());
    EXPECT_EQ(plainCopy->getTexture(), texture);
    plainCopy->release();
    byName->release();

    // A frame that was given neither a texture nor a file name must answer with nullptr rather
    // than search the cache for nothing.
    KTSpriteFrame* none = new KTSpriteFrame();
    EXPECT_EQ(none->getTexture(), nullptr);
    none->release();

    // An unknown name gives nullptr. This call also creates the shared animation cache that
    // TearDown purges.
    EXPECT_EQ(KTAnimationCache::sharedAnimationCache()->animationByName("walk"), nullptr);
}

}  // namespace
}  // namespace kite::test
