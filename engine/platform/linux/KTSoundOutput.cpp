#include "platform/linux/KTSoundOutput.h"

#include <SDL.h>

#include <sys/stat.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include "base/KTLog.h"
#include "platform/KTSharedLibrary.h"
#include "platform/linux/KTSoundDrivers.h"
#include "platform/linux/KTSoundMixer.h"

namespace kite {

namespace {

// The PulseAudio client library, loaded on first use (SDL loads the same one for its PulseAudio
// driver): the few calls that ask a server for its default sink.
struct Pulse {
    decltype(&pa_mainloop_new) mainloop_new;
    decltype(&pa_mainloop_get_api) mainloop_get_api;
    decltype(&pa_mainloop_prepare) mainloop_prepare;
    decltype(&pa_mainloop_poll) mainloop_poll;
    decltype(&pa_mainloop_dispatch) mainloop_dispatch;
    decltype(&pa_mainloop_free) mainloop_free;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_context_get_server_info) context_get_server_info;
    decltype(&pa_context_get_sink_info_by_name) context_get_sink_info_by_name;
    decltype(&pa_operation_unref) operation_unref;
};

// ALSA's library writes its own errors to standard error, several lines for each device it
// cannot open (a server gone, no card): as the drivers are tried one by one at every try, a server
// that restarts would fill a terminal or journal. The game's log already says why each driver did
// not play, so those lines are dropped. The handler is set in the library SDL's ALSA driver and
// sndio's library load (one library a process), once, before the first driver is tried.
void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// A handler the program embedding the engine set already is its own: left as it is.
void quietAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string reason;
        void* alsa = openSharedLibrary("libasound.so.2", &reason);
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        int (*setHandler)(Handler) = nullptr;
        auto* current = alsa ? static_cast<Handler*>(sharedLibrarySymbol(alsa, "snd_lib_error")) : nullptr;
        if (!current || !resolveSharedFunction(alsa, "snd_lib_error_set_handler", setHandler)) return;
        const Handler before = *current;
        setHandler(nullptr);  // the library's own default
        setHandler(before == *current ? &dropAlsaError : before);
    });
}

// Null when the library is not there (then SDL has no PulseAudio driver either).
const Pulse* loadPulse() {
    static const Pulse* const loaded = []() -> const Pulse* {
        std::string reason;
        void* library = openSharedLibrary("libpulse.so.0", &reason);
        if (!library) return nullptr;
        static Pulse pulse;
        const bool all = resolveSharedFunction(library, "pa_mainloop_new", pulse.mainloop_new) &&
                         resolveSharedFunction(library, "pa_mainloop_get_api", pulse.mainloop_get_api) &&
                         resolveSharedFunction(library, "pa_mainloop_prepare", pulse.mainloop_prepare) &&
                         resolveSharedFunction(library, "pa_mainloop_poll", pulse.mainloop_poll) &&
                         resolveSharedFunction(library, "pa_mainloop_dispatch", pulse.mainloop_dispatch) &&
                         resolveSharedFunction(library, "pa_mainloop_free", pulse.mainloop_free) &&
                         resolveSharedFunction(library, "pa_context_new", pulse.context_new) &&
                         resolveSharedFunction(library, "pa_context_connect", pulse.context_connect) &&
                         resolveSharedFunction(library, "pa_context_get_state", pulse.context_get_state) &&
                         resolveSharedFunction(library, "pa_context_disconnect", pulse.context_disconnect) &&
                         resolveSharedFunction(library, "pa_context_unref", pulse.context_unref) &&
                         resolveSharedFunction(library, "pa_context_get_server_info", pulse.context_get_server_info) &&
                         resolveSharedFunction(library, "pa_context_get_sink_info_by_name",
                                               pulse.context_get_sink_info_by_name) &&
                         resolveSharedFunction(library, "pa_operation_unref", pulse.operation_unref);
        return all ? &pulse : nullptr;
    }();
    return loaded;
}

enum class ServerState { None, WithSink, WithoutSink, Silent };

