// Pixel formats, their conversions and GL uploads of KTTexture2D. The GL tests draw each
// texture over the whole framebuffer and read the pixels back.

#include "renderer/KTTexture2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/KTConfiguration.h"
#include "platform/KTImage.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "support/GLTestContext.h"

namespace kite::test {
namespace {

using Bytes = std::vector<unsigned char>;
using F = KTTexturePixelFormat;

// The helper picks the largest of 8, 4, 2 and 1 that divides the bytes in one row, as GL reads
// rows padded to that alignment. Three RGB888 pixels take 9 bytes and need 1, three RGBA8888
// pixels take 12 and allow 4, four RGB565 pixels take 8 and allow 8. Too large a value would make
// GL skip bytes between rows.
TEST(KTTexturePixelFormatTest, RowAlignmentFollowsBytesPerRow) {
    struct Row {
        F format;
        unsigned width;
        int alignment;
    };
    const Row rows[] = {
        {F::RGBA8888, 3, 4}, {F::RGB888, 3, 1}, {F::RGB565, 4, 8}, {F::RGB565, 3, 2},
        {F::A8, 3, 1},       {F::A8, 8, 8},     {F::AI88, 2, 4},   {F::RGBA4444, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.format));
        EXPECT_EQ(unpackAlignmentForRowBytes(bitsPerPixelForFormat(r.format) * r.width / 8), r.alignment);
    }
    EXPECT_EQ(bitsPerPixelForFormat(F::PVRTC4), 4u);
    // A value outside the known formats yields 0 bits rather than some default size.
    EXPECT_EQ(bitsPerPixelForFormat(static_cast<F>(10)), 0u);
    // The outputs start at 1, a value the failed lookup must leave alone: a compressed format has
    // no plain GL format to report.
    uint32_t format = 1, type = 1;
    EXPECT_FALSE(glFormatForPixelFormat(F::PVRTC2, &format, &type));
    EXPECT_EQ(format, 1u);
}

TEST(KTTexturePixelFormatTest, EachFormatPacksThePixelAsGLExpects) {
    // Two pixels: (200, 100, 50, 128) and (255, 255, 255, 255).
    const Bytes rgba = {200, 100, 50, 128, 255, 255, 255, 255};
    // Packed formats are GL unsigned shorts, read in the machine's own byte order, so the expected
    // bytes are copied from 16-bit values instead of being written out by hand.
    auto bytesOf = [](std::initializer_list<uint16_t> values) {
        Bytes out(values.size() * 2);
        std::memcpy(out.data(), std::data(values), out.size());
        return out;
    };
    struct Case {
        F format;
        Bytes expected;
    };
    // Channels lose their low bits by shifting, without rounding. For RGB565 the first pixel gives
    // 25, 25 and 6, packed as 0xCB26. I8 and AI88 use a weighted grey: (200 * 299 + 100 * 587 + 50
    // * 114 + 500) / 1000 = 124. The single alpha bit of RGB5A1 is set at 128.
    const Case cases[] = {
        {F::RGB565, bytesOf({(200 >> 3) << 11 | (100 >> 2) << 5 | (50 >> 3), 0xFFFF})},
        {F::RGBA4444, bytesOf({(200 >> 4) << 12 | (100 >> 4) << 8 | (50 >> 4) << 4 | (128 >> 4), 0xFFFF})},
        {F::RGB5A1, bytesOf({(200 >> 3) << 11 | (100 >> 3) << 6 | (50 >> 3) << 1 | 1, 0xFFFF})},
        {F::A8, Bytes{128, 255}},
        {F::I8, Bytes{124, 255}},
        {F::AI88, Bytes{124, 128, 255, 255}},
        // Opaque or not, RGB888 is packed three bytes a pixel from the 4-byte source.
        {F::RGB888, Bytes{200, 100, 50, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        bool converted = false;
        // When `converted` comes back true the result is a new array that belongs to the caller,
        // hence the delete[] below.
        unsigned char* out = convertRGBA8888Pixels(rgba.data(), 2, c.format, &converted);
        ASSERT_TRUE(converted);
        EXPECT_EQ(Bytes(out, out + c.expected.size()), c.expected);
        delete[] out;
    }
    // RGBA8888 needs no conversion: the source pointer itself comes back and must not be freed.
    // The flag starts true so that the check proves it was cleared.
    bool converted = true;
    EXPECT_EQ(convertRGBA8888Pixels(rgba.data(), 2, F::RGBA8888, &converted), rgba.data());
    EXPECT_FALSE(converted);
}

TEST(KTTexturePixelFormatTest, ImagesChooseTheirFormat) {
    // The last argument is the format wanted for images with alpha. Without alpha it is ignored
    // here, and the bits per channel decide: 8 gives RGB888, 5 gives RGB565.
    EXPECT_EQ(pixelFormatForImage(true, 8, F::RGBA4444), F::RGBA4444);
    EXPECT_EQ(pixelFormatForImage(false, 8, F::RGBA4444), F::RGB888);
    EXPECT_EQ(pixelFormatForImage(false, 5, F::RGBA8888), F::RGB565);

    struct Alignment {
        int horizontal, vertical, code;
    };
    // The high hex digit is the vertical alignment and the low one the horizontal, with 0, 1 and 2
    // coded as 1, 3 and 2. So horizontal 2 with vertical 1 is 0x32. A value outside 0 to 2 on
    // either axis gives -1.
    const Alignment codes[] = {{0, 0, 0x11}, {1, 1, 0x33}, {2, 2, 0x22}, {2, 1, 0x32}, {1, 0, 0x13}, {0, 3, -1}, {1, -1, -1}};
    for (const Alignment& a : codes) EXPECT_EQ(KTTexture2D::textAlignmentCode(a.horizontal, a.vertical), a.code);
}

// ---- With a GL context ---------------------------------------------------------------------

class KTTexture2DTest : public GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        GLTestContext::makeCurrent();
        // The shader cache lives for the whole process: made before the leak count starts.
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        GLTest::SetUp();
        // The default format is static and shared by the whole process, so it is saved here and
        // put back in TearDown; otherwise one test's choice would leak into the next.
        m_savedFormat = KTTexture2D::defaultAlphaPixelFormat();
    }
    void TearDown() override {
        KTTexture2D::setDefaultAlphaPixelFormat(m_savedFormat);
        GLTest::TearDown();
    }

    static void drawFullScreen(KTTexture2D* texture) { GLTestContext::drawTextureFullScreen(texture); }

    // The colour drawn at the centre of image pixel (column, row) of a 2 x 2 texture.
    static Bytes drawnPixel(int column, int row) {
        std::vector<uint8_t> p = GLTestContext::cellPixel(column, row);
        return Bytes(p.begin(), p.end());
    }

    // Without alpha bits the framebuffer reads back as opaque whatever was drawn, so callers must
    // leave the alpha channel out of their comparison.
    static bool framebufferHasAlpha() {
        GLint bits = 0;
        KT_GL(GetIntegerv(GL_ALPHA_BITS, &bits));
        return bits > 0;
    }

    // TearDown runs even when SetUp stops at its first assertion, so this needs a valid value
    // before anything has been saved.
    KTTexturePixelFormat m_savedFormat = KTTexturePixelFormat::RGBA8888;
};

// Red, half-transparent green, blue, transparent white.
const Bytes kPixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};

