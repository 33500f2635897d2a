#include "platform/linux/KTSDLWindow.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

using Clock = std::chrono::steady_clock;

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

// The X authority file Xlib reads to its end before it connects, when XAUTHORITY names one that
// is no regular file (a device, a pipe): such a file may never end, and Xlib then never reaches
// the display.
bool authorityFileEndless() {
    struct stat info {};
    return isSet("DISPLAY") && isSet("XAUTHORITY") && stat(std::getenv("XAUTHORITY"), &info) == 0 &&
           !S_ISREG(info.st_mode);
}

// Why the display did not answer: `wayland` and `x` tell which of the displays named fell silent.
std::string noAnswerReason(bool wayland, bool x) {
    const std::string within = " within " + std::to_string(kDisplayAnswerSeconds) + " seconds";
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
    if (x && authorityFileEndless()) {
        reason += std::string("; XAUTHORITY names ") + std::getenv("XAUTHORITY") + ", which is no file";
    }
    return reason;
}

// Where a display named in the environment takes connections.
struct DisplayAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    // A second try for X's local displays: the socket in the file system after the abstract one.
    sockaddr_storage fallback{};
    socklen_t fallbackLength = 0;
};

bool unixAddress(const std::string& path, bool abstract, sockaddr_storage* out, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t at = abstract ? 1 : 0;
    if (path.empty() || path.size() + at >= sizeof address.sun_path) return false;
    path.copy(address.sun_path + at, path.size());
    std::memcpy(out, &address, sizeof address);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
    return true;
}

// WAYLAND_DISPLAY: a socket's path, or its name in XDG_RUNTIME_DIR.
bool waylandAddress(DisplayAddress* out) {
    if (!isSet("WAYLAND_DISPLAY")) return false;
    std::string path = std::getenv("WAYLAND_DISPLAY");
    if (path[0] != '/') {
        if (!isSet("XDG_RUNTIME_DIR")) return false;
        path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + path;
    }
    return unixAddress(path, false, &out->address, &out->length);
}

// DISPLAY: [host]:number[.screen], with "unix" or no host for the local socket, a path for a
// socket of its own, and otherwise TCP to port 6000 + number (the name looked up here).
bool xAddress(DisplayAddress* out) {
    if (!isSet("DISPLAY")) return false;
    std::string display = std::getenv("DISPLAY");
    const size_t slash = display.find('/');
    if (slash != std::string::npos && display[0] != '/') display = display.substr(slash + 1);  // protocol/host:n
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5) return false;
    if (!host.empty() && host[0] == '/') return unixAddress(display, false, &out->address, &out->length);
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return unixAddress(path, true, &out->address, &out->length) &&
               unixAddress(path, false, &out->fallback, &out->fallbackLength);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    std::memcpy(&out->address, found->ai_addr, found->ai_addrlen);
    out->length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

// A question of the watch's own that a display server answers at once, over a connection of its
// own: for X the start of a connection for a protocol version no server speaks, which the server
// refuses in its reply without ever taking the connection for a client (a server with no client
// left resets, cutting every connection being set up, the start's own too: a question that had been
// let in would make a bare server reset when it hangs up); for Wayland a sync.
// A display whose server is not there at all (nothing listens: the start fails at once on it) is
// absent; one that takes the connection is asked again each time it answered.
class DisplayQuestion {
public:
    DisplayQuestion(bool wayland, Clock::time_point now) : m_wayland(wayland), m_lastAnswer(now), m_nextAsk(now) {
        m_named = wayland ? waylandAddress(&m_address) : xAddress(&m_address);
        // The authority file holds Xlib before it reaches the display: what answers then is no sign.
        m_endless = !wayland && authorityFileEndless();
    }
    ~DisplayQuestion() { hangUp(); }
    DisplayQuestion(const DisplayQuestion&) = delete;
    DisplayQuestion& operator=(const DisplayQuestion&) = delete;

    // Asks when no question is out and the last one is a while ago.
    void ask(Clock::time_point now) {
        if (m_absent || m_endless || m_fd >= 0 || now < m_nextAsk) return;
        if (!m_named) {
            m_absent = true;
            return;
        }
        m_nextAsk = now + kAskEvery;
        for (int tryAt = 0; tryAt < 2; ++tryAt) {
            const sockaddr_storage& address = tryAt == 0 ? m_address.address : m_address.fallback;
            const socklen_t length = tryAt == 0 ? m_address.length : m_address.fallbackLength;
            if (length == 0) break;
            const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) return;  // no descriptor now: asked again later, the silence counting on
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EINPROGRESS ||
                errno == EAGAIN) {
                m_fd = fd;
                m_sent = false;
                return;
            }
            const int error = errno;
            close(fd);
            if (error != ECONNREFUSED && error != ENOENT) return;
        }
        // Nothing listens there: the start's own connection fails at once too.
        m_absent = true;
    }

    // The descriptor to poll, and for what; -1 when no question is out.
    int fd() const { return m_fd; }
    short events() const { return m_sent ? POLLIN : POLLOUT; }

    // Takes in what poll said of fd().
    void take(short revents, Clock::time_point now) {
        if (m_fd < 0 || !revents) return;
        if (!m_sent) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                hangUp();  // asked again in a while; meanwhile the silence counts
                return;
            }
            // X: the start of a connection, little-endian, protocol 0.0, no authorization.
            // Wayland: wl_display.sync (object 1, request 0, 12 bytes) for a new callback 2.
            static const unsigned char kX[12] = {'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            static const uint32_t kWayland[3] = {1, 12u << 16, 2};
            const void* data = m_wayland ? static_cast<const void*>(kWayland) : static_cast<const void*>(kX);
            m_sent = send(m_fd, data, 12, MSG_NOSIGNAL) == 12;
            if (!m_sent) hangUp();
            return;
        }
        char reply[64];
        const ssize_t got = recv(m_fd, reply, sizeof reply, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got > 0) {
            m_lastAnswer = now;
            m_nextAsk = now + kAskEvery;
            ++m_answers;
        }
        hangUp();
    }

    // True when the display takes connections and said nothing for kDisplayAnswerSeconds.
    bool silent(Clock::time_point now) const {
        return !m_absent && now - m_lastAnswer >= std::chrono::seconds(kDisplayAnswerSeconds);
    }
    bool absent() const { return m_absent; }
    int answers() const { return m_answers; }