// Asks the PulseAudio server a client would reach (the same lookup SDL's driver makes) for its
// default sink, and whether that sink is there. Each step of the exchange may take up to `silence`:
// a server that answers, however far, is waited for; one that says nothing for that long is
// Silent (the wait starts again at each of its answers). None: no server takes
// the connection (SDL's driver would not start on it either). With `spawn`, a server is started
// where the user's client settings have one started on demand, as SDL's driver would.
ServerState askPulseServer(const Pulse& pa, std::chrono::milliseconds silence, bool spawn) {
    struct Ask {
        const Pulse* pa;
        pa_context* context = nullptr;
        int answers = 0;  // the replies to the questions below
        bool asked = false;
        bool done = false;
        ServerState state = ServerState::Silent;
    } ask;
    ask.pa = &pa;
    pa_mainloop* loop = pa.mainloop_new();
    if (!loop) return ServerState::None;
    ask.context = pa.context_new(pa.mainloop_get_api(loop), "sound device check");
    if (!ask.context) {
        pa.mainloop_free(loop);
        return ServerState::None;
    }
    bool connected = false;
    if (pa.context_connect(ask.context, nullptr, spawn ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        ask.state = ServerState::None;
        ask.done = true;
    }
    auto end = std::chrono::steady_clock::now() + silence;
    pa_context_state_t seen = PA_CONTEXT_UNCONNECTED;
    int answers = 0;
    while (!ask.done) {
        const pa_context_state_t state = pa.context_get_state(ask.context);
        // Each step of the connection (authorized, named, ready) follows an answer of the server.
        if (state != seen || ask.answers != answers) {
            seen = state;
            answers = ask.answers;
            end = std::chrono::steady_clock::now() + silence;
        }
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            ask.state = connected ? ServerState::Silent : ServerState::None;
            ask.done = true;
            break;
        }
        if (state == PA_CONTEXT_READY && !ask.asked) {
            connected = true;
            ask.asked = true;
            auto onServer = [](pa_context* context, const pa_server_info* info, void* data) {
                auto* a = static_cast<Ask*>(data);
                ++a->answers;
                a->state = ServerState::WithoutSink;
                if (!info || !info->default_sink_name || !*info->default_sink_name) {
                    a->done = true;
                    return;
                }
                a->state = ServerState::Silent;
                pa_operation* sink = a->pa->context_get_sink_info_by_name(
                    context, info->default_sink_name,
                    [](pa_context*, const pa_sink_info* i, int eol, void* d) {
                        auto* asked = static_cast<Ask*>(d);
                        ++asked->answers;
                        if (eol < 0) {
                            asked->state = ServerState::WithoutSink;
                            asked->done = true;
                        } else if (i) {
                            asked->state = ServerState::WithSink;
                        } else {
                            if (asked->state != ServerState::WithSink) asked->state = ServerState::WithoutSink;
                            asked->done = true;
                        }
                    },
                    a);
                if (sink) {
                    a->pa->operation_unref(sink);
                } else {
                    a->state = ServerState::Silent;
                    a->done = true;
                }
            };
            pa_operation* operation = pa.context_get_server_info(ask.context, onServer, &ask);
            if (!operation) break;
            pa.operation_unref(operation);
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pa.mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa.mainloop_poll(loop) < 0 ||
            pa.mainloop_dispatch(loop) < 0) {
            break;
        }
    }
    pa.context_disconnect(ask.context);
    pa.context_unref(ask.context);
    pa.mainloop_free(loop);
    return ask.done ? ask.state : ServerState::Silent;
}

// Where a PulseAudio server's socket is looked for: the unix sockets PULSE_SERVER names, or the
// user's runtime folder's.
std::vector<std::string> pulseSockets() {
    std::vector<std::string> paths;
    const char* servers = std::getenv("PULSE_SERVER");
    if (servers && *servers) {
        std::string list(servers);
        size_t at = 0;
        while (at < list.size()) {
            const size_t space = list.find_first_of(" \t", at);
            std::string server = list.substr(at, space == std::string::npos ? std::string::npos : space - at);
            at = space == std::string::npos ? list.size() : space + 1;
            if (!server.empty() && server[0] == '{') {
                const size_t close = server.find('}');
                server = close == std::string::npos ? std::string() : server.substr(close + 1);
            }
            if (server.compare(0, 5, "unix:") == 0) server = server.substr(5);
            if (!server.empty() && server[0] == '/') paths.push_back(server);
        }
        return paths;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) paths.push_back(std::string(runtime) + "/pulse/native");
    return paths;
}

class SDLSoundDevices : public KTSoundDevices {
public:
    ~SDLSoundDevices() override { shut(); }