// What the plain texture program shows for source pixel `p` stored in `format`.
Bytes expectedDrawn(F format, const unsigned char* p) {
    // The same weights and rounding as the conversion to grey: pure green gives (255 * 587 + 500)
    // / 1000 = 150.
    const unsigned char l = static_cast<unsigned char>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
    switch (format) {
        case F::RGB888:
        case F::RGB565: return {p[0], p[1], p[2], 255};
        // GL samples an alpha-only texture as black with the stored alpha, so the source colour is
        // gone.
        case F::A8: return {0, 0, 0, p[3]};
        case F::I8: return {l, l, l, 255};
        case F::AI88: return {l, l, l, p[3]};
        case F::RGB5A1: return {p[0], p[1], p[2], static_cast<unsigned char>(p[3] >= 128 ? 255 : 0)};
        default: return {p[0], p[1], p[2], p[3]};
    }
}

TEST_F(KTTexture2DTest, EachPixelFormatUploadsAndDrawsBack) {
    const bool alpha = framebufferHasAlpha();
    struct Case {
        F format;
        // Largest difference allowed per channel, out of 255. Four-bit channels move in steps of
        // 17: an alpha of 128 is stored as 8 and comes back as 136.
        int tolerance;
    };
    // 8-bit channels allow for the driver's filtering rounding; packed ones for their steps.
    const Case cases[] = {{F::RGBA8888, 3}, {F::RGB888, 3},   {F::RGB565, 8},   {F::A8, 3},
                          {F::I8, 3},       {F::AI88, 3},     {F::RGBA4444, 17}, {F::RGB5A1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        bool converted = false;
        unsigned char* pixels = convertRGBA8888Pixels(kPixels.data(), 4, c.format, &converted);
        auto* texture = new KTTexture2D();
        ASSERT_TRUE(texture->initWithData(pixels, c.format, 2, 2, KTSize(2.f, 2.f)));
        // GL has copied the pixels by the time the upload returns, so the converted array can go
        // before the draw. For RGBA8888 `pixels` is kPixels itself and must stay.
        if (converted) delete[] pixels;
        EXPECT_NE(texture->getName(), 0u);
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        drawFullScreen(texture);
        // Pixels are stored row by row from the top: index 2, the blue one, is column 0 of row 1.
        for (int i = 0; i < 4; ++i) {
            Bytes drawn = drawnPixel(i % 2, i / 2);
            Bytes expected = expectedDrawn(c.format, kPixels.data() + i * 4);
            for (int k = 0; k < (alpha ? 4 : 3); ++k)
                EXPECT_NEAR(drawn[k], expected[k], c.tolerance) << "pixel " << i << " channel " << k;
        }
        // GL keeps an error flag until it is read, so one check here covers the upload and the
        // draw.
        EXPECT_EQ(KT_GL(GetError()), static_cast<GLenum>(GL_NO_ERROR));
        texture->release();
    }
}

TEST_F(KTTexture2DTest, ImagesUploadInTheDefaultAlphaFormat) {
    auto* image = new KTImage();
    ASSERT_TRUE(image->initWithRawData(kPixels.data(), 2, 2, 8));
    for (F format : {F::RGBA8888, F::RGBA4444, F::RGB5A1}) {
        SCOPED_TRACE(static_cast<int>(format));
        // The format must be set before the texture is initialised, since that is when the image
        // is converted and uploaded.
        KTTexture2D::setDefaultAlphaPixelFormat(format);
        auto* texture = new KTTexture2D();
        ASSERT_TRUE(texture->initWithImage(image));
        EXPECT_EQ(texture->getPixelFormat(), format);
        EXPECT_EQ(texture->getPixelsWide(), 2u);
        EXPECT_FLOAT_EQ(texture->getMaxS(), 1.f);
        EXPECT_FALSE(texture->hasPremultipliedAlpha());
        EXPECT_EQ(texture->getShaderProgram(),
                  KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture));
        drawFullScreen(texture);
        Bytes drawn = drawnPixel(0, 1);  // blue
        EXPECT_NEAR(drawn[0], 0, 17);
        EXPECT_NEAR(drawn[2], 255, 17);
        texture->release();
    }
    image->release();

    // A failed init leaves the object alive without a GL name, and the caller still has to release
    // it.
    auto* none = new KTTexture2D();
    EXPECT_FALSE(none->initWithImage(nullptr));
    EXPECT_EQ(none->getName(), 0u);
    none->release();
}

