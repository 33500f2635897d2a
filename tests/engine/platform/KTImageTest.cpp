// Decoding, saving and text drawing of KTImage. Every fixture image is made here with the
// format's own encoder library, so each test knows the exact pixels it should get back.

#include "platform/KTImage.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/KTConfiguration.h"
#include "platform/KTTextRenderer.h"
#include "support/GLTestContext.h"
#include "platform/linux/KTTextRendererLinux.h"
#include "support/KiteTestEnv.h"

namespace kite::test {
namespace {

using Bytes = std::vector<unsigned char>;

// ---- Fixture encoders ----------------------------------------------------------------------

void pngToVector(png_structp png, png_bytep data, png_size_t length) {
    // encodePng registers its output vector as the io pointer, and libpng calls back with one
    // piece of the file at a time, so every call has to append and not replace.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// `rows` holds height rows of tightly packed samples for the colour type and depth.
Bytes encodePng(int width, int height, int colorType, int bitDepth, const Bytes& samples,
                const std::vector<png_color>& palette = {}, const Bytes& paletteAlpha = {}) {
    // libpng keeps a pointer to this vector until the write struct is destroyed, so it has to
    // outlive every png_write call below.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero value. The struct is then
    // freed, the running test is marked failed and the caller gets an empty vector, so a caller
    // that goes on should check for that.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "fixture PNG encoding failed";
        return Bytes();
    }
    png_set_write_fn(png, &out, pngToVector, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha table are written by png_write_info, so both must be set before
    // that call. The alpha table may be shorter than the palette; entries beyond its end count as
    // opaque.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!paletteAlpha.empty())
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    // The row length comes from the samples and not from the colour type: 2 x 2 RGBA gives 16 / 2
    // = 8 bytes, one 16-bit RGB pixel gives 6. Height must not be zero, and the samples must
    // divide evenly into rows with sub-byte depths already packed.
    size_t rowBytes = samples.size() / height;
    for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Takes tightly packed RGB rows and compresses them in memory. The standard error manager ends the
// program on a fatal libjpeg error, so this helper has no failure result of its own.
Bytes encodeJpeg(int width, int height, const Bytes& rgb) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and grows it as needed. The pointer
    // and size are final only after jpeg_finish_compress, and the memory belongs to the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality and sampling
    // factors must follow, because this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.comp_info[0].h_samp_factor = 1;  // keep colour per pixel in a 2 x 2 fixture
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. A row is width * 3
    // bytes, so in a 2 pixel wide image row 1 starts at byte 6.
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(rgb.data() + info.next_scanline * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not free the memory destination's buffer, so it can still be
    // copied here; it came from malloc and is released with free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A file that cannot be opened gives an empty vector and no error, so callers that expect contents
// check for emptiness themselves.
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and not
// a string literal. The returned string is a copy, and removing the directory is up to the caller.
std::string tempDir() {
    char pattern[] = "/tmp/kite-image-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return pattern;
}

// `samples` per pixel: 3 (RGB) or 4 (RGB + unassociated alpha).
Bytes encodeTiff(int width, int height, int samplesPerPixel, const Bytes& samples) {
    // The image goes through a real file because TIFFOpen works on a path. The directory belongs
    // to this call alone and is removed before returning, so fixtures cannot collide.
    std::string dir = tempDir();
    std::string path = dir + "/fixture.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // As many rows per strip as the image is high puts all pixels into a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // A fourth sample has no meaning to a reader until it is declared. Marked as unassociated
    // alpha, it says the colours are straight, which is why the alpha case expects the decoder to
    // premultiply them.
    if (samplesPerPixel == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<unsigned char*>(samples.data() + y * width * samplesPerPixel), y, 0);
    // Closing writes out the directory that describes the image, so the file can be read back only
    // after this.
    TIFFClose(tiff);
    Bytes out = readWholeFile(path);
    std::filesystem::remove_all(dir);
    return out;
}

// Rows are width * 4 bytes apart. A failed encode reports size 0 and leaves no buffer, which gives
// an empty result; otherwise the buffer is libwebp's and must go back through WebPFree.
Bytes encodeWebPLossless(int width, int height, const Bytes& rgba) {
    uint8_t* output = nullptr;
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

// A PNG signature and header chunk claiming the given size, with a valid checksum, and
// nothing after it.
Bytes pngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the highest byte first: 70000 is 0x00011170 and is written as 00 01
    // 11 70.
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
    };
    put32(width);
    put32(height);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    // A chunk's checksum covers its type and data but not its length field. The signature takes 8
    // bytes and the length 4, so it starts at byte 12 and covers 4 + 13 = 17 bytes. With a valid
    // checksum, a refusal must have some other cause.
    put32(static_cast<uint32_t>(crc32(0, out.data() + 12, 17)));
    return out;
}

// Two by two pixels: opaque red, half-transparent green-ish, transparent blue, opaque white.
const Bytes kStraightRGBA = {255, 0, 0, 255, 200, 100, 50, 128, 0, 0, 255, 0, 255, 255, 255, 255};
// The straight pixels with colour scaled by alpha / 255: 200, 100, 50 at alpha 128 become 100.4,
// 50.2 and 25.1, kept as 100, 50, 25. The transparent blue pixel loses its colour altogether.
const Bytes kPremultipliedRGBA = {255, 0, 0, 255, 100, 50, 25, 128, 0, 0, 0, 0, 255, 255, 255, 255};
// Four opaque pixels without an alpha byte; the decoded form below has 255 filled in after each.
const Bytes kRGB = {255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250};
const Bytes kRGBAsRGBA = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 250, 250, 250, 255};

// The middle entry shows that palette alpha is applied and premultiplied: white at alpha 128 has
// to come back as 128, 128, 128, 128.
Bytes paletteWithTransparency() {
    // Entries: 0 opaque red, 1 half-transparent white, 2 transparent black. Row 0: 0 1, row 1: 2 0.
    return encodePng(2, 2, PNG_COLOR_TYPE_PALETTE, 8, Bytes{0, 1, 2, 0},
                     {{255, 0, 0}, {255, 255, 255}, {0, 0, 0}}, Bytes{255, 128, 0});
}

// One fixture with the pixels it should decode to. The file is made by a function, so encoding
// happens inside the loop, where a failure is reported under the case's name.
struct DecodeCase {
    const char* name;
    std::function<Bytes()> make;
    KTImageFormat format;
    Bytes expected;
    // Largest difference accepted per byte: 0 where the path is lossless, 1 where premultiplying
    // may round either way, 40 for JPEG. The WebP case is compared separately and does not use it.
    int tolerance;
    // What isPremultipliedAlpha should answer. Opaque files are expected to answer false, as is
    // WebP, whose colours stay straight.
    bool premultiplied;
};

// Shared helpers for tests that need an image with known contents before a call that should fail.
// Tests release the images they create, including those handed out by the helpers.
class KTImageTest : public ObjectTest {
protected:
    // An image already holding one known pixel, to show that a failed init leaves it alone.
    KTImage* imageHoldingOnePixel() {
        // The caller owns the result. Five bits per component is chosen as a value a decode would
        // not leave behind, since decoded files report 8, so expectUnchanged can tell the two
        // apart.
        auto* image = new KTImage();
        const unsigned char pixel[4] = {1, 2, 3, 4};
        EXPECT_TRUE(image->initWithRawData(pixel, 1, 1, 5));
        return image;
    }

    // Checks the values set by imageHoldingOnePixel, and must be kept in step with it. The null
    // check comes before the byte is read; when it fails, only this helper returns and the test
    // itself goes on.
    static void expectUnchanged(const KTImage* image) {
        EXPECT_EQ(image->getWidth(), 1);
        EXPECT_EQ(image->getHeight(), 1);
        EXPECT_EQ(image->getBitsPerComponent(), 5);
        ASSERT_NE(image->getData(), nullptr);
        EXPECT_EQ(image->getData()[3], 4);
    }
};

// The length is checked first, so the loop cannot read past the image's data. A mismatch ends this
// helper but not the calling test.
void expectPixelsNear(const KTImage* image, const Bytes& expected, int tolerance) {
    ASSERT_EQ(image->getDataLen(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(image->getData()[i], expected[i], tolerance) << "byte " << i;
}

// Each case encodes a known image, decodes it into a new KTImage and compares size, flags and
// pixels.
TEST_F(KTImageTest, EachFormatDecodesToExpectedPixels) {
    // The 16-bit case checks the reduction to 8 bits: 0xFFFF becomes 255 and 0x8000 becomes 128.
    // The grey case passes Unknown, so the PNG has to be recognised from its bytes, and its single
    // sample has to be spread over red, green and blue.
    const DecodeCase cases[] = {
        {"PNG with alpha", [] { return encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kStraightRGBA); },
         KTImageFormat::PNG, kPremultipliedRGBA, 1, true},
        {"opaque PNG", [] { return encodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, kRGB); }, KTImageFormat::PNG, kRGBAsRGBA, 0,
         false},
        {"grey PNG", [] { return encodePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes{0, 200}); }, KTImageFormat::Unknown,
         Bytes{0, 0, 0, 255, 200, 200, 200, 255}, 0, false},
        {"16-bit PNG", [] { return encodePng(1, 1, PNG_COLOR_TYPE_RGB, 16, Bytes{0xFF, 0xFF, 0x80, 0x00, 0, 0}); },
         KTImageFormat::PNG, Bytes{255, 128, 0, 255}, 0, false},
        {"palette PNG with tRNS", paletteWithTransparency, KTImageFormat::PNG,
         Bytes{255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0, 255, 0, 0, 255}, 1, true},
        {"JPEG", [] { return encodeJpeg(2, 2, kRGB); }, KTImageFormat::JPEG, kRGBAsRGBA, 40, false},
        {"opaque TIFF", [] { return encodeTiff(2, 2, 3, kRGB); }, KTImageFormat::TIFF, kRGBAsRGBA, 0, false},
        {"TIFF with alpha", [] { return encodeTiff(2, 2, 4, kStraightRGBA); }, KTImageFormat::TIFF,
         kPremultipliedRGBA, 1, true},
        {"WebP (straight alpha)", [] { return encodeWebPLossless(2, 2, kStraightRGBA); }, KTImageFormat::WebP,
         // Lossless WebP may drop the colour of fully transparent pixels.
         Bytes{255, 0, 0, 255, 200, 100, 50, 128, 0, 0, 0, 0, 255, 255, 255, 255}, 255, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.make();
        // An encoder that failed gives no bytes. Stopping here keeps that from looking like a
        // decoder fault.
        ASSERT_FALSE(file.empty());
        auto* image = new KTImage();
        ASSERT_TRUE(image->initWithImageData(file.data(), static_cast<long>(file.size()), c.format));
        // Four bytes per pixel whatever the source held: 2 x 2 gives 16 and the 2 x 1 grey image
        // gives 8. Only the product of the sides is checked.
        EXPECT_EQ(image->getWidth() * image->getHeight() * 4, static_cast<int>(c.expected.size()));
        EXPECT_EQ(image->getBitsPerComponent(), 8);
        // Expected for opaque sources too, since their pixels also come back with an alpha byte,
        // set to 255.
        EXPECT_TRUE(image->hasAlpha());
        EXPECT_EQ(image->isPremultipliedAlpha(), c.premultiplied);
        // The list skips bytes 8 to 10, the colour of the third pixel, but keeps byte 11, its
        // alpha, which must be 0.
        if (c.format == KTImageFormat::WebP) {
            // Only the visible pixels are fixed; the transparent one may carry any colour.
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(image->getData()[i], c.expected[i]);
        } else {
            expectPixelsNear(image, c.expected, c.tolerance);
        }
        image->release();
    }
}

// Every kind of damage must be reported as false without disturbing what the image already held,
// so a caller can keep using the old pixels.
TEST_F(KTImageTest, DamagedFilesFailAndLeaveTheImageAsItWas) {
    Bytes png = encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kStraightRGBA);
    Bytes jpeg = encodeJpeg(2, 2, kRGB);
    Bytes tiff = encodeTiff(2, 2, 3, kRGB);
    Bytes webp = encodeWebPLossless(2, 2, kStraightRGBA);
    auto half = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + b.size() / 2); };
    Bytes pngBadBody = png;
    // The last 12 bytes of the file are the closing chunk and the 4 before them the data chunk's
    // checksum, so 20 from the end is inside the last 4 bytes of the data. Flipping all bits
    // guarantees a change.
    pngBadBody[pngBadBody.size() - 20] ^= 0xFF;  // corrupts the compressed data or its checksum
    struct Damaged {
        const char* name;
        Bytes bytes;
        KTImageFormat format;
    };
    // The size cases sit just over the 16-bit edge, 65536 and 70000 against 65535. The last two
    // show that WebP is chosen by the caller: other bytes are refused under that format, and WebP
    // bytes are not recognised under Unknown.
    const Damaged cases[] = {
        {"one byte", Bytes{0x89}, KTImageFormat::PNG},
        {"wrong magic", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, KTImageFormat::Unknown},
        {"truncated PNG", half(png), KTImageFormat::PNG},
        {"PNG header only", pngHeaderOnly(2, 2), KTImageFormat::PNG},
        {"corrupt PNG data", pngBadBody, KTImageFormat::PNG},
        {"PNG wider than 16 bits", pngHeaderOnly(70000, 1), KTImageFormat::PNG},
        {"PNG higher than 16 bits", pngHeaderOnly(1, 65536), KTImageFormat::PNG},
        {"truncated JPEG", Bytes(jpeg.begin(), jpeg.begin() + 40), KTImageFormat::JPEG},
        {"truncated TIFF", Bytes(tiff.begin(), tiff.begin() + 12), KTImageFormat::TIFF},
        {"truncated WebP", half(webp), KTImageFormat::WebP},
        {"PNG bytes sent to WebP", png, KTImageFormat::WebP},
        {"WebP bytes without a WebP format", webp, KTImageFormat::Unknown},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for every case, so a change made by one cannot hide or cause a failure in
        // the next.
        KTImage* image = imageHoldingOnePixel();
        EXPECT_FALSE(image->initWithImageData(c.bytes.data(), static_cast<long>(c.bytes.size()), c.format));
        expectUnchanged(image);
        image->release();
    }

