/*
 * Builds a GL program, from two shader sources or from a binary the driver handed out earlier, and
 * sends its uniforms while skipping values the program already holds. From sources the order is
 * initWithShaderSources, addAttribute, link, then updateUniforms; a binary that loads is already
 * linked, so it goes straight to updateUniforms. That last step finds the locations the setters
 * depend on and empties the value caches. Each setter asks updateUniformCache before calling GL,
 * and setUniformsForBuiltins feeds the matrix stacks, the frame clock and random numbers through
 * the same caches.
 */
#include "renderer/KTGLProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTMatrixStack.h"
#include "scene/KTDirector.h"

namespace kite {

namespace {

const char* const kVertexPrecision = "precision highp float;\n";
// Fragment shaders in GLSL ES have no default float precision, so this has to come ahead of the
// built-in declarations, which name none themselves.
const char* const kFragmentPrecision = "precision mediump float;\n";
const char* const kBuiltinDeclarations =
    "uniform mat4 KT_PMatrix;\n"
    "uniform mat4 KT_MVMatrix;\n"
    "uniform mat4 KT_MVPMatrix;\n"
    "uniform vec4 KT_Time;\n"
    "uniform vec4 KT_SinTime;\n"
    "uniform vec4 KT_CosTime;\n"
    "uniform vec4 KT_Random01;\n"
    "//KT INCLUDES END\n\n";

// A text of several lines (a driver's log, a shader's source) after a heading, a log line each.
void logLines(const std::string& heading, const std::string& text) {
    // An empty text logs the heading alone. Blank lines inside the text are kept, but a final
    // newline adds none: for "a\nb\n" start goes 0, 2, 4 and the loop ends at the size, 4.
    engineLog("%s", heading.c_str());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        engineLog("  %s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    KT_GL(GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length));
    // GL counts the terminating null in this length and reports 0 when there is no log. The buffer
    // is therefore large enough for the null, and the strlen resize below cuts it off again.
    if (length <= 0) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    KT_GL(GetShaderInfoLog(shader, length, nullptr, &log[0]));
    log.resize(std::strlen(log.c_str()));
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    KT_GL(GetProgramiv(program, GL_INFO_LOG_LENGTH, &length));
    if (length <= 0) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    KT_GL(GetProgramInfoLog(program, length, nullptr, &log[0]));
    log.resize(std::strlen(log.c_str()));
    return log;
}

// One FNV-1a step per byte, continuing from the hash passed in so that several texts can be
// chained. A null text counts as an empty one.
uint64_t fnv1a(uint64_t hash, const char* text) {
    for (const char* c = text ? text : ""; *c; ++c) {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 1099511628211ull;
    }
    // A separator, so the boundaries between the texts count.
    hash ^= 0xffu;
    // Without the separator the pairs "ab", "c" and "a", "bc" would feed the same bytes and hash
    // alike.
    return hash * 1099511628211ull;
}

float random01() { return static_cast<float>(std::rand()) * (1.0f / 2147483648.0f); }

}  // namespace

KTGLProgram::KTGLProgram() = default;

KTGLProgram::~KTGLProgram() {
    // Shaders outlive the program only when link was never reached.
    if (m_vertShader) KT_GL(DeleteShader(m_vertShader));
    if (m_fragShader) KT_GL(DeleteShader(m_fragShader));
    // Reached after a failed init or link too: those leave m_program set, and it is released here.
    if (m_program) glStateDeleteProgram(m_program);
}

// Needs a current GL context. A null source skips that stage. On failure the program and any
// shader made so far stay in the members for the destructor to delete; on success the shaders are
// attached but not linked, which leaves room for addAttribute.
bool KTGLProgram::initWithShaderSources(const char* vertexSource, const char* fragmentSource) {
    m_program = KT_GL(CreateProgram());
    if (!m_program) {
        engineLog("KTGLProgram: glCreateProgram failed (no current GL context?)");
        return false;
    }
    if (vertexSource) {
        if (!compileShader(&m_vertShader, GL_VERTEX_SHADER, vertexSource)) {
            engineLog("KTGLProgram: vertex shader of program %u did not compile", m_program);
            return false;
        }
    }
    if (fragmentSource) {
        if (!compileShader(&m_fragShader, GL_FRAGMENT_SHADER, fragmentSource)) {
            engineLog("KTGLProgram: fragment shader of program %u did not compile", m_program);
            return false;
        }
    }
    if (m_vertShader) KT_GL(AttachShader(m_program, m_vertShader));
    if (m_fragShader) KT_GL(AttachShader(m_program, m_fragShader));
    return true;
}

// Three things must hold: both entry points were loaded, the extension is listed, and the driver
// offers at least one format. The last is asked separately because a driver may list the extension
// and still report zero formats.
bool KTGLProgram::binariesSupported() {
    if (!gl().ProgramBinaryOES || !gl().GetProgramBinaryOES) return false;
    const auto* extensions = reinterpret_cast<const char*>(KT_GL(GetString(GL_EXTENSIONS)));
    if (!extensions || !std::strstr(extensions, "GL_OES_get_program_binary")) return false;
    GLint formats = 0;
    KT_GL(GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &formats));
    return formats > 0;
}

bool KTGLProgram::initWithBinary(GLenum format, const void* data, size_t length) {
    // Refused once the object has a program, since the handle would be overwritten. The upper
    // limit keeps the length within GLint, which the GL call takes.
    if (m_program || !data || length == 0 || length > 0x7fffffff || !binariesSupported()) return false;
    // A format this driver does not list would only raise a GL error.
    GLint count = 0;
    KT_GL(GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &count));
    std::vector<GLint> formats(static_cast<size_t>(count));
    KT_GL(GetIntegerv(GL_PROGRAM_BINARY_FORMATS_OES, formats.data()));
    if (std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) == formats.end()) return false;

    m_program = KT_GL(CreateProgram());
    if (!m_program) return false;
    KT_GL(ProgramBinaryOES(m_program, format, data, static_cast<GLint>(length)));
    GLint status = GL_FALSE;
    // The driver may turn down a binary, for instance after a driver update, and reports that
    // through the link status and not through a return value.
    KT_GL(GetProgramiv(m_program, GL_LINK_STATUS, &status));
    if (status == GL_TRUE) return true;
    KT_GL(DeleteProgram(m_program));
    // Back to zero, so the object is as it was before the call and can still be built from
    // sources.
    m_program = 0;
    return false;
}