    bool open(int rate, int periodFrames, bool anyRate, Callback callback, void* context, Opened* out,
              std::string* error) override {
        // SDL's sound alone (not through SDL_InitSubSystem, whose counts the window's thread
        // keeps), started afresh for each open, one driver at a time in the player's order (or
        // SDL's own), until one opens a device: the first driver that can play plays, and a
        // sound server restarted or replaced since the last open is met as new. What an earlier
        // open left started is stopped first (its device, if any, was closed before).
        shut();
        m_sinkless = false;
        const char* named = SDL_getenv("SDL_AUDIODRIVER");
        const std::vector<std::string> order = sdlSoundDriverOrder(named);
        if (order.empty()) {
            if (error) *error = "cannot open the sound device: SDL_AUDIODRIVER names no driver SDL has";
            return false;
        }
        // The PulseAudio server, asked once for the drivers that meet it: SDL's PulseAudio driver
        // crashes on a server without a sink, and it and ALSA's default device (routed to a
        // running server) wait for good on one that does not answer. Such a driver is passed
        // over as one without a device, and the next is tried. Only PulseAudio's driver has a
        // server started on demand (ALSA's plugin takes one only if it runs): a server found
        // missing for ALSA's is asked for again for PulseAudio's.
        bool asked = false;
        bool spawned = false;
        ServerState server = ServerState::None;
        std::string reasons;
        quietAlsaErrors();  // before any driver: sndio's library opens ALSA's devices too
        for (const std::string& driver : order) {
            const KTSoundDriverPulse meets = sdlSoundDriverPulse(driver);
            const bool spawn = meets == KTSoundDriverPulse::Direct;
            // In SDL's own order, a driver whose tries write on stderr where its server is not
            // there is tried in full once; after that only when its server has come.
            const std::vector<std::string> sockets = sdlSoundDriverServerSockets(driver);
            const bool waits = !(named && *named) && m_tried.count(driver) && !anySocket(sockets);
            if (!waits && meets != KTSoundDriverPulse::None &&
                (!asked || (spawn && !spawned && server == ServerState::None))) {
                const Pulse* pulse = loadPulse();
                server = pulse ? askPulseServer(*pulse, kServerAnswer, spawn) : ServerState::None;
                asked = true;
                spawned = spawn;
            }
            const char* skipped = nullptr;
            if (waits) {
                skipped = "no server of its own (tried in full at the first open)";
            } else if (meets != KTSoundDriverPulse::None && server == ServerState::Silent) {
                skipped = "the PulseAudio server does not answer";
            } else if (meets == KTSoundDriverPulse::Direct && server == ServerState::WithoutSink) {
                skipped = "the PulseAudio server has no sink";
                m_sinkless = true;
            } else if (meets == KTSoundDriverPulse::Direct && server == ServerState::None) {
                skipped = "no PulseAudio server";
            }
            // A PulseAudio server reached all the same (one named in the library's settings) keeps
            // its drivers tried at each open.
            const bool reached = meets != KTSoundDriverPulse::None && server != ServerState::None;
            if (!waits && !sockets.empty() && !reached) m_tried.insert(driver);
            std::string why;
            if (skipped) {
                why = skipped;
            } else if (openOn(driver, rate, periodFrames, anyRate, callback, context, out, &why)) {
                return true;
            }
            reasons += (reasons.empty() ? "" : "; ") + driver + ": " + why;
        }
        if (error) *error = "cannot open the sound device: " + reasons;
        return false;
    }
    void play(uint32_t id) override { SDL_PauseAudioDevice(id, 0); }
    bool isLost(uint32_t id) override { return SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED; }
    void close(uint32_t id) override { SDL_CloseAudioDevice(id); }

    bool serverCameUp() override {
        // A socket seen afresh: there now and absent, or another file, at the last look.
        std::vector<Sighting> now;
        std::vector<std::string> paths = pulseSockets();
        for (const std::string& driver : sdlSoundDriverOrder(SDL_getenv("SDL_AUDIODRIVER"))) {
            for (const std::string& path : sdlSoundDriverServerSockets(driver)) paths.push_back(path);
        }
        for (const std::string& path : paths) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
                now.push_back({path, info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec});
            }
        }
        bool cameUp = false;
        if (m_looked) {
            for (const Sighting& sighting : now) {
                if (std::find(m_sockets.begin(), m_sockets.end(), sighting) == m_sockets.end()) cameUp = true;
            }
        }
        m_looked = true;
        m_sockets = std::move(now);
        return cameUp;
    }

    bool sinkCameUp() override {
        // Only after an open passed over the PulseAudio driver for want of a sink; a server that
        // is gone or stops answering is not asked again until an open finds it without a sink.
        if (!m_sinkless) return false;
        const Pulse* pulse = loadPulse();
        const ServerState state = pulse ? askPulseServer(*pulse, kServerAnswer, false) : ServerState::None;
        if (state == ServerState::WithoutSink) return false;
        m_sinkless = false;
        return state == ServerState::WithSink;
    }