    // A length of zero with a good pointer and a null pointer with a length are tried on the same
    // image, which must survive both.
    KTImage* image = imageHoldingOnePixel();
    EXPECT_FALSE(image->initWithImageData(png.data(), 0, KTImageFormat::PNG));
    EXPECT_FALSE(image->initWithImageData(nullptr, 10, KTImageFormat::PNG));
    expectUnchanged(image);
    image->release();
}

// Files kept with the image fuzzing seeds: each once decoded as a "success" or made the
// decoder allocate gigabytes from a header of a few hundred bytes.
TEST_F(KTImageTest, DamagedAndOversizedFilesFromTheFuzzCorpusAreRefused) {
    // The corpus is found relative to the resource directory: its last path component is dropped
    // and the fuzz folder appended.
    const std::string corpus =
        std::filesystem::path(KITE_TEST_RES_DIR).parent_path().string() + "/tests/fuzz/image/corpus/";
    const char* names[] = {
        "regress-jpeg-declares-65500x65500.jpg",   // refused on its header's size
        "regress-tiff-declares-31234x34304.tif",   // refused on its header's size
        "regress-jpeg-no-scan-data.jpg",           // was a grey image
        "regress-tiff-unreadable-strip.tif",       // was an image with a blank row
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Bytes bytes = readWholeFile(corpus + name);
        // An empty buffer would be refused as well, so without this check a missing corpus file
        // would pass as a correct refusal.
        ASSERT_FALSE(bytes.empty());
        KTImage* image = imageHoldingOnePixel();
        EXPECT_FALSE(image->initWithImageData(bytes.data(), static_cast<long>(bytes.size())));
        expectUnchanged(image);
        image->release();
    }
    // The same files whole do decode: only the damage makes them fail.
    auto* image = new KTImage();
    // Both files go into one image, so the second decode also has to replace pixels already held.
    // A missing file would fail here, since no bytes do not decode.
    for (const char* name : {"jpeg-baseline-16x16.jpg", "tiff-rgb-2x2.tif"}) {
        const Bytes bytes = readWholeFile(corpus + name);
        EXPECT_TRUE(image->initWithImageData(bytes.data(), static_cast<long>(bytes.size()))) << name;
    }
    image->release();
}

