#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/KTHeapPages.h"
#include "platform/linux/KTLinuxShell.h"
#include "platform/linux/KTSDLWindow.h"
#include "support/GLTestContext.h"

using namespace kite;

namespace {

// Records what the shell reports, as text.
class RecordingListener : public KTShellListener {
public:
    std::vector<std::string> events;
    int frames = 0;

    void onTouchesBegin(int n, const intptr_t ids[], const float xs[], const float ys[]) override {
        record("begin", n, ids, xs, ys);
    }
    void onTouchesMove(int n, const intptr_t ids[], const float xs[], const float ys[]) override {
        record("move", n, ids, xs, ys);
    }
    void onTouchesEnd(int n, const intptr_t ids[], const float xs[], const float ys[]) override {
        record("end", n, ids, xs, ys);
    }
    void onTouchesCancel(int n, const intptr_t ids[], const float xs[], const float ys[]) override {
        record("cancel", n, ids, xs, ys);
    }
    void onResignActive() override { events.push_back("resign"); }
    void onBecomeActive() override { events.push_back("active"); }
    void onEnterBackground() override { events.push_back("background"); }
    void onEnterForeground() override { events.push_back("foreground"); }
    void onMemoryWarning() override { events.push_back("memory"); }
    void onResize(int w, int h) override { events.push_back("resize " + std::to_string(w) + "x" + std::to_string(h)); }
    void onBackKey() override { events.push_back("back"); }
    void onMenuKey() override { events.push_back("menu"); }
    void onInsertText(const char* text, int length) override {
        events.push_back("text " + std::string(text, static_cast<size_t>(length)));
    }
    void onDeleteBackward() override { events.push_back("delete"); }
    void onWheel(float x, float y, float dx, float dy) override {
        char line[96];
        std::snprintf(line, sizeof line, "wheel %d,%d %g,%g", static_cast<int>(x), static_cast<int>(y), dx, dy);
        events.push_back(line);
    }
    void onFrame() override { ++frames; }

private:
    void record(const char* kind, int n, const intptr_t ids[], const float xs[], const float ys[]) {
        for (int i = 0; i < n; ++i) {
            events.push_back(std::string(kind) + " " + std::to_string(ids[i]) + " " +
                             std::to_string(static_cast<int>(xs[i])) + "," + std::to_string(static_cast<int>(ys[i])));
        }
    }
};

void pushMouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 3) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
}

void pushWheel(int x, int y, float preciseX, float preciseY, int mouseX, int mouseY, bool flipped = false,
               Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.which = which;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.preciseX = preciseX;
    e.wheel.preciseY = preciseY;
    e.wheel.mouseX = mouseX;
    e.wheel.mouseY = mouseY;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void pushWindowEvent(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    SDL_PushEvent(&e);
}

}  // namespace

