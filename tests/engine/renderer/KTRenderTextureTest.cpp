/*
 * Checks drawing into an off-screen texture by painting a picture of known colours and reading it
 * back, as pixels, through the render texture's sprite, or from a saved file. Drawing between
 * begin() and end() goes to the texture, and end() must put back the frame buffer, viewport and
 * matrices that were in effect before. Creation reports failure with nullptr, and the tests check
 * that such a failure leaves the GL bindings as they were. The saving tests add a temporary
 * writable folder around the same fixture.
 */
#include "renderer/KTRenderTexture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/KTConfiguration.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTSprite.h"
#include "engine/renderer/RenderNodeTestSupport.h"

using namespace kite;
using namespace kite::test;

namespace {

// Expects four bytes per pixel and rows without padding; x and y must lie inside the image. In a
// picture 64 wide, pixel (4, 8) starts at byte (8 * 64 + 4) * 4 = 2064.
Rgba imagePixel(const KTImage* image, int x, int y) {
    const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

// A file that can't be opened gives an empty string, so callers check the size before looking at
// bytes.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts from -1 so that a query which writes nothing can't pass for frame buffer 0.
GLint boundFrameBuffer() {
    GLint name = -1;
    KT_GL(GetIntegerv(GL_FRAMEBUFFER_BINDING, &name));
    return name;
}

// In GL's order: x, y, width, height.
std::array<GLint, 4> viewport() {
    std::array<GLint, 4> v{};
    KT_GL(GetIntegerv(GL_VIEWPORT, v.data()));
    return v;
}

// Exact on purpose: the matrices must come back as the same floats, not as the nearly equal result
// of undoing a transform.
bool sameMatrix(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i) {
        if (a.mat[i] != b.mat[i]) return false;
    }
    return true;
}

class KTRenderTextureTest : public RenderNodeTest {
protected:
    // A 64 x 32 render texture: cleared blue, with a red 16 x 8 block in its lower-left corner.
    KTRenderTexture* makeBlueWithRedCorner() {
        KTRenderTexture* target = KTRenderTexture::create(64, 32);
        // ASSERT macros need a void function, so failure is passed on as nullptr and each caller
        // asserts on it.
        if (!target) return nullptr;
        target->begin();
        // Clearing acts on whatever frame buffer is bound, so it must come after begin(), and
        // before the block is drawn or it would wipe it out.
        clearBoundFrameBuffer(0, 0, 1, 1);
        ColorRectNode::create(KTSize(16, 8), kRed)->visit();
        target->end();
        return target;
    }
};

TEST_F(KTRenderTextureTest, DrawingBetweenBeginAndEndLandsInTheTextureNotOnScreen) {
    // Green is used nowhere in the texture, so a red or blue pixel on screen would mean that
    // drawing missed its target.
    clearBoundFrameBuffer(0, 1, 0, 1);
    KTRenderTexture* target = makeBlueWithRedCorner();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getTexture()->getContentSizeInPixels().width, 64);
    EXPECT_EQ(target->getTexture()->getContentSizeInPixels().height, 32);
    EXPECT_EQ(screenPixel(4, 4), kGreen);

    // Without flip the rows come bottom-up, as GL keeps them.
    KTImage* bottomUp = target->readPixelsToImage(false);
    ASSERT_NE(bottomUp, nullptr);
    EXPECT_EQ(bottomUp->getWidth(), 64);
    EXPECT_EQ(bottomUp->getHeight(), 32);
    EXPECT_EQ(imagePixel(bottomUp, 4, 4), kRed);
    // The block covers x 0 to 15 and y 0 to 7. This is its far corner, and the next two pixels lie
    // just past its right and upper edges.
    EXPECT_EQ(imagePixel(bottomUp, 15, 7), kRed);
    EXPECT_EQ(imagePixel(bottomUp, 16, 4), kBlue);
    EXPECT_EQ(imagePixel(bottomUp, 4, 8), kBlue);
    EXPECT_EQ(imagePixel(bottomUp, 63, 31), kBlue);
    bottomUp->release();

    KTImage* topDown = target->readPixelsToImage(true);
    ASSERT_NE(topDown, nullptr);
    // Row 4 from the bottom of 32 rows is row 31 - 4 = 27 from the top.
    EXPECT_EQ(imagePixel(topDown, 4, 31 - 4), kRed);
    EXPECT_EQ(imagePixel(topDown, 4, 4), kBlue);
    topDown->release();
}