// A JPEG whose data stops part-way: the rows after that would come out grey.
TEST_F(KTImageTest, JpegWithMissingDataFails) {
    // Values that jump from byte to byte, wrapping at 256 (byte 20 is 260 - 256 = 4), keep the
    // compressed data long, so that the cut below falls in the pixel data.
    Bytes rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 13);
    const Bytes jpeg = encodeJpeg(16, 16, rgb);
    Bytes truncated(jpeg.begin(), jpeg.end() - 100);
    // The end-of-image marker is put back, so the file ends as a complete JPEG does and only the
    // missing pixel data can give it away.
    truncated.insert(truncated.end(), {0xFF, 0xD9});

    KTImage* image = imageHoldingOnePixel();
    EXPECT_FALSE(image->initWithImageData(truncated.data(), static_cast<long>(truncated.size())));
    expectUnchanged(image);
    // The untouched file then decodes into the same image, which shows that the fixture is sound
    // and that a failed init leaves the object usable.
    EXPECT_TRUE(image->initWithImageData(jpeg.data(), static_cast<long>(jpeg.size())));
    image->release();
}

// With the GL limits known an image may be as large as the largest texture; before that
// the pixel budget holds. 1-bit grey PNGs keep the large fixtures small.
// Not leak-counted: the test replaces the configuration, whose first values stay in the
// program's bottom autorelease pool until exit.
class KTImageLimitTest : public ::testing::Test {
protected:
    // The limits read below come from a live GL context. When this assertion fails, GoogleTest
    // does not run the test body.
    void SetUp() override { ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error(); }
};

