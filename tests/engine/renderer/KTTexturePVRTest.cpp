// PVR files built here byte by byte: versions 2 and 3, plain, KTZ-compressed and gzipped,
// and a table of damaged files that must be refused without reading past their data.

#include "renderer/KTTexturePVR.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "base/KTConfiguration.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "TextureFileTest.h"

namespace kite::test {
namespace {

// Writes the value lowest byte first, as PVR headers store it, whatever the machine's own order.
// There is no bounds check: `out` must already reach offset + 4.
void putU32(Bytes& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Tests fill this by position, as in {2, 2, 0x12, 0xFF, kQuad}, so the order of the fields must
// not change.
struct V2 {
    uint32_t width = 2;
    uint32_t height = 2;
    uint32_t pixelType = 0x12;  // RGBA8888
    uint32_t alphaMask = 0xFF;
    Bytes data;
    long dataLength = -1;  // -1: the size of `data`
};

// Builds a 52-byte header followed directly by the pixels, with height stored before width. Header
// fields that are not set here stay zero, among them the mipmap count at offset 12.
Bytes pvrV2(const V2& v) {
    Bytes out(52, 0);
    putU32(out, 0, 52);
    putU32(out, 4, v.height);
    putU32(out, 8, v.width);
    putU32(out, 16, v.pixelType);
    // A length given by the test replaces the true one while the pixels stay as they are, which is
    // how the damaged files claim too much or too little data.
    putU32(out, 20, v.dataLength < 0 ? static_cast<uint32_t>(v.data.size()) : static_cast<uint32_t>(v.dataLength));
    putU32(out, 40, v.alphaMask);
    std::memcpy(&out[44], "PVR!", 4);
    putU32(out, 48, 1);
    out.insert(out.end(), v.data.begin(), v.data.end());
    return out;
}

// The low 32 bits name the channels, one letter a byte from the lowest up, and the high 32 bits
// give the size of each in the same order.
constexpr uint64_t kV3RGBA8888 = 0x0808080861626772ull;  // "rgba" 8.8.8.8
constexpr uint64_t kV3RGBA4444 = 0x0404040461626772ull;
constexpr uint64_t kV3L8 = 0x000000080000006Cull;
// With the high half zero the value is a number from the list of compressed formats, not a set of
// channel letters.
constexpr uint64_t kV3PVRTC4RGBA = 3;

struct V3 {
    uint64_t format = kV3RGBA8888;
    uint32_t width = 2;
    uint32_t height = 2;
    uint32_t mipmaps = 1;
    uint32_t flags = 0;
    Bytes metadata;
    long metadataLength = -1;  // -1: the size of `metadata`
    Bytes data;
};

Bytes pvrV3(const V3& v) {
    Bytes out(52, 0);
    // Stored lowest byte first, this reads as 'P', 'V', 'R', 3 at the start of the file.
    putU32(out, 0, 0x03525650);
    putU32(out, 4, v.flags);
    // The 64-bit format goes in as two words, low half first.
    putU32(out, 8, static_cast<uint32_t>(v.format));
    putU32(out, 12, static_cast<uint32_t>(v.format >> 32));
    putU32(out, 24, v.height);
    putU32(out, 28, v.width);
    putU32(out, 32, 1);
    putU32(out, 36, 1);
    putU32(out, 40, 1);
    putU32(out, 44, v.mipmaps);
    // A false length moves the place where the loader expects the pixels, although the metadata
    // written below keeps its real size.
    putU32(out, 48, v.metadataLength < 0 ? static_cast<uint32_t>(v.metadata.size())
                                         : static_cast<uint32_t>(v.metadataLength));
    out.insert(out.end(), v.metadata.begin(), v.metadata.end());
    out.insert(out.end(), v.data.begin(), v.data.end());
    return out;
}

// Wraps a file in a 16-byte header and a zlib stream: the tag, eight zero bytes, then the unpacked
// size with its highest byte first. The 68 bytes of a 2 x 2 version 2 file end the header with 0,
// 0, 0, 68.
Bytes ktz(const Bytes& plain) {
    // compress needs room for the worst case and then sets `size` to what it really used; the
    // resize drops the unused tail, which would otherwise end up in the file.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes stream(size);
    EXPECT_EQ(compress(stream.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    stream.resize(size);
    const uint32_t n = static_cast<uint32_t>(plain.size());
    Bytes out = {'K', 'T', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(n >> 24),
                 static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// Red, green, blue, white (2 x 2 RGBA8888).
const Bytes kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

Bytes repeat(size_t count, unsigned char value = 0x7F) { return Bytes(count, value); }

class TexturePVRTest : public TextureFileTest {
protected:
    void writeGZip(const std::string& relative, const Bytes& plain) {
        gzFile file = gzopen(path(relative).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // gzwrite returns the count of unpacked bytes it took, so it is compared with the plain
        // size.
        ASSERT_EQ(gzwrite(file, plain.data(), static_cast<unsigned>(plain.size())), static_cast<int>(plain.size()));
        gzclose(file);
    }

    // Loads through a texture; null (after releasing it) on failure.
    KTTexture2D* load(const std::string& relative) {
        KTTexture2D* texture = new KTTexture2D();
        // On success the texture is autoreleased, so tests use it without releasing it. On failure
        // it must hold no GL name.
        if (texture->initWithPVRFile(path(relative).c_str())) return static_cast<KTTexture2D*>(texture->autorelease());
        EXPECT_EQ(texture->getName(), 0u);
        texture->release();
        return nullptr;
    }

    // The four texels of a 2 x 2 texture drawn over the framebuffer, row 0 of the file first.
    static Bytes drawnTexels(KTTexture2D* texture) {
        // Nearest filtering keeps neighbouring texels from mixing, so the colours can be compared
        // exactly.
        texture->setNearestFiltering();
        GLTestContext::drawTextureFullScreen(texture);
        Bytes texels;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                std::vector<uint8_t> p = GLTestContext::cellPixel(column, row);
                // Alpha is not compared: the framebuffer may have none, so 255 is filled in to
                // match the opaque source.
                texels.insert(texels.end(), p.begin(), p.begin() + 3);
                texels.push_back(255);
            }
        }
        return texels;
    }
};

TEST_F(TexturePVRTest, PlainAndPackedFilesOfBothVersionsDrawTheirPixels) {
    const Bytes v2 = pvrV2({2, 2, 0x12, 0xFF, kQuad});
    V3 v3;
    // If these 12 bytes were taken for pixels, the drawn colours would be wrong, so the comparison
    // at the end also proves the skip.
    v3.metadata = repeat(12);  // skipped: the pixels start after it
    v3.data = kQuad;
    const Bytes v3File = pvrV3(v3);
    writeFile("v2.pvr", v2);
    writeFile("v3.pvr", v3File);
    writeFile("v2.pvr.ktz", ktz(v2));
    writeFile("v3.pvr.ktz", ktz(v3File));
    writeGZip("v2.pvr.gz", v2);
    writeGZip("v3.pvr.gz", v3File);
    // Containers are recognised by the file's own name, not by its folder's.
    writeFile("packs.gz.ktz/plain.pvr", v2);

    for (const char* name : {"v2.pvr", "v3.pvr", "v2.pvr.ktz", "v3.pvr.ktz", "v2.pvr.gz", "v3.pvr.gz",
                             "packs.gz.ktz/plain.pvr"}) {
        SCOPED_TRACE(name);
        KTTexture2D* texture = load(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture->getName(), 0u);
        EXPECT_EQ(texture->getPixelsWide(), 2u);
        EXPECT_EQ(texture->getPixelsHigh(), 2u);
        EXPECT_FLOAT_EQ(texture->getMaxS(), 1.f);
        EXPECT_FALSE(texture->hasMipmaps());
        EXPECT_EQ(texture->getPixelFormat(), KTTexturePixelFormat::RGBA8888);
        EXPECT_EQ(drawnTexels(texture), kQuad);
    }
}

TEST_F(TexturePVRTest, UncompressedFormatsLoadWithTheirMipmapChains) {
    struct Case {
        const char* name;
        Bytes file;
        KTTexturePixelFormat format;
        std::vector<uint32_t> levels;
    };
    // 4 x 4 with a full chain: 4 x 4, 2 x 2, 1 x 1 pixels.
    auto chain = [](unsigned bitsPerPixel) { return repeat((16 + 4 + 1) * bitsPerPixel / 8); };
    V3 luminance;
    luminance.format = kV3L8;
    luminance.width = luminance.height = 4;
    // Version 3 states its level count. The version 2 files below carry none in their header, so
    // their three levels have to be worked out from the data length.
    luminance.mipmaps = 3;
    luminance.data = chain(8);
    V3 rgba4444;
    rgba4444.format = kV3RGBA4444;
    // Keeps the default size of 2 x 2 and one level: four pixels of two bytes.
    rgba4444.data = repeat(8);
    const Case cases[] = {
        {"RGBA8888", pvrV2({4, 4, 0x12, 0xFF, chain(32)}), KTTexturePixelFormat::RGBA8888, {64, 16, 4}},
        {"RGBA4444", pvrV2({4, 4, 0x10, 0xF, chain(16)}), KTTexturePixelFormat::RGBA4444, {32, 8, 2}},
        {"RGBA5551", pvrV2({4, 4, 0x11, 0x1, chain(16)}), KTTexturePixelFormat::RGB5A1, {32, 8, 2}},
        {"RGB565", pvrV2({4, 4, 0x13, 0, chain(16)}), KTTexturePixelFormat::RGB565, {32, 8, 2}},
        {"RGB888", pvrV2({4, 4, 0x15, 0, chain(24)}), KTTexturePixelFormat::RGB888, {48, 12, 3}},
        {"A8", pvrV2({4, 4, 0x1B, 0xFF, chain(8)}), KTTexturePixelFormat::A8, {16, 4, 1}},
        {"I8", pvrV2({4, 4, 0x16, 0, chain(8)}), KTTexturePixelFormat::I8, {16, 4, 1}},
        {"AI88", pvrV2({4, 4, 0x17, 0xFF, chain(16)}), KTTexturePixelFormat::AI88, {32, 8, 2}},
        {"v3 L8", pvrV3(luminance), KTTexturePixelFormat::I8, {16, 4, 1}},
        {"v3 RGBA4444", pvrV3(rgba4444), KTTexturePixelFormat::RGBA4444, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("t.pvr", c.file);
        KTTexturePVR* loader = new KTTexturePVR();
        // The loader is checked on its own first, as it exposes the length of each level; the same
        // file is then loaded through a texture to check the format and the mipmap flag.
        ASSERT_TRUE(loader->initWithContentsOfFile(path("t.pvr").c_str()));
        ASSERT_EQ(loader->getNumberOfMipmaps(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i) EXPECT_EQ(loader->getMipmap(i).length, c.levels[i]) << i;
        EXPECT_NE(loader->getName(), 0u);
        loader->release();  // deletes the GL name it did not hand over

        KTTexture2D* texture = load("t.pvr");
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        EXPECT_EQ(texture->hasMipmaps(), c.levels.size() > 1);
    }
}

TEST_F(TexturePVRTest, PremultipliedFlagFollowsTheProcessSettingNotTheFile) {
    V3 v3;
    // Bit 2 of the version 3 flags marks the pixels as premultiplied. The loader reports it, but
    // the texture goes by the static setting below.
    v3.flags = 2;
    v3.data = kQuad;
    writeFile("p.pvr", pvrV3(v3));
    KTTexturePVR* loader = new KTTexturePVR();
    ASSERT_TRUE(loader->initWithContentsOfFile(path("p.pvr").c_str()));
    EXPECT_TRUE(loader->hasPremultipliedAlpha());
    EXPECT_TRUE(loader->isForcePremultipliedAlpha());
    loader->release();

    for (bool setting : {false, true}) {
        KTTexture2D::setPVRImagesHavePremultipliedAlpha(setting);
        KTTexture2D* texture = load("p.pvr");
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->hasPremultipliedAlpha(), setting);
    }
    // The setting outlives the textures and the test, so it is left at false for whatever runs
    // next.
    KTTexture2D::setPVRImagesHavePremultipliedAlpha(false);
}

TEST_F(TexturePVRTest, DamagedFilesFailCleanly) {
    // Starts from a valid 2 x 2 file and lets the case spoil one field, so a refusal can be traced
    // to that field.
    auto v3With = [](auto change) {
        V3 v;
        v.data = kQuad;
        change(v);
        return pvrV3(v);
    };
    Bytes wrongTag = pvrV2({2, 2, 0x12, 0xFF, kQuad});
    std::memcpy(&wrongTag[44], "PVR?", 4);
    const Bytes good = pvrV2({2, 2, 0x12, 0xFF, kQuad});

    struct Case {
        const char* name;
        Bytes file;
    };
    // Several sizes would pass a check done in 32 bits. A side of 0x10000 at 4 bytes a pixel makes
    // 2^34 bytes, which wraps to 0, and a metadata length of 0xFFFFFFF0 plus the 52-byte header
    // wraps to 36. For the level limit, 68 bytes hold seventeen 1 x 1 levels of 4 bytes. In the
    // cut-short case 16 bytes fill the first level and leave 2 of the 4 the next one needs.
    const Case cases[] = {
        {"empty file", {}},
        {"40 bytes", Bytes(good.begin(), good.begin() + 40)},
        {"wrong magic", wrongTag},
        {"v2 data length past the end", pvrV2({2, 2, 0x12, 0xFF, kQuad, 4096})},
        {"v2 zero data length", pvrV2({2, 2, 0x12, 0xFF, kQuad, 0})},
        {"v2 level longer than the data", pvrV2({2, 2, 0x12, 0xFF, repeat(10)})},
        {"v2 last level cut short", pvrV2({2, 2, 0x12, 0xFF, repeat(16 + 2)})},
        {"v2 more than 16 levels", pvrV2({1, 1, 0x12, 0xFF, repeat(4 * 17)})},
        {"v2 huge size", pvrV2({0xFFFFFFFF, 0xFFFFFFFF, 0x12, 0xFF, kQuad})},
        {"v2 zero width", pvrV2({0, 2, 0x12, 0xFF, kQuad})},
        {"v2 unknown pixel type", pvrV2({2, 2, 0x42, 0xFF, kQuad})},
        {"v2 file cut inside the data", Bytes(good.begin(), good.end() - 5)},
        {"v3 zero mipmaps", v3With([](V3& v) { v.mipmaps = 0; })},
        {"v3 huge mipmap count", v3With([](V3& v) { v.mipmaps = 0xFFFFFFFF; })},
        {"v3 more levels than data", v3With([](V3& v) { v.mipmaps = 2; })},
        {"v3 huge metadata length", v3With([](V3& v) { v.metadataLength = 0xFFFFFFF0; })},
        {"v3 metadata past the end", v3With([](V3& v) { v.metadataLength = 8; })},
        {"v3 huge size", v3With([](V3& v) { v.width = v.height = 0x10000; })},
        {"v3 unknown format", v3With([](V3& v) { v.format = 0x0808080861626773ull; })},
        {"v3 header only", v3With([](V3& v) { v.data.clear(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("bad.pvr", c.file);
        EXPECT_EQ(load("bad.pvr"), nullptr);
        // The same file goes through the cache as well, which must return null and store nothing
        // under its name.
        EXPECT_EQ(cache()->addImage("bad.pvr"), nullptr);
        EXPECT_EQ(cache()->textureForKey(path("bad.pvr").c_str()), nullptr);
    }
    EXPECT_EQ(load("missing.pvr"), nullptr);
    // Six bytes end inside the 16-byte KTZ header, before the unpacked size. The gzip file below
    // likewise stops after its first four header bytes.
    writeFile("bad.pvr.ktz", Bytes{'K', 'T', 'Z', '!', 0, 0});
    EXPECT_EQ(load("bad.pvr.ktz"), nullptr);
    writeFile("bad.pvr.gz", Bytes{0x1f, 0x8b, 8, 0});
    EXPECT_EQ(load("bad.pvr.gz"), nullptr);
}

TEST_F(TexturePVRTest, CompressedDataIsRefusedWhereTheGLLacksPVRTC) {
    // Where the GL decodes PVRTC these files are valid and would load, so there is no refusal to
    // test.
    if (KTConfiguration::withGLCapabilities()->supportsPVRTC()) GTEST_SKIP() << "this GL decodes PVRTC";
    // 8 x 8 PVRTC 4 bpp: 2 x 2 blocks of 8 bytes.
    V3 v3;
    v3.format = kV3PVRTC4RGBA;
    v3.width = v3.height = 8;
    // The data has exactly the right length, 8 * 8 * 4 / 8 = 32 bytes, so the refusal comes from
    // the missing GL support and not from a damaged file.
    v3.data = repeat(32);
    writeFile("c3.pvr", pvrV3(v3));
    writeFile("c2.pvr", pvrV2({8, 8, 0x19, 0xFF, repeat(32)}));
    EXPECT_EQ(load("c3.pvr"), nullptr);
    EXPECT_EQ(load("c2.pvr"), nullptr);
}

}  // namespace
}  // namespace kite::test
