#pragma once
// GL support for tests: one hidden window with a GLES 2.0 context per test process (SDL's
// offscreen driver), and a recording GL table for tests that count GL calls.

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/KTGL.h"
#include "support/KiteTestEnv.h"

namespace kite {
class KTTexture2D;
}

namespace kite::test {

class GLTestContext {
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

    // Creates the window and context on first call, loads the GL table and lets the
    // configuration gather the GL capabilities (again on a later call when they were purged).
    // False (with `error()` set) when no context can be had.
    static bool ensure();
    static const std::string& error();
    static void makeCurrent();
    // RGBA bytes of the framebuffer rectangle, bottom row first.
    static std::vector<uint8_t> readPixels(int x, int y, int width, int height);
    // Draws the texture over the whole framebuffer (image row 0 at the top), blending off, with
    // identity matrices; the matrix stacks are left as they were.
    static void drawTextureFullScreen(KTTexture2D* texture);
    // RGBA of the framebuffer at the centre of cell (column, row) of a 2 x 2 grid, row 0 at the top.
    static std::vector<uint8_t> cellPixel(int column, int row);
};

// Leak-checked test with a current GL context. The context and the configuration are made
// before the live-object count is taken.
class GLTest : public ObjectTest {
protected:
    void SetUp() override;
};

struct GLCall {
    std::string name;          // without the "gl" prefix, e.g. "BindTexture"
    std::vector<double> args;  // numbers as given; pointers as their address
};

// Installs a table whose entries record every call (except GetError) while it lives.
// With `forward` each call also reaches the loaded (real) table and returns its result;
// without, calls return 0 and write nothing.
class GLRecorder {
public:
    explicit GLRecorder(bool forward = false);
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    const std::vector<GLCall>& calls() const;
    int count(const char* name) const;
    // Names of the recorded calls in order, joined by spaces.
    std::string sequence() const;
    void clear();
    GLFunctions& table() { return m_table; }

private:
    GLFunctions m_table;
    GLFunctions* m_previous = nullptr;
};

// While it lives, the draws and clears aimed at the window (frame buffer 0) reach the driver
// as nothing: every other call, and every draw and clear of a frame buffer object (render
// textures), goes through to the table installed before. For frames whose picture no test
// reads: the software rasterizer's fill of the window is most of their cost. A picture drawn
// afterwards clears colour, depth and stencil first, as the director's frame does.
class WindowDrawSkip {
public:
    WindowDrawSkip();
    ~WindowDrawSkip();
    WindowDrawSkip(const WindowDrawSkip&) = delete;
    WindowDrawSkip& operator=(const WindowDrawSkip&) = delete;

private:
    GLFunctions m_table;
    GLFunctions* m_previous = nullptr;
};

}  // namespace kite::test