// Gives the linked program in the driver's own form, together with the format that initWithBinary
// needs to load it. The vector is sized to the announced length first, then cut to the bytes
// really written.
bool KTGLProgram::getBinary(GLenum* format, std::vector<unsigned char>* data) const {
    if (!m_program || !format || !data || !binariesSupported()) return false;
    GLint length = 0;
    KT_GL(GetProgramiv(m_program, GL_PROGRAM_BINARY_LENGTH_OES, &length));
    if (length <= 0) return false;
    data->resize(static_cast<size_t>(length));
    GLsizei written = 0;
    KT_GL(GetProgramBinaryOES(m_program, length, &written, format, data->data()));
    if (written <= 0) return false;
    data->resize(static_cast<size_t>(written));
    return true;
}

uint64_t KTGLProgram::sourceFingerprint(const char* vertexSource, const char* fragmentSource) {
    uint64_t hash = 14695981039346656037ull;
    // Same texts in the same order as compileShader hands them over, so an edit to the shared
    // prefixes changes the fingerprint as much as an edit to a shader.
    for (const char* text : {kVertexPrecision, kBuiltinDeclarations, vertexSource, kFragmentPrecision,
                             kBuiltinDeclarations, fragmentSource}) {
        hash = fnv1a(hash, text);
    }
    // A program binary is tied to the driver that made it, so the driver's identity is part of the
    // hash. These strings need a current context; a null one hashes as empty.
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
        hash = fnv1a(hash, reinterpret_cast<const char*>(KT_GL(GetString(name))));
    }
    return hash;
}

// On a failed compile the shader name stays in *shader, so the owner's destructor can delete it.
bool KTGLProgram::compileShader(GLuint* shader, GLenum type, const char* source) {
    if (!source) return false;
    *shader = KT_GL(CreateShader(type));
    if (!*shader) {
        engineLog("KTGLProgram: glCreateShader(0x%04x) failed", type);
        return false;
    }
    const GLchar* sources[] = {type == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision,
                               kBuiltinDeclarations, source};
    // With null for the lengths, GL reads each string up to its terminating null and joins the
    // three into one source.
    KT_GL(ShaderSource(*shader, 3, sources, nullptr));
    KT_GL(CompileShader(*shader));

    GLint status = GL_FALSE;
    KT_GL(GetShaderiv(*shader, GL_COMPILE_STATUS, &status));
    if (status == GL_TRUE) return true;

    std::string log = shaderLog(*shader);
    logLines(std::string("KTGLProgram: ") + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                 " shader compile log:",
             log);
    // The source is read back from GL, so the log shows the text with the prefixes added, as the
    // compiler saw it.
    GLint sourceLength = 0;
    KT_GL(GetShaderiv(*shader, GL_SHADER_SOURCE_LENGTH, &sourceLength));
    if (sourceLength > 0) {
        std::string text(static_cast<size_t>(sourceLength), '\0');
        KT_GL(GetShaderSource(*shader, sourceLength, nullptr, &text[0]));
        text.resize(std::strlen(text.c_str()));
        logLines("KTGLProgram: shader source:", text);
    }
    return false;
}

