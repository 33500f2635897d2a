/*
 * Gives tests one shared GL context, pixel readback and a textured quad, and swaps the installed
 * GL function table for one that records calls or drops draws to the window. A recorder or skip
 * fills its own table, installs it in its constructor and puts the earlier one back in its
 * destructor, so nested ones must end in reverse order. Table entries are plain function pointers
 * with no object to reach, so the call log, the forward flag and the skip's target are shared by
 * the whole process. That leaves room for one recorder and one skip at a time.
 */
#include "support/GLTestContext.h"

#include <cstdlib>
#include <type_traits>

#include "base/KTConfiguration.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTTexture2D.h"
#include "platform/linux/KTSDLWindow.h"

namespace kite::test {

namespace {

KTSDLWindow* g_window = nullptr;
bool g_tried = false;
std::string g_error;

std::vector<GLCall>& recordedCalls() {
    static std::vector<GLCall> calls;
    return calls;
}
bool g_forward = false;

// One number per GL function, expanded from the function lists. It keeps apart the Recorder types
// of functions with the same signature, which would otherwise share one name and one real pointer.
enum GLEntryId : int {
#define KT_TEST_GL_ID(name, type) kId_##name,
    KT_GL_CORE_FUNCTIONS(KT_TEST_GL_ID) KT_GL_EXTENSION_FUNCTIONS(KT_TEST_GL_ID)
#undef KT_TEST_GL_ID
};

// Arguments of any GL type are stored as double. A pointer has to pass through uintptr_t, since
// C++ has no direct cast from a pointer to a floating type.
template <typename T>
double toArg(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    } else {
        return static_cast<double>(value);
    }
}

template <int Id, typename Fn>
struct Recorder;

// Splits the function pointer type into result and arguments, so that call has exactly the
// signature its table slot needs.
template <int Id, typename R, typename... A>
struct Recorder<Id, R (*)(A...)> {
    static inline const char* name = nullptr;
    static inline R (*real)(A...) = nullptr;

    static R call(A... args) {
        recordedCalls().push_back(GLCall{name, {toArg(args)...}});
        // An entry the loaded table lacks is null even when forwarding; the call is then still
        // logged and returns zero, or nothing for void.
        if (g_forward && real) return real(args...);
        return R();
    }
};

// For GLenum this is 0, which is GL_NO_ERROR, so a loop that reads errors until none is left comes
// to an end.
template <typename R, typename... A>
R noError(A...) {
    return R();
}

}  // namespace

bool GLTestContext::ensure() {
    if (g_window) {
        g_window->makeCurrent();
        // Again when an earlier test purged the configuration (the engine's shared purges do).
        KTConfiguration::withGLCapabilities();
        return true;
    }
    // A failed attempt is remembered: later calls return false at once, and error() keeps the
    // first reason.
    if (g_tried) return false;
    g_tried = true;
    // Has to come before the window is made, as SDL picks its video driver when video starts. A
    // driver already named in the environment wins.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_window = KTSDLWindow::create("kite tests", kWidth, kHeight, true, &g_error);
    if (!g_window) {
        if (g_error.empty()) g_error = "no GL window";
        return false;
    }
    // Until the capabilities are known the maximum texture size is 0 and no texture can be made.
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();
    return true;
}

const std::string& GLTestContext::error() { return g_error; }

void GLTestContext::makeCurrent() {
    if (g_window) g_window->makeCurrent();
}

std::vector<uint8_t> GLTestContext::readPixels(int x, int y, int width, int height) {
    // Four bytes a pixel and no row padding: pixel (px, py) of the rectangle starts at (py * width
    // + px) * 4.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    KT_GL(PixelStorei(GL_PACK_ALIGNMENT, 1));
    KT_GL(ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()));
    return pixels;
}

void GLTestContext::drawTextureFullScreen(KTTexture2D* texture) {
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, 0));
    KT_GL(Viewport(0, 0, kWidth, kHeight));
    KT_GL(ClearColor(0.f, 0.f, 0.f, 0.f));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    matrixMode(kMatrixModeProjection);
    pushMatrix();
    loadIdentity();
    matrixMode(kMatrixModeModelView);
    pushMatrix();
    loadIdentity();
    KTGLProgram* program = texture->getShaderProgram();
    if (program) {
        program->use();
        program->setUniformsForBuiltins();
        // ONE, ZERO replaces the target with the source, so alpha also lands unchanged and can be
        // compared with the texture's bytes.
        glStateBlendFunc(GL_ONE, GL_ZERO);
        glStateBindTexture2D(texture->getName());
        // With a buffer bound, GL would read the two array pointers below as offsets into that
        // buffer.
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
        glStateEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagTexCoords);
        // Strip order is top left, bottom left, top right, bottom right. Texture coordinate (0, 0)
        // sits at the top left, which puts image row 0 at the top.
        static const float positions[] = {-1, 1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0};
        static const float coords[] = {0, 0, 0, 1, 1, 0, 1, 1};
        KT_GL(VertexAttribPointer(kVertexAttribPosition, 3, GL_FLOAT, GL_FALSE, 0, positions));
        KT_GL(VertexAttribPointer(kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, coords));
        KT_GL(DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    } else {
        ADD_FAILURE() << "texture has no shader program";
    }
    // Pops both stacks whether or not anything was drawn, and leaves model view as the current
    // matrix mode.
    matrixMode(kMatrixModeProjection);
    popMatrix();
    matrixMode(kMatrixModeModelView);
    popMatrix();
}

