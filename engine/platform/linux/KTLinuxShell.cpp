#include "platform/linux/KTLinuxShell.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "base/KTLog.h"
#include "platform/linux/KTDescriptors.h"
#include "platform/linux/KTQuitSignals.h"
#include "platform/linux/KTSDLWindow.h"
#include "platform/linux/KTSoundOutput.h"

namespace kite {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds kRefreshPeriod(1000000000 / 60);
// Mouse touches use an id no finger can have.
constexpr intptr_t kMouseTouchId = -1;

struct PointerTouch {
    intptr_t id;
    float x, y;  // drawable pixels, origin top left
    bool begins, ends;
};

// The one place where pointer events become touches: the left mouse button and touch-screen
// fingers, in drawable pixels. False for everything else, including the events SDL makes up
// for one kind from the other.
bool touchFromEvent(const SDL_Event& event, int ww, int wh, int dw, int dh, PointerTouch* out) {
    float px = 0, py = 0;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
            KTLinuxShell::windowToDrawable(static_cast<float>(event.button.x), static_cast<float>(event.button.y), ww,
                                           wh, dw, dh, &px, &py);
            *out = PointerTouch{kMouseTouchId, px, py, event.type == SDL_MOUSEBUTTONDOWN,
                                event.type == SDL_MOUSEBUTTONUP};
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            KTLinuxShell::windowToDrawable(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), ww,
                                           wh, dw, dh, &px, &py);
            *out = PointerTouch{kMouseTouchId, px, py, false, false};
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
            // Finger positions are normalised to the window, so they scale to the drawable directly.
            *out = PointerTouch{static_cast<intptr_t>(event.tfinger.fingerId), event.tfinger.x * static_cast<float>(dw),
                                event.tfinger.y * static_cast<float>(dh), event.type == SDL_FINGERDOWN,
                                event.type == SDL_FINGERUP};
            return true;
        default:
            return false;
    }
}
}  // namespace

KTLinuxShell::KTLinuxShell() = default;

