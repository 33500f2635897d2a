#include "platform/linux/KTLinuxShell.h"

#include <SDL.h>

#include <thread>

#include "base/KTLog.h"
#include "platform/linux/KTSDLWindow.h"

namespace kite {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds kRefreshPeriod(1000000000 / 60);
// Mouse touches use an id no finger can have.
constexpr intptr_t kMouseTouchId = -1;
}  // namespace

KTLinuxShell::KTLinuxShell() = default;

KTLinuxShell::~KTLinuxShell() {
    delete m_window;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool KTLinuxShell::open(const char* title, int width, int height, std::string* error) {
    m_window = KTSDLWindow::create(title, width, height, false, error);
    if (!m_window) return false;
    // Let a mouse click act as one touch; real touch screens report fingers separately.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");

    // The design height follows the drawable's aspect ratio, so wait for a real size.
    int w = 0, h = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        m_window->getDrawableSize(&w, &h);
        if (w > 0 && h > 0) return true;
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (error) *error = "the window never reported a drawable size";
    return false;
}

void KTLinuxShell::setFrameInterval(int refreshes) { m_refreshesPerFrame = refreshes < 1 ? 1 : refreshes; }

void KTLinuxShell::windowToDrawable(float wx, float wy, int windowW, int windowH, int drawableW, int drawableH,
                                    float* px, float* py) {
    float sx = windowW > 0 ? static_cast<float>(drawableW) / windowW : 1.0f;
    float sy = windowH > 0 ? static_cast<float>(drawableH) / windowH : 1.0f;
    *px = wx * sx;
    *py = wy * sy;
}

void KTLinuxShell::pumpEvents() {
    SDL_Event event;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    m_window->getWindowSize(&ww, &wh);
    m_window->getDrawableSize(&dw, &dh);
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                m_quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (!m_listener) break;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST: m_listener->onResignActive(); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: m_listener->onBecomeActive(); break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!m_minimised) {
                            m_minimised = true;
                            m_listener->onEnterBackground();
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        if (m_minimised) {
                            m_minimised = false;
                            m_listener->onEnterForeground();
                        }
                        break;
                    default: break;
                }
                break;
            case SDL_APP_LOWMEMORY:
                if (m_listener) m_listener->onMemoryWarning();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (!m_listener) break;
                if (event.type != SDL_MOUSEMOTION && event.button.button != SDL_BUTTON_LEFT) break;
                if (event.type == SDL_MOUSEMOTION && !m_mouseDown) break;
                float x = 0, y = 0;
                int mx = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
                int my = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
                windowToDrawable(static_cast<float>(mx), static_cast<float>(my), ww, wh, dw, dh, &x, &y);
                intptr_t id = kMouseTouchId;
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    m_mouseDown = true;
                    m_listener->onTouchesBegin(1, &id, &x, &y);
                } else if (event.type == SDL_MOUSEBUTTONUP) {
                    m_mouseDown = false;
                    m_listener->onTouchesEnd(1, &id, &x, &y);
                } else {
                    m_listener->onTouchesMove(1, &id, &x, &y);
                }
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                if (!m_listener) break;
                // Finger positions are normalised to the window.
                float x = event.tfinger.x * static_cast<float>(dw);
                float y = event.tfinger.y * static_cast<float>(dh);
                intptr_t id = static_cast<intptr_t>(event.tfinger.fingerId);
                if (event.type == SDL_FINGERDOWN) {
                    m_listener->onTouchesBegin(1, &id, &x, &y);
                } else if (event.type == SDL_FINGERUP) {
                    m_listener->onTouchesEnd(1, &id, &x, &y);
                } else {
                    m_listener->onTouchesMove(1, &id, &x, &y);
                }
                break;
            }
            default: break;
        }
    }
}

void KTLinuxShell::runLoop(long maxFrames) {
    Clock::time_point next = Clock::now();
    while (!m_quit && !(maxFrames >= 0 && m_framesDrawn >= maxFrames)) {
        pumpEvents();
        if (m_quit) break;
        ++m_tick;
        if (m_started && m_listener && m_tick % m_refreshesPerFrame == 0) {
            m_window->makeCurrent();
            m_listener->onFrame();
            ++m_framesDrawn;
            if (maxFrames >= 0 && m_framesDrawn >= maxFrames) break;  // no wait after the last frame
        }
        // Steady 60 Hz ticks; after a long stall, start counting again from now instead of
        // rushing through the missed ticks.
        next += kRefreshPeriod;
        Clock::time_point now = Clock::now();
        if (now - next > 10 * kRefreshPeriod) next = now;
        if (next > now) std::this_thread::sleep_until(next);
    }
}

}  // namespace kite