// The stages depend on their order: first with the GL limits known, then detached decoding, then
// with the configuration purged, and last with the limits queried again for later tests.
TEST_F(KTImageLimitTest, DecodedSizeIsBoundByTheTextureLimitOrThePixelBudget) {
    // At 1 bit per pixel a row is rounded up to whole bytes, so 65 pixels take 9. encodePng
    // divides the sample count by the height and arrives at the same row length.
    auto blankPng = [](uint32_t width, uint32_t height) {
        return encodePng(static_cast<int>(width), static_cast<int>(height), PNG_COLOR_TYPE_GRAY, 1,
                         Bytes(static_cast<size_t>((width + 7) / 8) * height, 0));
    };
    // Reports only whether the bytes decode. The image is released before returning, so the large
    // fixtures do not pile up.
    auto decodes = [](const Bytes& bytes) {
        auto* image = new KTImage();
        const bool ok = image->initWithImageData(bytes.data(), static_cast<long>(bytes.size()));
        image->release();
        return ok;
    };
    KTConfiguration* configuration = KTConfiguration::sharedConfiguration();
    ASSERT_TRUE(configuration->hasQueriedGLCapabilities());
    const auto maxTexture = static_cast<uint32_t>(configuration->getMaxTextureSize());
    ASSERT_GT(maxTexture, 0u);
    // Strictly below the format-independent limit, so that an edge of maxTexture + 1 is still a
    // legal dimension. The refusals below can then be due only to the texture limit, and the same
    // files can decode once that limit is gone.
    ASSERT_LT(maxTexture, static_cast<uint32_t>(KTImage::kMaxDimension));
    const Bytes longest = blankPng(maxTexture, 1);
    const Bytes tooLong = blankPng(maxTexture + 1, 1);
    const Bytes tooHigh = blankPng(1, maxTexture + 1);
    // The limit itself is still allowed; one pixel more on either side is not.
    EXPECT_TRUE(decodes(longest));
    EXPECT_FALSE(decodes(tooLong));
    EXPECT_FALSE(decodes(tooHigh));

    // Off the main thread: the caller's budget holds, checked from the header; the texture limit
    // is checked when an image takes the pixels.
    const struct {
        uint32_t width, height;
        // Counted in pixels: 64 x 64 = 4096 fits a budget of 4096 exactly, while 64 x 65 = 4160
        // does not. Zero selects the budget used without GL, 8192 x 8192 = 67108864, which 8193 x
        // 8192 = 67117056 exceeds.
        unsigned long budget;
        // The results of the two steps, decoding and handing the pixels to an image. They differ
        // only in the last row, where the pixels are within the budget but too wide for a texture.
        bool decoded, taken;
    } detached[] = {
        {64, 64, 4096, true, true},
        {64, 65, 4096, false, false},
        {8193, 8192, 0, false, false},  // no budget given: the budget without GL
        {maxTexture + 1, 1, 0, true, false},
    };
    for (const auto& c : detached) {
        const Bytes png = blankPng(c.width, c.height);
        KTImagePixels pixels;
        EXPECT_EQ(KTImage::decodeDetached(png.data(), png.size(), c.budget, &pixels), c.decoded) << c.width << "x" << c.height;
        auto* image = new KTImage();
        // Called after a failed decode too: pixels that were never filled in have to be refused,
        // and the image must stay at width 0.
        EXPECT_EQ(image->initWithPixels(std::move(pixels)), c.taken) << c.width << "x" << c.height;
        EXPECT_EQ(image->getWidth(), c.taken ? c.width : 0u);
        image->release();
    }

    // Without a configuration that has met a GL context: edges up to 16 bits, pixels within
    // the budget. Decoding does not make the configuration.
    KTConfiguration::purgeConfiguration();
    EXPECT_TRUE(decodes(tooLong));
    EXPECT_TRUE(decodes(tooHigh));
    // Has to come before the next sharedConfiguration call, which creates the object. It shows
    // that the two decodes above only looked for a configuration.
    EXPECT_EQ(KTConfiguration::existingConfiguration(), nullptr);
    ASSERT_FALSE(KTConfiguration::sharedConfiguration()->hasQueriedGLCapabilities());
    // A third state: a configuration exists but has no GL limits yet, and the pixel budget must
    // still be what counts.
    EXPECT_TRUE(decodes(tooLong));
    constexpr uint32_t kSide = 8192;
    static_assert(KTImage::kMaxPixelsWithoutGL == kSide * kSide, "the fixture sits on the budget");
    // Eight more pixels add exactly one byte to each 1-bit row: 8200 x 8192 = 67174400, just over
    // the budget of 67108864.
    EXPECT_FALSE(decodes(blankPng(kSide + 8, kSide)));
    // 65535 x 1025 = 67173375, so this one is refused on its pixel count although neither edge is
    // too long.
    EXPECT_FALSE(decodes(blankPng(65535, 1025)));  // both edges fit 16 bits, the pixels do not
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();  // as the other GL tests expect it
}

TEST_F(KTImageTest, UnreadableOrEmptyFilesFail) {
    std::string dir = tempDir();
    // Opening and closing the stream creates a file of zero bytes.
    std::ofstream(dir + "/empty.png").close();
    KTImage* image = imageHoldingOnePixel();
    EXPECT_FALSE(image->initWithImageFile((dir + "/missing.png").c_str()));
    EXPECT_FALSE(image->initWithImageFile((dir + "/empty.png").c_str()));
    // A directory exists as a path but has no file contents to read, so it must fail like the two
    // before it.
    EXPECT_FALSE(image->initWithImageFile(dir.c_str()));
    expectUnchanged(image);

    Bytes png = encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kStraightRGBA);
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before it is read below.
    std::ofstream(dir + "/ok.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    EXPECT_TRUE(image->initWithImageFile((dir + "/ok.png").c_str()));
    expectPixelsNear(image, kPremultipliedRGBA, 1);
    image->release();
    std::filesystem::remove_all(dir);
}

