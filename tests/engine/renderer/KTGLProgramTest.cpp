/*
 * Checks how shader programs are built, cached, saved to disk and fed their uniforms, against a
 * real GL context. Programs come either from the shared cache by key or from a KTGLProgram built
 * by hand, where the order is sources, addAttribute, link, updateUniforms, and only then uniform
 * calls. A GLRecorder counts the GL calls in between, so a test can tell a cached result from
 * repeated work. The disk tests point the cache at a temporary folder, damage or replace the saved
 * file, and judge the rebuilt program by the pixel it draws. Cache and binary folder are shared by
 * the whole process, so tests purge the one and reset the other when they finish.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "renderer/KTGLProgram.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTShaders.h"
#include "support/GLTestContext.h"

using namespace kite;
using kite::test::GLRecorder;
using kite::test::GLTestContext;

namespace {
// Fixture for the tests that need a context. The shared cache is emptied before each test, so
// counts of CreateProgram or CompileShader start from nothing built.
class KTGLProgramTest : public kite::test::GLTest {
protected:
    // These tests count the programs they build: each starts without a shader cache, as it
    // would alone (an earlier test may leave one behind).
    void SetUp() override {
        // The context has to exist before the purge, because purging deletes GL programs. A fatal
        // failure here also keeps the test body from running.
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        KTShaderCache::purgeSharedShaderCache();
        GLTest::SetUp();
    }
    void TearDown() override {
        // Tests bind buffers and set attribute pointers directly, so the state cache is told to
        // forget what it believes before the next test relies on it.
        glStateInvalidateAll();
        GLTest::TearDown();
    }
};

// The list doubles as the expected total: its size is compared with the number of programs created
// once loadDefaultShaders has run. A program added to the default set has to be added here too, or
// that count is off.
const char* const kBuiltinKeys[] = {
    kShader_PositionTextureColor,     kShader_PositionTextureColorAlphaTest, kShader_PositionColor,
    kShader_PositionTexture,          kShader_PositionTexture_uColor,        kShader_PositionTextureA8Color,
    kShader_Position_uColor,          kShader_PositionLengthTextureColor,    kShader_ControlSwitch,
};

// Uses KT_MVPMatrix and KT_SinTime without declaring them, so it compiles only because KTGLProgram
// supplies the declarations. It reads no other built-in, which lets a test expect -1 for the time
// and cosine locations.
const char* const kSinTimeVert = R"(
attribute vec4 a_position;
void main() { gl_Position = KT_MVPMatrix * a_position + KT_SinTime; }
)";
const char* const kPlainFrag = R"(
void main() { gl_FragColor = vec4(1.0); }
)";

// Asks the driver rather than the state cache, so a cache that wrongly believes a program is in
// use cannot hide the mistake.
GLint currentProgram() {
    GLint program = 0;
    KT_GL(GetIntegerv(GL_CURRENT_PROGRAM, &program));
    return program;
}

TEST_F(KTGLProgramTest, AllNineBuiltinProgramsCompileAndLink) {
    KTShaderCache* cache = KTShaderCache::sharedShaderCache();
    for (const char* key : kBuiltinKeys) {
        KTGLProgram* program = cache->programForKey(key);
        ASSERT_NE(program, nullptr) << key;
        // Starting from GL_FALSE means a query that writes nothing counts as a failure.
        GLint linked = GL_FALSE;
        KT_GL(GetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked));
        EXPECT_EQ(linked, GL_TRUE) << key;
        // GL gives -1 for a uniform that is not active in the linked program, so this proves that
        // the shader really uses the matrix.
        EXPECT_NE(program->getUniformLocation(kUniformIndexMVPMatrix), -1) << key;
        EXPECT_EQ(KT_GL(GetAttribLocation(program->getProgram(), kAttributeNamePosition)), 0) << key;
    }
    KTGLProgram* textured = cache->programForKey(kShader_PositionTextureColor);
    // Attribute slots are fixed numbers shared by the built-in programs: position 0, colour 1,
    // texture coordinates 2. Drawing code can then set up its pointers without asking each
    // program.
    EXPECT_EQ(KT_GL(GetAttribLocation(textured->getProgram(), kAttributeNameColor)), 1);
    EXPECT_EQ(KT_GL(GetAttribLocation(textured->getProgram(), kAttributeNameTexCoord)), 2);
    KTGLProgram* drawNode = cache->programForKey(kShader_PositionLengthTextureColor);
    EXPECT_EQ(KT_GL(GetAttribLocation(drawNode->getProgram(), "a_texcoord")), 2);

    EXPECT_EQ(cache->programForKey("NoSuchProgram"), nullptr);
    // Comparing pointers shows that the second lookup returns the stored object and not an equal
    // copy.
    EXPECT_EQ(cache->programForKey(kShader_PositionColor), cache->programForKey(kShader_PositionColor));
    KTShaderCache::purgeSharedShaderCache();
}

TEST_F(KTGLProgramTest, BuiltinProgramsAreBuiltOnFirstUseAndOnlyOnce) {
    KTShaderCache::purgeSharedShaderCache();
    // Passing true lets the calls go on to the driver while they are counted; without that no
    // program would really link here.
    GLRecorder gl(true);
    KTShaderCache* cache = KTShaderCache::sharedShaderCache();
    EXPECT_EQ(gl.count("CreateProgram"), 0);
    KTGLProgram* textured = cache->programForKey(kShader_PositionTextureColor);
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(gl.count("CreateProgram"), 1);
    EXPECT_EQ(cache->programForKey(kShader_PositionTextureColor), textured);
    // An unknown key gives null and must not create a program on the way, so the count below stays
    // at 1.
    EXPECT_EQ(cache->programForKey("NoSuchProgram"), nullptr);
    EXPECT_EQ(gl.count("CreateProgram"), 1);
    // A texture's own program is built only when something asks the texture for it.
    const unsigned char white[4] = {255, 255, 255, 255};
    auto* texture = new KTTexture2D();
    ASSERT_TRUE(texture->initWithData(white, KTTexturePixelFormat::RGBA8888, 1, 1, KTSize(1, 1)));
    EXPECT_EQ(gl.count("CreateProgram"), 1);
    // The texture asks the shared cache for its program, so both sides hold the same pointer. The
    // lookup builds one program, taking the count from 1 to 2.
    EXPECT_EQ(texture->getShaderProgram(), cache->programForKey(kShader_PositionTexture));
    EXPECT_EQ(gl.count("CreateProgram"), 2);
    texture->release();
    // The rest come together; what exists already stays as it is.
    cache->loadDefaultShaders();
    // Two programs exist by now, PositionTextureColor and PositionTexture, so the load may add
    // only the other seven: 2 + 7 = 9. Rebuilding the existing ones would give 11.
    EXPECT_EQ(gl.count("CreateProgram"), static_cast<int>(std::size(kBuiltinKeys)));
    EXPECT_EQ(cache->programForKey(kShader_PositionTextureColor), textured);
    // A second load finds each key present and must create nothing.
    cache->loadDefaultShaders();
    EXPECT_EQ(gl.count("CreateProgram"), static_cast<int>(std::size(kBuiltinKeys)));
    KTShaderCache::purgeSharedShaderCache();
}

// FNV-1a of a saved program's binary (past its 32-byte header), as the header holds it.
uint64_t savedChecksum(const std::string& file) {
    uint64_t hash = 14695981039346656037ull;
    // The cast matters where char is signed: a byte such as 0xa5 would otherwise widen to
    // 0xffffffffffffffa5 and disturb the upper bits of the hash. The order, XOR first and multiply
    // after, is what makes it the 1a variant.
    for (size_t i = 32; i < file.size(); ++i) hash = (hash ^ static_cast<unsigned char>(file[i])) * 1099511628211ull;
    return hash;
}

// Fills the framebuffer with `program` (a colour-per-vertex one), every corner green.
void fillGreen(KTGLProgram* program) {
    // With an identity matrix the corners are already clip coordinates, so the strip from -1 to 1
    // covers the whole viewport whatever its size.
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLubyte colours[] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    // Uniform calls act on the program in use, so it has to be made current before the matrix is
    // set.
    program->use();
    program->setUniformMatrix4fv(program->getUniformLocation(kUniformIndexMVPMatrix), identity, 1);
    // The pointers below refer to arrays in client memory. With a buffer still bound, GL would
    // read them as offsets into that buffer.
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    glStateEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagColor);
    KT_GL(VertexAttribPointer(kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, corners));
    // GL_TRUE scales the bytes to 0..1, so 255 arrives in the shader as 1.0.
    KT_GL(VertexAttribPointer(kVertexAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours));
    // The background is red, so a draw that produces nothing cannot pass for a green one.
    KT_GL(ClearColor(1, 0, 0, 1));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    KT_GL(DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
}

// Runs one program through three stages: no saved file, a good file, then one damaged file after
// another. The number of compiles and of binaries handed to the driver tells which path was taken,
// and the pixel tells whether the result works.
TEST_F(KTGLProgramTest, SavedProgramBinariesReplaceTheCompileAndUnfitOnesAreRebuilt) {
    if (!KTGLProgram::binariesSupported()) GTEST_SKIP() << "the driver offers no program binaries";
    char folder[] = "/tmp/kite-programs-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The cache names a saved program after its key plus .bin. The programs folder is not created
    // here; the first save has to make it.
    const std::string saved = std::string(folder) + "/programs/" + kShader_PositionColor + ".bin";
    KTShaderCache::setProgramBinaryFolder(std::string(folder) + "/programs");

    // A fresh cache builds the program; it must draw, and the counts say how it was made.
    struct Build {
        // The pixel stays empty when no program came back, so comparing it with green then fails
        // instead of crashing.
        int compiles, binaries;
        std::vector<uint8_t> pixel;
    };
    // Purging first forces the program to be made again, from the file if that is usable. The
    // recorder is created after the purge, and the counts are read before drawing.
    auto build = [] {
        KTShaderCache::purgeSharedShaderCache();
        GLRecorder gl(true);
        KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor);
        Build result{gl.count("CompileShader"), gl.count("ProgramBinaryOES"), {}};
        if (program) {
            fillGreen(program);
            result.pixel = GLTestContext::readPixels(GLTestContext::kWidth / 2, GLTestContext::kHeight / 2, 1, 1);
        }
        return result;
    };
    const std::vector<uint8_t> green = {0, 255, 0, 255};

    Build first = build();
    // One compile for the vertex shader and one for the fragment shader. No file existed yet, so
    // no binary could be offered to the driver.
    EXPECT_EQ(first.compiles, 2);
    EXPECT_EQ(first.binaries, 0);
    EXPECT_EQ(first.pixel, green);
    ASSERT_TRUE(std::filesystem::exists(saved));

    Build second = build();
    // The saved file alone must be enough: one binary loaded and neither shader compiled.
    EXPECT_EQ(second.compiles, 0);
    EXPECT_EQ(second.binaries, 1);
    EXPECT_EQ(second.pixel, green);

    // Every unfit file is rebuilt from the sources, draws the same, and is saved again, so the
    // run after loads the binary. The header is 32 bytes: magic, version, fingerprint (at 8),
    // format, length, checksum of the binary (at 24).
    std::ifstream file(saved, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string good((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    // Guarantees that the damage in the middle really misses the header. With the smallest
    // accepted size, 65, it starts at 65 / 2 = 32, the first byte after the header, and its 16
    // bytes end before the file does.
    ASSERT_GT(good.size(), 64u);
    // Each damage function takes its string by value and returns the result, so the good copy
    // stays intact for the next case. A plain function pointer is enough because the lambdas
    // capture nothing.
    struct Unfit {
        const char* what;
        std::string (*damage)(std::string);
    };
    const Unfit cases[] = {
        {"binary damaged past the header",
         [](std::string b) { return b.replace(b.size() / 2, 16, 16, '\x5a'); }},
        {"cut short", [](std::string b) { return b.substr(0, b.size() - 16); }},
        {"header alone", [](std::string b) { return b.substr(0, 32); }},
        {"half a header", [](std::string b) { return b.substr(0, 12); }},
        {"empty", [](std::string) { return std::string(); }},
        {"another kind of file", [](std::string) { return std::string("not a program"); }},
        // Another driver, renderer or driver version gives another fingerprint.
        {"saved by another driver",
         [](std::string b) {
             // Changing a single bit of the fingerprint is enough to make the file unfit, while
             // the binary and its checksum still agree.
             b[8] = static_cast<char>(b[8] ^ 1);
             return b;
         }},
        // A binary that passes every check of ours but that the driver itself refuses.
        {"refused by the driver",
         [](std::string b) {
             // The bytes after the header are changed first and the checksum is computed from the
             // changed bytes. In the other order the file would fail the checksum test and never
             // reach the driver.
             for (size_t i = 32; i < b.size(); ++i) b[i] = static_cast<char>(b[i] ^ 0xa5);
             const uint64_t hash = savedChecksum(b);
             // The 8 bytes at 24 to 31 are the last of the header. The value is copied in the
             // machine's own byte order, which is how the header holds it.
             std::memcpy(&b[24], &hash, sizeof hash);
             return b;
         }},
    };
    for (const Unfit& unfit : cases) {
        SCOPED_TRACE(unfit.what);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before build() opens the file.
        std::ofstream(saved, std::ios::binary | std::ios::trunc) << unfit.damage(good);
        Build rebuilt = build();
        // Only the compiles are checked here. The count of binaries is left out because the file
        // refused by the driver does get handed over before the rebuild.
        EXPECT_EQ(rebuilt.compiles, 2);
        EXPECT_EQ(rebuilt.pixel, green);
        // Loading without a compile proves that the rebuild replaced the unfit file with a good
        // one.
        Build reloaded = build();
        EXPECT_EQ(reloaded.compiles, 0);
        EXPECT_EQ(reloaded.binaries, 1);
        EXPECT_EQ(reloaded.pixel, green);
    }
    // Nothing is left beside the saved file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::string(folder) + "/programs"),
                            std::filesystem::directory_iterator()),
              1);

    KTShaderCache::purgeSharedShaderCache();
    // The folder setting is static and outlives the test, so it is changed before the temporary
    // folder is deleted.
    KTShaderCache::setProgramBinaryFolder("");
    std::filesystem::remove_all(folder);
}

// A folder or a named pipe in a saved program's place: the program is built from its sources
// and draws, the start never waits on the pipe, and each path is reported once however often
// the program is built again.
TEST_F(KTGLProgramTest, SavedProgramThatIsNoRegularFileIsBuiltFromTheSourcesAndReportedOnce) {
    if (!KTGLProgram::binariesSupported()) GTEST_SKIP() << "the driver offers no program binaries";
    char folder[] = "/tmp/kite-programs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string programs = std::string(folder) + "/programs/";
    // Has to match the path the cache puts together character for character, since it is searched
    // for in the log below.
    const std::string saved = programs + kShader_PositionColor + ".bin";
    KTShaderCache::setProgramBinaryFolder(std::string(folder) + "/programs");
    // The text serves both as the trace label and as part of the expected message. The order of
    // the cases matters: create_directories also makes the programs folder, which mkfifo needs but
    // would not create.
    const struct {
        const char* what;
        bool (*make)(const std::string&);
    } cases[] = {
        {"is a folder", [](const std::string& file) { return std::filesystem::create_directories(file + "/inside"); }},
        {"is a named pipe", [](const std::string& file) { return mkfifo(file.c_str(), 0600) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, including the folder with its content. On the first
        // round there is nothing to remove, which is no error.
        std::filesystem::remove_all(saved);
        ASSERT_TRUE(c.make(saved));
        // The report goes to standard output, so capturing has to start before the first build.
        testing::internal::CaptureStdout();
        // The purge makes the second round a true rebuild that meets the same path again, which is
        // where a repeated report would show up.
        for (int build = 0; build < 2; ++build) {
            KTShaderCache::purgeSharedShaderCache();
            KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor);
            ASSERT_NE(program, nullptr);
            fillGreen(program);
            EXPECT_EQ(GLTestContext::readPixels(GLTestContext::kWidth / 2, GLTestContext::kHeight / 2, 1, 1),
                      (std::vector<uint8_t>{0, 255, 0, 255}));
        }
        const std::string log = testing::internal::GetCapturedStdout();
        const std::string line = "saved program '" + saved + "' " + c.what + "; building it from its sources";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        // Searches on from just past the first hit. If there was no hit, npos + 1 wraps to 0 and
        // the whole log is searched again, so only the check above fails.
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    }
    KTShaderCache::purgeSharedShaderCache();
    KTShaderCache::setProgramBinaryFolder("");
    std::filesystem::remove_all(folder);
}

// Needs no GL context, because giving the cache a folder is what triggers the cleanup and no
// program is built. The files cover both sides of the rule: names that an unfinished save leaves,
// and near misses that belong to someone else.
TEST(KTShaderCacheFolder, NamingTheFolderRemovesWhatUnfinishedSavesOfProgramsLeftThere) {
    char folder[] = "/tmp/kite-programs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string programs = std::string(folder) + "/programs/";
    const std::string color = programs + kShader_PositionColor;
    std::filesystem::create_directories(programs + "sub");
    std::filesystem::create_directories(programs + kShader_PositionTexture + ".bin.Dir123");
    // Two shapes count as leftovers of a built-in key: .bin.kite-tmp- with six characters, and
    // .bin. with six characters directly. After the kite-tmp mark even 000000 goes.
    const std::string stale[] = {color + ".bin.kite-tmp-Ab12Yz", programs + kShader_ControlSwitch + ".bin.kite-tmp-000000",
                                 color + ".bin.Ab12Yz"};
    // Each name misses the rule in one way: five characters instead of six, no .bin, a key that is
    // not built in, or another folder. The suffixes backup, orig12 and 000000 do have six
    // characters, yet without the kite-tmp mark they must stay.
    const std::string kept[] = {
        color + ".bin",           color + ".bin.Ab12Y",  color + ".Ab12Yz", programs + "Other.bin.Ab12Yz",
        color + ".bin.backup",    color + ".bin.orig12", color + ".bin.000000",
        programs + "sub/" + kShader_PositionColor + ".bin.Ab12Yz",
        std::string(folder) + "/" + kShader_PositionColor + ".bin.Ab12Yz",
    };
    for (const std::string& file : stale) std::ofstream(file) << "half";
    for (const std::string& file : kept) std::ofstream(file) << "mine";
    // The link has the name of a leftover and points to an existing regular file, so a check that
    // followed links would take it for one and remove it.
    std::filesystem::create_symlink(color + ".bin", programs + kShader_PositionTexture + ".bin.Link12");

    KTShaderCache::setProgramBinaryFolder(std::string(folder) + "/programs");
    KTShaderCache::setProgramBinaryFolder("");
    for (const std::string& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const std::string& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::is_directory(programs + kShader_PositionTexture + ".bin.Dir123"));
    // is_symlink looks at the link itself, so this holds only if the link was left alone.
    EXPECT_TRUE(std::filesystem::is_symlink(programs + kShader_PositionTexture + ".bin.Link12"));
    std::filesystem::remove_all(folder);
}

TEST_F(KTGLProgramTest, PurgedCacheIsRebuiltWithFreshPrograms) {
    // Keeps the GL name and not the object, because the purge may destroy the object.
    GLuint before = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor)->getProgram();
    KTShaderCache::purgeSharedShaderCache();
    // GL keeps a deleted program alive while it is current, so this would also fail if the purge
    // left the old one in use.
    EXPECT_EQ(KT_GL(IsProgram(before)), GL_FALSE);
    KTGLProgram* again = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor);
    ASSERT_NE(again, nullptr);
    // The new name is not compared with the old one, since GL may hand out a deleted name again.
    EXPECT_EQ(KT_GL(IsProgram(again->getProgram())), GL_TRUE);
    KTShaderCache::purgeSharedShaderCache();
}

TEST_F(KTGLProgramTest, UpdateUniformsLeavesProgramCurrentAndSamplerAtUnitZero) {
    auto* program = new KTGLProgram();
    ASSERT_TRUE(program->initWithShaderSources(kShaderPositionTextureColorVert, kShaderPositionTextureColorFrag));
    // An attribute slot takes effect at the next link, so it must be bound between loading the
    // sources and linking.
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program->getProgram()));
    // Starting at -1 keeps a query that writes nothing from looking like unit 0.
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
    // The sine alone is enough to mark the program as using time, although the plain time uniform
    // is absent.
    EXPECT_TRUE(program->usesTime());
    EXPECT_EQ(program->getUniformLocation(kUniformIndexTime), -1);
    EXPECT_EQ(program->getUniformLocation(kUniformIndexCosTime), -1);

    // Created after updateUniforms, so what that call sends stays out of the counts.
    GLRecorder gl(true);
    program->setUniformsForBuiltins();
    // The MVP matrix and the sine of time; P, MV, time and cosine are not declared.
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 1);
    EXPECT_EQ(gl.count("Uniform4f"), 1);
    gl.clear();
    program->setUniformsForBuiltins();  // nothing changed
    // Holds for the sine only because both calls see the same time; the matrix is unchanged as
    // well.
    EXPECT_EQ(gl.sequence(), "");
    program->release();
}

TEST_F(KTGLProgramTest, UniformCacheSendsOnlyChangedValues) {
    auto* program = new KTGLProgram();
    ASSERT_TRUE(program->initWithShaderSources(kShaderPositionUColorVert, kShaderPositionColorFrag));
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    // These two belong to the shader and not to the built-in set, so they are looked up by name
    // instead of by index.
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
    // Location -1 means the shader lacks the uniform. Setting it must neither reach GL nor enter
    // the cache, and the cache reports that there is nothing to send.
    program->setUniform1f(-1, 3);
    program->setUniform4f(-1, 1, 1, 1, 1);
    EXPECT_EQ(gl.sequence(), "");
    EXPECT_FALSE(program->updateUniformCache(-1, "x", 1));
    program->release();
}

TEST_F(KTGLProgramTest, BuiltinMatricesShareTheCacheWithTheirLocations) {
    auto* program = new KTGLProgram();
    ASSERT_TRUE(program->initWithShaderSources(kShaderPositionTextureColorVert, kShaderPositionTextureColorFrag));
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    const GLint mvpLocation = program->getUniformLocation(kUniformIndexMVPMatrix);
    ASSERT_NE(mvpLocation, -1);
    matrixMode(kMatrixModeProjection);
    loadIdentity();
    // Model-view stays the current mode, so the translation further down changes that stack and
    // leaves the projection at identity.
    matrixMode(kMatrixModeModelView);
    loadIdentity();

    GLRecorder gl(true);
    program->setUniformsForBuiltins();
    program->setUniformsForBuiltins();
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 1);
    // The product goes again after the model-view moves, and once only.
    translateMatrix(3, 4, 0);
    program->setUniformsForBuiltins();
    program->setUniformsForBuiltins();
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 2);
    // A value sent to that location by hand is what the next comparison sees.
    Mat4 identity;
    mat4Identity(&identity);
    // The cache holds the translated product at this point, so the identity differs and is sent as
    // the third call.
    program->setUniformMatrix4fv(mvpLocation, identity.mat, 1);
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 3);
    // The cached value is now the identity while the stacks still give the translation by (3, 4),
    // so the product has to go out again.
    program->setUniformsForBuiltins();
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 4);
    // With an identity projection the product equals the model-view matrix, so this is the value
    // sent last and the count stays at 4.
    program->setUniformMatrix4fv(mvpLocation, matrixTop(kMatrixModeModelView)->mat, 1);
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 4);
    // Reading the locations again forgets every value sent.
    gl.clear();
    program->updateUniforms();
    // The sampler unit is sent again as part of updateUniforms. The matrix follows at the next
    // setUniformsForBuiltins, although the stacks have not changed.
    EXPECT_EQ(gl.count("Uniform1i"), 1);
    program->setUniformsForBuiltins();
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 1);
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
    // Only the last of the 16 floats changes, so a comparison limited to the first 4 bytes would
    // miss it.
    big[15] = 99;
    EXPECT_TRUE(program.updateUniformCache(3, big, sizeof(big)));
    // Going back to 4 bytes is a change too: the stored value starts with 0 and the small one is
    // 1.
    EXPECT_TRUE(program.updateUniformCache(3, &small, sizeof(small)));
    EXPECT_FALSE(program.updateUniformCache(3, &small, sizeof(small)));
    // Before its built-in locations are read, location 0 is an ordinary one.
    EXPECT_TRUE(program.updateUniformCache(0, &small, sizeof(small)));
    EXPECT_FALSE(program.updateUniformCache(0, &small, sizeof(small)));
}

TEST_F(KTGLProgramTest, CompileAndLinkFailuresAreReported) {
    auto* broken = new KTGLProgram();
    EXPECT_FALSE(broken->initWithShaderSources(kShaderPositionColorVert, "void main() { this is not glsl }"));
    // A failed init leaves the object with its caller, who still has to release it.
    broken->release();

    // Both compile, but the fragment shader reads a varying the vertex shader never writes.
    auto* unlinked = new KTGLProgram();
    ASSERT_TRUE(unlinked->initWithShaderSources(
        "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
        "varying lowp vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n"));
    // Each shader is valid by itself, so the mismatch can only come to light when the two are
    // joined.
    EXPECT_FALSE(unlinked->link());
    unlinked->release();
}

}  // namespace