private:
    // How long a PulseAudio server may say nothing while it is asked: a server this silent is taken
    // for one that does not answer. It is asked on the device thread, so no frame waits on it.
    static constexpr std::chrono::milliseconds kServerAnswer{3000};

    struct Sighting {
        std::string path;
        dev_t device;
        ino_t inode;
        time_t changed;
        long changedNanoseconds;
        bool operator==(const Sighting& other) const {
            return path == other.path && device == other.device && inode == other.inode &&
                   changed == other.changed && changedNanoseconds == other.changedNanoseconds;
        }
    };

    // Starts SDL's sound on `driver` and opens its default device; on failure SDL's sound is
    // stopped again and `why` tells.
    bool openOn(const std::string& driver, int rate, int periodFrames, bool anyRate, Callback callback,
                void* context, Opened* out, std::string* why) {
        if (SDL_AudioInit(driver.c_str()) != 0) {
            *why = SDL_GetError();
            return false;
        }
        m_started = true;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(periodFrames);
        want.callback = callback;
        want.userdata = context;
        SDL_AudioSpec have;
        SDL_zero(have);
        // Taking the device's own rate and period avoids a conversion stage between the
        // callback and the device, which would add latency.
        const int allowed = SDL_AUDIO_ALLOW_SAMPLES_CHANGE | (anyRate ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
        if (device == 0) {
            *why = SDL_GetError();
            shut();
            return false;
        }
        out->id = device;
        out->rate = have.freq;
        out->channels = have.channels;
        out->periodFrames = have.samples;
        const char* current = SDL_GetCurrentAudioDriver();
        out->driver = current ? current : driver;
        return true;
    }
    void shut() {
        if (m_started) SDL_AudioQuit();
        m_started = false;
    }
    bool m_started = false;
    static bool anySocket(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
        }
        return false;
    }
    bool m_sinkless = false;  // the last open passed over the PulseAudio driver for want of a sink
    std::set<std::string> m_tried;  // the drivers with a server of their own tried in full
    bool m_looked = false;
    std::vector<Sighting> m_sockets;  // at the last look
};

std::mutex s_outputsLock;
std::vector<KTSoundDeviceOutput*> s_outputs;

// True when `stamp` lies in [begin, end] on SDL's tick count (which wraps).
bool within(uint32_t stamp, uint32_t begin, uint32_t end) { return stamp - begin <= end - begin; }

}  // namespace

std::unique_ptr<KTSoundDevices> sdlSoundDevices() { return std::make_unique<SDLSoundDevices>(); }

// A job for the device thread.
struct KTSoundDeviceOutput::Job {
    enum Kind { kNone, kOpen, kClose, kLook } kind = kNone;
    int rate = 0;
    int periodFrames = 0;
    bool anyRate = false;
    uint32_t id = 0;  // to close
};

// What the device thread and the device's callback use. Held by the output and by the device
// thread, so it stays while that thread is held up in a device call after the output has gone.
struct KTSoundDeviceOutput::Shared {
    std::unique_ptr<KTSoundDevices> devices;

    // The callback's, under mixLock.
    std::mutex mixLock;
    KTSoundMixer* mixer = nullptr;
    int channels = 2;
    std::atomic<uint64_t> callbacks{0};
    // The rest, under mixLock too: the quiet frames handed out in a row, and whether the callback
    // waits on soundStarted. While closing, a device is being closed: its callback must not wait
    // (SDL's close waits for it).
    std::chrono::milliseconds quietBeforeRest{250};
    std::chrono::milliseconds restBound{250};
    long quietFrames = 0;
    bool resting = false;
    bool closing = false;
    std::condition_variable soundStarted;

    // The device thread's, under jobLock.
    std::mutex jobLock;
    std::condition_variable jobChanged;
    Job job;            // waiting to run
    bool running = false;
    bool done = false;  // an open's result waits to be taken
    bool ok = false;
    KTSoundDevices::Opened opened;
    std::string error;
    uint32_t tryBegin = 0, tryEnd = 0;  // the last open's SDL ticks
    bool sinkCameUp = false;            // a look found a sink; waits to be taken
    bool ending = false;
    uint32_t closeAtEnd = 0;
    bool ended = false;