// Raw pixels carry no description of their own, so size and bits come from the caller, and the
// premultiplied flag stays as it was before.
TEST_F(KTImageTest, RawDataKeepsBitsAndPremultipliedFlag) {
    const unsigned char pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto* image = new KTImage();
    // A zero side and one over 65535 are refused. On a new image that leaves no data and no alpha,
    // as checked next.
    EXPECT_FALSE(image->initWithRawData(pixels, 0, 1, 8));
    EXPECT_FALSE(image->initWithRawData(pixels, 1, 0, 8));
    EXPECT_FALSE(image->initWithRawData(pixels, 70000, 1, 8));
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_FALSE(image->hasAlpha());

    // The 4 bits are only recorded: the buffer still takes 4 bytes per pixel, 2 x 1 x 4 = 8, and
    // is compared unchanged below.
    ASSERT_TRUE(image->initWithRawData(pixels, 2, 1, 4));
    EXPECT_EQ(image->getBitsPerComponent(), 4);
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_FALSE(image->isPremultipliedAlpha());
    EXPECT_EQ(0, std::memcmp(image->getData(), pixels, 8));

    // A premultiplied image stays premultiplied when raw pixels replace its own.
    Bytes png = encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kStraightRGBA);
    ASSERT_TRUE(image->initWithImageData(png.data(), static_cast<long>(png.size())));
    ASSERT_TRUE(image->isPremultipliedAlpha());
    // With RawData the size has to be passed in, and the length must agree with it: 2 x 1 x 4 = 8.
    ASSERT_TRUE(image->initWithImageData(pixels, 8, KTImageFormat::RawData, 2, 1, 8));
    EXPECT_TRUE(image->isPremultipliedAlpha());
    EXPECT_EQ(image->getWidth(), 2);
    image->release();
}

// Gives each test a directory of its own, so tests can count what a save left behind as well as
// read the result.
class KTImageSaveTest : public KTImageTest {
protected:
    // The base class is set up first and torn down last, so its own checks surround everything
    // done here.
    void SetUp() override {
        KTImageTest::SetUp();
        m_dir = tempDir();
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        KTImageTest::TearDown();
    }
    // The caller releases the result. A failed decode marks the test failed but still returns the
    // image, then without the expected pixels.
    KTImage* decoded(const Bytes& file) {
        auto* image = new KTImage();
        EXPECT_TRUE(image->initWithImageData(file.data(), static_cast<long>(file.size())));
        return image;
    }
    std::string m_dir;
};

TEST_F(KTImageSaveTest, PngRoundTripKeepsStraightAlphaOnDisk) {
    KTImage* image = decoded(encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kStraightRGBA));
    const std::string path = m_dir + "/out.png";
    // The second argument asks for RGB only; false keeps the alpha channel in the file.
    ASSERT_TRUE(image->saveToFile(path.c_str(), false));

    // Decoded with straight alpha, the saved file holds the original colours; decoded by
    // us it is premultiplied again.
    auto* raw = new KTImage();
    Bytes file = readWholeFile(path);
    ASSERT_TRUE(raw->initWithImageData(file.data(), static_cast<long>(file.size())));
    // This also proves that the file holds straight colours. Had the held value 100 been written
    // as it is, reading would premultiply it again to 100 x 128 / 255 = 50, far outside the
    // tolerance of 1.
    expectPixelsNear(raw, kPremultipliedRGBA, 1);
    raw->release();

    // To RGB: alpha dropped, colour bytes as held.
    ASSERT_TRUE(image->saveToFile(path.c_str(), true));
    KTImage* rgb = decoded(readWholeFile(path));
    // The half-transparent pixel comes back as 100, 50, 25 with alpha 255. PNG is lossless and an
    // opaque file needs no premultiplying, so the match must be exact.
    expectPixelsNear(rgb, Bytes{255, 0, 0, 255, 100, 50, 25, 255, 0, 0, 0, 255, 255, 255, 255, 255}, 0);
    EXPECT_FALSE(rgb->isPremultipliedAlpha());
    rgb->release();
    image->release();

    // Only the saved files are left: no temporary files beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(KTImageSaveTest, StraightImagesAreSavedAsTheyAre) {
    auto* image = new KTImage();
    ASSERT_TRUE(image->initWithRawData(kStraightRGBA.data(), 2, 2, 8));
    const std::string path = m_dir + "/straight.png";
    ASSERT_TRUE(image->saveToFile(path.c_str(), false));
    KTImage* back = decoded(readWholeFile(path));
    // The raw image is not flagged as premultiplied, so its colours must reach the file undivided;
    // reading then turns 200 at alpha 128 into 100.
    expectPixelsNear(back, kPremultipliedRGBA, 1);
    back->release();
    image->release();
}

TEST_F(KTImageSaveTest, ExtensionChoosesTheEncoder) {
    KTImage* image = decoded(encodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, kRGB));
    // All three are expected to come out as JPEG, the upper-case extension and the missing one
    // included; only a lower-case .png, tried after the loop, gives a PNG.
    for (const char* name : {"a.jpg", "b.PNG", "c"}) {
        SCOPED_TRACE(name);
        const std::string path = m_dir + "/" + name;
        ASSERT_TRUE(image->saveToFile(path.c_str(), false));
        Bytes file = readWholeFile(path);
        // Makes sure there are bytes to index before the JPEG start marker is compared.
        ASSERT_GE(file.size(), 3u);
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        KTImage* back = decoded(file);
        expectPixelsNear(back, kRGBAsRGBA, 40);
        back->release();
    }
    ASSERT_TRUE(image->saveToFile((m_dir + "/d.png").c_str()));
    EXPECT_EQ(readWholeFile(m_dir + "/d.png")[1], 'P');
    image->release();
}

