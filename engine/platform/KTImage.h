#pragma once
// A decoded bitmap in memory: 4 bytes per pixel in R, G, B, A order, rows top to bottom.
//
// Images come from files or memory (PNG, JPEG, TIFF, WebP), from raw R, G, B, A pixels or
// from text drawn with a font, and can be written back as PNG or JPEG. Textures are made
// from them (KTTexture2D::initWithImage).
//
// Ownership: the image owns its pixel buffer and frees it when destroyed. Callers make an
// image with `new KTImage()`, run one of the `init...` functions, and release it.
//
// Alpha:
// - Every successful init marks the image as having alpha (the pixels are always 4 bytes).
// - PNG, JPEG and TIFF decodes carry premultiplied colour when the file has an alpha
//   channel, and are marked so. A PNG palette or colour-key transparency chunk (tRNS)
//   counts as an alpha channel: the transparent entries become real alpha values and the
//   image is premultiplied like any other PNG with alpha. Opaque files keep alpha 255 and
//   are marked not premultiplied.
// - WebP decodes and raw pixels are straight (not premultiplied); raw pixels keep whatever
//   premultiplied flag the image had.
// - Text images are premultiplied.
//
// Saving: PNG keeps straight alpha, as the format defines. A premultiplied image is
// un-premultiplied on the way out: each colour byte becomes round(c * 255 / a), capped at
// 255; a pixel with alpha 0 is written as 0, 0, 0, 0. A straight image is written as it
// is. Saving to RGB (and every JPEG) writes the colour bytes as they are held and drops
// alpha, so a premultiplied image comes out as if drawn over black.
//
// Sizes: width and height are 16-bit. Anything wider or higher than 65535 pixels is
// refused before any pixel memory is allocated. A decoded file must also be an image the
// engine can use: once the GL capabilities are known (KTConfiguration), no edge may be
// longer than the largest texture; before that, the image may hold at most
// kMaxPixelsWithoutGL pixels. The size in the file's header is checked against this before
// the decoder or the image allocates anything for the pixels.
//
// Damage: a file whose pixel data is damaged or ends early fails, even where the decoder
// library would hand back a partly filled image (JPEG corrupt-data warnings, TIFF strips or
// tiles that cannot be read, PNG and WebP data errors).
//
// Failure: every failed init returns false, logs why, and leaves the image exactly as it
// was before the call (size, flags and pixels).

#include <cstddef>
#include <cstdint>

#include <string>
#include <utility>
#include <vector>

#include "base/KTObject.h"

namespace kite {

// Pixels decoded on any thread (KTImage::decodeDetached), owned here until an image takes them
// on the main thread (KTImage::initWithPixels). Move-only; freed when not taken.
struct KTImagePixels {
    unsigned char* pixels = nullptr;  // width x height x 4 bytes, new[]
    int width = 0;
    int height = 0;
    bool premultiplied = false;

    KTImagePixels() = default;
    KTImagePixels(KTImagePixels&& other) noexcept { *this = std::move(other); }
    KTImagePixels& operator=(KTImagePixels&& other) noexcept;
    KTImagePixels(const KTImagePixels&) = delete;
    KTImagePixels& operator=(const KTImagePixels&) = delete;
    ~KTImagePixels() { delete[] pixels; }
};

enum class KTImageFormat : int {
    JPEG = 0,
    PNG = 1,
    TIFF = 2,
    WebP = 3,
    RawData = 4,
    Unknown = 5,
};

class KTImage : public KTObject {
public:
    static constexpr int kMaxDimension = 65535;
    // The pixel budget of a decoded file while no GL context has been queried: 8192 x 8192
    // pixels (256 MiB of RGBA).
    static constexpr unsigned long kMaxPixelsWithoutGL = 8192ul * 8192ul;

    KTImage();
    ~KTImage() override;

    // Reads the whole file through the file utilities and decodes it. `format` only routes
    // (WebP to the WebP decoder); PNG, JPEG and TIFF are told apart from their bytes.
    [[nodiscard]] bool initWithImageFile(const char* path, KTImageFormat format = KTImageFormat::PNG);

    // Starts reading and decoding these PNG, JPEG or TIFF files (names as for
    // initWithImageFile) on a thread of their own, so that the first initWithImageFile of each
    // takes its pixels instead of decoding the file again, waiting for them if they are still
    // being decoded: for the first screen's pictures while the window opens. A file that
    // cannot be read or decoded there is read again by initWithImageFile, which reports it.
    // The thread then opens the resource fonts `fontNames` name (warmUpFontFile), so that the
    // first text drawn with them finds them ready. A new call first ends the earlier prefetch.
    static void prefetchImageFiles(const std::vector<std::string>& names,
                                   const std::vector<std::string>& fontNames = {});
    // Waits for the prefetch thread (it also ends once every file was taken) and frees the
    // pixels no image took.
    static void endImagePrefetch();