TEST_F(KTRenderTextureTest, VisitShowsTheTextureUprightThroughItsSprite) {
    KTRenderTexture* target = makeBlueWithRedCorner();
    ASSERT_NE(target, nullptr);
    KTSprite* sprite = target->getSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getParent(), target);
    EXPECT_EQ(sprite->getTexture(), target->getTexture());
    // These factors suit colours already multiplied by their alpha: the source is added as it is,
    // not scaled by alpha a second time.
    EXPECT_EQ(sprite->getBlendFunc().src, static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(sprite->getBlendFunc().dst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));

    clearBoundFrameBuffer(0, 0, 0, 1);
    // Half of 64 x 32, so the texture covers the screen from (0, 0) up to (64, 32).
    target->setPosition(KTPoint(32, 16));  // the sprite is centred on the render texture
    target->visit();
    // Shown upside down, the red block would appear at (4, 28) instead. The pixel at x = 80 lies
    // outside the sprite and must keep the black of the clear.
    EXPECT_EQ(screenPixel(4, 4), kRed);
    EXPECT_EQ(screenPixel(4, 28), kBlue);
    EXPECT_EQ(screenPixel(40, 4), kBlue);
    EXPECT_EQ(screenPixel(80, 4), (Rgba{0, 0, 0, 255}));
}

TEST_F(KTRenderTextureTest, BeginAndEndRestoreFrameBufferViewportAndMatrices) {
    KTRenderTexture* target = KTRenderTexture::create(64, 32);
    ASSERT_NE(target, nullptr);
    KTDirector::sharedDirector()->setViewport();
    matrixMode(kMatrixModeModelView);
    pushMatrix();
    // With a model-view matrix other than the identity, an end() that merely loaded the identity
    // would be caught.
    translateMatrix(5, 7, 0);  // a node's transform in effect when the screenshot is taken

    Mat4 projection, modelView;
    getMatrix(kMatrixModeProjection, &projection);
    getMatrix(kMatrixModeModelView, &modelView);
    const auto viewportBefore = viewport();
    const GLint frameBufferBefore = boundFrameBuffer();

    target->begin();
    EXPECT_EQ(boundFrameBuffer(), static_cast<GLint>(target->getFrameBuffer()));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 64, 32}));
    target->end();

    Mat4 projectionAfter, modelViewAfter;
    getMatrix(kMatrixModeProjection, &projectionAfter);
    getMatrix(kMatrixModeModelView, &modelViewAfter);
    EXPECT_TRUE(sameMatrix(projection, projectionAfter));
    EXPECT_TRUE(sameMatrix(modelView, modelViewAfter));
    EXPECT_EQ(viewport(), viewportBefore);
    EXPECT_EQ(boundFrameBuffer(), frameBufferBefore);
    // Balances the push above, so that the shared matrix stack is left as it was found.
    popMatrix();
}

// The limit is read from GL again when the configuration was purged (say, after a memory warning).
TEST_F(KTRenderTextureTest, MadeAfterTheConfigurationWasPurged) {
    // A configuration whose values only it holds, as the one made again below: both count the same.
    const long before = KTObject::liveObjectCount();
    // Purging and remaking may change the number of live objects for good. The difference is added
    // to the starting count: 10 objects before and 8 after would lower it by 2.
    KTConfiguration::purgeConfiguration();
    KTConfiguration::withGLCapabilities();
    drainPool();
    m_liveAtStart += KTObject::liveObjectCount() - before;

    // The state under test: from here on, only making and drawing the render texture can bring the
    // GL limits back.
    KTConfiguration::purgeConfiguration();
    KTRenderTexture* target = makeBlueWithRedCorner();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(KTConfiguration::existingConfiguration()->hasQueriedGLCapabilities());
    EXPECT_GT(KTConfiguration::existingConfiguration()->getMaxTextureSize(), 0);
}

TEST_F(KTRenderTextureTest, ImpossibleSizesFailCleanly) {
    const int maxSize = KTConfiguration::withGLCapabilities()->getMaxTextureSize();
    ASSERT_GT(maxSize, 0);
    // Zero and negative sizes, one past the limit on either side, and a pair whose product
    // overflows an int.
    const struct {
        int width, height;
    } cases[] = {{0, 16}, {16, 0}, {-4, 16}, {16, INT_MIN}, {maxSize + 1, 1}, {1, maxSize + 1}, {INT_MAX, INT_MAX}};
    const GLint frameBufferBefore = boundFrameBuffer();
    for (const auto& c : cases) {
        EXPECT_EQ(KTRenderTexture::create(c.width, c.height), nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(boundFrameBuffer(), frameBufferBefore) << c.width << " x " << c.height;
    }
    // The limit itself must still be accepted; a height of 1 keeps the texture small.
    KTRenderTexture* largest = KTRenderTexture::create(maxSize, 1);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->getTexture()->getPixelsWide(), static_cast<unsigned>(maxSize));
}

