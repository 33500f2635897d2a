#pragma once
// Texture pixel formats: their codes, GL upload parameters and the conversion from the
// engine's 4-byte R, G, B, A image pixels into each format.
//
// The codes are stored in files and settings, so their order never changes.

#include <cstddef>
#include <cstdint>

namespace kite {

enum class KTTexturePixelFormat : int {
    RGBA8888 = 0,
    RGB888 = 1,
    RGB565 = 2,
    A8 = 3,
    I8 = 4,
    AI88 = 5,
    RGBA4444 = 6,
    RGB5A1 = 7,
    PVRTC4 = 8,
    PVRTC2 = 9,
};

// Bits one pixel takes in GL memory (the compressed formats give their per-pixel rate);
// 0 for a code outside the table.
unsigned bitsPerPixelForFormat(KTTexturePixelFormat format);

// The GL upload format and type of an uncompressed format (codes 0-7). False for the
// compressed formats and for codes outside the table; the outputs are then untouched.
bool glFormatForPixelFormat(KTTexturePixelFormat format, uint32_t* glFormat, uint32_t* glType);

// GL_UNPACK_ALIGNMENT for rows of this many bytes: the largest of 8, 4, 2, 1 that divides it.
int unpackAlignmentForRowBytes(unsigned rowBytes);

// The format a decoded image is uploaded in: the default alpha format when the image has
// alpha; otherwise RGB565 when it has fewer than 8 bits per component, else RGB888.
KTTexturePixelFormat pixelFormatForImage(bool hasAlpha, int bitsPerComponent, KTTexturePixelFormat defaultAlphaFormat);

// Converts `pixelCount` pixels of 4-byte R, G, B, A into `format`, tightly packed. The
// source is always read 4 bytes per pixel, whether or not the image has alpha.
//
// Returns `rgba` itself when the format is RGBA8888 (or one with no conversion: PVRTC),
// otherwise a new buffer the caller owns and frees with delete[]; `*converted` tells
// which. Null (and *converted false) when the copy cannot be allocated.
//
// I8 takes the luminance (0.299 R + 0.587 G + 0.114 B); AI88 that luminance followed by
// the alpha byte.
unsigned char* convertRGBA8888Pixels(const unsigned char* rgba, size_t pixelCount, KTTexturePixelFormat format,
                                     bool* converted);

}  // namespace kite
