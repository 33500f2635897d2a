#pragma once
// One GL shader program: compiles a vertex and a fragment source behind a fixed preamble,
// binds attribute names to the fixed indices, links, looks up the built-in uniforms and
// sends uniform values only when they differ from the value last sent to that location.
//
// Programs are built and retained by KTShaderCache; drawing classes take them by key,
// call `use` and `setUniformsForBuiltins`, then draw.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/KTObject.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrix.h"

namespace kite {

// Attribute names in the built-in sources.
inline constexpr const char* kAttributeNamePosition = "a_position";
inline constexpr const char* kAttributeNameColor = "a_color";
inline constexpr const char* kAttributeNameTexCoord = "a_texCoord";

// Built-in uniform names.
inline constexpr const char* kUniformPMatrix = "KT_PMatrix";
inline constexpr const char* kUniformMVMatrix = "KT_MVMatrix";
inline constexpr const char* kUniformMVPMatrix = "KT_MVPMatrix";
inline constexpr const char* kUniformTime = "KT_Time";
inline constexpr const char* kUniformSinTime = "KT_SinTime";
inline constexpr const char* kUniformCosTime = "KT_CosTime";
inline constexpr const char* kUniformRandom01 = "KT_Random01";
inline constexpr const char* kUniformSampler = "KT_Texture0";
inline constexpr const char* kUniformAlphaTestValue = "KT_alpha_value";

// Indices into the built-in uniform locations.
enum KTUniform : int {
    kUniformIndexPMatrix = 0,
    kUniformIndexMVMatrix,
    kUniformIndexMVPMatrix,
    kUniformIndexTime,
    kUniformIndexSinTime,
    kUniformIndexCosTime,
    kUniformIndexRandom01,
    kUniformIndexSampler,
    kUniformIndexCount
};

class KTGLProgram : public KTObject {
public:
    KTGLProgram();
    ~KTGLProgram() override;

    // Creates the program and compiles and attaches each source given (null skips one).
    // False, with the compile log written out, when a source does not compile.
    [[nodiscard]] bool initWithShaderSources(const char* vertexSource, const char* fragmentSource);
    // Program binaries (GL_OES_get_program_binary): a linked program saved with `getBinary`
    // and given back to `initWithBinary` in a later run is ready without compiling anything.
    // True when the current context offers them.
    static bool binariesSupported();
    // Creates the program from a saved binary. False when the driver refuses it (saved by
    // another driver or version): the program is then left as new, to be built from sources.
    [[nodiscard]] bool initWithBinary(GLenum format, const void* data, size_t length);
    // The linked program's binary; false when the driver gives none.
    bool getBinary(GLenum* format, std::vector<unsigned char>* data) const;
    // A hash of what a program built from these sources is: the sources with their preamble
    // and the driver (vendor, renderer, version). A saved binary is used only under its own.
    static uint64_t sourceFingerprint(const char* vertexSource, const char* fragmentSource);

    // Binds `name` to attribute `index`; between init and link.
    void addAttribute(const char* name, GLuint index);
    // Links and deletes the shaders. False, with the link log written out, when linking fails.
    [[nodiscard]] bool link();
    // Reads the built-in uniform locations, makes the program current and points the
    // sampler at texture unit 0.
    void updateUniforms();
    void use() { glStateUseProgram(m_program); }

    void setUniform1i(GLint location, GLint value);
    void setUniform1f(GLint location, GLfloat value);
    void setUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
    void setUniform4fv(GLint location, const GLfloat* values, GLsizei count);
    void setUniformMatrix4fv(GLint location, const GLfloat* matrices, GLsizei count);
    // Sends the projection, model-view and their product from the matrix stacks, and the
    // time and random uniforms when the shaders declare them.
    void setUniformsForBuiltins();

    // True when `bytes` differ from what was last sent to `location` (or nothing was):
    // the cache then holds them. A negative location is never sent.
    bool updateUniformCache(GLint location, const void* bytes, size_t length);

    GLuint getProgram() const { return m_program; }
    GLint getUniformLocation(KTUniform which) const { return m_uniforms[which]; }
    // Location of a uniform the program's own source declares; -1 when it has none.
    GLint getUniformLocationForName(const char* name) const;
    bool usesTime() const { return m_usesTime; }

private:
    bool compileShader(GLuint* shader, GLenum type, const char* source);
    // updateUniformCache for the built-in matrix `which` (a KTUniform up to
    // kUniformIndexMVPMatrix).
    bool updateBuiltinMatrixCache(int which, const void* bytes, size_t length);
    // Sends one built-in matrix when the program reads it and it differs from the last sent.
    void setBuiltinMatrix(int which, const Mat4& matrix);
    // The rest of setUniformsForBuiltins, for the programs that read the time or a random value
    // (kept apart, so the matrices' path per draw stays short).
    [[gnu::noinline]] void setTimeAndRandomUniforms();

    GLuint m_program = 0;
    GLuint m_vertShader = 0;
    GLuint m_fragShader = 0;
    // -1 (not declared) until updateUniforms reads them.
    GLint m_uniforms[kUniformIndexCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    static_assert(kUniformIndexCount == 8, "one -1 per built-in uniform above");
    // Last value sent per location; a program has few uniforms, so a short list searched
    // front to back beats hashing on every draw.
    struct CachedUniform {
        GLint location;
        std::vector<unsigned char> bytes;
    };
    std::vector<CachedUniform> m_uniformCache;
    // The built-in matrices change on nearly every draw: their last values are kept here, by
    // KTUniform index, instead of in the list.
    struct CachedMatrix {
        Mat4 value;
        bool known = false;
    };
    CachedMatrix m_builtinMatrices[kUniformIndexMVPMatrix + 1];
    bool m_usesTime = false;
};

}  // namespace kite
