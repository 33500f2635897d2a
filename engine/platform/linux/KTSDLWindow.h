#pragma once
// The SDL window with its OpenGL ES 2.0 context. Only this folder includes SDL.

#include <set>
#include <string>

struct SDL_Window;

namespace kite {

// The paths of the shared libraries loaded in the process now.
std::set<std::string> loadedLibraries();

// How long the display server has to answer when SDL's video starts.
constexpr int kDisplayAnswerSeconds = 5;
// How long the start may take, to its first frame, however the display answers (one 0.1 s away
// takes about 15 s).
constexpr int kDisplayStartLongestSeconds = 90;

class KTSDLWindow {
public:
    // Starts SDL's video and events unless running (SDL_InitSubSystem's result). A display server
    // that takes the connection and never answers (a frozen server, a dead forwarded display, X or
    // Wayland), or an X authority file that never ends, would hold the start for good (SDL's
    // start, the window, its context, the first present), and nothing on this thread can cut it
    // short. From here to the first frame presented (swapBuffers; or until create fails, makes a
    // hidden window or the window goes; not under a headless driver) the displays named are asked,
    // over connections of their own that no server counts as a client, whether they answer: when
    // one that takes connections says nothing for kDisplayAnswerSeconds, the process says
    // "<title> cannot start: no display available (...)" on stderr and ends with status 1
    // (endProcessNow). A display that answers, however slowly, is waited for, up to
    // kDisplayStartLongestSeconds. When no thread can start for the watch, the displays are asked
    // once before the start, on this thread: one silent from the first is refused so, one falling
    // silent during the start holds it.
    static int startVideo(const char* title);

    // Opens a resizable window (hidden when asked, as tests do) with a current GLES 2.0 context:
    // RGBA8 colour, 16-bit depth, 8-bit stencil (without stencil, logged, when the driver
    // has none). Loads the GL function table. Starts the video with startVideo. Returns null and
    // fills `error` with a message for the player when video, window or context fail.
    static KTSDLWindow* create(const char* title, int width, int height, bool hidden, std::string* error = nullptr);
    ~KTSDLWindow();

    KTSDLWindow(const KTSDLWindow&) = delete;
    KTSDLWindow& operator=(const KTSDLWindow&) = delete;

    void makeCurrent();
    // Presents the frame drawn. Under the headless (offscreen) driver the surface is a pbuffer,
    // whose swap does nothing: the frame is flushed here as a window's swap would, or the driver
    // keeps deferring frame after frame and the next read-back pays for all of them.
    void swapBuffers();
    // True under the headless driver: its pbuffer still holds the frame after swapBuffers.
    bool keepsFrameAfterPresent() const { return m_flushOnPresent; }
    // Size of the drawable in pixels (what GL renders into).
    void getDrawableSize(int* width, int* height) const;
    // Size of the window in screen coordinates (what mouse events report).
    void getWindowSize(int* width, int* height) const;
    SDL_Window* sdlWindow() const { return m_window; }
    // Asks for the keyboard focus (X11 only; a window manager may refuse it).
    void takeInputFocus();
    // Starts or stops text input (typed text events, and the input method where one runs).
    void setTextInput(bool on);

private:
    KTSDLWindow() = default;
    static KTSDLWindow* makeWindow(const char* title, int width, int height, bool hidden, std::string* error);
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_flushOnPresent = false;
};

}  // namespace kite