TEST(KTSDLWindowTest, TheGLDriverStaysLoadedAfterTheWindowAndVideoClose) {
    std::string error;
    KTSDLWindow* window = KTSDLWindow::create("kite test", 64, 64, true, &error);
    if (!window) GTEST_SKIP() << error;
    const std::set<std::string> whileOpen = loadedLibraries();
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    const std::set<std::string> afterwards = loadedLibraries();
    for (const std::string& name : whileOpen) EXPECT_TRUE(afterwards.count(name)) << name << " was unloaded";

    // A second window finds the driver still there.
    window = KTSDLWindow::create("kite test", 64, 64, true, &error);
    ASSERT_NE(window, nullptr) << error;
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The headless driver's surface is a pbuffer, whose swap does nothing: unflushed, the driver
// would defer frame after frame and the next read-back (a Share) would wait for all of them.
TEST(KTSDLWindowTest, TheHeadlessWindowFlushesEachFrameItPresents) {
    std::string error;
    KTSDLWindow* window = KTSDLWindow::create("kite test", 64, 64, true, &error);
    if (!window) GTEST_SKIP() << error;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver && std::strcmp(driver, "offscreen") == 0;
    {
        test::GLRecorder recorder(true);
        window->swapBuffers();
        window->swapBuffers();
        EXPECT_EQ(recorder.count("Flush"), headless ? 2 : 0) << "video driver " << (driver ? driver : "none");
    }
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A large block freed at the top of the heap stays with the process once a window exists, so
// the next frame's allocations find their pages already there. (The sanitizer's allocator
// does not use the C library's heap.)
TEST(KTSDLWindowTest, FreedFrameMemoryStaysWithTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build has its own allocator";
#else
    if (heapTunedByUser()) GTEST_SKIP() << "the user tuned the allocator";
    std::string error;
    KTSDLWindow* window = KTSDLWindow::create("kite test", 64, 64, true, &error);
    if (!window) GTEST_SKIP() << error;
    constexpr size_t kBytes = 8 << 20;
    auto* block = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBytes);
    char* const top = static_cast<char*>(sbrk(0));
    EXPECT_LT(block, top) << "an 8 MB block comes from the heap, not from a mapping of its own";
    std::free(block);
    EXPECT_EQ(static_cast<char*>(sbrk(0)), top) << "the freed top of the heap went back to the kernel";
    // So that a preparation of the heap puts it back when it ends.
    EXPECT_EQ(heapTrimThreshold(), size_t{256} << 20) << "the heap does not know the window's trim threshold";
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
#endif
}

TEST(KTLinuxShellTest, WindowPixelsScaleToDrawablePixels) {
    float x = 0, y = 0;
    KTLinuxShell::windowToDrawable(100, 200, 405, 720, 810, 1440, &x, &y);  // a HiDPI screen
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 400);
    KTLinuxShell::windowToDrawable(100, 200, 0, 0, 810, 1440, &x, &y);  // no size yet: unchanged
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 200);
}