TEST_F(KTRenderTextureTest, IncompleteFrameBufferIsRefusedAndItsObjectsFreed) {
    GLint renderBufferBefore = -1;
    KT_GL(GetIntegerv(GL_RENDERBUFFER_BINDING, &renderBufferBefore));
    {
        // The recorder lives only in this block, and the counts must pair up: what the refused
        // creation generated it must also delete.
        GLRecorder recorder(true);
        // A colour format is no depth format: the depth attachment gets no storage.
        EXPECT_EQ(KTRenderTexture::create(16, 16, KTTexturePixelFormat::RGBA8888, GL_RGBA), nullptr);
        EXPECT_EQ(recorder.count("GenFramebuffers"), recorder.count("DeleteFramebuffers"));
        EXPECT_EQ(recorder.count("GenRenderbuffers"), recorder.count("DeleteRenderbuffers"));
        EXPECT_EQ(recorder.count("GenTextures"), recorder.count("DeleteTextures"));
    }
    // GL keeps an error until it is read, so those of the refused attempt are cleared before the
    // next checked calls.
    clearGLErrors();
    GLint renderBufferAfter = -1;
    KT_GL(GetIntegerv(GL_RENDERBUFFER_BINDING, &renderBufferAfter));
    EXPECT_EQ(renderBufferAfter, renderBufferBefore);
    EXPECT_EQ(boundFrameBuffer(), 0);

    // A real depth format gives a complete frame buffer.
    EXPECT_NE(KTRenderTexture::create(16, 16, KTTexturePixelFormat::RGBA8888, GL_DEPTH_COMPONENT16), nullptr);
}

// Saving goes to the writable folder, which the test points at a folder of its own.
class KTRenderTextureSaveTest : public KTRenderTextureTest {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/kite-rtex-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        m_hadOld = old != nullptr;
        // Copied at once, because the pointer from getenv may not survive the setenv below.
        if (old) m_old = old;
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        // Drops the shared file utilities so that the next use works out the writable folder from
        // the new environment.
        KTFileUtils::purgeFileUtils();
        KTRenderTextureTest::SetUp();
    }
    void TearDown() override {
        KTRenderTextureTest::TearDown();
        // An unset variable and an empty one are different, hence the flag beside the saved text.
        if (m_hadOld) {
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        KTFileUtils::purgeFileUtils();
        std::error_code ignored;
        // The error code overload doesn't throw, so a failed clean-up can't break the tear-down.
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string m_root;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(KTRenderTextureSaveTest, SavedPngLoadsBackWithTheSamePixels) {
    KTRenderTexture* target = makeBlueWithRedCorner();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->saveToFile("shot.png"));
    const std::string path = KTFileUtils::sharedFileUtils()->getWritablePath() + "shot.png";
    // The path must begin with the temporary folder; otherwise the test would be writing into the
    // user's own data.
    EXPECT_EQ(path.compare(0, m_root.size(), m_root), 0) << path;

    // Read with flip, since the saved picture has its top row first.
    KTImage* expected = target->readPixelsToImage(true);
    auto* loaded = new KTImage();
    ASSERT_TRUE(loaded->initWithImageFile(path.c_str()));
    ASSERT_EQ(loaded->getWidth(), expected->getWidth());
    ASSERT_EQ(loaded->getHeight(), expected->getHeight());
    // PNG loses nothing, so every byte can be compared; the sizes were asserted equal first.
    EXPECT_EQ(0, memcmp(loaded->getData(), expected->getData(), expected->getDataLen()));
    EXPECT_EQ(imagePixel(loaded, 4, 31 - 4), kRed);
    loaded->release();
    expected->release();
}

TEST_F(KTRenderTextureSaveTest, SavingReportsTheRealResult) {
    KTRenderTexture* target = makeBlueWithRedCorner();
    ASSERT_NE(target, nullptr);

    EXPECT_TRUE(target->saveToFile("shot.jpg"));
    const std::string jpeg = readFile(KTFileUtils::sharedFileUtils()->getWritablePath() + "shot.jpg");
    ASSERT_GE(jpeg.size(), 2u);
    // JPEG is lossy, so pixels aren't compared. The two bytes that begin every JPEG stream show
    // that the file name's extension chose the format.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);

    // A missing folder isn't created on the way, and an empty or null name is also answered with
    // false.
    EXPECT_FALSE(target->saveToFile("no-such-folder/shot.png"));
    EXPECT_FALSE(target->saveToFile(""));
    EXPECT_FALSE(target->saveToFile(nullptr));
}

}  // namespace
