#pragma once
// Support for the widget tests: the GL sprite fixture with a 3 x 3 texture of nine colours
// (one per nine-slice part) that can also be written out as a PNG file.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/scene/SpriteTestSupport.h"
#include "platform/KTImage.h"

namespace kite::test {

// Texels row by row from the top: the colour each nine-slice part shows.
inline constexpr RGB kNineColours[9] = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},      // top-left, top, top-right
    {255, 255, 0}, {0, 255, 255}, {255, 0, 255},    // left, centre, right
    {255, 255, 255}, {128, 128, 128}, {255, 128, 0},  // bottom-left, bottom, bottom-right
};

class WidgetGLTest : public SpriteGLTest {
protected:
    void TearDown() override {
        if (!m_pngPath.empty()) {
            KTTextureCache::sharedTextureCache()->removeTextureForKey(m_pngPath.c_str());
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(m_pngPath).parent_path(), ignored);
        }
        SpriteGLTest::TearDown();
    }

    static void ninePixels(uint8_t* out) {
        for (int i = 0; i < 9; ++i) {
            out[i * 4 + 0] = static_cast<uint8_t>(kNineColours[i].r);
            out[i * 4 + 1] = static_cast<uint8_t>(kNineColours[i].g);
            out[i * 4 + 2] = static_cast<uint8_t>(kNineColours[i].b);
            out[i * 4 + 3] = 255;
        }
    }

    // The 3 x 3 texture with nearest filtering; autoreleased.
    static KTTexture2D* nineTexture() {
        uint8_t pixels[36];
        ninePixels(pixels);
        auto* texture = new KTTexture2D();
        texture->autorelease();
        EXPECT_TRUE(texture->initWithData(pixels, KTTexturePixelFormat::RGBA8888, 3, 3, KTSize(3.f, 3.f)));
        texture->setNearestFiltering();
        return texture;
    }

    // The same image as a PNG file in a private folder; the texture cache entry and the
    // folder go at tear-down.
    const std::string& ninePng() {
        if (!m_pngPath.empty()) return m_pngPath;
        char pattern[] = "/tmp/kite-widgets-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        m_pngPath = std::string(pattern) + "/nine.png";
        uint8_t pixels[36];
        ninePixels(pixels);
        auto* image = new KTImage();
        EXPECT_TRUE(image->initWithRawData(pixels, 3, 3, 8));
        EXPECT_TRUE(image->saveToFile(m_pngPath.c_str(), false));
        image->release();
        return m_pngPath;
    }

    std::string m_pngPath;
};

}  // namespace kite::test

#include <vector>

#include "base/KTSet.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::test {

// One finger driven through the director's touch dispatcher. Positions are world points;
// with no GL view the director's conversion leaves them as they are.
class Finger {
public:
    explicit Finger(int id = 0) : m_id(id) {
        m_touch = new KTTouch();
        m_set = new KTSet();
        m_set->addObject(m_touch);
    }
    ~Finger() {
        m_set->release();
        m_touch->release();
    }
    Finger(const Finger&) = delete;
    Finger& operator=(const Finger&) = delete;

    void down(float x, float y) { send(x, y, KTTouchDispatcher::kTouchBegan); }
    void move(float x, float y) { send(x, y, KTTouchDispatcher::kTouchMoved); }
    void up() { send(m_x, m_y, KTTouchDispatcher::kTouchEnded); }
    void cancel() { send(m_x, m_y, KTTouchDispatcher::kTouchCancelled); }
    KTTouch* touch() const { return m_touch; }

private:
    void send(float x, float y, int phase) {
        m_x = x;
        m_y = y;
        m_touch->setTouchInfo(m_id, x, y);
        EXPECT_TRUE(m_touch->getLocation().equals(KTPoint(x, y))) << "touches are not in world points here";
        KTDirector::sharedDirector()->getTouchDispatcher()->touches(m_set, nullptr, phase);
    }
    int m_id;
    float m_x = 0.0f;
    float m_y = 0.0f;
    KTTouch* m_touch = nullptr;
    KTSet* m_set = nullptr;
};

}  // namespace kite::test
