#pragma once
// Where mixed sound goes: the sound device (KTSoundDeviceOutput) or, in tests, a recorder
// that mixes on request (KTSoundRecorder). An output pulls frames from its mixer; lock()
// keeps the mixer still while the main thread changes it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kite {

class KTSoundMixer;

class KTSoundOutput {
public:
    virtual ~KTSoundOutput() = default;

    virtual int rate() const = 0;
    virtual int channels() const = 0;
    // Frames per device period.
    virtual int periodFrames() const = 0;
    // Starts pulling from `mixer` (not owned; it must outlive the output or a later stop()).
    virtual void start(KTSoundMixer* mixer) = 0;
    // Stops pulling; after it returns the mixer is no longer touched.
    virtual void stop() = 0;
    virtual void lock() {}
    virtual void unlock() {}
    // A line for the log: driver, rate, channels, period.
    virtual std::string describe() const = 0;
};

// The sound devices as KTSoundDeviceOutput uses them: SDL's (sdlSoundDevices), or a fake in
// tests. One device is open at a time. open(), close() and sinkCameUp() may wait long on a sound
// server that does not answer; they run on the output's device thread. play(), isLost() and
// serverCameUp() return at once; they run on the output's keeper thread. Never two calls at once.
class KTSoundDevices {
public:
    using Callback = void (*)(void* context, uint8_t* stream, int length);
    struct Opened {
        uint32_t id = 0;
        int rate = 0;
        int channels = 0;
        int periodFrames = 0;
        std::string driver;
    };
    virtual ~KTSoundDevices() = default;
    // Opens the default device for signed 16-bit stereo at `rate` Hz (with `anyRate`, the
    // device's own rate is taken instead) with a period near `periodFrames`; it pulls from
    // `callback` once play() is called. False with `error` filled when none opens.
    virtual bool open(int rate, int periodFrames, bool anyRate, Callback callback, void* context, Opened* out,
                      std::string* error) = 0;
    virtual void play(uint32_t id) = 0;
    // True once the device has gone (unplugged, its sound server stopped).
    virtual bool isLost(uint32_t id) = 0;
    virtual void close(uint32_t id) = 0;
    // A cheap look, without connecting, for a sound server that came up since the last look
    // (its socket appeared); the first look only notes what is there.
    virtual bool serverCameUp() { return false; }
    // A brief look, while no device is open, for what the last open found missing: a sound server
    // that had no sink and has one now.
    virtual bool sinkCameUp() { return false; }
};

// SDL's sound devices. The device's callback may wait in a rest for up to a check interval with
// SDL's device lock held (SDL takes it around each callback), so nothing but close() takes that
// lock on a playing device: no SDL_LockAudioDevice, and SDL_PauseAudioDevice only in play(),
// before the device plays. Each open starts SDL's sound afresh, driver by driver in the order
// SDL_AUDIODRIVER lists them (SDL's own order when unset; see KTSoundDrivers.h), until one opens
// its default device, so a server started or restarted later is found. Before a driver that meets
// a PulseAudio server, the server is asked for its default sink: PulseAudio's driver is passed
// over, as a driver without a device, on a server without one, and it and ALSA's on a server that
// does not answer (says nothing for 3 s while asked; one that answers, however far, is waited
// for). sinkCameUp() asks a server found without a sink again. In SDL's own order a driver that
// writes on stderr at each failed try (sdlSoundDriverServerSockets) is tried in full at the first
// open only, and after that while its server's socket is there.
std::unique_ptr<KTSoundDevices> sdlSoundDevices();

// How KTSoundDeviceOutput paces its work (tests shorten the waits).
struct KTSoundDeviceTiming {
    std::chrono::milliseconds retryInterval{2000};
    // How often a playing device is checked for its loss when no event told of it, and how
    // often, while none plays, the server's socket is looked for and a server without a sink
    // asked again. A resting device's callback comes back after this long too (see quietBeforeRest).
    std::chrono::milliseconds checkInterval{250};
    // A device whose mixer stayed quiet this long rests: its callback waits, handing the driver
    // nothing, until a sound starts (mixed at once into the period that waited) or a check
    // interval has passed (the driver then gets that period silent, and looks for its loss).
    std::chrono::milliseconds quietBeforeRest{250};
    // How long open() waits for the first device.
    std::chrono::milliseconds firstOpenWait{1000};
    // A device lost sooner after opening counts as a failed try.
    std::chrono::milliseconds shortLife{2000};
    // How long the output's end waits for the device thread (closing the device, stopping
    // SDL's sound) before it leaves that thread to finish alone.
    std::chrono::milliseconds endWait{500};
};