private:
    static constexpr std::chrono::milliseconds kAskEvery{500};

    void hangUp() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    bool m_wayland;
    bool m_named = false;
    bool m_endless = false;
    bool m_absent = false;
    bool m_sent = false;
    int m_fd = -1;
    int m_answers = 0;
    DisplayAddress m_address;
    Clock::time_point m_lastAnswer;
    Clock::time_point m_nextAsk;
};

// Watches the displays named while the program starts on them, from SDL's video start to the first
// frame presented: when one that takes connections says nothing for kDisplayAnswerSeconds (to the
// questions of the watch's own; a display that answers, however slowly, is waited for), the
// process ends saying why (endProcessNow). Without a thread of its own the displays are asked
// once, on the caller's thread, before the start: a display silent from the first is refused so,
// one falling silent later is waited for.
class DisplayAnswerWatch {
public:
    explicit DisplayAnswerWatch(const char* title) : m_title(title ? title : "The program") {
        try {
            m_thread = std::thread([this] { watch(false); });
        } catch (const std::system_error&) {
            watch(true);
        }
    }
    ~DisplayAnswerWatch() {
        m_ended.store(true);
        if (m_thread.joinable()) m_thread.join();
    }
    DisplayAnswerWatch(const DisplayAnswerWatch&) = delete;
    DisplayAnswerWatch& operator=(const DisplayAnswerWatch&) = delete;

private:
    // With `once`, returns when each display present answered once.
    void watch(bool once) {
        const Clock::time_point begin = Clock::now();
        DisplayQuestion wayland(true, begin);
        DisplayQuestion x(false, begin);
        DisplayQuestion* questions[2] = {&wayland, &x};
        while (!m_ended.load()) {
            const Clock::time_point now = Clock::now();
            if (wayland.silent(now) || x.silent(now)) {
                refuse(wayland.silent(now), x.silent(now));
                return;
            }
            // A display that answers each new question while the start's own connection says
            // nothing more (a path that dropped that connection alone): bounded all the same, far
            // above what a display that answers slowly takes.
            if (!once && now - begin >= std::chrono::seconds(kDisplayStartLongestSeconds)) {
                refuseLongStart();
                return;
            }
            pollfd fds[2] = {};
            bool answered = true;
            for (int i = 0; i < 2; ++i) {
                questions[i]->ask(now);
                fds[i] = {questions[i]->fd(), questions[i]->events(), 0};
                answered = answered && (questions[i]->absent() || questions[i]->answers() > 0);
            }
            if (once && answered) return;
            // Short steps: the start's end is seen within one.
            if (poll(fds, 2, 20) > 0) {
                for (int i = 0; i < 2; ++i) questions[i]->take(fds[i].revents, Clock::now());
            }
        }
    }

    void refuseLongStart() {
        const std::string message = noDisplayMessage("the display answers, but the start did not end within " +
                                                     std::to_string(kDisplayStartLongestSeconds) + " seconds");
        engineLog("start-up: %s", message.c_str());
        endProcessNow(1, m_title + " cannot start: " + loggableText(message) + "\n");
    }

    void refuse(bool wayland, bool x) {
        const std::string message = noDisplayMessage(noAnswerReason(wayland, x));
        engineLog("start-up: %s", message.c_str());
        endProcessNow(1, m_title + " cannot start: " + loggableText(message) + "\n");
    }

    std::string m_title;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// The watch of the start under way, on the thread that starts the video, makes the window and
// presents its frames.
DisplayAnswerWatch* g_startWatch = nullptr;

void watchStart(const char* title) {
    if (!g_startWatch) g_startWatch = new DisplayAnswerWatch(title);
}

// The start ended: its first frame is presented, or it failed and says why, or no display is used.
void endStartWatch() {
    delete g_startWatch;
    g_startWatch = nullptr;
}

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
    watchStart(title);
    const int result = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    const char* driver = result == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "evdev") == 0) {
        endStartWatch();
    }
    return result;
}

KTSDLWindow* KTSDLWindow::create(const char* title, int width, int height, bool hidden, std::string* error) {
    KTSDLWindow* window = makeWindow(title, width, height, hidden, error);
    // A hidden window presents no frame to the player: its start ends once it is made.
    if (!window || hidden) endStartWatch();
    return window;
}

KTSDLWindow* KTSDLWindow::makeWindow(const char* title, int width, int height, bool hidden, std::string* error) {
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
    endStartWatch();
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
}

void KTSDLWindow::makeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }

void KTSDLWindow::swapBuffers() {
    if (m_flushOnPresent) KT_GL(Flush());
    SDL_GL_SwapWindow(m_window);
    endStartWatch();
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