TEST(KTLinuxShellTest, AWindowTooLargeForTheScreenIsScaledDownToItsUsableAreaAndCentred) {
    const struct {
        int areaX, areaY, areaW, areaH;
        KTWindowPlacement expected;
    } cases[] = {
        {0, 0, 1920, 1050, {757, 165, 405, 720}},  // fits: the size as asked, centred
        {0, 0, 800, 600, {231, 0, 337, 600}},      // too tall: the height limits
        {0, 24, 320, 456, {32, 24, 256, 456}},     // below a panel
        {0, 0, 320, 480, {25, 0, 270, 480}},
        {100, 0, 300, 2000, {100, 733, 300, 533}},  // too narrow: the width limits
        {0, 0, 405, 720, {0, 0, 405, 720}},         // exactly
        {0, 0, 0, 0, {0, 0, 405, 720}},             // no usable area known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaW) + " x " + std::to_string(c.areaH));
        const KTWindowPlacement p = KTLinuxShell::placeWindow(405, 720, c.areaX, c.areaY, c.areaW, c.areaH);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
    // A sliver of a screen still gets a window.
    EXPECT_EQ(KTLinuxShell::placeWindow(405, 720, 0, 0, 1000, 1).width, 1);
}

// The window manager's frame counts against the usable area as well: the framed window is
// inside it, centred, with the aspect ratio kept.
TEST(KTLinuxShellTest, AFramedWindowFitsTheUsableAreaWithItsFrame) {
    struct Case {
        int areaX, areaY, areaW, areaH;
        KTWindowFrame frame;
        KTWindowPlacement expected;
    };
    const Case cases[] = {
        // No frame: as placeWindow.
        {0, 0, 1024, 600, {0, 0, 0, 0}, {343, 0, 337, 600}},
        // A title bar of 20 and 1-pixel borders on a 1024 x 600 screen under a panel of 24.
        {0, 24, 1024, 576, {20, 1, 1, 1}, {356, 44, 312, 555}},
        // 800 x 480 with a thicker frame.
        {0, 0, 800, 480, {24, 4, 4, 4}, {273, 24, 254, 452}},
        // Room enough with the frame: the asked size, centred inside the frame.
        {0, 0, 1920, 1080, {30, 2, 2, 2}, {757, 194, 405, 720}},
        // A frame larger than the area still leaves one pixel.
        {0, 0, 50, 50, {40, 30, 40, 30}, {30, 40, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaW) + " x " + std::to_string(c.areaH) + " frame top " +
                     std::to_string(c.frame.top));
        const KTWindowPlacement p =
            KTLinuxShell::placeFramedWindow(405, 720, c.areaX, c.areaY, c.areaW, c.areaH, c.frame);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        if (c.areaW > c.frame.left + c.frame.right && c.areaH > c.frame.top + c.frame.bottom) {
            // The frame's outer edges are inside the area.
            EXPECT_GE(p.x - c.frame.left, c.areaX);
            EXPECT_GE(p.y - c.frame.top, c.areaY);
            EXPECT_LE(p.x + p.width + c.frame.right, c.areaX + c.areaW);
            EXPECT_LE(p.y + p.height + c.frame.bottom, c.areaY + c.areaH);
        }
    }
}

// Once the frame is known, only a window the game still holds that hangs out of the usable area
// with its frame is fitted again: one inside it stays where it is, and one the player or the
// window manager resized or took to another screen meanwhile stays theirs.
TEST(KTLinuxShellTest, AWindowIsFittedToItsFrameOnlyWhenOutOfTheAreaAsTheGameLeftIt) {
    const KTWindowFrame frame{20, 1, 1, 1};
    struct Case {
        const char* what;
        KTWindowPlacement now;
        bool onArea;
        KTWindowPlacement expected;
    };
    // A 405 x 720 window asked for on a 1024 x 600 screen under a panel of 24, opened at 337 x 576.
    const Case cases[] = {
        {"out of the area below, as opened", {343, 44, 337, 576}, true, {356, 44, 312, 555}},
        {"out of the area above, as opened", {343, 24, 337, 576}, true, {356, 44, 312, 555}},
        {"resized by the player", {10, 44, 300, 400}, true, {10, 44, 300, 400}},
        {"maximised by the window manager", {1, 44, 1022, 555}, true, {1, 44, 1022, 555}},
        {"resized by the player, still out of the area", {10, 100, 300, 560}, true, {10, 100, 300, 560}},
        {"on another screen", {1500, 44, 337, 576}, false, {1500, 44, 337, 576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KTWindowPlacement p =
            KTLinuxShell::refitFramedWindow(c.now, 337, 576, c.onArea, 405, 720, 0, 24, 1024, 576, frame);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
    // Room enough with the frame: the window stays where the window manager put it.
    const KTWindowPlacement placed{438, 60, 405, 720};
    const KTWindowPlacement p = KTLinuxShell::refitFramedWindow(placed, 405, 720, true, 405, 720, 0, 0, 1280, 800,
                                                                KTWindowFrame{20, 1, 5, 1});
    EXPECT_EQ(p.x, 438);
    EXPECT_EQ(p.y, 60);
    EXPECT_EQ(p.width, 405);
    EXPECT_EQ(p.height, 720);
}

// The fit follows the frame whenever it shows or changes, however late, while the window is
// where the game put it: moved only by a window manager taking it (by the frame's corner),
// letting it go, framing it anew or changing the frame (its move seen before or after the new
// frame). A window the player moved or resized stays theirs.
TEST(KTLinuxShellTest, TheFitFollowsTheFrameWhileTheGameHoldsTheWindow) {
    const KTWindowFrame none{0, 0, 0, 0};
    const KTWindowFrame frame{23, 1, 4, 1};
    const KTWindowFrame thick{30, 3, 6, 3};
    const KTWindowFrame thin{16, 1, 3, 1};
    struct Look {
        KTWindowFrame frame;
        KTWindowPlacement now;
        bool moves;
        KTWindowPlacement to;  // when it moves
    };
    struct Case {
        const char* what;
        std::vector<Look> looks;
        bool held;  // after the last look
    };
    // A 405 x 720 window asked for on a 1024 x 600 screen with no panel, opened at 337 x 600.
    const KTWindowPlacement opened{343, 0, 337, 600};
    const KTWindowPlacement fitted{351, 23, 322, 573};  // with `frame` inside the screen
    const Look first{frame, opened, true, fitted};
    const Case cases[] = {
        {"a window manager starting late frames the window where it is",
         {{none, opened, false, {}}, {none, opened, false, {}}, first, {frame, fitted, false, {}}},
         true},
        {"... or moves it by the frame's corner as it takes it",
         {{none, opened, false, {}}, {frame, {344, 23, 337, 600}, true, fitted}},
         true},
        {"a restart: let go by the corner (the frame last told stays), framed anew by it",
         {first, {frame, {350, 0, 322, 573}, true, fitted}, {frame, {352, 46, 322, 573}, true, fitted}},
         true},
        {"a thicker frame later: fitted to it",
         {first, {thick, {353, 30, 322, 573}, true, {353, 30, 317, 564}}},
         true},
        {"a thicker frame later, the window manager's move seen before the frame",
         {first, {frame, {353, 30, 322, 573}, false, {}}, {thick, {353, 30, 322, 573}, true, {353, 30, 317, 564}}},
         true},
        {"a thicker frame later, seen first: fitted, the window manager's own move showing before the fit",
         {first, {thick, fitted, true, {353, 30, 317, 564}}, {thick, {353, 30, 322, 573}, false, {}},
          {thick, {353, 30, 317, 564}, false, {}}},
         true},
        {"a thinner frame later, the frame seen first, then the window manager's move; then a thicker one",
         {first, {thin, fitted, false, {}}, {thin, {351, 16, 322, 573}, false, {}},
          {thick, {353, 30, 322, 573}, true, {353, 30, 317, 564}}},
         true},
        {"moved by the player, nothing after", {first, {frame, {300, 40, 322, 573}, false, {}}}, false},
        {"moved by the player, then a thicker frame moves it by its growth",
         {first, {frame, {300, 40, 322, 573}, false, {}}, {frame, {302, 47, 322, 573}, false, {}},
          {thick, {302, 47, 322, 573}, false, {}}},
         false},
        {"moved by the player, then a restart frames it anew",
         {first, {frame, {300, 40, 322, 573}, false, {}}, {thick, {302, 47, 322, 573}, false, {}}},
         false},
        {"resized by the player",
         {first, {frame, {351, 23, 300, 560}, false, {}}, {thick, {353, 30, 300, 560}, false, {}}},
         false},
        {"placed elsewhere by a window manager as it first takes it",
         {{none, {10, 10, 337, 600}, false, {}}, {frame, {10, 10, 337, 600}, true, fitted}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTFrameWatch watch;
        watch.width = 405;
        watch.height = 720;
        watch.areaW = 1024;
        watch.areaH = 600;
        watch.placed = opened;
        for (size_t i = 0; i < c.looks.size(); ++i) {
            SCOPED_TRACE(i);
            const Look& look = c.looks[i];
            KTWindowPlacement to{-1, -1, -1, -1};
            EXPECT_EQ(KTLinuxShell::followFrame(&watch, look.frame, look.now, true, &to), look.moves);
            if (look.moves) {
                EXPECT_EQ(to.x, look.to.x);
                EXPECT_EQ(to.y, look.to.y);
                EXPECT_EQ(to.width, look.to.width);
                EXPECT_EQ(to.height, look.to.height);
            }
        }
        EXPECT_EQ(watch.held, c.held);
    }
}

TEST(KTLinuxShellTest, EventsBecomeTouchesAndLifeCycleCalls) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 405, 720, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    shell.setFrameInterval(1);

    // Motion before a press, and other buttons, are not touches.
    pushMouse(SDL_MOUSEMOTION, 5, 5);
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    pushMouse(SDL_MOUSEMOTION, 110, 210);
    pushMouse(SDL_MOUSEBUTTONUP, 120, 220);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // reported once
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);

    // Not started yet: events are pumped but no frame is asked for.
    shell.startMainLoop();
    shell.runLoop(1);
    EXPECT_EQ(listener.frames, 1);

    int ww = 0, wh = 0, dw = 0, dh = 0;
    shell.window()->getWindowSize(&ww, &wh);
    shell.window()->getDrawableSize(&dw, &dh);
    auto at = [&](int x, int y) {
        float px = 0, py = 0;
        KTLinuxShell::windowToDrawable(x, y, ww, wh, dw, dh, &px, &py);
        return std::to_string(static_cast<int>(px)) + "," + std::to_string(static_cast<int>(py));
    };
    std::vector<std::string> expected = {
        "begin -1 " + at(100, 200), "move -1 " + at(110, 210), "end -1 " + at(120, 220),
        "resign", "active", "background", "foreground",
    };
    EXPECT_EQ(listener.events, expected);
}

TEST(KTLinuxShellTest, FramesFollowTheInterval) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 64, 64, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    shell.setFrameInterval(0);  // clamped: every refresh
    EXPECT_EQ(shell.frameInterval(), 1);
    shell.runLoop(0);  // not started: nothing is drawn
    EXPECT_EQ(listener.frames, 0);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    shell.startMainLoop();
    shell.runLoop(-1);  // quit ends the loop before any frame
    EXPECT_EQ(listener.frames, 0);
}

TEST(KTLinuxShellTest, FocusLossCancelsLiveTouchesAndSyntheticEventsAreIgnored) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 100, 100, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    int dw = 0, dh = 0;
    shell.window()->getDrawableSize(&dw, &dh);

    // A mouse event SDL made up from a finger, and a finger made up from the mouse: dropped.
    SDL_Event synthetic{};
    synthetic.type = SDL_MOUSEBUTTONDOWN;
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    synthetic.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&synthetic);
    pushFinger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID);

    pushFinger(SDL_FINGERDOWN, 7, 0.5f, 0.25f);
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // The releases of the cancelled touches come later: nothing more is reported for them.
    pushFinger(SDL_FINGERUP, 7, 0.5f, 0.25f);
    pushMouse(SDL_MOUSEBUTTONUP, 10, 20);
    pushMouse(SDL_MOUSEMOTION, 12, 22);
    shell.startMainLoop();
    shell.runLoop(1);

    const std::string finger = std::to_string(dw / 2) + "," + std::to_string(dh / 4);
    float mx = 0, my = 0;
    int ww = 0, wh = 0;
    shell.window()->getWindowSize(&ww, &wh);
    KTLinuxShell::windowToDrawable(10, 20, ww, wh, dw, dh, &mx, &my);
    const std::string mouse = std::to_string(static_cast<int>(mx)) + "," + std::to_string(static_cast<int>(my));
    // Live touches are cancelled in id order: the mouse (-1), then the finger.
    std::vector<std::string> expected = {"begin 7 " + finger, "begin -1 " + mouse, "cancel -1 " + mouse,
                                         "cancel 7 " + finger, "resign"};
    EXPECT_EQ(listener.events, expected);
    EXPECT_TRUE(shell.liveTouches().empty());
}

