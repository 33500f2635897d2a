#pragma once
// The Linux application shell: the window, the 60 Hz display-refresh driver and the event pump.
// Mouse (left button) and touch-screen fingers become touches in drawable pixels (SDL's
// synthetic mouse<->touch events are off and ignored, so one tap is one touch); losing the
// window focus cancels the touches in progress. Window focus and minimising become the
// application's life-cycle events; while the window is without focus (the game paused, its
// picture frozen), a press in it brings the game back and is not a touch: nothing acts on a
// picture the player does not see move. A change of the window's size is reported with the
// drawable's new size. The mouse wheel is reported where the pointer is (not while the game is
// paused without focus). Escape or the Back key is the back key, the Menu key the menu key; typed
// text, Backspace and Enter (as a newline, while text input is on) go to the text input.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/KTApplication.h"

struct SDL_MouseWheelEvent;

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
    // The window's drawable now has this size in pixels (both at least 1).
    virtual void onResize(int drawableWidth, int drawableHeight) {
        (void)drawableWidth;
        (void)drawableHeight;
    }
    // The window's picture was lost (uncovered, shown again): the next frame must draw it.
    virtual void onExpose() {}
    // Escape or the Back key; the Menu key.
    virtual void onBackKey() {}
    virtual void onMenuKey() {}
    // Typed text as UTF-8 bytes (not terminated); Backspace.
    virtual void onInsertText(const char* text, int length) {
        (void)text;
        (void)length;
    }
    virtual void onDeleteBackward() {}
    // The mouse wheel turned by (dx, dy) notches (fractions from smooth wheels and touchpads; x
    // to the right, y away from the player, as the desktop's own direction setting gives them)
    // with the pointer at (x, y) in drawable pixels.
    virtual void onWheel(float x, float y, float dx, float dy) {
        (void)x;
        (void)y;
        (void)dx;
        (void)dy;
    }
    // The events waiting have all been read (after each pump, frame tick or not).
    virtual void onInputRead() {}
    // Called on every frame tick with the GL context current.
    virtual void onFrame() = 0;
};

// Where and how large a window opens on a screen, in screen coordinates.
struct KTWindowPlacement {
    int x, y, width, height;
};

// What a window manager's frame adds on each side of a window, in screen pixels.
struct KTWindowFrame {
    int top, left, bottom, right;
};

// What the shell knows of its window's frame between looks (KTLinuxShell::followFrame).
struct KTFrameWatch {
    int width = 0, height = 0;                           // the size asked for
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;      // the screen's usable area
    KTWindowPlacement placed{0, 0, 0, 0};                // where the game has the window
    KTWindowFrame placedFrame{0, 0, 0, 0};               // the frame it had when it came there
    KTWindowFrame frame{0, 0, 0, 0};                     // the frame last seen (all 0: none)
    KTWindowPlacement seen{0, 0, 0, 0};                  // the window last seen
    bool framed = false;                                 // a frame has been seen
    bool held = true;                                    // the player has not moved or resized it
    bool unsure = false;                                 // let go on the last look, which the next may explain
};

class KTLinuxShell : public KTDisplayDriver {
public:
    KTLinuxShell();
    ~KTLinuxShell() override;

    // Opens the portrait window with its GL ES 2.0 context and waits until the drawable has a
    // real size. The window is centred on the screen's usable area (without panels and docks),
    // and scaled down to fit it when width x height does not (placeWindow); it can be resized.
    // On failure returns false and fills `error` with a message for the player.
    [[nodiscard]] bool open(const char* title, int width, int height, std::string* error);

    void setListener(KTShellListener* listener) { m_listener = listener; }

    // KTDisplayDriver
    void setFrameInterval(int refreshes) override;
    void startMainLoop() override { m_started = true; }
    bool isMainLoopStarted() const { return m_started; }

    // Runs until the window is closed, quit is requested or a quit signal came (quitSignalled,
    // platform/linux/KTQuitSignals.h); with maxFrames >= 0 it also
    // stops after that many frames (the headless smoke run).
    void runLoop(long maxFrames = -1);
    void requestQuit() { m_quit = true; }