    static void callback(void* self, uint8_t* stream, int length) {
        auto* shared = static_cast<Shared*>(self);
        const int frames = length / static_cast<int>(sizeof(int16_t) * static_cast<size_t>(shared->channels));
        {
            std::unique_lock<std::mutex> lock(shared->mixLock);
            shared->rest(lock, frames);
            if (shared->mixer) {
                shared->mixer->mix(reinterpret_cast<int16_t*>(stream), frames);
            } else {
                std::memset(stream, 0, static_cast<size_t>(length));
            }
        }
        shared->callbacks.fetch_add(1, std::memory_order_relaxed);
    }

    // The callback's: once the mixer has been quiet for quietBeforeRest, waits (mixLock let go)
    // until a sound starts, the mixer goes, the device is closed or restBound has passed. SDL's
    // thread would otherwise wake a few hundred times a second to hand the driver silence; held
    // here, it is at the new sound's first period the moment the sound starts.
    void rest(std::unique_lock<std::mutex>& lock, int frames) {
        if (!mixer || !mixer->isQuiet()) {
            quietFrames = 0;
            return;
        }
        if (closing || quietFrames < static_cast<long>(mixer->rate()) * quietBeforeRest.count() / 1000) {
            quietFrames += frames;
            return;
        }
        resting = true;
        soundStarted.wait_for(lock, restBound, [this] { return closing || !mixer || !mixer->isQuiet(); });
        resting = false;
    }

    // Device thread: closes a device, letting its callback go first.
    void close(uint32_t id) {
        {
            std::lock_guard<std::mutex> lock(mixLock);
            closing = true;
        }
        soundStarted.notify_all();
        devices->close(id);
        std::lock_guard<std::mutex> lock(mixLock);
        closing = false;
    }
};

void KTSoundDeviceOutput::deviceMain(std::shared_ptr<Shared> shared) {
    std::unique_lock<std::mutex> lock(shared->jobLock);
    for (;;) {
        shared->jobChanged.wait(lock, [&] { return shared->ending || shared->job.kind != Job::kNone; });
        if (shared->ending && shared->job.kind != Job::kClose) shared->job = Job();  // nobody would play it
        if (shared->job.kind == Job::kNone) break;  // ending, nothing left to do
        const Job job = shared->job;
        shared->job = Job();
        shared->running = true;
        lock.unlock();
        if (job.kind == Job::kOpen) {
            KTSoundDevices::Opened opened;
            std::string error;
            const uint32_t begin = SDL_GetTicks();
            const bool ok = shared->devices->open(job.rate, job.periodFrames, job.anyRate, &Shared::callback,
                                                  shared.get(), &opened, &error);
            const uint32_t end = SDL_GetTicks();
            lock.lock();
            if (ok && shared->ending) {
                // Opened after the output went: nobody plays it.
                lock.unlock();
                shared->close(opened.id);
                lock.lock();
            } else {
                shared->done = true;
                shared->ok = ok;
                shared->opened = opened;
                shared->error = error;
                shared->tryBegin = begin;
                shared->tryEnd = end;
            }
        } else if (job.kind == Job::kLook) {
            const bool cameUp = shared->devices->sinkCameUp();
            lock.lock();
            shared->sinkCameUp = shared->sinkCameUp || cameUp;
        } else {
            shared->close(job.id);
            lock.lock();
        }
        shared->running = false;
        shared->jobChanged.notify_all();
    }
    const uint32_t open = shared->closeAtEnd;
    lock.unlock();
    if (open) shared->close(open);
    shared->devices.reset();  // stops SDL's sound
    lock.lock();
    shared->ended = true;
    shared->jobChanged.notify_all();
}

KTSoundDeviceOutput::~KTSoundDeviceOutput() {
    {
        std::lock_guard<std::mutex> lock(s_outputsLock);
        s_outputs.erase(std::remove(s_outputs.begin(), s_outputs.end(), this), s_outputs.end());
    }
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_stopKeeper = true;
        m_wake.notify_all();
    }
    if (m_keeper.joinable()) m_keeper.join();
    {
        std::lock_guard<std::mutex> lock(m_shared->mixLock);
        m_shared->mixer = nullptr;
    }
    m_shared->soundStarted.notify_all();
    if (!m_worker.joinable()) return;
    std::unique_lock<std::mutex> lock(m_shared->jobLock);
    m_shared->ending = true;
    m_shared->closeAtEnd = m_device.id;
    m_shared->jobChanged.notify_all();
    if (m_shared->jobChanged.wait_for(lock, m_timing.endWait, [this] { return m_shared->ended; })) {
        lock.unlock();
        m_worker.join();
    } else {
        // Held up in a device call by a sound server that does not answer: the thread finishes
        // alone (or with the process), keeping what it uses.
        lock.unlock();
        m_worker.detach();
    }
}

