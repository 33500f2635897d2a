// Quads kept between frames in shared vertex buffers: uploads only when new or changed, places
// taken again after release, and nothing of a purged generation coming back.

#include <gtest/gtest.h>

#include <memory>

#include "base/KTSharedPurge.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTQuadSlots.h"
#include "renderer/KTShaderCache.h"
#include "support/GLTestContext.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTQuadSlotsTest : public GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        GLTestContext::makeCurrent();
        // The shader cache lives for the whole process: made before the leak count starts.
        KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor);
        ASSERT_NE(program, nullptr);
        GLTest::SetUp();
        program->use();
        program->setUniformsForBuiltins();
        // Start from no buffers at all (other tests of this process may have drawn sprites).
        purgeQuadSlots();
        recorder = std::make_unique<GLRecorder>(true);
    }
    void TearDown() override {
        recorder.reset();
        purgeQuadSlots();
        GLTest::TearDown();
    }

    // Draws `quad` from `slot` and gives the first vertex of the draw (-1 when none).
    int draw(KTQuadSlot* slot) {
        recorder->clear();
        EXPECT_TRUE(drawQuadFromSlot(slot, quad));
        for (const GLCall& call : recorder->calls()) {
            if (call.name == "DrawArrays") return static_cast<int>(call.args[1]);
        }
        return -1;
    }

    KTQuad3FColor4BTex2F quad{};
    std::unique_ptr<GLRecorder> recorder;
};

TEST_F(KTQuadSlotsTest, UploadsOnlyNewOrChangedQuadsAndReusesReleasedPlaces) {
    KTQuadSlot a, b;
    EXPECT_EQ(draw(&a), 0);
    EXPECT_EQ(recorder->count("GenBuffers"), 1);
    EXPECT_EQ(recorder->count("BufferSubData"), 1);
    EXPECT_EQ(draw(&a), 0);
    EXPECT_EQ(recorder->count("BufferSubData"), 0);
    a.changed = true;
    EXPECT_EQ(draw(&a), 0);
    EXPECT_EQ(recorder->count("BufferSubData"), 1);
    EXPECT_FALSE(a.changed);

    // A second owner gets the next place in the same buffer.
    EXPECT_EQ(draw(&b), 4);
    EXPECT_EQ(recorder->count("GenBuffers"), 0);
    EXPECT_EQ(recorder->count("BufferSubData"), 1);

    // A released place goes to the next owner, which uploads its own quad there.
    releaseQuadSlot(&a);
    KTQuadSlot c;
    EXPECT_EQ(draw(&c), 0);
    EXPECT_EQ(recorder->count("BufferSubData"), 1);
    EXPECT_EQ(recorder->count("GenBuffers"), 0);

    // A purge frees the buffers; slots held then are taken anew, and a stale slot given back
    // afterwards is not handed out a second time.
    recorder->clear();
    purgeQuadSlots();
    EXPECT_EQ(recorder->count("DeleteBuffers"), 1);
    EXPECT_EQ(draw(&b), 0);
    EXPECT_EQ(recorder->count("GenBuffers"), 1);
    EXPECT_EQ(recorder->count("BufferSubData"), 1);
    releaseQuadSlot(&c);
    KTQuadSlot d;
    EXPECT_EQ(draw(&d), 4);
}

TEST_F(KTQuadSlotsTest, EachShutdownOfTheEngineFreesTheBuffersOfItsRun) {
    // The engine's shutdown runs the shared purges; a second run of the engine in the same
    // process (a test program starting the game again) must not keep the first one's buffers.
    // The purges take the shader cache too: it is rebuilt the same way after each run, and the
    // leak count allows for the first rebuild holding fewer programs than the cache had.
    auto rebuildShaders = [] { KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor)->use(); };
    drainPool();
    const long before = KTObject::liveObjectCount();
    runSharedPurges();
    rebuildShaders();
    drainPool();
    m_liveAtStart += KTObject::liveObjectCount() - before;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        KTQuadSlot slot;
        EXPECT_EQ(draw(&slot), 0);
        recorder->clear();
        runSharedPurges();
        EXPECT_EQ(recorder->count("DeleteBuffers"), 1);
        rebuildShaders();
    }
}

}  // namespace
