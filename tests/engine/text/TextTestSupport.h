#pragma once
// Support for the label tests: the hand-written grid font (every glyph 10 x 20 pixels with an
// advance of 10, line height 20, kerning A-V -2, 'W' 14 wide) and a GL fixture that empties the
// font cache and drops the font's texture before the leak count.

#include <filesystem>
#include <string>

#include "engine/scene/SpriteTestSupport.h"
#include "base/KTArray.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTBMFontConfiguration.h"

namespace kite::test {

inline std::string textFixture(const char* name) {
    return (std::filesystem::path(KITE_TEST_RES_DIR).parent_path() / "tests/engine/text/fonts" / name)
        .lexically_normal()
        .string();
}

inline std::string gridFont() { return textFixture("grid.fnt"); }

class LabelGLTest : public SpriteGLTest {
protected:
    void TearDown() override {
        purgeBMFontConfigurationCache();
        KTTextureCache::sharedTextureCache()->removeTextureForKey(textFixture("grid.png").c_str());
        SpriteGLTest::TearDown();
    }

    // The glyph sprite of character index `tag`, or null.
    static KTSprite* glyph(KTNode* label, int tag) { return dynamic_cast<KTSprite*>(label->getChildByTag(tag)); }

    static int visibleGlyphs(KTNode* label) {
        int count = 0;
        KTArray* children = label->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i)
            if (static_cast<KTNode*>(children->objectAtIndex(i))->isVisible()) ++count;
        return count;
    }

    static std::string utf8(const std::vector<unsigned short>& units) {
        std::string out;
        for (unsigned short u : units) out += static_cast<char>(u);  // the tests use ASCII only
        return out;
    }
};

}  // namespace kite::test
