// The texture cache: keys, loader choice by file name, hits, removal and failed loads.

#include "renderer/KTTextureCache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/KTConfiguration.h"
#include "base/KTSharedPurge.h"
#include "renderer/KTTexture2D.h"
#include "TextureFileTest.h"

namespace kite::test {
namespace {

class TextureCacheTest : public TextureFileTest {};

// A 1 x 1 RGBA8888 version 2 PVR file.
Bytes tinyPVR() {
    Bytes out(52, 0);
    out[4] = 1;   // height
    out[8] = 1;   // width
    out[16] = 0x12;
    out[20] = 4;  // data length
    std::memcpy(&out[44], "PVR!", 4);
    out.insert(out.end(), {1, 2, 3, 4});
    return out;
}

TEST_F(TextureCacheTest, RelativeAndFullNamesShareOneTexture) {
    writePNG("a.png", 4, 2);
    KTTexture2D* byName = cache()->addImage("a.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getPixelsWide(), 4u);
    EXPECT_EQ(byName->getPixelsHigh(), 2u);
    EXPECT_EQ(byName->retainCount(), 1u) << "only the cache holds it";
    EXPECT_EQ(cache()->addImage(path("a.png").c_str()), byName);
    EXPECT_EQ(cache()->addImage("a.png"), byName);
    EXPECT_EQ(cache()->textureForKey("a.png"), byName);
    EXPECT_EQ(cache()->textureForKey(path("a.png").c_str()), byName);
}

TEST_F(TextureCacheTest, TheFileNameChoosesTheLoader) {
    writeFile("sheet.png.pvr", tinyPVR());
    writeFile("upper.PVR", tinyPVR());
    writePNG("art.pvr/tile.png", 2, 2);  // a PNG in a folder whose name holds ".pvr"
    writePNG("etc.pkm.d/tile.png", 2, 2);
    writePNG("tile.PKM", 2, 2);          // a PNG under an ETC name still goes to the ETC loader

    for (const char* name : {"sheet.png.pvr", "upper.PVR"}) {
        KTTexture2D* texture = cache()->addImage(name);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->getPixelsWide(), 1u) << name;
    }
    for (const char* name : {"art.pvr/tile.png", "etc.pkm.d/tile.png"}) {
        KTTexture2D* texture = cache()->addImage(name);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->getPixelsWide(), 2u) << name;
    }
    EXPECT_EQ(cache()->addImage("tile.PKM"), nullptr);
    EXPECT_EQ(cache()->textureForKey("tile.PKM"), nullptr);
}

TEST_F(TextureCacheTest, FailedLoadsReturnNullAndStoreNothing) {
    writeText("garbage.png", "not an image");
    EXPECT_EQ(cache()->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache()->addImage("garbage.png"), nullptr);
    EXPECT_EQ(cache()->addImage(""), nullptr);
    EXPECT_EQ(cache()->addImage(nullptr), nullptr);
    EXPECT_EQ(cache()->textureForKey("missing.png"), nullptr);
    EXPECT_EQ(cache()->textureForKey("garbage.png"), nullptr);

    // Wider than the GL allows: refused, not stored as an empty texture.
    const int tooWide = KTConfiguration::withGLCapabilities()->getMaxTextureSize() + 1;
    ASSERT_LE(tooWide, 65535);
    writePNG("wide.png", tooWide, 1);
    EXPECT_EQ(cache()->addImage("wide.png"), nullptr);
    EXPECT_EQ(cache()->textureForKey("wide.png"), nullptr);
}

TEST_F(TextureCacheTest, TexturesFromImagesInMemory) {
    const unsigned char pixels[16] = {};
    KTImage* image = new KTImage();
    ASSERT_TRUE(image->initWithRawData(pixels, 2, 2, 8));

    // Without a key: a new texture every time, owned by the caller, never stored.
    KTTexture2D* first = cache()->addTextureForImage(image, nullptr);
    KTTexture2D* second = cache()->addTextureForImage(image, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first->release();
    second->release();

    // With a key: stored under it and found again.
    KTTexture2D* keyed = cache()->addTextureForImage(image, "kt_2x2_white_image");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(cache()->addTextureForImage(image, "kt_2x2_white_image"), keyed);
    EXPECT_EQ(cache()->textureForKey("kt_2x2_white_image"), keyed);
    // The name is no file; one of that name appearing later does not hide the stored texture
    // until the key is removed, after which the name means the file again.
    writePNG("kt_2x2_white_image", 2, 2);
    EXPECT_EQ(cache()->textureForKey("kt_2x2_white_image"), keyed);
    EXPECT_EQ(cache()->addTextureForImage(image, "kt_2x2_white_image"), keyed);
    cache()->removeTextureForKey("kt_2x2_white_image");
    EXPECT_EQ(cache()->textureForKey("kt_2x2_white_image"), nullptr);
    EXPECT_NE(cache()->addTextureForImage(image, "kt_2x2_white_image"), nullptr);
    EXPECT_EQ(cache()->textureForKey(path("kt_2x2_white_image").c_str()),
              cache()->textureForKey("kt_2x2_white_image"));

    // An image the GL cannot take yields null and leaves the key free.
    const int tooWide = KTConfiguration::withGLCapabilities()->getMaxTextureSize() + 1;
    std::vector<unsigned char> row(static_cast<size_t>(tooWide) * 4, 255);
    KTImage* wide = new KTImage();
    ASSERT_TRUE(wide->initWithRawData(row.data(), tooWide, 1, 8));
    EXPECT_EQ(cache()->addTextureForImage(wide, "wide_key"), nullptr);
    EXPECT_EQ(cache()->textureForKey("wide_key"), nullptr);
    EXPECT_EQ(cache()->addTextureForImage(wide, nullptr), nullptr);
    EXPECT_EQ(cache()->addTextureForImage(nullptr, "null_key"), nullptr);
    wide->release();
    image->release();
}

TEST_F(TextureCacheTest, RemovalKeepsTexturesOthersHold) {
    writePNG("held.png", 2, 2);
    writePNG("free.png", 2, 2);
    writePNG("byKey.png", 2, 2);
    KTTexture2D* held = cache()->addImage("held.png");
    ASSERT_NE(cache()->addImage("free.png"), nullptr);
    ASSERT_NE(held, nullptr);
    held->retain();  // as a sprite showing it would

    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->textureForKey("held.png"), held);
    EXPECT_EQ(cache()->textureForKey("free.png"), nullptr);

    // Removed from the cache, the held texture lives on; a later load makes a second copy.
    cache()->removeTexture(held);
    EXPECT_EQ(cache()->textureForKey("held.png"), nullptr);
    EXPECT_EQ(held->retainCount(), 1u);
    KTTexture2D* reloaded = cache()->addImage("held.png");
    EXPECT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, held);
    held->release();

    ASSERT_NE(cache()->addImage("byKey.png"), nullptr);
    cache()->removeTextureForKey("byKey.png");
    EXPECT_EQ(cache()->textureForKey("byKey.png"), nullptr);
    cache()->removeTexture(nullptr);
    cache()->removeTextureForKey(nullptr);
}

TEST_F(TextureCacheTest, PurgingTheCacheReleasesItsTextures) {
    writePNG("a.png", 2, 2);
    KTTexture2D* texture = cache()->addImage("a.png");
    ASSERT_NE(texture, nullptr);
    texture->retain();
    KTTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(texture->retainCount(), 1u) << "the purged cache let go of it";
    texture->release();
    EXPECT_EQ(cache()->textureForKey("a.png"), nullptr);
}

TEST_F(TextureCacheTest, MemoryWarningsDropUnusedTexturesOnlyWithAView) {
    writePNG("a.png", 2, 2);
    ASSERT_NE(cache()->addImage("a.png"), nullptr);
    runCachedDataPurges(false);
    EXPECT_NE(cache()->textureForKey("a.png"), nullptr);
    runCachedDataPurges(true);
    EXPECT_EQ(cache()->textureForKey("a.png"), nullptr);
}

}  // namespace
}  // namespace kite::test
