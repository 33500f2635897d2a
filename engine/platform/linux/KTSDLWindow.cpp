#include "platform/linux/KTSDLWindow.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "platform/linux/KTHeapPages.h"
#include "platform/linux/KTQuitSignals.h"
#include "renderer/KTGL.h"

namespace kite {

namespace {

struct ContextAttempt {
    const char* name;
    int major;
    int minor;
    int colourBits;  // per channel; 0 leaves the driver's choice
};

// Clipping nodes use one stencil bit per nesting level. Every attempt first asks for this
// many; only when none gives a context do they run again without (clipping then draws
// unclipped).
constexpr int kStencilBits = 8;

// Tried in order; ES 2.0 with the exact surface first. KITE_GLES=3 puts ES 3.0 first
// (a superset of 2.0, used only for its 2.0 calls).
const ContextAttempt kAttempts[] = {
    {"OpenGL ES 2.0, RGBA8, depth 16", 2, 0, 8},
    {"OpenGL ES 2.0, driver colour, depth 16", 2, 0, 0},
    {"OpenGL ES 3.0, RGBA8, depth 16", 3, 0, 8},
};

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Why no display server answered, as the variables that name one tell it.
std::string noDisplayReason() {
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return "DISPLAY and WAYLAND_DISPLAY are not set";
    std::string reason = "cannot connect to ";
    if (isSet("WAYLAND_DISPLAY")) reason += std::string("the Wayland display ") + std::getenv("WAYLAND_DISPLAY");
    if (isSet("WAYLAND_DISPLAY") && isSet("DISPLAY")) reason += " nor to ";
    if (isSet("DISPLAY")) reason += std::string("the display ") + std::getenv("DISPLAY");
    return reason;
}

std::string noDisplayMessage(const std::string& reason) {
    return "no display available (" + reason +
           "): start it from a desktop session, or set SDL_VIDEODRIVER=offscreen to run headless";
}

// Why the display did not answer, as the variables that name one tell it.
std::string noAnswerReason() {
    const std::string within = " within " + std::to_string(kDisplayAnswerSeconds) + " seconds";
    const bool wayland = isSet("WAYLAND_DISPLAY"), x = isSet("DISPLAY");
    std::string reason;
    if (wayland && x) {
        reason = std::string("neither the Wayland display ") + std::getenv("WAYLAND_DISPLAY") + " nor the display " +
                 std::getenv("DISPLAY") + " answered" + within;
    } else if (wayland || x) {
        reason = std::string(wayland ? "the Wayland display " : "the display ") +
                 std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY") + " did not answer" + within;
    } else {
        reason = "the video system did not start" + within;
    }
    // Xlib reads the authority file to its end before it connects: one that never ends holds it.
    struct stat info {};
    if (x && isSet("XAUTHORITY") && stat(std::getenv("XAUTHORITY"), &info) == 0 && !S_ISREG(info.st_mode)) {
        reason += std::string("; XAUTHORITY names ") + std::getenv("XAUTHORITY") + ", which is no file";
    }
    return reason;
}

// Ends the process, saying why, unless the video started within kDisplayAnswerSeconds.
class DisplayAnswerWatch {
public:
    explicit DisplayAnswerWatch(const char* title) : m_title(title ? title : "The program") {
        try {
            m_thread = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            // No thread: the start waits as long as the display does.
        }
    }
    ~DisplayAnswerWatch() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_answered = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    DisplayAnswerWatch(const DisplayAnswerWatch&) = delete;
    DisplayAnswerWatch& operator=(const DisplayAnswerWatch&) = delete;

private:
    void watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, std::chrono::seconds(kDisplayAnswerSeconds), [this] { return m_answered; })) return;
        const std::string message = noDisplayMessage(noAnswerReason());
        engineLog("start-up: %s", message.c_str());
        endProcessNow(1, m_title + " cannot start: " + loggableText(message) + "\n");
    }

    std::string m_title;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false;
    std::thread m_thread;
};