// GL applies the binding at the next link, so this belongs between initWithShaderSources and link;
// on a linked program it changes nothing until it is linked again.
void KTGLProgram::addAttribute(const char* name, GLuint index) {
    KT_GL(BindAttribLocation(m_program, index, name));
}

bool KTGLProgram::link() {
    KT_ASSERT(m_program != 0, "link before initWithShaderSources");
    if (!m_program) return false;
    KT_GL(LinkProgram(m_program));
    // Deleting an attached shader only marks it; GL frees it when the program goes. The members
    // are zeroed so that the destructor does not delete them a second time. This happens whether
    // or not the link succeeded.
    if (m_vertShader) KT_GL(DeleteShader(m_vertShader));
    if (m_fragShader) KT_GL(DeleteShader(m_fragShader));
    m_vertShader = 0;
    m_fragShader = 0;

    GLint status = GL_FALSE;
    KT_GL(GetProgramiv(m_program, GL_LINK_STATUS, &status));
    if (status != GL_TRUE) {
        std::string log = programLog(m_program);
        logLines("KTGLProgram: program " + std::to_string(m_program) + " did not link:", log);
        return false;
    }
    return true;
}

// Call after a successful link or initWithBinary, and again after any relink, because locations
// may move. Uniforms the program does not use get -1, which the setters ignore.
void KTGLProgram::updateUniforms() {
    static const char* const names[kUniformIndexCount] = {kUniformPMatrix,   kUniformMVMatrix, kUniformMVPMatrix,
                                                          kUniformTime,      kUniformSinTime,  kUniformCosTime,
                                                          kUniformRandom01,  kUniformSampler};
    for (int i = 0; i < kUniformIndexCount; ++i) m_uniforms[i] = KT_GL(GetUniformLocation(m_program, names[i]));
    // Values cached so far may sit under another location's entry now: forget them (they are
    // only sent again).
    m_uniformCache.clear();
    for (CachedMatrix& cached : m_builtinMatrices) cached.known = false;
    m_usesTime = m_uniforms[kUniformIndexTime] != -1 || m_uniforms[kUniformIndexSinTime] != -1 ||
                 m_uniforms[kUniformIndexCosTime] != -1;
    // glUniform calls act on the program in use, so it must be made current before the sampler is
    // set. The sampler is pointed at texture unit 0.
    use();
    setUniform1i(m_uniforms[kUniformIndexSampler], 0);
}

GLint KTGLProgram::getUniformLocationForName(const char* name) const {
    if (!m_program || !name) return -1;
    return KT_GL(GetUniformLocation(m_program, name));
}

// Returns true when the caller must send the value, and has then already stored it as sent. The
// caller has to follow up with the GL call while this program is in use, or the cache and the
// driver part ways. The comparison is by bytes: 0.0 and -0.0 count as different and are sent.
bool KTGLProgram::updateUniformCache(GLint location, const void* bytes, size_t length) {
    if (location < 0) return false;
    for (int which = kUniformIndexPMatrix; which <= kUniformIndexMVPMatrix; ++which) {
        // Built-in matrices have one store whichever way they are set, so a setUniformMatrix4fv on
        // such a location is noticed by the next setBuiltinMatrix. Unused matrices hold -1 and
        // cannot match, as negative locations have returned above.
        if (location == m_uniforms[which]) return updateBuiltinMatrixCache(which, bytes, length);
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (CachedUniform& entry : m_uniformCache) {
        if (entry.location != location) continue;
        std::vector<unsigned char>& stored = entry.bytes;
        if (stored.size() == length && std::memcmp(stored.data(), data, length) == 0) return false;
        // A value of another size (a different count) replaces the entry whole.
        stored.assign(data, data + length);
        return true;
    }
    // First value for this location: it is sent even if it is zero, since nothing is known yet of
    // what the program holds.
    m_uniformCache.push_back(CachedUniform{location, std::vector<unsigned char>(data, data + length)});
    return true;
}

bool KTGLProgram::updateBuiltinMatrixCache(int which, const void* bytes, size_t length) {
    CachedMatrix& cached = m_builtinMatrices[which];
    if (length != sizeof(Mat4)) {
        // Several matrices at once: not kept, so the next single one is sent too.
        cached.known = false;
        return true;
    }
    if (cached.known && std::memcmp(cached.value.mat, bytes, sizeof(Mat4)) == 0) return false;
    std::memcpy(cached.value.mat, bytes, sizeof(Mat4));
    cached.known = true;
    return true;
}

void KTGLProgram::setBuiltinMatrix(int which, const Mat4& matrix) {
    const GLint location = m_uniforms[which];
    // The location test comes first, so a matrix the program does not use costs neither a compare
    // nor a copy.
    if (location >= 0 && updateBuiltinMatrixCache(which, matrix.mat, sizeof(Mat4))) {
        KT_GL(UniformMatrix4fv(location, 1, GL_FALSE, matrix.mat));
    }
}

void KTGLProgram::setUniform1i(GLint location, GLint value) {
    if (updateUniformCache(location, &value, sizeof(value))) KT_GL(Uniform1i(location, value));
}

void KTGLProgram::setUniform1f(GLint location, GLfloat value) {
    if (updateUniformCache(location, &value, sizeof(value))) KT_GL(Uniform1f(location, value));
}

void KTGLProgram::setUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
    GLfloat values[4] = {v0, v1, v2, v3};
    if (updateUniformCache(location, values, sizeof(values))) KT_GL(Uniform4f(location, v0, v1, v2, v3));
}

