/*
 * Turns raw pixels, decoded images, strips of image rows or text into one GL texture. Text is
 * first drawn into an image, images and strips meet in uploadImagePixels to be converted, and
 * initWithData does the upload for all of them. Because initWithData resets the per-texture facts
 * (premultiplied flag, mipmap flag, text ink rows, shader program), the callers set their own
 * values only after it succeeds. The default alpha format is shared by the whole process and is
 * read at each image upload.
 */
#include "renderer/KTTexture2D.h"

#include "base/KTConfiguration.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "platform/KTImage.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTDirector.h"

namespace kite {

namespace {

// Read when an image is converted, so a change affects later uploads and leaves existing textures
// as they are.
KTTexturePixelFormat s_defaultAlphaPixelFormat = KTTexturePixelFormat::RGBA8888;
bool s_pvrHavePremultipliedAlpha = false;

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// Zero would pass that test, so it is ruled out first.
[[maybe_unused]] bool isPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

KTTexture2D::KTTexture2D() = default;

KTTexture2D::~KTTexture2D() {
    KT_SAFE_RELEASE(m_shaderProgram);
    if (m_name) glStateDeleteTexture(m_name);
}

bool KTTexture2D::initWithData(const void* data, KTTexturePixelFormat format, unsigned pixelsWide,
                               unsigned pixelsHigh, const KTSize& contentSizeInPixels) {
    // The format is checked before anything changes, so an unknown one leaves an existing texture
    // and its fields intact.
    const unsigned bitsPerPixel = bitsPerPixelForFormat(format);
    if (bitsPerPixel == 0) {
        engineLog("KTTexture2D: unknown pixel format %d", static_cast<int>(format));
        return false;
    }
    m_textInkAbove = m_textInkBelow = 0;
    // The product is widened before the division, as 32 bits times a very large width would wrap
    // in 32-bit arithmetic. A 16-bit format 5 pixels wide gives 80 / 8 = 10 bytes.
    const unsigned bytesPerRow = static_cast<unsigned>(static_cast<unsigned long long>(bitsPerPixel) * pixelsWide / 8);
    // Unpack alignment is context-wide GL state that earlier uploads may have changed. It has to
    // suit this row length, or GL would expect padding that tightly packed rows don't have.
    KT_GL(PixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentForRowBytes(bytesPerRow)));

    if (m_name) {
        glStateDeleteTexture(m_name);
        m_name = 0;
    }
    KT_GL(GenTextures(1, &m_name));
    glStateBindTexture2D(m_name);
    // GL's initial minification filter uses mipmaps, and a texture with only level 0 would be
    // incomplete under it, so a filter without mipmaps is set here.
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));

    uint32_t glFormat = 0;
    uint32_t glType = 0;
    // A format with no GL equivalent skips the upload, yet the texture keeps its new name, the
    // fields below are filled in and the result is still true.
    if (glFormatForPixelFormat(format, &glFormat, &glType)) {
        KT_GL(TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), static_cast<GLsizei>(pixelsWide),
                         static_cast<GLsizei>(pixelsHigh), 0, glFormat, glType, data));
    }

    m_contentSize = contentSizeInPixels;
    m_pixelsWide = pixelsWide;
    m_pixelsHigh = pixelsHigh;
    m_pixelFormat = format;
    // The share of the texture that holds content: 100 content pixels in a 128-pixel width give
    // 0.78125. A zero side gives 0 instead of a division by zero.
    m_maxS = pixelsWide ? contentSizeInPixels.width / static_cast<float>(pixelsWide) : 0.f;
    m_maxT = pixelsHigh ? contentSizeInPixels.height / static_cast<float>(pixelsHigh) : 0.f;
    m_hasPremultipliedAlpha = false;
    m_hasMipmaps = false;
    setShaderProgram(nullptr);  // the plain textured program, when first asked for
    return true;
}