    KTSDLWindow* window() const { return m_window; }
    int frameInterval() const { return m_refreshesPerFrame; }
    long framesDrawn() const { return m_framesDrawn; }

    // A window of width x height centred on the usable area (areaX, areaY, areaW, areaH) of a
    // screen; when it does not fit, it is scaled down with its aspect ratio kept (never up, and
    // at least 1 x 1). An empty area leaves the size as asked, placed at the area's origin.
    static KTWindowPlacement placeWindow(int width, int height, int areaX, int areaY, int areaW, int areaH);

    // placeWindow for a window in a frame: the window with its frame is inside the area.
    static KTWindowPlacement placeFramedWindow(int width, int height, int areaX, int areaY, int areaW, int areaH,
                                               const KTWindowFrame& frame);

    // Where a window goes once its frame is known: `now` is where it is and how large, `given`
    // the size the game opened it at, `onArea` whether it is on the screen of the area. It stays
    // as it is when it is inside the area with its frame (placed there, or moved there by the
    // player or the window manager), and when the player or the window manager took it over
    // (resized it, or took it to another screen); otherwise it takes placeFramedWindow.
    static KTWindowPlacement refitFramedWindow(const KTWindowPlacement& now, int givenWidth, int givenHeight,
                                               bool onArea, int width, int height, int areaX, int areaY, int areaW,
                                               int areaH, const KTWindowFrame& frame);

    // One look at the window after its frame or its place changed: `frame` is the frame around
    // it now (all 0: none), `now` where the window is. The game holds the window while it is at
    // the size the game gave it and where the game put it, moved only as a window manager moves
    // a window it frames, lets go, frames anew or frames otherwise (by the change of the frame's
    // corner, told before or after the move); a window moved or resized otherwise is the
    // player's from then on and is never fitted again (before any frame is seen nobody can drag
    // it, and a window manager places it as it takes it). A move seen before the frame that
    // explains it is let go for one look only: when the next look's frame explains it, the
    // window is held again. While held and framed, the window takes refitFramedWindow: true with
    // `*to` when it is to move or change size.
    static bool followFrame(KTFrameWatch* watch, const KTWindowFrame& frame, const KTWindowPlacement& now,
                            bool onArea, KTWindowPlacement* to);

    // Converts a position in window coordinates to drawable pixels (they differ on HiDPI screens).
    static void windowToDrawable(float wx, float wy, int windowW, int windowH, int drawableW, int drawableH,
                                 float* px, float* py);

    // Touches that began and have not ended: platform id to the last position in pixels.
    const std::map<intptr_t, std::pair<float, float>>& liveTouches() const { return m_liveTouches; }

private:
    void pumpEvents();
    // Hands one touch phase to the listener, keeping the live touches; a move or end of a
    // touch that is not live (cancelled, or never begun) is dropped.
    enum class TouchPhase { kBegin, kMove, kEnd };
    void reportTouch(TouchPhase phase, intptr_t id, float x, float y);
    // Cancels every live touch in one call.
    void cancelLiveTouches();
    // Reports the drawable's size when it changed since last reported.
    void reportDrawableSize();
    // Whenever the window manager's frame around the window first shows or changes, or the
    // window moved, fits the window with its frame into the usable area while the game holds
    // the window (followFrame). A pump where neither changed costs a few reads of SDL's own
    // records.
    void fitToFrame();
    // Hands a wheel turn to the listener.
    void reportWheel(const SDL_MouseWheelEvent& wheel, int ww, int wh, int dw, int dh);

    KTSDLWindow* m_window = nullptr;
    KTShellListener* m_listener = nullptr;
    int m_refreshesPerFrame = 1;
    long m_tick = 0;
    long m_framesDrawn = 0;
    bool m_started = false;
    bool m_quit = false;
    bool m_minimised = false;
    bool m_focusLost = false;  // resign active was reported, become active not yet
    bool m_frozen = false;     // paused by the focus loss, and not run again since
    int m_drawableWidth = 0;   // the drawable size last known to the listener
    int m_drawableHeight = 0;
    std::map<intptr_t, std::pair<float, float>> m_liveTouches;
    // The window and its frame, on a screen (none under the headless drivers).
    bool m_fitting = false;
    KTFrameWatch m_fit;
};

}  // namespace kite
