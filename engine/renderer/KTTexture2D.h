#pragma once
// KTTexture2D: one GL ES 2-D texture and the facts drawing classes need about it (size in
// pixels, useful content size, largest texture coordinates, pixel format, premultiplied
// alpha, the program that draws it).
//
// Textures are made from raw pixels, from a decoded KTImage (converted on the way into the
// pixel format chosen for it) or from text. The texture owns its GL name from a successful
// init until it is destroyed, and retains its shader program.
//
// Main (GL) thread only; every init needs a current GL context.

#include <string>

#include "base/KTGeometry.h"
#include "base/KTObject.h"
#include "base/KTTypes.h"
#include "renderer/KTGL.h"
#include "renderer/KTTexturePixelFormat.h"

namespace kite {

class KTGLProgram;
class KTImage;

// The older spelling of the pixel-format codes.
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_RGBA8888 = KTTexturePixelFormat::RGBA8888;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_RGB888 = KTTexturePixelFormat::RGB888;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_RGB565 = KTTexturePixelFormat::RGB565;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_A8 = KTTexturePixelFormat::A8;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_I8 = KTTexturePixelFormat::I8;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_AI88 = KTTexturePixelFormat::AI88;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_RGBA4444 = KTTexturePixelFormat::RGBA4444;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_RGB5A1 = KTTexturePixelFormat::RGB5A1;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_PVRTC4 = KTTexturePixelFormat::PVRTC4;
inline constexpr KTTexturePixelFormat kKTTexture2DPixelFormat_PVRTC2 = KTTexturePixelFormat::PVRTC2;

// The argument of setTexParameters: GL enums.
struct KTTextureParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};

// How labels ask for text to be drawn into a texture.
struct KTFontDefinition {
    std::string fontName;
    int fontSize = 0;
    int horizontalAlignment = 1;  // 0 left, 1 centre, 2 right
    int verticalAlignment = 0;    // 0 top, 1 centre, 2 bottom
    KTSize dimensions;            // 0 x 0: as large as the text
    KTColor3B fillColor{255, 255, 255};
    bool shadowEnabled = false;
    KTSize shadowOffset;
    float shadowBlur = 0.f;
    float shadowOpacity = 0.f;
    bool strokeEnabled = false;
    KTColor3B strokeColor{0, 0, 0};
    float strokeSize = 0.f;
};

class KTTexture2D : public KTObject {
public:
    KTTexture2D();
    ~KTTexture2D() override;

    // Uploads `data` (may be null for an empty texture) of `format`, tightly packed rows, as
    // a pixelsWide x pixelsHigh texture with linear filtering and clamp-to-edge wrapping.
    // PVRTC formats upload nothing here. A texture that already had a GL name gives it up.
    [[nodiscard]] bool initWithData(const void* data, KTTexturePixelFormat format, unsigned pixelsWide,
                                    unsigned pixelsHigh, const KTSize& contentSizeInPixels);

    // False for a null image or one wider or higher than the GL maximum texture size;
    // otherwise converts and uploads it.
    [[nodiscard]] bool initWithImage(KTImage* image);

    // Chooses the pixel format for the image (the default alpha format for images with
    // alpha; RGB888, or RGB565 under 8 bits per component, for the others), converts the
    // pixels, uploads them and takes the image's premultiplied flag. False when the
    // converted copy cannot be allocated.
    [[nodiscard]] bool convertAndUploadImage(KTImage* image, unsigned width, unsigned height);

    // The same for rowCount rows of the image from firstRow (0 is the top) alone, as a texture
    // of the image's width and rowCount rows: a strip of a picture too large to upload in one
    // frame. False when the rows are not all inside the image or the image is wider than the
    // GL maximum texture size.
    [[nodiscard]] bool initWithImageRows(KTImage* image, unsigned firstRow, unsigned rowCount);