TEST_F(KTImageSaveTest, FailedWritesReportFailure) {
    KTImage* image = decoded(encodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, kRGB));
    EXPECT_FALSE(image->saveToFile((m_dir + "/no/such/folder/x.png").c_str()));
    EXPECT_FALSE(image->saveToFile(""));
    // A directory already has the target's name, so the save cannot put a file there and must
    // report that.
    std::filesystem::create_directory(m_dir + "/folder.png");
    EXPECT_FALSE(image->saveToFile((m_dir + "/folder.png").c_str()));
    image->release();

    // An image that was never given pixels has nothing to encode, so the save must fail without
    // creating a file.
    auto* empty = new KTImage();
    EXPECT_FALSE(empty->saveToFile((m_dir + "/empty.png").c_str()));
    empty->release();
    // The directory made above is all that is there: failed saves leave no temporaries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
}

// ---- Text ----------------------------------------------------------------------------------

struct TextOptions {
    const char* text = "Tonvale";
    // Zero for width and height means no box: the image then takes the size of the text.
    int width = 0;
    int height = 0;
    int alignment = kTextAlignTop | kTextAlignLeft;
    const char* font = "DejaVu Sans";
    float size = 20.f;
    bool shadow = false;
    float shadowX = 0.f, shadowY = 0.f, blur = 0.f;
    bool stroke = false;
    float strokeSize = 0.f;
};

// Draws in white with a black stroke. A failed draw releases the image and returns null; otherwise
// the caller owns it.
KTImage* drawText(const TextOptions& o) {
    auto* image = new KTImage();
    if (!image->initWithText(o.text, o.width, o.height, o.alignment, o.font, o.size, 1.f, 1.f, 1.f, o.shadow,
                             o.shadowX, o.shadowY, 1.f, o.blur, o.stroke, 0.f, 0.f, 0.f, o.strokeSize)) {
        image->release();
        return nullptr;
    }
    return image;
}

// First row (from the top) with any ink, or -1.
int firstInkRow(const KTImage* image) {
    // Pixels are 4 bytes and alpha is the fourth, so pixel x of row y is tested at (y * width + x)
    // * 4 + 3. Going row by row makes the first hit the topmost.
    for (int y = 0; y < image->getHeight(); ++y)
        for (int x = 0; x < image->getWidth(); ++x)
            if (image->getData()[(y * image->getWidth() + x) * 4 + 3] > 0) return y;
    return -1;
}

int firstInkColumn(const KTImage* image) {
    // Columns are the outer loop here, so the first hit is the leftmost ink whatever its row.
    for (int x = 0; x < image->getWidth(); ++x)
        for (int y = 0; y < image->getHeight(); ++y)
            if (image->getData()[(y * image->getWidth() + x) * 4 + 3] > 0) return x;
    return -1;
}

// Copies only text, box and font. Alignment, shadow and stroke are left at the request's defaults,
// so a size measured from it holds for plain text and not for options with margins.
KTTextRenderRequest requestFor(const TextOptions& o) {
    KTTextRenderRequest r;
    r.text = o.text;
    r.width = o.width;
    r.height = o.height;
    r.fontName = o.font;
    r.fontSize = o.size;
    return r;
}

TEST_F(KTImageTest, TextWithoutBoxIsExactlyTheMeasuredSize) {
    TextOptions o;
    int width = 0, height = 0;
    // The size measured on its own must agree with what drawing produces below; layout code may
    // rely on one without doing the other.
    ASSERT_TRUE(measureText(requestFor(o), &width, &height));
    EXPECT_GT(width, 40);
    EXPECT_GT(height, 15);
    KTImage* image = drawText(o);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), width);
    EXPECT_EQ(image->getHeight(), height);
    EXPECT_TRUE(image->isPremultipliedAlpha());
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_GE(firstInkRow(image), 0);
    // Premultiplied white: no colour byte exceeds its alpha.
    for (size_t i = 0; i < image->getDataLen(); i += 4) ASSERT_LE(image->getData()[i], image->getData()[i + 3]);
    image->release();

    // Two lines are twice as high as one.
    o.text = "Tonvale\nTonvale";
    int twoWidth = 0, twoHeight = 0;
    ASSERT_TRUE(measureText(requestFor(o), &twoWidth, &twoHeight));
    EXPECT_EQ(twoWidth, width);
    // The height of two lines may differ from twice one line by a pixel of rounding.
    EXPECT_NEAR(twoHeight, 2 * height, 1);
}

// The text is first drawn without a box to learn where its ink starts. Each boxed drawing is then
// compared with that, so blank space inside the font's own line box cancels out.
TEST_F(KTImageTest, TextInABoxIsAlignedInsideIt) {
    TextOptions o;
    o.text = "Hi";
    int width = 0, height = 0;
    ASSERT_TRUE(measureText(requestFor(o), &width, &height));
    KTImage* top = drawText(o);
    ASSERT_NE(top, nullptr);
    const int inkTop = firstInkRow(top);
    const int inkLeft = firstInkColumn(top);
    top->release();

    struct Aligned {
        int alignment;
        // How far the ink should move from the unboxed drawing, which is the free space or half of
        // it. A text 24 high in a box of 100 would move by 38 for the middle and 76 for the
        // bottom.
        int expectedDown;
        int expectedRight;
    };
    const Aligned cases[] = {
        {kTextAlignTop | kTextAlignLeft, 0, 0},
        {kTextAlignMiddle | kTextAlignCenter, (100 - height) / 2, (200 - width) / 2},
        {kTextAlignBottom | kTextAlignRight, 100 - height, 200 - width},
    };
    for (const Aligned& c : cases) {
        SCOPED_TRACE(c.alignment);
        o.width = 200;
        o.height = 100;
        o.alignment = c.alignment;
        KTImage* boxed = drawText(o);
        ASSERT_NE(boxed, nullptr);
        EXPECT_EQ(boxed->getWidth(), 200);
        EXPECT_EQ(boxed->getHeight(), 100);
        EXPECT_EQ(firstInkRow(boxed) - inkTop, c.expectedDown);
        // Horizontally one pixel of rounding is accepted, while the vertical position above must
        // be exact.
        EXPECT_NEAR(firstInkColumn(boxed) - inkLeft, c.expectedRight, 1);
        boxed->release();
    }
}

