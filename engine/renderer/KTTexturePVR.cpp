/*
 * Turns a PVR file into a GL texture in three stages: the file is read or inflated into memory,
 * one of two header parsers checks it and fills a table of mipmap levels, and the upload walks
 * that table. Both parsers map the file's pixel code to a row of one static format table, which
 * then drives the level sizes and the GL arguments alike. The level table points into the file
 * bytes, so those must stay allocated until the upload ends. The texture class's entry point at
 * the end runs a temporary loader and takes over its GL name.
 */
#include "renderer/KTTexturePVR.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/KTConfiguration.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "platform/KTFileUtils.h"
#include "platform/KTZipUtils.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTTexture2D.h"

namespace kite {

namespace {

// These values belong to GL extensions, so the parsers accept a format that needs one only after
// the configuration reports support for it.
constexpr uint32_t kGLBGRA = 0x80E1;
constexpr uint32_t kPVRTC4RGB = 0x8C00;
constexpr uint32_t kPVRTC2RGB = 0x8C01;
constexpr uint32_t kPVRTC4RGBA = 0x8C02;
constexpr uint32_t kPVRTC2RGBA = 0x8C03;

// Indexes into kRows, so both must keep the same order; a row inserted in only one of them would
// give files the wrong GL format.
enum Row : int {
    kRowBGRA8888,
    kRowRGBA8888,
    kRowRGBA4444,
    kRowRGBA5551,
    kRowRGB565,
    kRowRGB888,
    kRowA8,
    kRowI8,
    kRowAI88,
    kRowPVRTC2RGB,
    kRowPVRTC2RGBA,
    kRowPVRTC4RGB,
    kRowPVRTC4RGBA,
};

// Compressed rows leave format and type at 0 because CompressedTexImage2D takes neither; it works
// from the internal format and the byte length.
const KTPVRPixelFormatInfo kRows[] = {
    {GL_RGBA, kGLBGRA, GL_UNSIGNED_BYTE, 32, false, true, KTTexturePixelFormat::RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true, KTTexturePixelFormat::RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true, KTTexturePixelFormat::RGBA4444},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true, KTTexturePixelFormat::RGB5A1},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false, KTTexturePixelFormat::RGB565},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false, KTTexturePixelFormat::RGB888},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false, KTTexturePixelFormat::A8},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false, KTTexturePixelFormat::I8},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true, KTTexturePixelFormat::AI88},
    {kPVRTC2RGB, 0, 0, 2, true, false, KTTexturePixelFormat::PVRTC2},
    {kPVRTC2RGBA, 0, 0, 2, true, true, KTTexturePixelFormat::PVRTC2},
    {kPVRTC4RGB, 0, 0, 4, true, false, KTTexturePixelFormat::PVRTC4},
    {kPVRTC4RGBA, 0, 0, 4, true, true, KTTexturePixelFormat::PVRTC4},
};

// The first nine entries of each list are the uncompressed formats; the rest need PVRTC.
constexpr size_t kUncompressedEntries = 9;

// Pairs the low byte of a version 2 pixel type word with its row.
struct V2Type {
    uint32_t pixelType;
    Row row;
};
// Both PVRTC codes here lead to the rows with alpha. Whether the image really has alpha is taken
// from the header's alpha mask in unpackV2, not from the row.
const V2Type kV2Types[] = {
    {0x1A, kRowBGRA8888}, {0x12, kRowRGBA8888}, {0x10, kRowRGBA4444}, {0x11, kRowRGBA5551},
    {0x13, kRowRGB565},   {0x15, kRowRGB888},   {0x1B, kRowA8},       {0x16, kRowI8},
    {0x17, kRowAI88},     {0x18, kRowPVRTC2RGBA}, {0x19, kRowPVRTC4RGBA},
};

// Version 3 formats: four channel names then four bit counts, one byte each, little-endian.
constexpr uint64_t channels(char c0, char c1, char c2, char c3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    // The inner casts to uint8_t keep a negative char from spreading sign bits over the higher
    // bytes. For example 'r', 'g', 'b', 0 with 5, 6, 5, 0 gives 0x0005060500626772: the names fill
    // the low half and the bit counts the high half.
    return static_cast<uint64_t>(static_cast<uint8_t>(c0)) | static_cast<uint64_t>(static_cast<uint8_t>(c1)) << 8 |
           static_cast<uint64_t>(static_cast<uint8_t>(c2)) << 16 | static_cast<uint64_t>(static_cast<uint8_t>(c3)) << 24 |
           static_cast<uint64_t>(b0) << 32 | static_cast<uint64_t>(b1) << 40 | static_cast<uint64_t>(b2) << 48 |
           static_cast<uint64_t>(b3) << 56;
}