std::unique_ptr<KTSoundDeviceOutput> KTSoundDeviceOutput::open(std::unique_ptr<KTSoundDevices> devices, int rate,
                                                               int periodFrames, std::string* error,
                                                               const Timing& timing) {
    std::unique_ptr<KTSoundDeviceOutput> output(new KTSoundDeviceOutput());
    output->m_shared = std::make_shared<Shared>();
    output->m_shared->devices = std::move(devices);
    output->m_timing = timing;
    output->m_shared->quietBeforeRest = timing.quietBeforeRest;
    output->m_shared->restBound = timing.checkInterval;
    output->m_rate = rate;
    output->m_askedPeriod = periodFrames;
    output->m_scratch.resize(static_cast<size_t>(KTSoundMixer::kBlockFrames) * 2);
    output->m_retry = timing.retryInterval;
    output->m_nextTry = Clock::now() + timing.retryInterval;
    Shared& shared = *output->m_shared;
    try {
        output->m_worker = std::thread(&KTSoundDeviceOutput::deviceMain, output->m_shared);
    } catch (const std::system_error& failure) {
        if (error) *error = std::string("cannot start the sound device's thread: ") + failure.what();
    }
    if (output->m_worker.joinable()) {
        // The first open, with the device's own rate taken, waited for a while: the mixer's
        // rate is the device's when it comes in time, the one asked otherwise.
        Job first;
        first.kind = Job::kOpen;
        first.rate = rate;
        first.periodFrames = periodFrames;
        first.anyRate = true;
        output->post(first);
        std::unique_lock<std::mutex> lock(shared.jobLock);
        if (shared.jobChanged.wait_for(lock, timing.firstOpenWait, [&] { return shared.done; })) {
            shared.done = false;
            output->m_jobRunning = false;
            output->m_nextTry = Clock::now() + output->m_retry;
            if (shared.ok) {
                output->m_device = shared.opened;
                output->m_openedAt = Clock::now();
                output->m_played = true;
                output->m_rate = shared.opened.rate;
                output->m_channels = shared.opened.channels == 1 ? 1 : 2;
                shared.channels = output->m_channels;
            } else {
                output->m_retry = std::min(output->m_retry * 2, Clock::duration(timing.retryInterval * kRetryBackOff));
                if (error) *error = shared.error;
            }
        } else if (error) {
            *error = "the sound device did not open within " + std::to_string(timing.firstOpenWait.count()) + " ms";
        }
    }
    try {
        output->m_keeper = std::thread(&KTSoundDeviceOutput::keeperMain, output.get());
    } catch (const std::system_error& failure) {
        // No thread (a limit on threads or processes reached): a device open now plays on, but a
        // lost one is not noticed and none is looked for.
        engineLog("sound: cannot start the thread that watches the sound device (%s); a device lost is not reopened",
                  failure.what());
    }
    std::lock_guard<std::mutex> lock(s_outputsLock);
    s_outputs.push_back(output.get());
    return output;
}

void KTSoundDeviceOutput::noteDevicesChanged() { noteDevicesChanged(SDL_GetTicks()); }

void KTSoundDeviceOutput::noteDevicesChanged(uint32_t stamp) {
    std::lock_guard<std::mutex> lock(s_outputsLock);
    for (KTSoundDeviceOutput* output : s_outputs) {
        std::lock_guard<std::mutex> state(output->m_stateLock);
        if (!output->m_noticed || stamp - output->m_noticeStamp < 0x80000000u) output->m_noticeStamp = stamp;
        output->m_noticed = true;
        output->m_wake.notify_all();
    }
}

void KTSoundDeviceOutput::lock() { m_shared->mixLock.lock(); }

void KTSoundDeviceOutput::unlock() {
    Shared& shared = *m_shared;
    const bool wake = shared.resting && shared.mixer && !shared.mixer->isQuiet();
    shared.mixLock.unlock();
    if (wake) shared.soundStarted.notify_all();
}

bool KTSoundDeviceOutput::isResting() const {
    std::lock_guard<std::mutex> lock(m_shared->mixLock);
    return m_shared->resting;
}