    // Decodes `length` bytes (the caller keeps them). RawData copies width x height pixels of
    // 4 bytes; WebP goes to the WebP decoder; every other code to the PNG/JPEG/TIFF decoder.
    [[nodiscard]] bool initWithImageData(const void* data, long length, KTImageFormat format = KTImageFormat::Unknown,
                                         int width = 0, int height = 0, int bitsPerComponent = 8);

    // Decodes a PNG, JPEG, TIFF or WebP file held in memory on any thread: touches no engine
    // object and no GL state. An image of more than maxPixels pixels (0: kMaxPixelsWithoutGL)
    // is refused from its header, before anything is allocated for its pixels. Failures are
    // logged and return false.
    [[nodiscard]] static bool decodeDetached(const unsigned char* data, size_t length, unsigned long maxPixels,
                                             KTImagePixels* out);
    // Main thread: takes the pixels of decodeDetached, once they are checked against the
    // largest texture (the decoding thread could not know it).
    [[nodiscard]] bool initWithPixels(KTImagePixels&& pixels);

    // Copies width x height x 4 bytes. Keeps `bitsPerComponent` and the premultiplied flag.
    [[nodiscard]] bool initWithRawData(const void* data, int width, int height, int bitsPerComponent);

    // Straight-alpha R, G, B, A from a WebP file held in memory.
    [[nodiscard]] bool initWithWebPData(const void* data, long length);

    // Draws `text` with the named font (the system font when it cannot be found) into a
    // premultiplied bitmap. `alignment` holds the vertical alignment in its high nibble
    // (1 top, 3 centre, 2 bottom) and the horizontal one in its low nibble (1 left,
    // 3 centre, 2 right). A width or height of 0 means "as large as the text". Colours are
    // 0..1. Stroke and shadow grow the bitmap by their margins, and ink reaching past the box
    // by the rows it takes (textInkAbove, textInkBelow).
    [[nodiscard]] bool initWithText(const char* text, int width, int height, int alignment, const char* fontName,
                                    float fontSize, float fillR, float fillG, float fillB, bool shadowEnabled,
                                    float shadowOffsetX, float shadowOffsetY, float shadowOpacity, float shadowBlur,
                                    bool strokeEnabled, float strokeR, float strokeG, float strokeB, float strokeSize);

    // Writes a PNG when `path` contains ".png" (case-sensitive), otherwise a JPEG at the best
    // quality, through KTAtomicFile (readable by others). Whoever saves pictures in a folder
    // sweeps it of the temporaries of saves that never finished. True only when the whole file
    // was written. With `folderFd` (a folder held open, KTHeldFolder) `path` is a name in that
    // folder, written through it.
    [[nodiscard]] bool saveToFile(const char* path, bool toRGB = true, int folderFd = -1);
    // The same for width x height x 4 bytes of top-down pixels that no image holds. It touches
    // no engine object, so a worker thread may call it.
    [[nodiscard]] static bool savePixels(const unsigned char* rgba, int width, int height, bool premultiplied,
                                         const char* path, bool toRGB = true, int folderFd = -1);

    virtual uint16_t getWidth() const { return m_width; }
    virtual uint16_t getHeight() const { return m_height; }
    virtual int getBitsPerComponent() const { return m_bitsPerComponent; }

    // The pixels (width x height x 4 bytes), null before a successful init. Owned by the image.
    unsigned char* getData() const { return m_data; }
    size_t getDataLen() const { return static_cast<size_t>(m_width) * m_height * 4; }
    bool hasAlpha() const { return m_hasAlpha; }
    bool isPremultipliedAlpha() const { return m_premultiplied; }
    // An image drawn from text: the rows at its top and bottom that hold ink reaching past the
    // text's box (KTTextBitmap); 0 for other images.
    int textInkAbove() const { return m_textInkAbove; }
    int textInkBelow() const { return m_textInkBelow; }
    // Multiplies straight-alpha colours by their alpha in place, so that the image blends as a
    // premultiplied one; nothing when it already is.
    void premultiplyAlpha();

private:
    // Takes ownership of `pixels` (new[]) and sets every field at once.
    void adopt(unsigned char* pixels, int width, int height, int bitsPerComponent, bool premultiplied);
    bool initWithPlatformData(const unsigned char* data, size_t length);

    uint16_t m_width = 0;
    uint16_t m_height = 0;
    int m_bitsPerComponent = 0;
    unsigned char* m_data = nullptr;
    bool m_hasAlpha = false;
    bool m_premultiplied = false;
    int m_textInkAbove = 0;
    int m_textInkBelow = 0;
};

}  // namespace kite