struct V3Format {
    uint64_t pixelFormat;
    Row row;
};
// The PVRTC codes 0 to 3 have an empty high half, so they cannot equal a channels() value, which
// carries at least one bit count there.
const V3Format kV3Formats[] = {
    {channels('b', 'g', 'r', 'a', 8, 8, 8, 8), kRowBGRA8888},
    {channels('r', 'g', 'b', 'a', 8, 8, 8, 8), kRowRGBA8888},
    {channels('r', 'g', 'b', 'a', 4, 4, 4, 4), kRowRGBA4444},
    {channels('r', 'g', 'b', 'a', 5, 5, 5, 1), kRowRGBA5551},
    {channels('r', 'g', 'b', 0, 5, 6, 5, 0), kRowRGB565},
    {channels('r', 'g', 'b', 0, 8, 8, 8, 0), kRowRGB888},
    {channels('a', 0, 0, 0, 8, 0, 0, 0), kRowA8},
    {channels('l', 0, 0, 0, 8, 0, 0, 0), kRowI8},
    {channels('l', 'a', 0, 0, 8, 8, 0, 0), kRowAI88},
    {0, kRowPVRTC2RGB},
    {1, kRowPVRTC2RGBA},
    {2, kRowPVRTC4RGB},
    {3, kRowPVRTC4RGBA},
};

// The tags are compared with readU32 results, so the first byte in the file is the lowest: 'P' is
// 0x50, 'V' 0x56, 'R' 0x52 and '!' 0x21.
constexpr uint32_t kV2Tag = 0x21525650;      // "PVR!"
constexpr uint32_t kV3Version = 0x03525650;  // "PVR" 3
// A bit mask within the version 3 flags word, so other bits may be set beside it.
constexpr uint32_t kV3PremultipliedFlag = 2;