uint64_t KTSoundDeviceOutput::callbackCount() const {
    return m_shared->callbacks.load(std::memory_order_relaxed);
}

int KTSoundDeviceOutput::periodFrames() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_device.id ? m_device.periodFrames : m_askedPeriod;
}

bool KTSoundDeviceOutput::hasDevice() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_device.id != 0;
}

void KTSoundDeviceOutput::start(KTSoundMixer* mixer) {
    {
        std::lock_guard<std::mutex> lock(m_shared->mixLock);
        m_shared->mixer = mixer;
    }
    m_shared->soundStarted.notify_all();  // a resting callback looks at the new mixer
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_started = true;
    if (m_keeper.joinable()) {
        m_wake.notify_all();  // the keeper plays the device
    } else if (m_device.id && !m_playing) {
        m_shared->devices->play(m_device.id);
        m_playing = true;
    }
}

void KTSoundDeviceOutput::stop() {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_started = false;
    }
    // A device's callback, and the keeper, from now on mix nothing.
    {
        std::lock_guard<std::mutex> lock(m_shared->mixLock);
        m_shared->mixer = nullptr;
    }
    m_shared->soundStarted.notify_all();
}

void KTSoundDeviceOutput::post(const Job& job) {
    std::lock_guard<std::mutex> lock(m_shared->jobLock);
    m_shared->job = job;
    m_shared->jobChanged.notify_all();
    m_jobRunning = true;
}

void KTSoundDeviceOutput::takeOpened(bool ok, const KTSoundDevices::Opened& opened,
                                     std::unique_lock<std::mutex>& lock) {
    const Clock::duration longestRetry = m_timing.retryInterval * kRetryBackOff;
    if (ok && (opened.rate != m_rate || (opened.channels == 1 ? 1 : 2) != m_channels)) {
        // The first open, come too late: the mixer went on at the rate asked. Opened again at it.
        Job close;
        close.kind = Job::kClose;
        close.id = opened.id;
        post(close);
        m_nextTry = Clock::now();
        return;
    }
    if (!ok) {
        m_nextTry = Clock::now() + m_retry;
        m_retry = std::min(m_retry * 2, longestRetry);
        return;
    }
    // Said before the device is seen as there, so whoever sees it can also read the line.
    lock.unlock();
    engineLog(m_played ? "sound: playing again on %s" : "sound: a sound device is there; playing on %s",
              describeDevice(opened).c_str());
    lock.lock();
    m_played = true;
    m_device = opened;
    m_openedAt = Clock::now();
    m_playing = false;
}

void KTSoundDeviceOutput::keepTime(Clock::time_point* since) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - *since).count();
    // After a stall, no more than a second is made up for.
    long frames = static_cast<long>(std::min(seconds, 1.0) * m_rate);
    if (frames <= 0) return;
    *since += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(frames) / m_rate));
    if (now - *since > std::chrono::seconds(1)) *since = now;
    const long block = static_cast<long>(m_scratch.size()) / m_channels;
    while (frames > 0) {
        const int n = static_cast<int>(std::min(frames, block));
        {
            std::lock_guard<std::mutex> lock(m_shared->mixLock);
            if (!m_shared->mixer) return;
            m_shared->mixer->mix(m_scratch.data(), n);
        }
        frames -= n;
    }
}