// Xlib's own answer to an error from the display server prints it and ends the process. A GL
// driver that cannot start (GALLIUM_DRIVER naming one that is not there) gets such an error while
// the window is made: for that while the error is noted instead, the window or its context is not
// made, and the start fails saying why. Outside that while errors go where they went before.
class DisplayErrorsNoted {
public:
    DisplayErrorsNoted() {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "x11") != 0) return;
        // SDL loaded Xlib for its driver: the handler is set there, without linking it here.
        m_library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!m_library) return;
        m_setHandler = reinterpret_cast<SetHandler>(dlsym(m_library, "XSetErrorHandler"));
        s_errorText = reinterpret_cast<ErrorText>(dlsym(m_library, "XGetErrorText"));
        if (m_setHandler) m_previous = m_setHandler(&DisplayErrorsNoted::onError);
        s_first.clear();
    }
    ~DisplayErrorsNoted() {
        if (m_setHandler) m_setHandler(m_previous);
        if (m_library) dlclose(m_library);
    }
    DisplayErrorsNoted(const DisplayErrorsNoted&) = delete;
    DisplayErrorsNoted& operator=(const DisplayErrorsNoted&) = delete;

    // What may tell the player why the window or the context was not made: the first error the
    // display server answered meanwhile, and the variables set that choose the GL driver.
    static std::string note() {
        std::string note = s_first.empty() ? std::string() : "the display server refused the GL driver's request: " + s_first;
        for (const char* name : {"GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE"}) {
            if (!isSet(name)) continue;
            note += std::string(note.empty() ? "" : "; ") + "the GL driver is chosen by " + name + "=" + std::getenv(name);
        }
        return note.empty() ? note : " (" + note + ")";
    }

private:
    // Xlib's error event as its header lays it out (the header is not included: its macros, such
    // as None and Status, would reach the sources built with this one).
    struct ErrorEvent {
        int type;
        void* display;
        unsigned long resourceId;
        unsigned long serial;
        unsigned char error_code, request_code, minor_code;
    };
    using Handler = int (*)(void*, ErrorEvent*);
    using SetHandler = Handler (*)(Handler);
    using ErrorText = int (*)(void*, int, char*, int);

    static int onError(void* display, ErrorEvent* event) {
        if (s_first.empty()) {
            char text[160] = "";
            if (s_errorText) s_errorText(display, event->error_code, text, sizeof text);
            s_first = "X error " + std::string(*text ? text : std::to_string(event->error_code)) + " on request " +
                      std::to_string(event->request_code) + "." + std::to_string(event->minor_code);
        }
        return 0;
    }

    static inline std::string s_first;
    static inline ErrorText s_errorText = nullptr;
    void* m_library = nullptr;
    SetHandler m_setHandler = nullptr;
    Handler m_previous = nullptr;
};

// The libraries a GL context brings in (the GL library, the vendor's driver and what it
// needs) stay loaded for the life of the process: closing the window or the video system
// does not unload them. Loading a driver again costs time, and a driver unloaded while it
// still owns memory leaves that memory with no module to name it in a leak report.
void keepLibrariesLoaded(const std::set<std::string>& before) {
    std::vector<std::string> added;
    for (const std::string& name : loadedLibraries()) {
        if (!before.count(name)) added.push_back(name);
    }
    for (const std::string& name : added) {
        // The handle is kept on purpose: the library is never closed.
        if (!dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
            engineLog("cannot keep %s loaded: %s", name.c_str(), dlerror());
        }
    }
}

// A GL driver may allocate tens of megabytes a frame and free them when the frame is drawn
// (Mesa's software rasterizer keeps a copy of its draw state per draw). By default the C
// library hands the freed top of the heap back to the kernel and serves larger blocks from
// fresh mappings, so each frame faults all those pages in again: a millisecond or more of
// kernel time a frame with a few thousand draws. The process keeps freed memory for reuse
// instead (larger blocks still get their own mapping; free memory beyond the kept amount at the
// heap top goes back), unless the user tuned the allocator (heapTunedByUser).
void keepFreedFrameMemory() { keepFreedHeapMemory(std::size_t{16} << 20, std::size_t{256} << 20); }

// With KITE_FIRST_PRESENT_FD naming an open file descriptor (tools/bench_startup passes a
// pipe), the process's first present writes one line there and closes it: "present", the
// monotonic clock, the process's CPU time (both in nanoseconds) and its peak resident set in
// KiB at that moment.
void reportFirstPresent() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    const char* text = std::getenv("KITE_FIRST_PRESENT_FD");
    if (!text || !*text) return;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1 << 20) return;
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    char line[128];
    const int length = std::snprintf(line, sizeof line, "present %lld %lld %ld\n",
                                     static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec,
                                     static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec, usage.ru_maxrss);
    if (length > 0 && write(static_cast<int>(fd), line, static_cast<size_t>(length)) != length) {
        engineLog("cannot report the first present on descriptor %ld", fd);
    }
    close(static_cast<int>(fd));
}

}  // namespace