TEST_F(KTTexture2DTest, MaximumTextureSizeIsInclusive) {
    const int maxSize = KTConfiguration::withGLCapabilities()->getMaxTextureSize();
    ASSERT_GT(maxSize, 0);
    // The refusal below needs an image of maxSize + 1 pixels, which KTImage must still accept;
    // otherwise the image and not the texture would fail.
    if (maxSize >= KTImage::kMaxDimension) GTEST_SKIP() << "images cannot exceed this GL limit";
    // Long enough for the wider of the two images, so both are built from this one buffer.
    std::vector<unsigned char> row(static_cast<size_t>(maxSize + 1) * 4, 255);
    auto* image = new KTImage();
    auto* texture = new KTTexture2D();
    ASSERT_TRUE(image->initWithRawData(row.data(), maxSize, 1, 8));
    EXPECT_TRUE(texture->initWithImage(image));
    EXPECT_EQ(texture->getPixelsWide(), static_cast<unsigned>(maxSize));
    texture->release();

    texture = new KTTexture2D();
    ASSERT_TRUE(image->initWithRawData(row.data(), maxSize + 1, 1, 8));
    EXPECT_FALSE(texture->initWithImage(image));
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
    image->release();
}

TEST_F(KTTexture2DTest, TextTexturesArePremultipliedAndSizedToTheText) {
    KTFontDefinition definition;
    definition.fontName = "DejaVu Sans";
    definition.fontSize = 24;
    definition.dimensions = KTSize(160.f, 40.f);
    definition.verticalAlignment = 1;
    auto* texture = new KTTexture2D();
    ASSERT_TRUE(texture->initWithString("Score 100", definition));
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // The texture takes the size asked for in `dimensions`, not the size of the drawn glyphs.
    EXPECT_EQ(texture->getPixelsWide(), 160u);
    EXPECT_EQ(texture->getPixelsHigh(), 40u);
    EXPECT_FLOAT_EQ(texture->getContentSize().width, 160.f);
    EXPECT_EQ(texture->getPixelFormat(), KTTexture2D::defaultAlphaPixelFormat());
    drawFullScreen(texture);
    std::vector<uint8_t> all = GLTestContext::readPixels(0, 0, GLTestContext::kWidth, GLTestContext::kHeight);
    int lit = 0;
    // Four bytes a pixel, so `i` lands on the red channel. The count shows that glyphs were drawn
    // without depending on their exact shape.
    for (size_t i = 0; i < all.size(); i += 4) lit += all[i] > 128;
    EXPECT_GT(lit, 100);
    // The name has to be read before the release, which destroys the texture.
    const GLuint name = texture->getName();
    texture->release();
    // Destroying the texture gives its GL name back.
    EXPECT_EQ(KT_GL(IsTexture(name)), GL_FALSE);

    // Vertical alignment 3 has no alignment code, so the init fails before a GL name is kept.
    definition.verticalAlignment = 3;
    texture = new KTTexture2D();
    EXPECT_FALSE(texture->initWithString("x", definition));
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
}