bool KTTexture2D::initWithImage(KTImage* image) {
    if (!image) {
        engineLog("KTTexture2D: no image to make a texture from");
        return false;
    }
    // The limit is read from GL once a context exists; a texture is the first to need it
    // when nothing has asked yet.
    KTConfiguration* configuration = KTConfiguration::withGLCapabilities();
    const unsigned maxSize = static_cast<unsigned>(configuration->getMaxTextureSize());
    const unsigned width = image->getWidth();
    const unsigned height = image->getHeight();
    if (width > maxSize || height > maxSize) {
        engineLog("KTTexture2D: image of %u x %u is larger than the maximum texture size %u", width, height, maxSize);
        return false;
    }
    return convertAndUploadImage(image, width, height);
}

bool KTTexture2D::convertAndUploadImage(KTImage* image, unsigned width, unsigned height) {
    return uploadImagePixels(image, image->getData(), width, height);
}

bool KTTexture2D::initWithImageRows(KTImage* image, unsigned firstRow, unsigned rowCount) {
    if (!image || !image->getData()) {
        engineLog("KTTexture2D: no image to make a strip from");
        return false;
    }
    const unsigned width = image->getWidth();
    const unsigned height = image->getHeight();
    // Testing firstRow first keeps height - firstRow from wrapping, and comparing with that
    // difference avoids a sum that could overflow. With 100 rows and firstRow 90, a rowCount of 10
    // passes and 11 is refused.
    if (rowCount == 0 || firstRow >= height || rowCount > height - firstRow) {
        engineLog("KTTexture2D: rows %u to %u are not inside an image of %u rows", firstRow, firstRow + rowCount, height);
        return false;
    }
    const unsigned maxSize = static_cast<unsigned>(KTConfiguration::withGLCapabilities()->getMaxTextureSize());
    // The limit applies to the strip's height, not the whole image's: with a limit of 4096, 1000
    // rows of a 10000-row image pass if the width fits.
    if (width > maxSize || rowCount > maxSize) {
        engineLog("KTTexture2D: a strip of %u x %u is larger than the maximum texture size %u", width, rowCount, maxSize);
        return false;
    }
    // Decoded images hold 4 bytes a pixel, rows tightly packed.
    const unsigned char* rows = image->getData() + static_cast<size_t>(firstRow) * width * 4;
    return uploadImagePixels(image, rows, width, rowCount);
}