std::vector<uint8_t> GLTestContext::cellPixel(int column, int row) {
    // GL counts y from the bottom, so the row is turned over. In the 256 x 256 window, cell (1, 0)
    // reads x = 64 + 128 = 192 and y = 256 - 64 = 192; row 1 reads y = 256 - 192 = 64.
    const int x = kWidth / 4 + column * kWidth / 2;
    const int y = kHeight - (kHeight / 4 + row * kHeight / 2);
    return readPixels(x, y, 1, 1);
}

void GLTest::SetUp() {
    ASSERT_TRUE(GLTestContext::ensure()) << "no GL context: " << GLTestContext::error();
    ObjectTest::SetUp();
}

GLRecorder::GLRecorder(bool forward) {
    // Forwarding goes to the loaded table and not to the one installed now, so a recorder made
    // inside a WindowDrawSkip bypasses the skip.
    const GLFunctions& real = loadedGLFunctions();
#define KT_TEST_GL_RECORD(fn, type)                                 \
    Recorder<kId_##fn, type>::name = #fn;                           \
    Recorder<kId_##fn, type>::real = real.fn;                       \
    m_table.fn = &Recorder<kId_##fn, type>::call;
    KT_GL_CORE_FUNCTIONS(KT_TEST_GL_RECORD)
    KT_GL_EXTENSION_FUNCTIONS(KT_TEST_GL_RECORD)
#undef KT_TEST_GL_RECORD
    // Error checks of debug builds are not the code's own calls.
    m_table.GetError = forward && real.GetError ? real.GetError : &noError<GLenum>;
    g_forward = forward;
    recordedCalls().clear();
    m_previous = installGLFunctions(&m_table);
}

GLRecorder::~GLRecorder() {
    // The loaded table is put back by passing null, any other earlier table by its own address.
    installGLFunctions(m_previous == &loadedGLFunctions() ? nullptr : m_previous);
    recordedCalls().clear();
    g_forward = false;
}

const std::vector<GLCall>& GLRecorder::calls() const { return recordedCalls(); }

// Compares the text of the names, without the "gl" prefix: "Clear" counts Clear calls and not
// ClearColor.
int GLRecorder::count(const char* name) const {
    int n = 0;
    for (const GLCall& call : recordedCalls()) n += call.name == name ? 1 : 0;
    return n;
}

std::string GLRecorder::sequence() const {
    std::string text;
    for (const GLCall& call : recordedCalls()) {
        if (!text.empty()) text += ' ';
        text += call.name;
    }
    return text;
}

void GLRecorder::clear() { recordedCalls().clear(); }

namespace {
// The table a skip forwards to, and the frame buffer bound through it.
GLFunctions* g_skipTarget = nullptr;
GLuint g_skipFramebuffer = 0;

// Follows the binding so that the draw and clear entries know their target without asking the
// driver each time.
void skipBindFramebuffer(GLenum target, GLuint framebuffer) {
    if (target == GL_FRAMEBUFFER) g_skipFramebuffer = framebuffer;
    g_skipTarget->BindFramebuffer(target, framebuffer);
}
void skipClear(GLbitfield mask) {
    if (g_skipFramebuffer != 0) g_skipTarget->Clear(mask);
}
void skipDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (g_skipFramebuffer != 0) g_skipTarget->DrawArrays(mode, first, count);
}
void skipDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (g_skipFramebuffer != 0) g_skipTarget->DrawElements(mode, count, type, indices);
}
}  // namespace

WindowDrawSkip::WindowDrawSkip() : m_table(gl()) {
    // With no GL loaded nothing is installed, and the null g_skipTarget tells the destructor to
    // leave the table alone.
    if (!glFunctionsLoaded()) return;
    g_skipTarget = &gl();
    // The skip may begin while a render texture is bound, so the starting frame buffer is asked
    // for and not taken to be the window.
    GLint bound = 0;
    g_skipTarget->GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    g_skipFramebuffer = static_cast<GLuint>(bound);
    m_table.BindFramebuffer = &skipBindFramebuffer;
    m_table.Clear = &skipClear;
    m_table.DrawArrays = &skipDrawArrays;
    m_table.DrawElements = &skipDrawElements;
    m_previous = installGLFunctions(&m_table);
}

WindowDrawSkip::~WindowDrawSkip() {
    if (!g_skipTarget) return;
    installGLFunctions(m_previous == &loadedGLFunctions() ? nullptr : m_previous);
    g_skipTarget = nullptr;
}

}  // namespace kite::test
