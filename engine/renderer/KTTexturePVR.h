#pragma once
// KTTexturePVR: reads a PVR texture file (version 2, tag "PVR!", or version 3), plain or
// wrapped in the engine's KTZ container (".ktz" in the file name) or gzip (".gz"), and
// uploads it with all its mipmap levels.
//
// Every level must lie wholly inside the bytes really read, at most 16 levels are taken,
// and a file with no level at all is refused. PVRTC data loads only where the GL offers
// PVRTC; elsewhere those files are recognised and refused with a log line.
//
// Lifetime: a loader lives only while KTTexture2D::initWithPVRFile runs. The file data is
// freed once uploaded; the GL name passes to the texture (setKeepName), otherwise the
// loader deletes it when destroyed.
//
// Main (GL) thread only.

#include <cstddef>
#include <cstdint>

#include "base/KTObject.h"
#include "renderer/KTTexturePixelFormat.h"

namespace kite {

// One pixel-format row: how a PVR pixel type goes to GL and to the engine.
struct KTPVRPixelFormatInfo {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t bitsPerPixel;
    bool compressed;
    bool alpha;
    KTTexturePixelFormat pixelFormat;
};

// One mipmap level: a pointer into the file data and its length in bytes.
struct KTPVRMipmap {
    const unsigned char* address = nullptr;
    uint32_t length = 0;
};

class KTTexturePVR : public KTObject {
public:
    static constexpr int kMaxMipmapLevels = 16;
    static constexpr size_t kHeaderLength = 52;

    KTTexturePVR();
    ~KTTexturePVR() override;

    // Reads, parses and uploads the file. True on success; on failure the loader logs why
    // and is left with no GL name (the caller still releases it).
    [[nodiscard]] bool initWithContentsOfFile(const char* path);

    // Parse `length` bytes (kept by the caller while the levels are used) into the level
    // table. False when the data is not of that version or is damaged.
    [[nodiscard]] bool unpackV2(const unsigned char* data, size_t length);
    [[nodiscard]] bool unpackV3(const unsigned char* data, size_t length);
    // Uploads the parsed levels into a new GL texture. False on a GL error, for PVRTC data
    // the GL cannot take, or when there is no level.
    [[nodiscard]] bool createGLTexture();

    unsigned getNumberOfMipmaps() const { return m_numberOfMipmaps; }
    // Level addresses point into the file data, which is freed when initWithContentsOfFile
    // returns; only the lengths stay meaningful after it.
    const KTPVRMipmap& getMipmap(unsigned level) const { return m_mipmaps[level]; }
    unsigned getWidth() const { return m_width; }
    unsigned getHeight() const { return m_height; }
    uint32_t getName() const { return m_name; }
    bool hasAlpha() const { return m_hasAlpha; }
    bool hasPremultipliedAlpha() const { return m_hasPremultipliedAlpha; }
    bool isForcePremultipliedAlpha() const { return m_forcePremultipliedAlpha; }
    // Set once the texture object owns the GL name.
    void setKeepName(bool keep) { m_keepName = keep; }
    KTTexturePixelFormat getFormat() const { return m_format; }
    const KTPVRPixelFormatInfo* getPixelFormatInfo() const { return m_pixelFormatInfo; }

private:
    // Fills the level table from `offset`: up to `limit` when `untilLimit`, else exactly
    // `count` levels; every level must end at or before `limit`.
    bool takeLevels(const unsigned char* data, size_t offset, size_t limit, unsigned count, bool untilLimit);
    void deleteName();

    KTPVRMipmap m_mipmaps[kMaxMipmapLevels];
    unsigned m_numberOfMipmaps = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
    uint32_t m_name = 0;
    bool m_hasAlpha = false;
    bool m_hasPremultipliedAlpha = false;
    bool m_forcePremultipliedAlpha = false;
    bool m_keepName = false;
    KTTexturePixelFormat m_format = KTTexturePixelFormat::RGBA8888;
    const KTPVRPixelFormatInfo* m_pixelFormatInfo = nullptr;
};

}  // namespace kite
