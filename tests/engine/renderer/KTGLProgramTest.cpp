#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "renderer/KTGLProgram.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTShaders.h"
#include "support/GLTestContext.h"

using namespace kite;
using kite::test::GLRecorder;

namespace {
class KTGLProgramTest : public kite::test::GLTest {
protected:
    void TearDown() override {
        glStateInvalidateAll();
        GLTest::TearDown();
    }
};

const char* const kBuiltinKeys[] = {
    kShader_PositionTextureColor,     kShader_PositionTextureColorAlphaTest, kShader_PositionColor,
    kShader_PositionTexture,          kShader_PositionTexture_uColor,        kShader_PositionTextureA8Color,
    kShader_Position_uColor,          kShader_PositionLengthTextureColor,    kShader_ControlSwitch,
};

const char* const kSinTimeVert = R"(
attribute vec4 a_position;
void main() { gl_Position = KT_MVPMatrix * a_position + KT_SinTime; }
)";
const char* const kPlainFrag = R"(
void main() { gl_FragColor = vec4(1.0); }
)";

GLint currentProgram() {
    GLint program = 0;
    KT_GL(GetIntegerv(GL_CURRENT_PROGRAM, &program));
    return program;
}
}  // namespace

TEST_F(KTGLProgramTest, AllNineBuiltinProgramsCompileAndLink) {
    KTShaderCache* cache = KTShaderCache::sharedShaderCache();
    for (const char* key : kBuiltinKeys) {
        KTGLProgram* program = cache->programForKey(key);
        ASSERT_NE(program, nullptr) << key;
        GLint linked = GL_FALSE;
        KT_GL(GetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked));
        EXPECT_EQ(linked, GL_TRUE) << key;
        EXPECT_NE(program->getUniformLocation(kUniformIndexMVPMatrix), -1) << key;
        EXPECT_EQ(KT_GL(GetAttribLocation(program->getProgram(), kAttributeNamePosition)), 0) << key;
    }
    KTGLProgram* textured = cache->programForKey(kShader_PositionTextureColor);
    EXPECT_EQ(KT_GL(GetAttribLocation(textured->getProgram(), kAttributeNameColor)), 1);
    EXPECT_EQ(KT_GL(GetAttribLocation(textured->getProgram(), kAttributeNameTexCoord)), 2);
    KTGLProgram* drawNode = cache->programForKey(kShader_PositionLengthTextureColor);
    EXPECT_EQ(KT_GL(GetAttribLocation(drawNode->getProgram(), "a_texcoord")), 2);

    EXPECT_EQ(cache->programForKey("NoSuchProgram"), nullptr);
    EXPECT_EQ(cache->programForKey(kShader_PositionColor), cache->programForKey(kShader_PositionColor));
    KTShaderCache::purgeSharedShaderCache();
}

TEST_F(KTGLProgramTest, BuiltinProgramsAreBuiltOnFirstUseAndOnlyOnce) {
    KTShaderCache::purgeSharedShaderCache();
    GLRecorder gl(true);
    KTShaderCache* cache = KTShaderCache::sharedShaderCache();
    EXPECT_EQ(gl.count("CreateProgram"), 0);
    KTGLProgram* textured = cache->programForKey(kShader_PositionTextureColor);
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(gl.count("CreateProgram"), 1);
    EXPECT_EQ(cache->programForKey(kShader_PositionTextureColor), textured);
    EXPECT_EQ(cache->programForKey("NoSuchProgram"), nullptr);
    EXPECT_EQ(gl.count("CreateProgram"), 1);
    // The rest come together; what exists already stays as it is.
    cache->loadDefaultShaders();
    EXPECT_EQ(gl.count("CreateProgram"), static_cast<int>(std::size(kBuiltinKeys)));
    EXPECT_EQ(cache->programForKey(kShader_PositionTextureColor), textured);
    cache->loadDefaultShaders();
    EXPECT_EQ(gl.count("CreateProgram"), static_cast<int>(std::size(kBuiltinKeys)));
    KTShaderCache::purgeSharedShaderCache();
}

TEST_F(KTGLProgramTest, PurgedCacheIsRebuiltWithFreshPrograms) {
    GLuint before = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor)->getProgram();
    KTShaderCache::purgeSharedShaderCache();
    EXPECT_EQ(KT_GL(IsProgram(before)), GL_FALSE);
    KTGLProgram* again = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(KT_GL(IsProgram(again->getProgram())), GL_TRUE);
    KTShaderCache::purgeSharedShaderCache();
}

