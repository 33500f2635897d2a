// A picture made into strip textures over several frames must draw the same pixels as one
// texture of it (at its size and scaled, across the seams), give its pixels up once the last
// strip is in, and tell its owner only then.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/scene/SpriteTestSupport.h"
#include "base/KTConfiguration.h"
#include "platform/KTImage.h"
#include "renderer/KTGL.h"
#include "scene/KTNode.h"
#include "scene/KTPictureUpload.h"
#include "scene/KTScheduler.h"

using namespace kite;
using namespace kite::test;

namespace {

// 1024 pixels wide: 64 rows to a strip, so 200 rows make four strips (64, 64, 64, 8).
constexpr unsigned kWide = 1024;
constexpr unsigned kHigh = 200;

// Opaque pixels that differ from row to row and column to column.
KTImage* pattern(unsigned width, unsigned height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 5 + y);
            p[1] = static_cast<uint8_t>(y * 9);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
            p[3] = 255;
        }
    }
    auto* image = new KTImage();
    image->autorelease();
    EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<int>(width), static_cast<int>(height), 8));
    return image;
}

class Owner : public KTObject {
public:
    void onUploaded(KTObject* upload) {
        ++calls;
        last = upload;
    }
    int calls = 0;
    KTObject* last = nullptr;
};

class KTPictureUploadTest : public SpriteGLTest {
protected:
    static std::vector<uint8_t> draw(KTNode* node) {
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        node->visit();
        return GLTestContext::readPixels(0, 0, GLTestContext::kWidth, GLTestContext::kHeight);
    }

    static void frame() { KTDirector::sharedDirector()->getScheduler()->update(1.f / 60.f); }
};

TEST_F(KTPictureUploadTest, StripsDrawTheSamePixelsAsOneTextureAtSizeAndScaled) {
    KTImage* image = pattern(kWide, kHigh);
    auto* whole = new KTTexture2D();
    whole->autorelease();
    ASSERT_TRUE(whole->initWithImage(image));
    KTPictureUpload* upload = KTPictureUpload::create(image);
    ASSERT_NE(upload, nullptr);
    ASSERT_EQ(upload->getStripCount(), 4u);
    EXPECT_EQ(upload->createSprite(), nullptr);  // nothing to show before the last strip
    int made = 1;
    while (!upload->uploadNextStrip()) ++made;
    EXPECT_EQ(made, 4);
    ASSERT_TRUE(upload->isComplete());

    const struct {
        float scale;
        int tolerance;
    } cases[] = {{1.f, 0}, {0.83f, 2}, {1.37f, 2}};
    for (const auto& c : cases) {
        KTSprite* one = KTSprite::createWithTexture(whole);
        KTSprite* strips = upload->createSprite();
        ASSERT_NE(strips, nullptr);
        EXPECT_EQ(strips->getContentSize().width, one->getContentSize().width);
        EXPECT_EQ(strips->getContentSize().height, one->getContentSize().height);
        for (KTSprite* sprite : {one, strips}) {
            sprite->setAnchorPoint(KTPoint(0.f, 0.f));
            sprite->setPosition(KTPoint(-100.f, 20.f));
            sprite->setScale(c.scale);
        }
        const std::vector<uint8_t> expected = draw(one);
        const std::vector<uint8_t> actual = draw(strips);
        ASSERT_EQ(actual.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::abs(actual[i] - expected[i]));
        EXPECT_LE(worst, c.tolerance) << "scale " << c.scale;
        // The top strip is drawn too: a row just under the picture's top edge is not background.
        const size_t topRow = std::min<size_t>(GLTestContext::kHeight - 1, static_cast<size_t>(20.f + kHigh * c.scale) - 3);
        const uint8_t* top = &actual[(topRow * GLTestContext::kWidth + 10) * 4];
        EXPECT_NE(top[0] + top[1] + top[2], 0) << "scale " << c.scale;
    }
}

TEST_F(KTPictureUploadTest, APictureGivesItsPixelsUpWithItsLastStripAndTellsItsOwnerOnce) {
    KTImage* image = pattern(kWide, kHigh);
    auto* owner = new Owner();
    KTPictureUpload* upload = KTPictureUpload::create(image);
    ASSERT_NE(upload, nullptr);
    const unsigned imageReferences = image->retainCount();
    upload->start(owner, callfuncO_selector(Owner::onUploaded));
    for (size_t strip = 1; strip <= upload->getStripCount(); ++strip) {
        EXPECT_EQ(owner->calls, 0);
        EXPECT_EQ(image->retainCount(), imageReferences);
        frame();
        EXPECT_EQ(upload->getStripTextures().size(), strip);  // one strip a frame
    }
    EXPECT_EQ(owner->calls, 1);
    EXPECT_EQ(owner->last, upload);
    EXPECT_EQ(image->retainCount(), imageReferences - 1);
    EXPECT_TRUE(upload->isComplete());
    frame();
    EXPECT_EQ(owner->calls, 1);

    // A cancelled upload makes no more strips and calls nobody.
    KTPictureUpload* cancelled = KTPictureUpload::create(image);
    cancelled->start(owner, callfuncO_selector(Owner::onUploaded));
    frame();
    cancelled->cancel();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(cancelled->getStripTextures().size(), 1u);
    EXPECT_FALSE(cancelled->isComplete());
    EXPECT_EQ(owner->calls, 1);
    owner->release();
}

TEST_F(KTPictureUploadTest, AStripThatCannotBeMadeEndsTheUploadAsFailed) {
    EXPECT_EQ(KTPictureUpload::create(nullptr), nullptr);
    // Wider than any texture: the first strip fails, the owner hears of it, and nothing shows.
    const unsigned wide = static_cast<unsigned>(KTConfiguration::sharedConfiguration()->getMaxTextureSize()) + 1;
    KTImage* image = pattern(wide, 2);
    auto* owner = new Owner();
    KTPictureUpload* upload = KTPictureUpload::create(image);
    ASSERT_NE(upload, nullptr);
    upload->start(owner, callfuncO_selector(Owner::onUploaded));
    frame();
    EXPECT_EQ(owner->calls, 1);
    EXPECT_TRUE(upload->hasFailed());
    EXPECT_FALSE(upload->isComplete());
    EXPECT_EQ(upload->createSprite(), nullptr);
    owner->release();
}

}  // namespace