TEST(KTLinuxShellTest, KeysBecomeBackMenuAndTextInput) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 64, 64, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    pushKey(SDLK_ESCAPE);
    pushKey(SDLK_ESCAPE, true);  // key repeat: one back press only
    pushKey(SDLK_AC_BACK);
    pushKey(SDLK_APPLICATION);  // a PC keyboard's Menu key
    pushKey(SDLK_MENU);
    pushKey(SDLK_MENU, true);
    pushKey(SDLK_BACKSPACE);
    pushKey(SDLK_a);  // plain keys arrive as text, not as keys
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xc3\xa9t\xc3\xa9");
    SDL_PushEvent(&text);
    shell.startMainLoop();
    shell.runLoop(1);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"back", "back", "menu", "menu", "delete", "text \xc3\xa9t\xc3\xa9"}));
}

// A size change reports the drawable's new size once; the pointer events after it are read in it.
TEST(KTLinuxShellTest, ASizeChangeIsReportedOnceWithTheDrawableSize) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 405, 720, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    SDL_SetWindowSize(shell.window()->sdlWindow(), 300, 900);
    pushWindowEvent(SDL_WINDOWEVENT_RESIZED);  // a window manager's resize comes with both events
    shell.startMainLoop();
    shell.runLoop(1);
    int dw = 0, dh = 0;
    shell.window()->getDrawableSize(&dw, &dh);
    EXPECT_EQ(listener.events, std::vector<std::string>{"resize " + std::to_string(dw) + "x" + std::to_string(dh)});
}

