#pragma once
// Image fixtures of the widget tests, written by the tests themselves into a private folder:
// solid PNGs of any size, a ten-cell character map and one-frame sprite sheets. Tear-down drops
// the textures, the frames and the folder.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layout_toolkit/widgets/WidgetTestSupport.h"
#include "platform/KTImage.h"
#include "renderer/KTSpriteFrameCache.h"
#include "text/KTBMFontConfiguration.h"

namespace kite::test {

class WidgetImageTest : public WidgetTest {
protected:
    void TearDown() override {
        for (const std::string& list : m_lists) KTSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(list.c_str());
        for (const std::string& png : m_pngs) KTTextureCache::sharedTextureCache()->removeTextureForKey(png.c_str());
        purgeBMFontConfigurationCache();
        KTTextureCache::sharedTextureCache()->removeTextureForKey(gridPng().c_str());
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
        WidgetTest::TearDown();
    }

    const std::string& folder() {
        if (m_folder.empty()) {
            char pattern[] = "/tmp/kite-ui-widgets-XXXXXX";
            EXPECT_NE(mkdtemp(pattern), nullptr);
            m_folder = pattern;
        }
        return m_folder;
    }

    // A PNG of w x h pixels; each pixel the colour of its cell when `cells` > 1 (cells side by
    // side, cell i grey level 20 * i + 40), else `colour`. Answers its path.
    std::string png(const char* name, int w, int h, const KTColor3B& colour = ktWHITE, int cells = 1) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
                if (cells > 1) {
                    const auto grey = static_cast<uint8_t>(40 + 20 * (x * cells / w));
                    p[0] = p[1] = p[2] = grey;
                } else {
                    p[0] = colour.r;
                    p[1] = colour.g;
                    p[2] = colour.b;
                }
                p[3] = 255;
            }
        }
        const std::string path = folder() + "/" + name;
        auto* image = new KTImage();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), w, h, 8));
        EXPECT_TRUE(image->saveToFile(path.c_str(), false));
        image->release();
        m_pngs.push_back(path);
        return path;
    }

    // A sprite sheet with one frame `frame` covering the whole w x h image (rotated: the image
    // is h x w and the frame shows it turned, w x h); loaded into the cache.
    void sheet(const char* frame, int w, int h, bool rotated = false, const KTColor3B& colour = ktWHITE) {
        const std::string image =
            rotated ? png((std::string(frame) + ".png").c_str(), h, w, colour) : png((std::string(frame) + ".png").c_str(), w, h, colour);
        const std::string size = std::to_string(w) + "," + std::to_string(h);
        const std::string list = folder() + "/" + frame + ".plist";
        std::ofstream(list) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>frames</key><dict><key>" << frame << "</key><dict>"
                               "<key>frame</key><string>{{0,0},{" << size << "}}</string>"
                               "<key>offset</key><string>{0,0}</string>"
                               "<key>rotated</key>" << (rotated ? "<true/>" : "<false/>")
                            << "<key>sourceSize</key><string>{" << size << "}</string></dict></dict>"
                               "<key>metadata</key><dict><key>format</key><integer>2</integer>"
                               "<key>textureFileName</key><string>" << frame << ".png</string></dict>"
                               "</dict></plist>\n";
        KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(list.c_str());
        m_lists.push_back(list);
    }

    // The bitmap font of the text tests: glyphs 10 x 20, advance 10.
    static std::string gridFont() { return textFixtures() + "/grid.fnt"; }
    static std::string gridPng() { return textFixtures() + "/grid.png"; }

private:
    static std::string textFixtures() {
        return (std::filesystem::path(KITE_TEST_RES_DIR).parent_path() / "tests/engine/text/fonts")
            .lexically_normal()
            .string();
    }

    std::string m_folder;
    std::vector<std::string> m_pngs;
    std::vector<std::string> m_lists;
};

}  // namespace kite::test