std::set<std::string> loadedLibraries() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

int KTSDLWindow::startVideo(const char* title) {
    if (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) return 0;
    const DisplayAnswerWatch watch(title);
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

KTSDLWindow* KTSDLWindow::create(const char* title, int width, int height, bool hidden, std::string* error) {
    const std::set<std::string> librariesBefore = loadedLibraries();
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
        if (startVideo(title) != 0) {
            std::string reason = SDL_GetError();
            if (!isSet("SDL_VIDEODRIVER")) {
                setError(error, noDisplayMessage(noDisplayReason() + ": " + reason));
            } else {
                setError(error, "cannot start the video system: " + reason);
            }
            return nullptr;
        }
    }

    // SDL falls back to a headless driver when no display server answers; a player starting the
    // game then sees nothing, so only use one when it was asked for by name.
    const char* current = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    bool headless = current && (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0 ||
                                std::strcmp(current, "evdev") == 0);
    if (headless && !(requested && *requested)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        setError(error, noDisplayMessage(noDisplayReason()));
        return nullptr;
    }
    const DisplayErrorsNoted displayErrors;

    const char* order = std::getenv("KITE_GLES");
    bool esThreeFirst = order && std::strcmp(order, "3") == 0;
    ContextAttempt attempts[3] = {kAttempts[0], kAttempts[1], kAttempts[2]};
    if (esThreeFirst) std::swap(attempts[0], attempts[2]);

    auto* result = new KTSDLWindow();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    std::string lastFailure;
    for (int round = 0; round < 6 && !result->m_context; ++round) {
        const ContextAttempt& attempt = attempts[round % 3];
        const int stencilBits = round < 3 ? kStencilBits : 0;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, attempt.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attempt.minor);
        if (attempt.colourBits > 0) {
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attempt.colourBits);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attempt.colourBits);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attempt.colourBits);
            SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attempt.colourBits);
        }
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

        if (!result->m_window) {
            result->m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                                flags);
            if (!result->m_window) {
                setError(error, std::string("cannot open the window: ") + SDL_GetError() + DisplayErrorsNoted::note());
                delete result;
                return nullptr;
            }
        }
        result->m_context = SDL_GL_CreateContext(result->m_window);
        if (result->m_context) {
            if (stencilBits == 0) engineLog("GL context without a stencil buffer: clipping nodes draw unclipped");
            break;
        }
        lastFailure = SDL_GetError();
        engineLog("GL context %s, stencil %d not available: %s", attempt.name, stencilBits, lastFailure.c_str());
        // Some drivers bind the pixel format to the window: start the next attempt on a new one.
        SDL_DestroyWindow(result->m_window);
        result->m_window = nullptr;
    }
    if (!result->m_context) {
        setError(error, "cannot create an OpenGL ES 2.0 context: " + lastFailure + DisplayErrorsNoted::note());
        delete result;
        return nullptr;
    }
    SDL_GL_MakeCurrent(result->m_window, result->m_context);
    SDL_GL_SetSwapInterval(0);  // the frame driver keeps time, not vsync
    result->m_flushOnPresent = current && std::strcmp(current, "offscreen") == 0;
    if (!loadGLFunctions(reinterpret_cast<void* (*)(const char*)>(SDL_GL_GetProcAddress))) {
        setError(error, "the OpenGL ES driver lacks entry points the engine needs");
        delete result;
        return nullptr;
    }
    keepLibrariesLoaded(librariesBefore);
    keepFreedFrameMemory();
    return result;
}

KTSDLWindow::~KTSDLWindow() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
}

void KTSDLWindow::makeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }

void KTSDLWindow::swapBuffers() {
    if (m_flushOnPresent) KT_GL(Flush());
    SDL_GL_SwapWindow(m_window);
    reportFirstPresent();
}

void KTSDLWindow::getDrawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(m_window, width, height); }

void KTSDLWindow::getWindowSize(int* width, int* height) const { SDL_GetWindowSize(m_window, width, height); }

void KTSDLWindow::takeInputFocus() {
    // Only X11 has this; elsewhere it fails and nothing changes.
    if (m_window) SDL_SetWindowInputFocus(m_window);
}

void KTSDLWindow::setTextInput(bool on) {
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

}  // namespace kite
