#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/linux/KTLinuxShell.h"
#include "platform/linux/KTSDLWindow.h"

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

void pushWindowEvent(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    SDL_PushEvent(&e);
}

}  // namespace

TEST(KTLinuxShellTest, WindowPixelsScaleToDrawablePixels) {
    float x = 0, y = 0;
    KTLinuxShell::windowToDrawable(100, 200, 405, 720, 810, 1440, &x, &y);  // a HiDPI screen
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 400);
    KTLinuxShell::windowToDrawable(100, 200, 0, 0, 810, 1440, &x, &y);  // no size yet: unchanged
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 200);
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