void KTGLProgram::setUniform4fv(GLint location, const GLfloat* values, GLsizei count) {
    if (count <= 0) return;
    // The size covers the whole array, 16 bytes per vector: 2 vectors compare 32 bytes, and a
    // change in either sends both again.
    if (updateUniformCache(location, values, sizeof(GLfloat) * 4 * static_cast<size_t>(count))) {
        KT_GL(Uniform4fv(location, count, values));
    }
}

void KTGLProgram::setUniformMatrix4fv(GLint location, const GLfloat* matrices, GLsizei count) {
    if (count <= 0) return;
    if (updateUniformCache(location, matrices, sizeof(GLfloat) * 16 * static_cast<size_t>(count))) {
        KT_GL(UniformMatrix4fv(location, count, GL_FALSE, matrices));
    }
}

// The program must be in use and updateUniforms must have run. Matrices that have not changed
// since the last call cost a compare and no GL call.
void KTGLProgram::setUniformsForBuiltins() {
    // The stack tops are read in place (an empty stack counts as the identity); the product
    // is made only for a program that reads it.
    Mat4 identity;
    const Mat4* projection = matrixTop(kMatrixModeProjection);
    const Mat4* modelView = matrixTop(kMatrixModeModelView);
    if (!projection || !modelView) {
        mat4Identity(&identity);
        if (!projection) projection = &identity;
        if (!modelView) modelView = &identity;
    }
    setBuiltinMatrix(kUniformIndexPMatrix, *projection);
    setBuiltinMatrix(kUniformIndexMVMatrix, *modelView);
    if (m_uniforms[kUniformIndexMVPMatrix] >= 0) {
        Mat4 mvp;
        // Projection times model-view: a vertex is taken through the model-view matrix first.
        mat4Multiply(&mvp, projection, modelView);
        setBuiltinMatrix(kUniformIndexMVPMatrix, mvp);
    }
    if (m_usesTime || m_uniforms[kUniformIndexRandom01] != -1) setTimeAndRandomUniforms();
}

void KTGLProgram::setTimeAndRandomUniforms() {
    if (m_usesTime) {
        float t = 0.0f;
        // Reading the clock must not bring a director into being.
        if (KTDirector::hasSharedDirector()) {
            KTDirector* director = KTDirector::sharedDirector();
            // Time is counted in frames, not read from a wall clock: 120 frames at an interval of
            // 1/60 give t = 2, so KT_Time becomes (0.2, 2, 4, 8). Without a director t stays 0.
            t = static_cast<float>(director->getTotalFrames() * director->getAnimationInterval());
        }
        setUniform4f(m_uniforms[kUniformIndexTime], t / 10.0f, t, t * 2.0f, t * 4.0f);
        // Any of the three time uniforms brings the code here; those the program lacks have
        // location -1 and are dropped by updateUniformCache.
        setUniform4f(m_uniforms[kUniformIndexSinTime], t / 8.0f, t / 4.0f, t / 2.0f, std::sin(t));
        setUniform4f(m_uniforms[kUniformIndexCosTime], t / 8.0f, t / 4.0f, t / 2.0f, std::cos(t));
    }
    if (m_uniforms[kUniformIndexRandom01] != -1) {
        // Four new numbers are drawn at each call, so the cache seldom spares this one.
        setUniform4f(m_uniforms[kUniformIndexRandom01], random01(), random01(), random01(), random01());
    }
}

}  // namespace kite
