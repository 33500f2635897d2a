/*
 * Answers questions about pixel formats with fixed mappings and repacks 4-byte RGBA pixels into
 * the smaller uncompressed formats. The converter picks a small per-pixel function by format and
 * hands it to one of two shared loops, which allocate the output and walk the pixels. One loop
 * writes whole integers for the packed 16-bit formats; the other writes separate bytes. Nothing
 * here keeps state or calls GL.
 */
#include "renderer/KTTexturePixelFormat.h"

#include <GLES2/gl2.h>

#include <new>

namespace kite {

unsigned bitsPerPixelForFormat(KTTexturePixelFormat format) {
    switch (format) {
        case KTTexturePixelFormat::RGBA8888: return 32;
        case KTTexturePixelFormat::RGB888: return 24;
        case KTTexturePixelFormat::RGB565:
        case KTTexturePixelFormat::AI88:
        case KTTexturePixelFormat::RGBA4444:
        case KTTexturePixelFormat::RGB5A1: return 16;
        case KTTexturePixelFormat::A8:
        case KTTexturePixelFormat::I8: return 8;
        case KTTexturePixelFormat::PVRTC4: return 4;
        case KTTexturePixelFormat::PVRTC2: return 2;
    }
    // Reached when an integer outside the listed codes was cast to the enum.
    return 0;
}

// Works on local values and writes the outputs last, so an early return leaves the caller's
// variables alone.
bool glFormatForPixelFormat(KTTexturePixelFormat format, uint32_t* glFormat, uint32_t* glType) {
    uint32_t f = 0;
    uint32_t t = GL_UNSIGNED_BYTE;
    switch (format) {
        case KTTexturePixelFormat::RGBA8888: f = GL_RGBA; break;
        case KTTexturePixelFormat::RGB888: f = GL_RGB; break;
        case KTTexturePixelFormat::RGB565: f = GL_RGB; t = GL_UNSIGNED_SHORT_5_6_5; break;
        case KTTexturePixelFormat::A8: f = GL_ALPHA; break;
        case KTTexturePixelFormat::I8: f = GL_LUMINANCE; break;
        case KTTexturePixelFormat::AI88: f = GL_LUMINANCE_ALPHA; break;
        case KTTexturePixelFormat::RGBA4444: f = GL_RGBA; t = GL_UNSIGNED_SHORT_4_4_4_4; break;
        case KTTexturePixelFormat::RGB5A1: f = GL_RGBA; t = GL_UNSIGNED_SHORT_5_5_5_1; break;
        default: return false;
    }
    *glFormat = f;
    *glType = t;
    return true;
}

// Tests the largest alignment first: 12 bytes give 4, 6 give 2 and 9 give 1. A row of 0 bytes
// gives 8.
int unpackAlignmentForRowBytes(unsigned rowBytes) {
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

KTTexturePixelFormat pixelFormatForImage(bool hasAlpha, int bitsPerComponent, KTTexturePixelFormat defaultAlphaFormat) {
    // Alpha decides first; the bit depth is then ignored.
    if (hasAlpha) return defaultAlphaFormat;
    return bitsPerComponent < 8 ? KTTexturePixelFormat::RGB565 : KTTexturePixelFormat::RGB888;
}

namespace {

// The weights add up to 1000 and the 500 rounds to nearest. For 100, 150, 200 the sum is 140750,
// which becomes 141; white stays 255, so the result fits a byte.
inline uint8_t luminance(const unsigned char* p) {
    return static_cast<uint8_t>((p[0] * 299u + p[1] * 587u + p[2] * 114u + 500u) / 1000u);
}

// Stores each pixel as one integer in the host's byte order, as GL expects for packed 16-bit
// types. The extra byte keeps the request above zero when there are no pixels.
template <typename Pixel, typename Convert>
unsigned char* convertEach(const unsigned char* rgba, size_t pixelCount, Convert convert) {
    auto* out = new (std::nothrow) unsigned char[pixelCount * sizeof(Pixel) + 1];
    if (!out) return nullptr;
    auto* dst = reinterpret_cast<Pixel*>(out);
    for (size_t i = 0; i < pixelCount; ++i) dst[i] = convert(rgba + i * 4);
    return out;
}

// Writes N separate bytes per pixel, so their order in memory is fixed on every host and N may be
// 3.
template <size_t N, typename Convert>
unsigned char* convertBytes(const unsigned char* rgba, size_t pixelCount, Convert convert) {
    auto* out = new (std::nothrow) unsigned char[pixelCount * N + 1];
    if (!out) return nullptr;
    for (size_t i = 0; i < pixelCount; ++i) convert(rgba + i * 4, out + i * N);
    return out;
}

}  // namespace

unsigned char* convertRGBA8888Pixels(const unsigned char* rgba, size_t pixelCount, KTTexturePixelFormat format,
                                     bool* converted) {
    *converted = false;
    unsigned char* out = nullptr;
    switch (format) {
        case KTTexturePixelFormat::RGB565:
            out = convertEach<uint16_t>(rgba, pixelCount, [](const unsigned char* p) {
                // Keeps the top 5, 6 and 5 bits: 255, 128, 0 becomes 0xF800 | 0x0400 = 0xFC00.
                return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            });
            break;
        case KTTexturePixelFormat::RGBA4444:
            out = convertEach<uint16_t>(rgba, pixelCount, [](const unsigned char* p) {
                // Keeps the top four bits of each channel: 255, 128, 64, 255 becomes 0xF84F.
                return static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) | (p[3] >> 4));
            });
            break;
        case KTTexturePixelFormat::RGB5A1:
            out = convertEach<uint16_t>(rgba, pixelCount, [](const unsigned char* p) {
                // Alpha shrinks to its top bit, so 127 turns fully transparent and 128 fully
                // opaque.
                return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | (p[3] >> 7));
            });
            break;
        case KTTexturePixelFormat::A8:
            out = convertBytes<1>(rgba, pixelCount, [](const unsigned char* p, unsigned char* o) { o[0] = p[3]; });
            break;
        case KTTexturePixelFormat::I8:
            out = convertBytes<1>(rgba, pixelCount, [](const unsigned char* p, unsigned char* o) { o[0] = luminance(p); });
            break;
        case KTTexturePixelFormat::AI88:
            out = convertBytes<2>(rgba, pixelCount, [](const unsigned char* p, unsigned char* o) {
                o[0] = luminance(p);
                o[1] = p[3];
            });
            break;
        case KTTexturePixelFormat::RGB888:
            out = convertBytes<3>(rgba, pixelCount, [](const unsigned char* p, unsigned char* o) {
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
            });
            break;
        default:
            // This is the caller's own buffer; *converted stays false so that it is not freed as a
            // copy.
            return const_cast<unsigned char*>(rgba);
    }
    *converted = out != nullptr;
    return out;
}

}  // namespace kite