KTLinuxShell::~KTLinuxShell() {
    delete m_window;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool KTLinuxShell::open(const char* title, int width, int height, std::string* error) {
    // Let a mouse click act as one touch; real touch screens report fingers separately.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The screen's usable area is known once video runs (a failure to start it is reported by
    // the window's creation below). The headless drivers have no screen: their window is as
    // large as asked.
    SDL_Rect area{0, 0, 0, 0};
    bool haveArea = false;
    if (KTSDLWindow::startVideo(title) == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool headless = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
        haveArea = !headless && SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0;
    }
    KTWindowPlacement place = haveArea ? placeWindow(width, height, area.x, area.y, area.w, area.h)
                                       : KTWindowPlacement{0, 0, width, height};
    m_window = KTSDLWindow::create(title, place.width, place.height, false, error);
    if (!m_window) {
        // Out of descriptors the display's connection and the driver's libraries fail in words of
        // their own ("x11 not available"): the start names the shortage instead.
        const std::string shortage = descriptorShortage(kDescriptorsToOpenTheWindow);
        if (!shortage.empty() && error) {
            engineLog("platform: the window was not opened: %s", error->c_str());
            *error = shortage;
        }
        return false;
    }
    if (haveArea) {
        SDL_SetWindowPosition(m_window->sdlWindow(), place.x, place.y);
        // A window manager tells its frame only once it has framed the window, after the first
        // events, or when it starts later: the window is fitted again then (fitToFrame).
        m_fit.width = width;
        m_fit.height = height;
        m_fit.areaX = area.x;
        m_fit.areaY = area.y;
        m_fit.areaW = area.w;
        m_fit.areaH = area.h;
        m_fit.placed = place;
        m_fit.seen = place;
        m_fitting = true;
        fitToFrame();
    }
    // Text arrives only while a text field has the keyboard (the GL view turns it on).
    m_window->setTextInput(false);

    // The design height follows the drawable's aspect ratio, so wait for a real size.
    int w = 0, h = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        m_window->getDrawableSize(&w, &h);
        if (w > 0 && h > 0) {
            m_drawableWidth = w;
            m_drawableHeight = h;
            return true;
        }
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (error) *error = "the window never reported a drawable size";
    return false;
}

KTWindowPlacement KTLinuxShell::placeWindow(int width, int height, int areaX, int areaY, int areaW, int areaH) {
    if (areaW <= 0 || areaH <= 0 || width <= 0 || height <= 0) return {areaX, areaY, width, height};
    if (width > areaW || height > areaH) {
        // Whole pixels: the side that limits takes the area's length, the other is rounded down.
        const long long w = width, h = height;
        if (w * areaH > h * areaW) {
            height = static_cast<int>(std::max(1LL, h * areaW / w));
            width = areaW;
        } else {
            width = static_cast<int>(std::max(1LL, w * areaH / h));
            height = areaH;
        }
    }
    return {areaX + (areaW - width) / 2, areaY + (areaH - height) / 2, width, height};
}

KTWindowPlacement KTLinuxShell::placeFramedWindow(int width, int height, int areaX, int areaY, int areaW, int areaH,
                                                 const KTWindowFrame& frame) {
    const int left = std::max(0, frame.left), top = std::max(0, frame.top);
    const int right = std::max(0, frame.right), bottom = std::max(0, frame.bottom);
    if (areaW <= 0 || areaH <= 0) return placeWindow(width, height, areaX, areaY, areaW, areaH);
    // A frame as large as the area still leaves a window of a pixel.
    return placeWindow(width, height, areaX + left, areaY + top, std::max(1, areaW - left - right),
                       std::max(1, areaH - top - bottom));
}

namespace {
bool samePlace(const KTWindowPlacement& a, const KTWindowPlacement& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

void KTLinuxShell::fitToFrame() {
    if (!m_fitting || (!m_fit.held && !m_fit.unsure)) return;
    SDL_Window* window = m_window->sdlWindow();
    KTWindowFrame frame{0, 0, 0, 0};
    if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) {
        frame = KTWindowFrame{0, 0, 0, 0};
    }
    KTWindowPlacement now{0, 0, 0, 0};
    SDL_GetWindowPosition(window, &now.x, &now.y);
    m_window->getWindowSize(&now.width, &now.height);
    const KTWindowFrame& was = m_fit.frame;
    if (samePlace(now, m_fit.seen) && frame.top == was.top && frame.left == was.left && frame.bottom == was.bottom &&
        frame.right == was.right) {
        return;
    }
    m_fit.seen = now;
    KTWindowPlacement place{0, 0, 0, 0};
    if (!followFrame(&m_fit, frame, now, SDL_GetWindowDisplayIndex(window) == 0, &place)) return;
    if (now.width != place.width || now.height != place.height) SDL_SetWindowSize(window, place.width, place.height);
    if (now.x != place.x || now.y != place.y) SDL_SetWindowPosition(window, place.x, place.y);
}

bool KTLinuxShell::followFrame(KTFrameWatch* watch, const KTWindowFrame& frame, const KTWindowPlacement& now,
                               bool onArea, KTWindowPlacement* to) {
    const KTWindowFrame before = watch->frame;
    watch->frame = frame;
    const bool unsure = watch->unsure;
    watch->unsure = false;
    if (!watch->held && !unsure) return false;
    // A window manager moves the window only by a change of the frame's corner: taking it (from
    // no frame), letting it go (to none, the frame last told still showing), framing it anew or
    // changing the frame. The move and the news of the frame may come in either order: the change
    // is counted from the frame of the last look, or from the frame the window had when it came
    // to where the game has it.
    const KTWindowFrame none{0, 0, 0, 0};
    const int dx = now.x - watch->placed.x, dy = now.y - watch->placed.y;
    const auto movedBy = [dx, dy](const KTWindowFrame& from, const KTWindowFrame& into) {
        return dx == into.left - from.left && dy == into.top - from.top;
    };
    const bool byFrame = movedBy(frame, frame) || movedBy(none, frame) || movedBy(frame, none) ||
                         movedBy(before, frame) || movedBy(watch->placedFrame, frame);
    if (now.width != watch->placed.width || now.height != watch->placed.height || (watch->framed && !byFrame)) {
        // The player's from then on, unless the very next look shows the frame that explains
        // this one (the window manager moved the window before telling its new frame).
        watch->held = false;
        watch->unsure = !unsure;
        return false;
    }
    watch->held = true;
    if (now.x != watch->placed.x || now.y != watch->placed.y) watch->placedFrame = frame;
    watch->placed = now;
    if (frame.top <= 0 && frame.left <= 0 && frame.bottom <= 0 && frame.right <= 0) return false;  // not framed
    watch->framed = true;
    const KTWindowPlacement place = refitFramedWindow(now, now.width, now.height, onArea, watch->width, watch->height,
                                                      watch->areaX, watch->areaY, watch->areaW, watch->areaH, frame);
    if (samePlace(place, now)) return false;
    watch->placed = place;
    watch->placedFrame = frame;
    *to = place;
    return true;
}

KTWindowPlacement KTLinuxShell::refitFramedWindow(const KTWindowPlacement& now, int givenWidth, int givenHeight,
                                                  bool onArea, int width, int height, int areaX, int areaY, int areaW,
                                                  int areaH, const KTWindowFrame& frame) {
    const int left = std::max(0, frame.left), top = std::max(0, frame.top);
    const int right = std::max(0, frame.right), bottom = std::max(0, frame.bottom);
    const bool inside = now.x - left >= areaX && now.y - top >= areaY &&
                        now.x + now.width + right <= areaX + areaW && now.y + now.height + bottom <= areaY + areaH;
    if (inside || !onArea || now.width != givenWidth || now.height != givenHeight) return now;
    return placeFramedWindow(width, height, areaX, areaY, areaW, areaH, frame);
}

void KTLinuxShell::setFrameInterval(int refreshes) { m_refreshesPerFrame = refreshes < 1 ? 1 : refreshes; }

void KTLinuxShell::windowToDrawable(float wx, float wy, int windowW, int windowH, int drawableW, int drawableH,
                                    float* px, float* py) {
    float sx = windowW > 0 ? static_cast<float>(drawableW) / windowW : 1.0f;
    float sy = windowH > 0 ? static_cast<float>(drawableH) / windowH : 1.0f;
    *px = wx * sx;
    *py = wy * sy;
}

void KTLinuxShell::reportTouch(TouchPhase phase, intptr_t id, float x, float y) {
    auto live = m_liveTouches.find(id);
    switch (phase) {
        case TouchPhase::kBegin:
            if (live != m_liveTouches.end()) return;  // already down
            m_liveTouches[id] = {x, y};
            m_listener->onTouchesBegin(1, &id, &x, &y);
            break;
        case TouchPhase::kMove:
            if (live == m_liveTouches.end()) return;
            live->second = {x, y};
            m_listener->onTouchesMove(1, &id, &x, &y);
            break;
        case TouchPhase::kEnd:
            if (live == m_liveTouches.end()) return;
            m_liveTouches.erase(live);
            m_listener->onTouchesEnd(1, &id, &x, &y);
            break;
    }
}

void KTLinuxShell::cancelLiveTouches() {
    if (m_liveTouches.empty()) return;
    std::vector<intptr_t> ids;
    std::vector<float> xs, ys;
    for (const auto& [id, position] : m_liveTouches) {
        ids.push_back(id);
        xs.push_back(position.first);
        ys.push_back(position.second);
    }
    m_liveTouches.clear();
    if (m_listener) m_listener->onTouchesCancel(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
}

void KTLinuxShell::reportDrawableSize() {
    int width = 0, height = 0;
    m_window->getDrawableSize(&width, &height);
    if (width < 1 || height < 1 || (width == m_drawableWidth && height == m_drawableHeight)) return;
    m_drawableWidth = width;
    m_drawableHeight = height;
    if (m_listener) m_listener->onResize(width, height);
}

void KTLinuxShell::pumpEvents() {
    SDL_Event event;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    m_window->getWindowSize(&ww, &wh);
    m_window->getDrawableSize(&dw, &dh);
    while (SDL_PollEvent(&event)) {
        PointerTouch touch{};
        if (touchFromEvent(event, ww, wh, dw, dh, &touch)) {
            if (!m_listener) continue;
            if (touch.begins && m_focusLost) {
                // Paused without focus the picture stands still: the press brings the game back
                // and acts on nothing; its moves and release find no live touch and are dropped.
                // It also asks for the keyboard, which without a window manager nobody else gives.
                // Once the game runs again (restored from the taskbar) it is a touch as well.
                m_focusLost = false;
                m_window->takeInputFocus();
                m_listener->onBecomeActive();
                if (m_frozen) {
                    m_frozen = false;
                    continue;
                }
            }
            TouchPhase phase = touch.begins ? TouchPhase::kBegin : touch.ends ? TouchPhase::kEnd : TouchPhase::kMove;
            reportTouch(phase, touch.id, touch.x, touch.y);
            continue;
        }
        switch (event.type) {
            case SDL_QUIT:
                m_quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (!m_listener) break;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // A finger or button released elsewhere would never be reported.
                        cancelLiveTouches();
                        m_focusLost = true;
                        m_frozen = true;
                        m_listener->onResignActive();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        m_focusLost = false;
                        m_frozen = false;
                        m_listener->onBecomeActive();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        // Pointer events after this one are in the new size.
                        m_window->getWindowSize(&ww, &wh);
                        m_window->getDrawableSize(&dw, &dh);
                        reportDrawableSize();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        m_listener->onExpose();
                        break;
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
                            // The game runs again, focus or not: a press is a touch again.
                            m_frozen = false;
                        }
                        break;
                    default: break;
                }
                break;
            case SDL_APP_LOWMEMORY:
                if (m_listener) m_listener->onMemoryWarning();
                break;
            case SDL_KEYDOWN:
                if (!m_listener) break;
                switch (event.key.keysym.sym) {
                    case SDLK_ESCAPE:
                    case SDLK_AC_BACK:
                        if (!event.key.repeat) m_listener->onBackKey();
                        break;
                    // A PC keyboard's Menu key arrives as the application key; a few keyboards
                    // send the menu keysym instead.
                    case SDLK_APPLICATION:
                    case SDLK_MENU:
                        if (!event.key.repeat) m_listener->onMenuKey();
                        break;
                    case SDLK_BACKSPACE: m_listener->onDeleteBackward(); break;
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                        // SDL sends no text for Enter: while a text field takes text it is
                        // the newline that ends the input.
                        if (SDL_IsTextInputActive()) m_listener->onInsertText("\n", 1);
                        break;
                    default: break;
                }
                break;
            case SDL_AUDIODEVICEADDED:
            case SDL_AUDIODEVICEREMOVED:
                // The sound output reopens the default device off the frame; the stamp tells the
                // changes its own tries made.
                if (!event.adevice.iscapture) KTSoundDeviceOutput::noteDevicesChanged(event.adevice.timestamp);
                break;
            case SDL_MOUSEWHEEL:
                if (m_listener && !m_frozen) reportWheel(event.wheel, ww, wh, dw, dh);
                break;
            case SDL_TEXTINPUT:
                if (m_listener) m_listener->onInsertText(event.text.text, static_cast<int>(std::strlen(event.text.text)));
                break;
            default: break;
        }
    }
    // SIGTERM and SIGINT, when the program catches them (KTQuitSignals.h), as SDL would.
    if (quitSignalled()) {
        m_quit = true;
        noteQuitTaken();
    }
    if (m_listener) m_listener->onInputRead();
    fitToFrame();
}

void KTLinuxShell::reportWheel(const SDL_MouseWheelEvent& wheel, int ww, int wh, int dw, int dh) {
    if (wheel.which == SDL_TOUCH_MOUSEID) return;
    // Notches, fractions from smooth wheels and touchpads; x to the right, y away from the player.
    float dx = wheel.preciseX, dy = wheel.preciseY;
    if (dx == 0.0f && dy == 0.0f) {
        dx = static_cast<float>(wheel.x);
        dy = static_cast<float>(wheel.y);
    }
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = 0.0f - dx;  // (no -0)
        dy = 0.0f - dy;
    }
    if (dx == 0.0f && dy == 0.0f) return;
    float px = 0, py = 0;
    windowToDrawable(static_cast<float>(wheel.mouseX), static_cast<float>(wheel.mouseY), ww, wh, dw, dh, &px, &py);
    m_listener->onWheel(px, py, dx, dy);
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