bool KTTexture2D::uploadImagePixels(KTImage* image, const unsigned char* source, unsigned width, unsigned height) {
    const KTTexturePixelFormat format =
        pixelFormatForImage(image->hasAlpha(), image->getBitsPerComponent(), s_defaultAlphaPixelFormat);
    const size_t pixelCount = static_cast<size_t>(width) * height;
    // The cast only lets one pointer stand for either the image's own pixels or a converted copy;
    // the image's pixels are not written through it. A null source skips conversion and reaches
    // initWithData as null, which allocates the texture without filling it.
    unsigned char* pixels = const_cast<unsigned char*>(source);
    bool converted = false;
    if (source && pixelCount) {
        pixels = convertRGBA8888Pixels(source, pixelCount, format, &converted);
        if (!pixels) {
            engineLog("KTTexture2D: cannot convert %u x %u pixels to format %d", width, height, static_cast<int>(format));
            return false;
        }
    }
    const bool ok = initWithData(pixels, format, width, height, KTSize(static_cast<float>(width), static_cast<float>(height)));
    // Only a converted copy belongs to this method; otherwise the pointer still refers to the
    // image's memory. The copy is freed before the result is tested, so a failed upload doesn't
    // leak it.
    if (converted) delete[] pixels;
    if (!ok) return false;
    // Has to follow initWithData, which clears the flag.
    m_hasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

// Combines a vertical code in the high hex digit with a horizontal one in the low digit: centre
// and centre give 0x33, right and top give 0x12. A horizontal value other than 0 or 1 counts as
// right, while an unknown vertical value is refused.
int KTTexture2D::textAlignmentCode(int horizontalAlignment, int verticalAlignment) {
    int vertical;
    switch (verticalAlignment) {
        case 0: vertical = 0x10; break;
        case 1: vertical = 0x30; break;
        case 2: vertical = 0x20; break;
        default: return -1;
    }
    const int horizontal = horizontalAlignment == 0 ? 0x1 : horizontalAlignment == 1 ? 0x3 : 0x2;
    return vertical | horizontal;
}

bool KTTexture2D::initWithString(const char* text, const KTFontDefinition& definition) {
    const int alignment = textAlignmentCode(definition.horizontalAlignment, definition.verticalAlignment);
    if (alignment < 0) {
        engineLog("KTTexture2D: vertical text alignment %d is not 0, 1 or 2", definition.verticalAlignment);
        return false;
    }
    const bool shadow = definition.shadowEnabled;
    const bool stroke = definition.strokeEnabled;
    KTImage* image = new KTImage();
    // Shadow and stroke values are passed as zero when their switch is off, so leftover settings
    // in the definition have no effect. Colour bytes are scaled from 0-255 to 0-1.
    bool ok = image->initWithText(
        text, static_cast<int>(definition.dimensions.width), static_cast<int>(definition.dimensions.height), alignment,
        definition.fontName.c_str(), static_cast<float>(definition.fontSize), definition.fillColor.r / 255.f,
        definition.fillColor.g / 255.f, definition.fillColor.b / 255.f, shadow,
        shadow ? definition.shadowOffset.width : 0.f, shadow ? definition.shadowOffset.height : 0.f,
        shadow ? definition.shadowOpacity : 0.f, shadow ? definition.shadowBlur : 0.f, stroke,
        stroke ? definition.strokeColor.r / 255.f : 0.f, stroke ? definition.strokeColor.g / 255.f : 0.f,
        stroke ? definition.strokeColor.b / 255.f : 0.f, stroke ? definition.strokeSize : 0.f);
    if (ok) ok = initWithImage(image);
    if (ok) {
        // Copied after the upload because initWithData zeroes both counts, and before the release
        // because the image may not outlive it.
        m_textInkAbove = image->textInkAbove();
        m_textInkBelow = image->textInkBelow();
    }
    image->release();
    return ok;
}

KTSize KTTexture2D::getContentSize() const {
    // The director may not exist yet (textures made during start-up or in tools); the scale
    // is 1 until it does.
    const float scale = KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getContentScaleFactor() : 1.f;
    return KTSize(m_contentSize.width / scale, m_contentSize.height / scale);
}

// Fills the mutable cache from a const getter, retaining the program so that setShaderProgram or
// the destructor can release it. Before an init has given the texture a GL name, the result is
// null unless a program was set.
KTGLProgram* KTTexture2D::getShaderProgram() const {
    // Only a texture drawn by itself needs a program, so it is looked up (and built) then.
    if (!m_shaderProgram && m_name) {
        m_shaderProgram = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture);
        KT_SAFE_RETAIN(m_shaderProgram);
    }
    return m_shaderProgram;
}

void KTTexture2D::setShaderProgram(KTGLProgram* program) {
    // Retaining before releasing keeps the program alive when the same one is set again and this
    // texture holds its last reference.
    KT_SAFE_RETAIN(program);
    KT_SAFE_RELEASE(m_shaderProgram);
    m_shaderProgram = program;
}

void KTTexture2D::setTexParameters(const KTTextureParams& params) {
    KT_ASSERT((isPowerOfTwo(m_pixelsWide) && isPowerOfTwo(m_pixelsHigh)) ||
                  (params.wrapS == GL_CLAMP_TO_EDGE && params.wrapT == GL_CLAMP_TO_EDGE),
              "a texture whose sides are not powers of two needs clamp-to-edge wrapping");
    glStateBindTexture2D(m_name);
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter)));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter)));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS)));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT)));
}

void KTTexture2D::setNearestFiltering() {
    // TexParameteri acts on whichever texture is bound, so this one must be bound first.
    glStateBindTexture2D(m_name);
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST));
    KT_GL(TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
}

void KTTexture2D::setDefaultAlphaPixelFormat(KTTexturePixelFormat format) { s_defaultAlphaPixelFormat = format; }

KTTexturePixelFormat KTTexture2D::defaultAlphaPixelFormat() { return s_defaultAlphaPixelFormat; }

void KTTexture2D::setPVRImagesHavePremultipliedAlpha(bool premultiplied) { s_pvrHavePremultipliedAlpha = premultiplied; }

bool KTTexture2D::pvrImagesHavePremultipliedAlpha() { return s_pvrHavePremultipliedAlpha; }

}  // namespace kite
