#pragma once
// A GL test with a private resource folder: KITE_RES_DIR points into a fresh temporary
// directory, and the file utilities, texture cache and sprite-frame cache start and end
// empty, so each test sees only the files it writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTextureCache.h"
#include "support/GLTestContext.h"

namespace kite::test {

using Bytes = std::vector<unsigned char>;

class TextureFileTest : public GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        // Process-wide and kept for the whole run: made before the leak count starts.
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        char pattern[] = "/tmp/kite-tex-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* saved = std::getenv("KITE_RES_DIR");
        m_hadResDir = saved != nullptr;
        if (saved) m_savedResDir = saved;
        setenv("KITE_RES_DIR", m_root.c_str(), 1);
        KTFileUtils::purgeFileUtils();
        // What an earlier test left in the shared caches goes before the count starts, as this
        // test's own goes with them at its end.
        KTSpriteFrameCache::purgeSharedSpriteFrameCache();
        KTTextureCache::purgeSharedTextureCache();
        GLTest::SetUp();
    }

    void TearDown() override {
        KTSpriteFrameCache::purgeSharedSpriteFrameCache();
        KTTextureCache::purgeSharedTextureCache();
        KTFileUtils::purgeFileUtils();
        if (m_hadResDir) {
            setenv("KITE_RES_DIR", m_savedResDir.c_str(), 1);
        } else {
            unsetenv("KITE_RES_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        GLTest::TearDown();
    }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    void writeFile(const std::string& relative, const Bytes& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void writeText(const std::string& relative, const std::string& text) const {
        writeFile(relative, Bytes(text.begin(), text.end()));
    }

    // A width x height PNG of one straight RGBA colour, written with the image saver.
    void writePNG(const std::string& relative, int width, int height,
                  std::vector<unsigned char> rgba = {255, 0, 0, 255}) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::vector<unsigned char> pixels;
        for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        KTImage* image = new KTImage();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), width, height, 8));
        ASSERT_TRUE(image->saveToFile(path(relative).c_str(), false));
        image->release();
    }

    KTTextureCache* cache() { return KTTextureCache::sharedTextureCache(); }

    std::string m_root;
    std::string m_savedResDir;
    bool m_hadResDir = false;
};

}  // namespace kite::test