// Builds the value from single bytes, so neither the host's byte order nor the alignment of the
// offset matters. The caller must ensure four readable bytes; both parsers check for a 52-byte
// header first, and the furthest read, at offset 48, ends exactly there.
uint32_t readU32(const unsigned char* data, size_t offset) {
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// Low word first, which matches the byte order that channels() produces.
uint64_t readU64(const unsigned char* data, size_t offset) {
    return static_cast<uint64_t>(readU32(data, offset)) | static_cast<uint64_t>(readU32(data, offset + 4)) << 32;
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. Zero
// would pass that test too, so it is excluded separately.
bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

KTConfiguration* configuration() { return KTConfiguration::withGLCapabilities(); }

// Bytes of one level. PVRTC stores blocks (8 x 4 pixels at 2 bpp, 4 x 4 at 4 bpp) and never
// fewer than 2 x 2 of them; uncompressed levels are exactly what GL reads for that size.
uint64_t levelLength(const KTPVRPixelFormatInfo& row, uint32_t width, uint32_t height) {
    if (row.compressed) {
        const uint32_t blockWidth = row.bitsPerPixel == 2 ? 8 : 4;
        // The minimum of 2 matters for the small end of a mipmap chain: a 4 x 4 level at 4 bpp
        // would be one block, but is counted as 2 x 2 blocks, or 32 bytes.
        const uint64_t columns = std::max<uint32_t>(width / blockWidth, 2);
        const uint64_t rows = std::max<uint32_t>(height / 4, 2);
        // Gives 8 bytes at either rate: 8 x 4 x 2 / 8 and 4 x 4 x 4 / 8. A 256 x 256 level at 2
        // bpp is therefore 32 x 64 x 8 = 16384 bytes.
        const uint64_t blockBytes = static_cast<uint64_t>(blockWidth) * 4 * row.bitsPerPixel / 8;
        return columns * rows * blockBytes;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // A damaged header can describe more than 64 bits of data: saturate, so it fails the size check.
    if (pixels > UINT64_MAX / 32) return UINT64_MAX;
    // Rows carry no padding, which is why the upload sets an unpack alignment of 1. The division
    // is exact, since uncompressed rows use whole bytes per pixel.
    return pixels * row.bitsPerPixel / 8;
}

// Turns "packs.gz/Hero.PVR" into "hero.pvr", so the directory's ".gz" cannot select gzip. Only '/'
// counts as a separator.
std::string lowerFileName(const char* path) {
    std::string name(path);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

KTTexturePVR::KTTexturePVR() = default;

// After setKeepName(true) the name belongs to the texture object, and deleting it here would
// destroy a texture in use.
KTTexturePVR::~KTTexturePVR() {
    if (!m_keepName) deleteName();
}

// Zeroing the name makes repeated calls harmless, as a name of 0 is skipped.
void KTTexturePVR::deleteName() {
    if (m_name) glStateDeleteTexture(m_name);
    m_name = 0;
}

// Reads the file, tries both parsers and uploads the result. The same buffer serves all the steps
// and is released on every path after reading, whether or not the load worked.
bool KTTexturePVR::initWithContentsOfFile(const char* path) {
    if (!path || !*path) {
        engineLog("KTTexturePVR: no file name");
        return false;
    }
    // Containers are recognised by the file's own name, not by a directory it sits in.
    const std::string name = lowerFileName(path);
    unsigned char* data = nullptr;
    long length = 0;
    bool freeWithDelete = false;
    // The marker may stand anywhere in the name, so "hero.pvr.ktz" and "hero.ktz.pvr" are both
    // inflated as KTZ.
    if (name.find(".ktz") != std::string::npos) {
        length = inflateKTZFile(path, &data);
    } else if (name.find(".gz") != std::string::npos) {
        length = inflateGZipFile(path, &data);
    } else {
        unsigned long size = 0;
        data = KTFileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
        length = static_cast<long>(size);
        freeWithDelete = true;
    }
    // Inflated data is released with free and plainly read data with delete[]; mixing the two is
    // undefined behaviour, so the flag remembers which branch made the buffer.
    auto freeData = [&] {
        if (freeWithDelete) {
            delete[] data;
        } else {
            std::free(data);
        }
        data = nullptr;
    };

    // The comparison is signed so that a negative length is refused here as well, before it is
    // turned into a size_t.
    if (!data || length < static_cast<long>(kHeaderLength)) {
        engineLog("KTTexturePVR: '%s' cannot be read or is too short (%ld bytes; a header takes %zu)", path, length,
                  kHeaderLength);
        freeData();
        return false;
    }

    // State from an earlier load is cleared before parsing, so a refused file leaves no level
    // count with which createGLTexture could proceed.
    m_numberOfMipmaps = 0;
    deleteName();
    m_width = m_height = 0;
    m_pixelFormatInfo = nullptr;
    m_hasAlpha = m_hasPremultipliedAlpha = m_forcePremultipliedAlpha = false;
    m_keepName = false;

    const size_t size = static_cast<size_t>(length);
    // Each parser first checks its own tag and returns false without logging when it differs, so a
    // version 3 file passes quietly through unpackV2. The upload runs only after one parser has
    // filled the level table.
    const bool ok = (unpackV2(data, size) || unpackV3(data, size)) && createGLTexture();
    if (!ok) engineLog("KTTexturePVR: cannot load '%s'", path);
    // The level table points into the data; once uploaded (or refused) nothing may use it.
    for (KTPVRMipmap& mipmap : m_mipmaps) mipmap.address = nullptr;
    freeData();
    return ok;
}

// Lays the levels end to end from the offset, halving each side down to 1. An 8 x 8 RGBA8888 image
// takes 256, 64, 16 and 4 bytes, so 340 bytes of data give four levels. With 341 bytes and
// untilLimit, a fifth level finds 1 byte where it needs 4, and the file is refused.
bool KTTexturePVR::takeLevels(const unsigned char* data, size_t offset, size_t limit,
                              unsigned maxLevels, bool untilLimit) {
    uint32_t width = m_width;
    uint32_t height = m_height;
    unsigned levels = 0;
    while (untilLimit ? offset < limit : levels < maxLevels) {
        // Tested before the table is written, so a seventeenth level cannot run past the end of
        // m_mipmaps.
        if (levels == static_cast<unsigned>(kMaxMipmapLevels)) {
            engineLog("KTTexturePVR: more than %d mipmap levels", kMaxMipmapLevels);
            return false;
        }
        const uint64_t bytes = levelLength(*m_pixelFormatInfo, width, height);
        // The callers start with offset at or below limit, and this test keeps it so; the
        // subtraction therefore cannot wrap.
        if (bytes > limit - offset) {
            engineLog("KTTexturePVR: level %u of %u x %u needs %llu bytes, only %zu remain", levels, width, height,
                      static_cast<unsigned long long>(bytes), limit - offset);
            return false;
        }
        m_mipmaps[levels].address = data + offset;
        m_mipmaps[levels].length = static_cast<uint32_t>(bytes);
        offset += static_cast<size_t>(bytes);
        ++levels;
        width = std::max<uint32_t>(width >> 1, 1);
        height = std::max<uint32_t>(height >> 1, 1);
    }
    if (levels == 0) {
        engineLog("KTTexturePVR: the file holds no mipmap level");
        return false;
    }
    // The count is stored only once all levels fit, so a failure halfway leaves it as it was.
    m_numberOfMipmaps = levels;
    return true;
}

// The members are set only after the header has passed its checks. The length test comes before
// readU32 in the condition because the tag lies at offset 44.
bool KTTexturePVR::unpackV2(const unsigned char* data, size_t length) {
    if (!data || length < kHeaderLength || readU32(data, 44) != kV2Tag) return false;
    const uint32_t height = readU32(data, 4);
    const uint32_t width = readU32(data, 8);
    const uint32_t pixelType = readU32(data, 16) & 0xFF;
    const uint32_t dataLength = readU32(data, 20);
    const uint32_t alphaMask = readU32(data, 40);

    KTConfiguration* conf = configuration();
    if (width == 0 || height == 0) {
        engineLog("KTTexturePVR: version 2 size %u x %u is empty", width, height);
        return false;
    }
    if (!conf->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        engineLog("KTTexturePVR: %u x %u is not a power of two and the GL needs one", width, height);
        return false;
    }
    // Without PVRTC support the search stops after the uncompressed entries, so a PVRTC file ends
    // in the "not supported" message below.
    const size_t entries = conf->supportsPVRTC() ? std::size(kV2Types) : kUncompressedEntries;
    const KTPVRPixelFormatInfo* row = nullptr;
    for (size_t i = 0; i < entries; ++i) {
        if (kV2Types[i].pixelType == pixelType) row = &kRows[kV2Types[i].row];
    }
    if (!row) {
        engineLog("KTTexturePVR: version 2 pixel type 0x%02x is not supported here", pixelType);
        return false;
    }
    if (row == &kRows[kRowBGRA8888] && !conf->supportsBGRA8888()) {
        engineLog("KTTexturePVR: the GL offers no BGRA8888 textures");
        return false;
    }
    // Compares with the bytes left instead of adding the header length to dataLength, a sum that
    // could wrap where size_t has 32 bits.
    if (dataLength > length - kHeaderLength) {
        engineLog("KTTexturePVR: version 2 data of %u bytes passes the end of the file (%zu bytes after the header)",
                  dataLength, length - kHeaderLength);
        return false;
    }
    m_width = width;
    m_height = height;
    m_pixelFormatInfo = row;
    m_format = row->pixelFormat;
    m_hasAlpha = alphaMask != 0;
    // This parser takes no level count from the header; levels are cut until the stated data
    // length is used up exactly.
    return takeLevels(data, kHeaderLength, kHeaderLength + dataLength, 0, true);
}

// Unlike version 2, the header states its level count, and metadata of variable length sits
// between the header and the first level.
bool KTTexturePVR::unpackV3(const unsigned char* data, size_t length) {
    if (!data || length < kHeaderLength || readU32(data, 0) != kV3Version) return false;
    const uint32_t flags = readU32(data, 4);
    const uint64_t pixelFormat = readU64(data, 8);
    const uint32_t height = readU32(data, 24);
    const uint32_t width = readU32(data, 28);
    const uint32_t mipmapCount = readU32(data, 44);
    const uint32_t metadataLength = readU32(data, 48);

    KTConfiguration* conf = configuration();
    const size_t entries = conf->supportsPVRTC() ? std::size(kV3Formats) : kUncompressedEntries;
    const KTPVRPixelFormatInfo* row = nullptr;
    for (size_t i = 0; i < entries && !row; ++i) {
        if (kV3Formats[i].pixelFormat == pixelFormat) row = &kRows[kV3Formats[i].row];
    }
    if (!row) {
        engineLog("KTTexturePVR: version 3 pixel format 0x%016llx is not supported here",
                  static_cast<unsigned long long>(pixelFormat));
        return false;
    }
    if (row == &kRows[kRowBGRA8888] && !conf->supportsBGRA8888()) {
        engineLog("KTTexturePVR: the GL offers no BGRA8888 textures");
        return false;
    }
    if (width == 0 || height == 0) {
        engineLog("KTTexturePVR: version 3 size %u x %u is empty", width, height);
        return false;
    }
    // Also bounds the loop in takeLevels, which runs for exactly this many levels.
    if (mipmapCount == 0 || mipmapCount > static_cast<uint32_t>(kMaxMipmapLevels)) {
        engineLog("KTTexturePVR: version 3 mipmap count %u is not 1 to %d", mipmapCount, kMaxMipmapLevels);
        return false;
    }
    // Ensures that the levels start inside the file; takeLevels relies on its offset not exceeding
    // its limit.
    if (metadataLength > length - kHeaderLength) {
        engineLog("KTTexturePVR: version 3 metadata of %u bytes passes the end of the file", metadataLength);
        return false;
    }
    m_width = width;
    m_height = height;
    m_pixelFormatInfo = row;
    m_format = row->pixelFormat;
    // Alpha comes from the format row here, as this parser reads no alpha mask.
    m_hasAlpha = row->alpha;
    m_forcePremultipliedAlpha = true;
    m_hasPremultipliedAlpha = (flags & kV3PremultipliedFlag) != 0;
    return takeLevels(data, kHeaderLength + metadataLength, length, mipmapCount, false);
}

// Uploads level by level, halving the size in step with takeLevels so that each size matches the
// stored byte length.
bool KTTexturePVR::createGLTexture() {
    if (m_numberOfMipmaps == 0 || !m_pixelFormatInfo) {
        engineLog("KTTexturePVR: no mipmap level to upload");
        return false;
    }
    const KTPVRPixelFormatInfo& row = *m_pixelFormatInfo;
    if (row.compressed && !configuration()->supportsPVRTC()) {
        engineLog("KTTexturePVR: the GL offers no PVRTC textures");
        return false;
    }

    deleteName();
    // Level rows are tightly packed: a 3-pixel RGB888 row has 9 bytes, and GL's default alignment
    // of 4 would make it read 12.
    KT_GL(PixelStorei(GL_UNPACK_ALIGNMENT, 1));
    KT_GL(GenTextures(1, &m_name));
    glStateBindTexture2D(m_name);
    // A mipmap filter on a texture with a single level would leave it incomplete, and GL would
    // sample it as black.
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        m_numberOfMipmaps == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    // OpenGL ES 2 requires clamping for sizes that are not powers of two.
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));

    // Errors are read here directly (not through KT_GL, whose debug check would consume them).
    clearGLErrors();
    uint32_t width = m_width;
    uint32_t height = m_height;
    for (unsigned level = 0; level < m_numberOfMipmaps; ++level) {
        const KTPVRMipmap& mipmap = m_mipmaps[level];
        if (row.compressed) {
            gl().CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), row.internalFormat,
                                      static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                                      static_cast<GLsizei>(mipmap.length), mipmap.address);
        } else {
            gl().TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(row.internalFormat),
                            static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, row.format, row.type,
                            mipmap.address);
        }
        const GLenum error = gl().GetError();
        if (error != GL_NO_ERROR) {
            engineLog("KTTexturePVR: GL error 0x%04x uploading level %u (%u x %u, %u bytes)", error, level, width,
                      height, mipmap.length);
            // A partly filled texture is dropped, so failure leaves the loader without a name.
            deleteName();
            return false;
        }
        width = std::max<uint32_t>(width >> 1, 1);
        height = std::max<uint32_t>(height >> 1, 1);
    }
    return true;
}

// Loads through a temporary loader and copies its results only on success; a failed load leaves
// this texture's current name and size in place.
bool KTTexture2D::initWithPVRFile(const char* path) {
    KTTexturePVR* loader = new KTTexturePVR();
    const bool ok = loader->initWithContentsOfFile(path);
    if (ok) {
        // Must come before release() below, or the loader's destructor would delete the name this
        // texture has just taken.
        loader->setKeepName(true);
        if (m_name) glStateDeleteTexture(m_name);
        m_name = loader->getName();
        m_pixelsWide = loader->getWidth();
        m_pixelsHigh = loader->getHeight();
        m_contentSize = KTSize(static_cast<float>(m_pixelsWide), static_cast<float>(m_pixelsHigh));
        // The image fills the whole GL texture, so its coordinates run to 1 on both axes.
        m_maxS = 1.f;
        m_maxT = 1.f;
        m_pixelFormat = loader->getFormat();
        m_hasPremultipliedAlpha = pvrImagesHavePremultipliedAlpha();
        m_hasMipmaps = loader->getNumberOfMipmaps() > 1;
        setShaderProgram(nullptr);  // the plain textured program, when first asked for
    }
    loader->release();
    return ok;
}

}  // namespace kite