// The sound device, 16-bit stereo, mixed in the device's callback. Every open and close runs on
// the output's device thread, so a sound server that never answers holds up no frame: open()
// waits for the first open at most firstOpenWait and otherwise goes on silently at the rate
// asked. A device that goes away (its sound server stopped or restarted, the sink removed) is
// logged once and closed; the keeper thread then keeps the mixer's time, silently, and the
// default device is opened again as soon as one is there: at once when devices change
// (noteDevicesChanged, except for the changes the output's own tries made), a sound server's
// socket appears or a sink appears on a server the last try found without one, and every retry
// interval otherwise, spacing out while none is there. A device
// lost within shortLife of opening counts as a failed try. The mixer's rate stays the first
// device's: a later one converts.
class KTSoundDeviceOutput : public KTSoundOutput {
public:
    using Clock = std::chrono::steady_clock;
    using Timing = KTSoundDeviceTiming;
    // Failed tries space out, doubling, to at most this many retry intervals apart.
    static constexpr int kRetryBackOff = 16;

    ~KTSoundDeviceOutput() override;

    // Opens the default device asking for `rate` Hz (another rate the device prefers is taken)
    // and a period of `periodFrames`. When none opens in time the output still comes, silent at
    // `rate` Hz, and `error` tells why; it opens a device once there is one.
    static std::unique_ptr<KTSoundDeviceOutput> open(std::unique_ptr<KTSoundDevices> devices, int rate,
                                                     int periodFrames, std::string* error,
                                                     const Timing& timing = Timing());
    // Tells every output that devices came or went (the window's events; `stamp` is the event's
    // SDL tick): one without a device tries at once unless its own try made the change, one with
    // a device checks it.
    static void noteDevicesChanged(uint32_t stamp);
    static void noteDevicesChanged();

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int periodFrames() const override;
    void start(KTSoundMixer* mixer) override;
    void stop() override;
    void lock() override;
    // Wakes a resting device's callback when the mixer has something to play.
    void unlock() override;
    std::string describe() const override;
    // True while a device plays (not lost, not waiting for one).
    bool hasDevice() const;
    // True while the device's callback rests (its mixer quiet for quietBeforeRest).
    bool isResting() const;
    // Callbacks so far (each fills one device period); tells how the driver paces them.
    uint64_t callbackCount() const;

private:
    struct Shared;
    struct Job;
    KTSoundDeviceOutput() = default;
    // The device thread: runs the opens and closes the keeper asks for, and at the end closes
    // what is open and lets the devices go.
    static void deviceMain(std::shared_ptr<Shared> shared);
    // The keeper thread: watches the device, keeps time without one and asks for tries.
    void keeperMain();
    // Hands a job to the device thread (none may be running).
    void post(const Job& job);
    // Takes in an open's result: plays it, or counts a failed try.
    void takeOpened(bool ok, const KTSoundDevices::Opened& opened, std::unique_lock<std::mutex>& lock);
    // Mixes (and drops) what a device would have played since `since`.
    void keepTime(Clock::time_point* since);
    std::string describeLocked() const;
    static std::string describeDevice(const KTSoundDevices::Opened& device);

    std::shared_ptr<Shared> m_shared;
    Timing m_timing;
    int m_rate = 0;
    int m_channels = 2;
    int m_askedPeriod = 0;
    std::vector<int16_t> m_scratch;  // the keeper's silent mixing

    // The device and the keeper, under m_stateLock.
    mutable std::mutex m_stateLock;
    std::condition_variable m_wake;
    KTSoundDevices::Opened m_device;  // id 0: none
    Clock::time_point m_openedAt;
    bool m_playing = false;  // play() was called on m_device
    bool m_started = false;
    bool m_stopKeeper = false;
    bool m_noticed = false;         // devices changed since the keeper last looked
    uint32_t m_noticeStamp = 0;     // the latest such change's SDL tick
    // Keeper only: a job is with the device thread; whether the sound played before; the
    // spacing of tries.
    bool m_jobRunning = false;
    bool m_played = false;
    Clock::duration m_retry{};
    Clock::time_point m_nextTry;
    std::thread m_keeper;
    std::thread m_worker;
};

// The recording back-end: nothing plays by itself; render() mixes the next frames on the
// calling thread and keeps them, so tests can look at exactly what the device would get.
class KTSoundRecorder : public KTSoundOutput {
public:
    explicit KTSoundRecorder(int rate = 44100, int channels = 2, int periodFrames = 256)
        : m_rate(rate), m_channels(channels), m_periodFrames(periodFrames) {}

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int periodFrames() const override { return m_periodFrames; }
    void start(KTSoundMixer* mixer) override { m_mixer = mixer; }
    void stop() override { m_mixer = nullptr; }
    std::string describe() const override;

    // Mixes `frames` frames (silence when stopped), appends them to the recording and returns them.
    std::vector<int16_t> render(int frames);
    const std::vector<int16_t>& recording() const { return m_recording; }
    void clear() { m_recording.clear(); }

private:
    int m_rate;
    int m_channels;
    int m_periodFrames;
    KTSoundMixer* m_mixer = nullptr;
    std::vector<int16_t> m_recording;
};

}  // namespace kite
