#pragma once
// The Linux application shell: the window, the 60 Hz display-refresh driver and the event pump.
// Mouse (left button) and touch-screen fingers become touches in drawable pixels; window focus
// and minimising become the application's life-cycle events.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/KTApplication.h"

namespace kite {

class KTSDLWindow;

// What the shell reports upward; the game's application controller implements it.
class KTShellListener {
public:
    virtual ~KTShellListener() = default;
    // Touch positions are in drawable pixels, origin top left, y down.
    virtual void onTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) = 0;
    virtual void onTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]) = 0;
    virtual void onTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) = 0;
    virtual void onTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) = 0;
    virtual void onResignActive() = 0;
    virtual void onBecomeActive() = 0;
    virtual void onEnterBackground() = 0;
    virtual void onEnterForeground() = 0;
    virtual void onMemoryWarning() = 0;
    // Called on every frame tick with the GL context current.
    virtual void onFrame() = 0;
};

class KTLinuxShell : public KTDisplayDriver {
public:
    KTLinuxShell();
    ~KTLinuxShell() override;

    // Opens the portrait window with its GL ES 2.0 context and waits until the drawable has a
    // real size. On failure returns false and fills `error` with a message for the player.
    [[nodiscard]] bool open(const char* title, int width, int height, std::string* error);

    void setListener(KTShellListener* listener) { m_listener = listener; }

    // KTDisplayDriver
    void setFrameInterval(int refreshes) override;
    void startMainLoop() override { m_started = true; }
    bool isMainLoopStarted() const { return m_started; }

    // Runs until the window is closed or quit is requested; with maxFrames >= 0 it also
    // stops after that many frames (the headless smoke run).
    void runLoop(long maxFrames = -1);
    void requestQuit() { m_quit = true; }

    KTSDLWindow* window() const { return m_window; }
    int frameInterval() const { return m_refreshesPerFrame; }
    long framesDrawn() const { return m_framesDrawn; }

    // Converts a position in window coordinates to drawable pixels (they differ on HiDPI screens).
    static void windowToDrawable(float wx, float wy, int windowW, int windowH, int drawableW, int drawableH,
                                 float* px, float* py);

private:
    void pumpEvents();

    KTSDLWindow* m_window = nullptr;
    KTShellListener* m_listener = nullptr;
    int m_refreshesPerFrame = 1;
    long m_tick = 0;
    long m_framesDrawn = 0;
    bool m_started = false;
    bool m_quit = false;
    bool m_mouseDown = false;
    bool m_minimised = false;
};

}  // namespace kite