// Without focus the game is paused and its picture frozen: the first press (mouse or finger)
// brings it back and is no touch, nor are its moves and release; the next press is one.
TEST(KTLinuxShellTest, APressWithoutFocusBecomesActiveInsteadOfATouch) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 100, 100, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    pushMouse(SDL_MOUSEMOTION, 12, 12);
    pushMouse(SDL_MOUSEBUTTONUP, 12, 12);
    pushMouse(SDL_MOUSEBUTTONDOWN, 20, 20);
    pushMouse(SDL_MOUSEBUTTONUP, 20, 20);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushFinger(SDL_FINGERDOWN, 4, 0.5f, 0.5f);
    pushFinger(SDL_FINGERUP, 4, 0.5f, 0.5f);
    shell.startMainLoop();
    shell.runLoop(1);
    ASSERT_EQ(listener.events.size(), 6u);
    EXPECT_EQ(listener.events[0], "resign");
    EXPECT_EQ(listener.events[1], "active");
    EXPECT_EQ(listener.events[2].rfind("begin -1 ", 0), 0u);
    EXPECT_EQ(listener.events[3].rfind("end -1 ", 0), 0u);
    EXPECT_EQ(listener.events[4], "resign");
    EXPECT_EQ(listener.events[5], "active");
    EXPECT_TRUE(shell.liveTouches().empty());
}