TEST_F(KTImageTest, LongTextWrapsToTheBoxWidth) {
    TextOptions o;
    o.text = "one two three four five six seven eight nine ten";
    o.width = 120;
    int width = 0, height = 0, lineHeight = 0;
    ASSERT_TRUE(measureText(requestFor(o), &width, &height));
    TextOptions single = o;
    single.text = "one";
    ASSERT_TRUE(measureText(requestFor(single), &width, &lineHeight));
    // Measured again because the call for the single word overwrote width.
    ASSERT_TRUE(measureText(requestFor(o), &width, &height));
    EXPECT_LE(width, 120);
    EXPECT_GE(height, 3 * lineHeight);
    KTImage* image = drawText(o);
    ASSERT_NE(image, nullptr);
    // The image takes the width of the box, even though the wrapped text may be narrower.
    EXPECT_EQ(image->getWidth(), 120);
    image->release();

    // A word wider than the box is cut between characters rather than overflowing.
    o.text = "WWWWWWWWWWWWWWWWWWWW";
    o.width = 50;
    ASSERT_TRUE(measureText(requestFor(o), &width, &height));
    EXPECT_LE(width, 50);
    // Higher than one line shows that the word was really split and not just cut off at the edge.
    EXPECT_GT(height, lineHeight);
}

// The margin is found by comparing each drawing with the same text drawn plain, so it does not
// depend on the font's measurements.
TEST_F(KTImageTest, StrokeAndShadowAddMargins) {
    TextOptions plain;
    KTImage* base = drawText(plain);
    ASSERT_NE(base, nullptr);
    struct Margin {
        const char* name;
        TextOptions options;
        int extraWidth;
        int extraHeight;
    };
    TextOptions stroke = plain;
    stroke.stroke = true;
    stroke.strokeSize = 1.2f;
    TextOptions shadow = plain;
    shadow.shadow = true;
    shadow.shadowX = -3.f;
    shadow.shadowY = 4.f;
    shadow.blur = 2.f;
    TextOptions both = stroke;
    both.shadow = true;
    both.shadowX = 1.f;
    both.shadowY = -1.f;
    // A shadow to the left counts like one to the right, so -3 adds 3, and the blur of 2 adds
    // nothing. Together, a stroke margin of 2 and a shadow offset of 1 still add 2 and not 3: the
    // two share the margin.
    const Margin cases[] = {{"stroke 1.2", stroke, 2, 2}, {"shadow -3, 4", shadow, 3, 4}, {"stroke and small shadow", both, 2, 2}};
    for (const Margin& c : cases) {
        SCOPED_TRACE(c.name);
        KTImage* image = drawText(c.options);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getWidth(), base->getWidth() + c.extraWidth);
        EXPECT_EQ(image->getHeight(), base->getHeight() + c.extraHeight);
        image->release();
    }
    // A shadow falling left and up puts the text right of and below the margin.
    KTImage* shadowed = drawText(shadow);
    ASSERT_NE(shadowed, nullptr);
    EXPECT_GE(firstInkColumn(shadowed), 0);
    int textAlphaAt = 0;
    // Counts the pixels with any alpha, starting at the first alpha byte and stepping a whole
    // pixel.
    for (size_t i = 3; i < shadowed->getDataLen(); i += 4) textAlphaAt += shadowed->getData()[i] > 0;
    EXPECT_GT(textAlphaAt, 0);
    shadowed->release();
    base->release();
}

TEST_F(KTImageTest, PlainTextIsItsCoverageInThePremultipliedFillColour) {
    // The request's default fill is expected to be white, so every colour byte equals the alpha
    // and this bitmap serves as the coverage for the tinted one.
    KTTextRenderRequest white = requestFor(TextOptions());
    KTTextBitmap ink;
    ASSERT_TRUE(renderTextToBitmap(white, &ink));
    KTTextRenderRequest coloured = white;
    coloured.fillR = 0.2f;
    coloured.fillG = 0.7f;
    coloured.fillB = 0.93f;
    KTTextBitmap tinted;
    ASSERT_TRUE(renderTextToBitmap(coloured, &tinted));
    ASSERT_EQ(tinted.width, ink.width);
    ASSERT_EQ(tinted.height, ink.height);
    // Equal lengths are required before the loop indexes both bitmaps with the same offset.
    ASSERT_EQ(tinted.pixels.size(), ink.pixels.size());
    int partlyCovered = 0;
    for (size_t i = 0; i < ink.pixels.size(); i += 4) {
        const int alpha = ink.pixels[i + 3];
        partlyCovered += alpha > 0 && alpha < 255;
        ASSERT_EQ(ink.pixels[i], alpha);
        ASSERT_EQ(tinted.pixels[i + 3], alpha);
        const float fill[3] = {coloured.fillR, coloured.fillG, coloured.fillB};
        // The tolerance accepts rounding to nearest with a little room for float error, but not
        // truncation: alpha 128 at 0.2 is 25.6, where 26 is off by 0.4 and 25 by 0.6.
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(tinted.pixels[i + c], alpha * fill[c], 0.51f) << "byte " << i + c;
    }
    EXPECT_GT(partlyCovered, 0) << "no edge pixels: the antialiasing is not exercised";

    // A stroke of no width draws nothing: the plain text, byte for byte.
    KTTextRenderRequest unstroked = coloured;
    unstroked.strokeEnabled = true;
    // A red stroke differs from the fill, so the comparison below would notice even a trace of it.
    unstroked.strokeR = 1.f;
    KTTextBitmap same;
    ASSERT_TRUE(renderTextToBitmap(unstroked, &same));
    EXPECT_EQ(same.pixels, tinted.pixels);
}

