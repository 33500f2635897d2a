#include "renderer/KTFrameCapture.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/KTImage.h"
#include "engine/renderer/RenderNodeTestSupport.h"
#include "support/ProcessLimit.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTFrameCaptureTest : public RenderNodeTest {
protected:
    void SetUp() override {
        RenderNodeTest::SetUp();
        std::string folder = (std::filesystem::temp_directory_path() / "kite-capture-XXXXXX").string();
        ASSERT_NE(mkdtemp(&folder[0]), nullptr);
        m_folder = folder;
    }
    void TearDown() override {
        KTFrameCapture::purge();
        std::filesystem::remove_all(m_folder);
        RenderNodeTest::TearDown();
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    // The window's frame: red over its upper half, blue below.
    static void drawRedOverBlue() {
        const int w = GLTestContext::kWidth, h = GLTestContext::kHeight;
        KT_GL(Viewport(0, 0, w, h));
        clearBoundFrameBuffer(0, 0, 1, 1);
        KT_GL(Enable(GL_SCISSOR_TEST));
        KT_GL(Scissor(0, h / 2, w, h - h / 2));
        clearBoundFrameBuffer(1, 0, 0, 1);
        KT_GL(Disable(GL_SCISSOR_TEST));
    }

    static Rgba pixel(const KTImage* image, int x, int y) {
        const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    std::string m_folder;
};

TEST_F(KTFrameCaptureTest, TheFrameIsWrittenUprightAtTheAskedSizeByAWorker) {
    drawRedOverBlue();
    const int w = GLTestContext::kWidth, h = GLTestContext::kHeight;
    const struct {
        std::string path;
        int width, height;  // asked for
        int madeWidth, madeHeight;
        bool saved;
    } cases[] = {
        {path("window.png"), 0, 0, w, h, true},
        {path("half.png"), w / 2, h / 2, w / 2, h / 2, true},
        {path("wide.png"), w * 2, h / 4, w * 2, h / 4, true},
        {path("no/such/folder.png"), 0, 0, 0, 0, false},
    };
    std::vector<std::string> log;
    for (const auto& c : cases) {
        KTFrameCapture::Request request;
        request.path = c.path;
        request.width = c.width;
        request.height = c.height;
        request.captured = [&log, c] { log.push_back("captured " + c.path); };
        request.saved = [&log, c](bool saved) { log.push_back(std::string(saved ? "saved " : "failed ") + c.path); };
        KTFrameCapture::saveNextFrame(std::move(request));
    }
    EXPECT_EQ(KTFrameCapture::pendingCount(), 4);
    KTFrameCapture::onSceneDrawn();
    // Read back at once, written later: nothing is delivered before the director's next frame.
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(log[i], "captured " + cases[i].path);
    KTFrameCapture::finishWrites();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(KTFrameCapture::pendingCount(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(std::find(log.begin(), log.end(), std::string(c.saved ? "saved " : "failed ") + c.path), log.end());
        if (!c.saved) continue;
        KTImage* image = new KTImage();
        ASSERT_TRUE(image->initWithImageFile(c.path.c_str(), KTImageFormat::PNG));
        EXPECT_EQ(image->getWidth(), c.madeWidth);
        EXPECT_EQ(image->getHeight(), c.madeHeight);
        // Row 0 is the top of the window.
        EXPECT_EQ(pixel(image, 1, 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixel(image, c.madeWidth - 2, c.madeHeight - 2), (Rgba{0, 0, 255, 255}));
        image->release();
    }
}

// Where no worker can start (one process allowed), the frame is written on the calling thread,
// said once, and delivered as a worker's would be.
TEST_F(KTFrameCaptureTest, WithoutAWorkerThreadTheFrameIsWrittenHere) {
    drawRedOverBlue();
    ASSERT_EQ(chmod(m_folder.c_str(), 0777), 0);  // writable to the user the child becomes
    const int status = kite_test::inAChildWithOneProcess([&] {
        std::vector<std::string> log;
        for (const char* name : {"a.png", "b.png"}) {
            KTFrameCapture::Request request;
            request.path = path(name);
            request.saved = [&log, name](bool saved) { log.push_back(std::string(saved ? "saved " : "failed ") + name); };
            KTFrameCapture::saveNextFrame(std::move(request));
        }
        try {
            KTFrameCapture::onSceneDrawn();
        } catch (const std::exception&) {
            return 10;
        }
        KTFrameCapture::finishWrites();
        return log == std::vector<std::string>{"saved a.png", "saved b.png"} ? 0 : 11;
    });
    if (status == kite_test::kNoProcessLimit) GTEST_SKIP() << "no way here to keep a process from starting threads";
    EXPECT_EQ(status, 0);
    KTImage* image = new KTImage();
    ASSERT_TRUE(image->initWithImageFile(path("b.png").c_str(), KTImageFormat::PNG));
    EXPECT_EQ(pixel(image, 1, 1), (Rgba{255, 0, 0, 255}));
    image->release();
}

// A frame buffer that keeps the frame after its present is read at the start of the next frame,
// before that frame draws: what the file shows is the captured frame, not what came after.
TEST_F(KTFrameCaptureTest, AFrameKeptAfterItsPresentIsReadAtTheStartOfTheNextFrame) {
    const int w = GLTestContext::kWidth, h = GLTestContext::kHeight;
    for (const bool finishAtOnce : {false, true}) {
        SCOPED_TRACE(finishAtOnce ? "finished before the next frame" : "read by the next frame");
        const std::string file = path(finishAtOnce ? "at-once.png" : "next-frame.png");
        drawRedOverBlue();
        std::vector<std::string> log;
        KTFrameCapture::Request request;
        request.path = file;
        request.captured = [&log] { log.push_back("captured"); };
        request.saved = [&log](bool saved) { log.push_back(saved ? "saved" : "failed"); };
        KTFrameCapture::saveNextFrame(std::move(request));
        KTFrameCapture::onSceneDrawn(true);
        EXPECT_EQ(log, std::vector<std::string>{"captured"});
        EXPECT_EQ(KTFrameCapture::pendingCount(), 1);
        if (!finishAtOnce) {
            KTFrameCapture::deliverFinished();
            // The next frame draws over the window once the frame is read.
            clearBoundFrameBuffer(0, 1, 0, 1);
        }
        KTFrameCapture::finishWrites();
        EXPECT_EQ(log, (std::vector<std::string>{"captured", "saved"}));
        EXPECT_EQ(KTFrameCapture::pendingCount(), 0);
        KTImage* image = new KTImage();
        ASSERT_TRUE(image->initWithImageFile(file.c_str(), KTImageFormat::PNG));
        EXPECT_EQ(pixel(image, 1, 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixel(image, w - 2, h - 2), (Rgba{0, 0, 255, 255}));
        image->release();
    }
}

TEST_F(KTFrameCaptureTest, ARequestDroppedBeforeItsFrameIsToldItWasNotSaved) {
    int told = 0;
    bool result = true;
    KTFrameCapture::Request request;
    request.path = path("never.jpg");
    request.saved = [&](bool saved) {
        ++told;
        result = saved;
    };
    KTFrameCapture::saveNextFrame(std::move(request));
    KTFrameCapture::finishWrites();  // still waiting for its frame
    EXPECT_EQ(told, 0);
    KTFrameCapture::purge();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(result);
    EXPECT_EQ(KTFrameCapture::pendingCount(), 0);
}

}  // namespace