// Restored from the taskbar without the focus coming back, the game runs again: the first press
// brings the focus back and is a touch as well.
TEST(KTLinuxShellTest, APressAfterARestoreWithoutFocusIsATouch) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 100, 100, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    pushMouse(SDL_MOUSEBUTTONUP, 10, 10);
    shell.startMainLoop();
    shell.runLoop(1);
    ASSERT_EQ(listener.events.size(), 6u);
    EXPECT_EQ(listener.events[0], "resign");
    EXPECT_EQ(listener.events[1], "background");
    EXPECT_EQ(listener.events[2], "foreground");
    EXPECT_EQ(listener.events[3], "active");
    EXPECT_EQ(listener.events[4].rfind("begin -1 ", 0), 0u);
    EXPECT_EQ(listener.events[5].rfind("end -1 ", 0), 0u);
}

// The wheel is reported at the pointer in drawable pixels, in notches with SDL's fractions, turned
// back when SDL says the desktop flips it; a wheel SDL made up from a finger is dropped, and so is
// a turn while the game is paused without focus.
TEST(KTLinuxShellTest, TheWheelIsReportedAtThePointer) {
    KTLinuxShell shell;
    std::string error;
    if (!shell.open("Tonvale test", 100, 100, &error)) GTEST_SKIP() << error;
    RecordingListener listener;
    shell.setListener(&listener);
    pushWheel(0, -1, 0.0f, -1.0f, 10, 20);
    pushWheel(0, 0, 0.0f, 0.5f, 10, 20);  // a touchpad's half notch
    pushWheel(2, 0, 0.0f, 0.0f, 30, 40);  // no precise values: the whole notches
    pushWheel(0, 1, 0.0f, 1.0f, 10, 20, true);
    pushWheel(0, 1, 0.0f, 1.0f, 10, 20, false, SDL_TOUCH_MOUSEID);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWheel(0, 1, 0.0f, 1.0f, 10, 20);
    shell.startMainLoop();
    shell.runLoop(1);
    int ww = 0, wh = 0, dw = 0, dh = 0;
    shell.window()->getWindowSize(&ww, &wh);
    shell.window()->getDrawableSize(&dw, &dh);
    auto at = [&](int x, int y) {
        float px = 0, py = 0;
        KTLinuxShell::windowToDrawable(static_cast<float>(x), static_cast<float>(y), ww, wh, dw, dh, &px, &py);
        return std::to_string(static_cast<int>(px)) + "," + std::to_string(static_cast<int>(py));
    };
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"wheel " + at(10, 20) + " 0,-1", "wheel " + at(10, 20) + " 0,0.5",
                                        "wheel " + at(30, 40) + " 2,0", "wheel " + at(10, 20) + " 0,-1", "resign"}));
}