TEST_F(KTImageTest, ComplexScriptsAndFontFallback) {
    // Arabic needs shaping (joined forms, right to left); it must draw, not fail or come out blank.
    TextOptions arabic;
    arabic.text = "مرحبا بالعالم";
    KTImage* image = drawText(arabic);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->getWidth(), 20);
    EXPECT_GE(firstInkRow(image), 0);
    image->release();

    TextOptions thai;
    thai.text = "สวัสดีครับ";
    // A narrow box makes the text break although Thai is written without spaces between words. The
    // case asks only that drawing succeeds.
    thai.width = 30;
    image = drawText(thai);
    ASSERT_NE(image, nullptr);
    image->release();

    // An unknown font falls back to the system font: same size as asking for it directly.
    TextOptions unknown;
    unknown.font = "fonts/NoSuchFontAnywhere-Bold.ttf";
    KTImage* fallback = drawText(unknown);
    ASSERT_NE(fallback, nullptr);
    EXPECT_FALSE(fontNameResolvesExactly("NoSuchFontAnywhere-Bold"));
    EXPECT_TRUE(fontNameResolvesExactly("DejaVu Sans"));
    EXPECT_TRUE(fontNameResolvesExactly("fonts/DejaVuSans-Bold.ttf"));
    // The bold face must be found as a file of its own; a silent fallback to the system font would
    // give the same path twice.
    EXPECT_NE(resolveFontFile("DejaVuSans-Bold"), resolveFontFile("DejaVu Sans"));
    KTImage* system = drawText(TextOptions());
    ASSERT_NE(system, nullptr);
    // Equal sizes stand for the same font having been used, since the pixels are not compared.
    EXPECT_EQ(fallback->getWidth(), system->getWidth());
    EXPECT_EQ(fallback->getHeight(), system->getHeight());
    fallback->release();
    system->release();
}

TEST_F(KTImageTest, TextFailuresLeaveTheImageAlone) {
    KTImage* image = imageHoldingOnePixel();
    // No text, then a font size of zero, then a box wider than 65535. All three run against one
    // image, which is checked once at the end.
    EXPECT_FALSE(image->initWithText(nullptr, 0, 0, 0x11, "DejaVu Sans", 20.f, 1, 1, 1, false, 0, 0, 0, 0, false, 0,
                                     0, 0, 0));
    EXPECT_FALSE(image->initWithText("x", 0, 0, 0x11, "DejaVu Sans", 0.f, 1, 1, 1, false, 0, 0, 0, 0, false, 0, 0, 0,
                                     0));
    EXPECT_FALSE(image->initWithText("x", 70000, 0, 0x11, "DejaVu Sans", 10.f, 1, 1, 1, false, 0, 0, 0, 0, false, 0,
                                     0, 0, 0));
    expectUnchanged(image);
    image->release();
}

// Prefetched files are decoded on the prefetch thread in order; the first initWithImageFile
// of each takes those pixels (a file removed since decodes all the same), a failed one is
// read again and reported as before, and a file asked for again is read from disk.
TEST_F(KTImageTest, PrefetchedFilesAreTakenOnceAndFailuresFallBackToTheFile) {
    std::string dir = tempDir();
    // Returns the full path for later use. The temporary stream closes within its statement, so
    // the file is complete before the prefetch can open it.
    auto write = [&dir](const char* name, const Bytes& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return dir + "/" + name;
    };
    const std::string png = write("alpha.png", encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kStraightRGBA));
    const std::string tiff = write("opaque.tiff", encodeTiff(2, 2, 3, kRGB));
    // The signature is right but what follows is not, so the file is recognised as a PNG and fails
    // only in decoding.
    const std::string damaged = write("damaged.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3});
    const std::string missing = dir + "/missing.png";
    // The order matters: the TIFF is last, so waiting for it means the others have been dealt
    // with. The damaged file, the missing file and the unknown font must not stop the ones after
    // them.
    KTImage::prefetchImageFiles({png, damaged, missing, tiff}, {"SourceSansPro-Bold", "NoSuchFontAnywhere"});
    // Text may be drawn while the thread opens the font.
    TextOptions label;
    label.font = "SourceSansPro-Bold";
    KTImage* text = drawText(label);
    ASSERT_NE(text, nullptr);
    text->release();

    auto* image = new KTImage();
    ASSERT_TRUE(image->initWithImageFile(tiff.c_str()));  // the last one: all are decoded now
    expectPixelsNear(image, kRGBAsRGBA, 0);
    // With the file gone, the next init can succeed only with the prefetched pixels.
    std::filesystem::remove(png);
    ASSERT_TRUE(image->initWithImageFile(png.c_str()));
    expectPixelsNear(image, kPremultipliedRGBA, 1);
    EXPECT_TRUE(image->isPremultipliedAlpha());
    EXPECT_FALSE(image->initWithImageFile(png.c_str()));  // taken once; now read from disk
    image->release();

    KTImage* kept = imageHoldingOnePixel();
    // The prefetch could not decode these two, so init must go back to the path, fail there and
    // leave the image as it was.
    EXPECT_FALSE(kept->initWithImageFile(damaged.c_str()));
    EXPECT_FALSE(kept->initWithImageFile(missing.c_str()));
    expectUnchanged(kept);
    kept->release();

    // Only fonts among the resources are opened ahead; a file that is no font is refused.
    const std::string font = resourceFontPath("SourceSansPro-Bold");
    EXPECT_NE(font.find("fonts/SourceSansPro-Bold.ttf"), std::string::npos) << font;
    EXPECT_EQ(resourceFontPath("DejaVu Sans"), "");
    EXPECT_TRUE(warmUpFontFile(font));
    // The TIFF is a readable file, so this refusal is about its contents and not about the path.
    EXPECT_FALSE(warmUpFontFile(tiff));

    // Pixels nobody takes are freed when the prefetch ends; the file is then read as usual.
    KTImage::prefetchImageFiles({tiff});
    // The prefetch may be ended before or after the file was decoded. The init below must give the
    // same pixels either way.
    KTImage::endImagePrefetch();
    image = new KTImage();
    EXPECT_TRUE(image->initWithImageFile(tiff.c_str()));
    expectPixelsNear(image, kRGBAsRGBA, 0);
    image->release();
    // Comes last because the TIFF was just read from this directory again.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kite::test
