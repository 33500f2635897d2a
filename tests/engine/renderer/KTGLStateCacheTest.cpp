/*
 * Checks that the GL state cache passes on only the calls that change something, and that it
 * forgets its knowledge at the right moments. Each test sets a state, often twice, and compares
 * the recorded calls with the exact list expected. The cache is shared by the whole process, so it
 * is invalidated around each test. The texture and program names are made-up numbers, which works
 * because no call reaches a driver.
 */
#include <gtest/gtest.h>

#include "renderer/KTGLStateCache.h"
#include "support/GLTestContext.h"

using namespace kite;
using kite::test::GLRecorder;

namespace {
// Runs against a recording table only: no context is needed and no real state changes.
class KTGLStateCacheTest : public ::testing::Test {
protected:
    // With nothing remembered, the first call of a test reaches the table whatever ran before.
    void SetUp() override { glStateInvalidateAll(); }
    // The cache now believes in bindings that no driver ever received, so they must not leak into
    // tests with a real context.
    void TearDown() override { glStateInvalidateAll(); }
    GLRecorder gl;
};

TEST_F(KTGLStateCacheTest, BlendFuncCallsGLOnlyOnChange) {
    // A source factor of one and a destination of zero simply overwrite, so the cache turns
    // blending off instead of setting the function.
    glStateBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(gl.sequence(), "Disable");
    EXPECT_EQ(gl.calls()[0].args[0], GL_BLEND);
    gl.clear();
    glStateBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(gl.sequence(), "");

    glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(gl.sequence(), "Enable BlendFunc");
}

TEST_F(KTGLStateCacheTest, ProgramIsCachedAndForgottenWhenDeleted) {
    glStateUseProgram(7);
    glStateUseProgram(7);
    EXPECT_EQ(gl.count("UseProgram"), 1);
    glStateDeleteProgram(7);
    // GL may reuse a deleted name for a new program, so the cache must not treat 7 as still in
    // use.
    glStateUseProgram(7);
    EXPECT_EQ(gl.sequence(), "UseProgram DeleteProgram UseProgram");
}

TEST_F(KTGLStateCacheTest, SameTextureTwiceOnUnitZeroIsOnePairOfCalls) {
    glStateBindTexture2D(5);
    glStateBindTexture2D(5);
    EXPECT_EQ(gl.sequence(), "ActiveTexture BindTexture");
    EXPECT_EQ(gl.calls()[0].args[0], GL_TEXTURE0);
    EXPECT_EQ(gl.calls()[1].args[1], 5);
}

TEST_F(KTGLStateCacheTest, DeletingATextureForgetsItOnEveryUnit) {
    glStateBindTexture2DN(0, 5);
    glStateBindTexture2DN(3, 5);
    glStateDeleteTexture(5);
    gl.clear();
    // GL dropped both bindings, so both binds must reach it again.
    glStateBindTexture2DN(3, 5);
    glStateBindTexture2DN(0, 5);
    EXPECT_EQ(gl.count("BindTexture"), 2);
}

TEST_F(KTGLStateCacheTest, ActiveUnitFollowsEveryBindEvenWhenCached) {
    glStateBindTexture2DN(0, 5);
    // Leaves unit 1 active, so returning to unit 0 needs a switch even though its texture is
    // unchanged.
    glStateBindTexture2DN(1, 6);
    gl.clear();
    // Unit 0 already holds 5, but texture calls after this bind must act on unit 0.
    glStateBindTexture2DN(0, 5);
    EXPECT_EQ(gl.sequence(), "ActiveTexture");
    EXPECT_EQ(gl.calls()[0].args[0], GL_TEXTURE0);
    gl.clear();
    glStateBindTexture2DN(0, 8);  // unit 0 is active already
    EXPECT_EQ(gl.sequence(), "BindTexture");
}

TEST_F(KTGLStateCacheTest, EnableVertexAttribsUnbindsVertexArrayAndTogglesOnlyChanges) {
    glStateBindVertexArray(4);
    glStateBindVertexArray(4);
    EXPECT_EQ(gl.count("BindVertexArrayOES"), 1);
    gl.clear();

    // Attribute switches belong to the bound vertex array object, so object 4 is unbound first;
    // otherwise its own settings would be altered.
    glStateEnableVertexAttribs(kVertexAttribFlagNone);  // no attribute changes
    EXPECT_EQ(gl.sequence(), "BindVertexArrayOES");
    EXPECT_EQ(gl.calls()[0].args[0], 0);
    gl.clear();

    glStateEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagTexCoords);
    EXPECT_EQ(gl.sequence(), "EnableVertexAttribArray EnableVertexAttribArray");
    EXPECT_EQ(gl.calls()[1].args[0], kVertexAttribTexCoords);
    gl.clear();
    // Position and texture coordinates are on already, so colour is the only difference.
    glStateEnableVertexAttribs(kVertexAttribFlagPosColorTex);
    EXPECT_EQ(gl.sequence(), "EnableVertexAttribArray");
    EXPECT_EQ(gl.calls()[0].args[0], kVertexAttribColor);
    gl.clear();
    glStateEnableVertexAttribs(kVertexAttribFlagPosition);
    EXPECT_EQ(gl.sequence(), "DisableVertexAttribArray DisableVertexAttribArray");
}

TEST_F(KTGLStateCacheTest, InvalidateAllForgetsEverythingWithoutCallingGL) {
    glStateUseProgram(3);
    glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glStateBindTexture2D(9);
    glStateEnableVertexAttribs(kVertexAttribFlagPosition);
    gl.clear();
    glStateInvalidateAll();
    EXPECT_EQ(gl.sequence(), "");

    glStateUseProgram(3);
    glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glStateBindTexture2D(9);
    glStateEnableVertexAttribs(kVertexAttribFlagPosition);
    // No vertex array call and no disables appear: after invalidation the cache takes array 0 as
    // bound and the other attributes as off.
    EXPECT_EQ(gl.sequence(), "UseProgram Enable BlendFunc ActiveTexture BindTexture EnableVertexAttribArray");
}

}  // namespace