void KTSoundDeviceOutput::keeperMain() {
    std::unique_lock<std::mutex> lock(m_stateLock);
    Clock::time_point since = Clock::now();
    Clock::time_point nextLook = since;
    // Each failed try waits twice as long for the next, up to kRetryBackOff intervals: a machine
    // with no sound at all is asked rarely (each try may have the sound libraries write to
    // stderr); a change of devices, a server's socket appearing, a sink appearing on a server
    // the last try found without one (a quiet look on the device thread, each check interval)
    // or a loss starts again from one interval. A change that the output's own try made (SDL tells of every device it lists each
    // time its sound starts) is no news.
    uint32_t lastTryBegin = 0, lastTryEnd = 0;
    bool tried = false;
    bool sinkCameUp = false;  // a look found a sink: try at once
    if (!m_jobRunning) {
        // The first try's result was taken by open().
        std::lock_guard<std::mutex> jobs(m_shared->jobLock);
        lastTryBegin = m_shared->tryBegin;
        lastTryEnd = m_shared->tryEnd;
        tried = m_worker.joinable();
    }
    while (!m_stopKeeper) {
        if (m_device.id) {
            if (m_started && !m_playing) {
                m_shared->devices->play(m_device.id);
                m_playing = true;
            }
            m_wake.wait_for(lock, m_timing.checkInterval, [this] {
                return m_stopKeeper || m_noticed || (m_started && !m_playing);
            });
            m_noticed = false;
            if (m_stopKeeper) break;
            if (m_started && !m_playing) continue;
            if (!m_shared->devices->isLost(m_device.id)) continue;
            const uint32_t lost = m_device.id;
            const bool shortLived = Clock::now() - m_openedAt < m_timing.shortLife;
            m_device = KTSoundDevices::Opened{};
            m_playing = false;
            Job close;
            close.kind = Job::kClose;
            close.id = lost;
            post(close);
            lock.unlock();
            engineLog("sound: the sound device is gone; playing on silently until one is back");
            lock.lock();
            since = Clock::now();
            if (shortLived) {
                // Gone as soon as it opened: as good as a failed try.
                m_nextTry = since + m_retry;
                m_retry = std::min(m_retry * 2, Clock::duration(m_timing.retryInterval * kRetryBackOff));
            } else {
                m_nextTry = since;  // another device may already be the default
                m_retry = m_timing.retryInterval;
            }
            continue;
        }
        // No device: the mixer keeps time, and the default device is tried now and then.
        m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopKeeper; });
        if (m_stopKeeper) break;
        lock.unlock();
        keepTime(&since);
        lock.lock();
        if (m_jobRunning) {
            bool ok = false;
            bool opened = false;
            KTSoundDevices::Opened device;
            {
                std::lock_guard<std::mutex> jobs(m_shared->jobLock);
                if (m_shared->running || m_shared->job.kind != Job::kNone) continue;
                m_jobRunning = false;
                if (m_shared->sinkCameUp) {
                    m_shared->sinkCameUp = false;
                    sinkCameUp = true;
                }
                if (m_shared->done) {
                    m_shared->done = false;
                    opened = true;
                    ok = m_shared->ok;
                    device = m_shared->opened;
                    lastTryBegin = m_shared->tryBegin;
                    lastTryEnd = m_shared->tryEnd;
                    tried = true;
                }
            }
            if (opened) takeOpened(ok, device, lock);
            continue;
        }
        if (!m_worker.joinable()) continue;
        const Clock::time_point now = Clock::now();
        bool news = false;
        if (m_noticed) {
            news = !(tried && within(m_noticeStamp, lastTryBegin, lastTryEnd));
            m_noticed = false;
        }
        bool cameUp = sinkCameUp;
        sinkCameUp = false;
        bool look = false;
        if (now >= nextLook) {
            nextLook = now + m_timing.checkInterval;
            cameUp = m_shared->devices->serverCameUp() || cameUp;
            look = true;
        }
        if (news || cameUp) m_retry = m_timing.retryInterval;
        if (news || cameUp || now >= m_nextTry) {
            Job open;
            open.kind = Job::kOpen;
            open.rate = m_rate;  // the mixer's: its samples are decoded for it
            open.periodFrames = m_askedPeriod;
            open.anyRate = false;
            post(open);
        } else if (look) {
            // The device thread looks for a sink on a server the last try found without one.
            Job sink;
            sink.kind = Job::kLook;
            post(sink);
        }
    }
}

std::string KTSoundDeviceOutput::describe() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return describeLocked();
}

std::string KTSoundDeviceOutput::describeLocked() const {
    if (!m_device.id) return "no sound device (silent), " + std::to_string(m_rate) + " Hz, " + std::to_string(m_channels) + " channels";
    return describeDevice(m_device);
}

std::string KTSoundDeviceOutput::describeDevice(const KTSoundDevices::Opened& device) {
    return "SDL driver '" + device.driver + "', " + std::to_string(device.rate) + " Hz, " +
           std::to_string(device.channels) + " channels, " + std::to_string(device.periodFrames) +
           " frames per period";
}

std::string KTSoundRecorder::describe() const {
    return "recorder, " + std::to_string(m_rate) + " Hz, " + std::to_string(m_channels) + " channels";
}

std::vector<int16_t> KTSoundRecorder::render(int frames) {
    std::vector<int16_t> block(static_cast<size_t>(frames > 0 ? frames : 0) * static_cast<size_t>(m_channels), 0);
    if (m_mixer && frames > 0) m_mixer->mix(block.data(), frames);
    m_recording.insert(m_recording.end(), block.begin(), block.end());
    return block;
}

}  // namespace kite