TEST_F(KTGLProgramTest, UpdateUniformsLeavesProgramCurrentAndSamplerAtUnitZero) {
    auto* program = new KTGLProgram();
    ASSERT_TRUE(program->initWithShaderSources(kShaderPositionTextureColorVert, kShaderPositionTextureColorFrag));
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program->getProgram()));
    GLint sampler = -1;
    KT_GL(GetUniformiv(program->getProgram(), program->getUniformLocation(kUniformIndexSampler), &sampler));
    EXPECT_EQ(sampler, 0);
    EXPECT_FALSE(program->usesTime());
    program->release();
}

TEST_F(KTGLProgramTest, OnlyDeclaredTimeUniformsAreSent) {
    auto* program = new KTGLProgram();
    ASSERT_TRUE(program->initWithShaderSources(kSinTimeVert, kPlainFrag));
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    EXPECT_TRUE(program->usesTime());
    EXPECT_EQ(program->getUniformLocation(kUniformIndexTime), -1);
    EXPECT_EQ(program->getUniformLocation(kUniformIndexCosTime), -1);

    GLRecorder gl(true);
    program->setUniformsForBuiltins();
    // The MVP matrix and the sine of time; P, MV, time and cosine are not declared.
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 1);
    EXPECT_EQ(gl.count("Uniform4f"), 1);
    gl.clear();
    program->setUniformsForBuiltins();  // nothing changed
    EXPECT_EQ(gl.sequence(), "");
    program->release();
}

TEST_F(KTGLProgramTest, UniformCacheSendsOnlyChangedValues) {
    auto* program = new KTGLProgram();
    ASSERT_TRUE(program->initWithShaderSources(kShaderPositionUColorVert, kShaderPositionColorFrag));
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    GLint color = program->getUniformLocationForName("u_color");
    GLint pointSize = program->getUniformLocationForName("u_pointSize");
    ASSERT_NE(color, -1);
    ASSERT_NE(pointSize, -1);

    GLRecorder gl(true);
    program->setUniform4f(color, 1, 0, 0, 1);
    program->setUniform4f(color, 1, 0, 0, 1);
    EXPECT_EQ(gl.count("Uniform4f"), 1);
    program->setUniform4f(color, 0, 1, 0, 1);
    EXPECT_EQ(gl.count("Uniform4f"), 2);
    program->setUniform1f(pointSize, 3);
    program->setUniform1f(pointSize, 3);
    EXPECT_EQ(gl.count("Uniform1f"), 1);

    gl.clear();
    program->setUniform1f(-1, 3);
    program->setUniform4f(-1, 1, 1, 1, 1);
    EXPECT_EQ(gl.sequence(), "");
    EXPECT_FALSE(program->updateUniformCache(-1, "x", 1));
    program->release();
}

TEST_F(KTGLProgramTest, UniformCacheKeepsTheSizeOfEachValue) {
    // A location first given 4 bytes and then 64 must store all 64 (no overflow) and
    // compare the whole new value afterwards.
    KTGLProgram program;
    float small = 1.0f;
    float big[16];
    for (int i = 0; i < 16; ++i) big[i] = static_cast<float>(i);
    EXPECT_TRUE(program.updateUniformCache(3, &small, sizeof(small)));
    EXPECT_TRUE(program.updateUniformCache(3, big, sizeof(big)));
    EXPECT_FALSE(program.updateUniformCache(3, big, sizeof(big)));
    big[15] = 99;
    EXPECT_TRUE(program.updateUniformCache(3, big, sizeof(big)));
    EXPECT_TRUE(program.updateUniformCache(3, &small, sizeof(small)));
    EXPECT_FALSE(program.updateUniformCache(3, &small, sizeof(small)));
}

TEST_F(KTGLProgramTest, CompileAndLinkFailuresAreReported) {
    auto* broken = new KTGLProgram();
    EXPECT_FALSE(broken->initWithShaderSources(kShaderPositionColorVert, "void main() { this is not glsl }"));
    broken->release();

    // Both compile, but the fragment shader reads a varying the vertex shader never writes.
    auto* unlinked = new KTGLProgram();
    ASSERT_TRUE(unlinked->initWithShaderSources(
        "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
        "varying lowp vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n"));
    EXPECT_FALSE(unlinked->link());
    unlinked->release();
}