TEST_F(KTTexture2DTest, ParametersAndProgramsAreKept) {
    auto* texture = new KTTexture2D();
    // The content covers only part of the 2 x 2 pixels: 1.5 / 2 gives a maxS of 0.75 and 1 / 2 a
    // maxT of 0.5.
    ASSERT_TRUE(texture->initWithData(kPixels.data(), F::RGBA8888, 2, 2, KTSize(1.5f, 1.f)));
    EXPECT_FLOAT_EQ(texture->getMaxS(), 0.75f);
    EXPECT_FLOAT_EQ(texture->getMaxT(), 0.5f);
    texture->setTexParameters({GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT});
    GLint value = 0;
    // GL answers for the texture bound at the moment, so these queries rely on the setters leaving
    // this texture bound.
    KT_GL(GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value));
    EXPECT_EQ(value, GL_REPEAT);
    texture->setNearestFiltering();
    KT_GL(GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value));
    EXPECT_EQ(value, GL_NEAREST);

    KTGLProgram* colour = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor);
    // The shared program has other holders, so the test compares against the count before, not
    // against a fixed number. The texture must retain it once and give that back when destroyed.
    const unsigned before = colour->retainCount();
    texture->setShaderProgram(colour);
    EXPECT_EQ(colour->retainCount(), before + 1);
    texture->release();
    EXPECT_EQ(colour->retainCount(), before);
}

}  // namespace
}  // namespace kite::test