    // Loads a PVR file (versions 2 and 3, plain, KTZ-compressed or gzipped) with all its
    // mipmap levels; defined with the PVR loader (KTTexturePVR.cpp).
    [[nodiscard]] bool initWithPVRFile(const char* path);
    // ETC files are recognised but cannot load on this platform: always false.
    [[nodiscard]] bool initWithETCFile(const char* path);

    // Draws `text` with the definition into an image and uploads it. False for a vertical
    // alignment outside 0-2 or when the text cannot be drawn or uploaded.
    [[nodiscard]] bool initWithString(const char* text, const KTFontDefinition& definition);
    // A texture drawn from text: the rows (pixels) at its top and bottom that hold ink reaching
    // past the text's box (KTTextBitmap); 0 for other textures. KTSpriteFrame::createWhole
    // shows such a texture with the box as the sprite's size.
    int getTextInkAbove() const { return m_textInkAbove; }
    int getTextInkBelow() const { return m_textInkBelow; }

    // The alignment code handed to KTImage::initWithText for the definition's alignments,
    // or -1 for a vertical alignment outside 0-2.
    static int textAlignmentCode(int horizontalAlignment, int verticalAlignment);

    virtual KTTexturePixelFormat getPixelFormat() const { return m_pixelFormat; }
    virtual unsigned getPixelsWide() const { return m_pixelsWide; }
    virtual unsigned getPixelsHigh() const { return m_pixelsHigh; }
    virtual GLuint getName() const { return m_name; }
    virtual float getMaxS() const { return m_maxS; }
    virtual void setMaxS(float maxS) { m_maxS = maxS; }
    virtual float getMaxT() const { return m_maxT; }
    virtual void setMaxT(float maxT) { m_maxT = maxT; }
    // Content size in points (pixels divided by the director's content scale factor).
    virtual KTSize getContentSize() const;
    // The program that draws the texture by itself; the plain textured one unless another was set.
    virtual KTGLProgram* getShaderProgram() const;
    // Retains the new program and releases the old one.
    virtual void setShaderProgram(KTGLProgram* program);

    const KTSize& getContentSizeInPixels() const { return m_contentSize; }
    bool hasPremultipliedAlpha() const { return m_hasPremultipliedAlpha; }
    bool hasMipmaps() const { return m_hasMipmaps; }

    // Binds the texture on unit 0 and sets min filter, mag filter, wrap S, wrap T. A texture
    // whose sides are not powers of two must use clamp-to-edge wrapping.
    void setTexParameters(const KTTextureParams& params);
    // Nearest filtering (nearest-mipmap-nearest minification when there are mipmaps).
    void setNearestFiltering();

    // The format chosen for images with alpha (RGBA8888 at start).
    static void setDefaultAlphaPixelFormat(KTTexturePixelFormat format);
    static KTTexturePixelFormat defaultAlphaPixelFormat();
    // Whether textures loaded from PVR files carry premultiplied alpha (false at start).
    static void setPVRImagesHavePremultipliedAlpha(bool premultiplied);
    static void PVRImagesHavePremultipliedAlpha(bool premultiplied) { setPVRImagesHavePremultipliedAlpha(premultiplied); }
    static bool pvrImagesHavePremultipliedAlpha();

protected:
    // Converts width x height pixels of the image starting at `source` and uploads them.
    [[nodiscard]] bool uploadImagePixels(KTImage* image, const unsigned char* source, unsigned width, unsigned height);

    KTTexturePixelFormat m_pixelFormat = KTTexturePixelFormat::RGBA8888;
    unsigned m_pixelsWide = 0;
    unsigned m_pixelsHigh = 0;
    GLuint m_name = 0;
    float m_maxS = 0.f;
    float m_maxT = 0.f;
    KTSize m_contentSize;
    bool m_hasPremultipliedAlpha = false;
    bool m_hasMipmaps = false;
    int m_textInkAbove = 0;
    int m_textInkBelow = 0;
    mutable KTGLProgram* m_shaderProgram = nullptr;  // retained; looked up on first use
};

}  // namespace kite
