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
// tests. One device is open at a time; the calls come from the output, on the main thread or
// on the output's own thread, never at once.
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
};

// SDL's sound devices. Each open connects to the sound server afresh; SDL's sound is started
// again for the next open until a device has opened, so a server started later is found.
std::unique_ptr<KTSoundDevices> sdlSoundDevices();

// The sound device, 16-bit stereo, mixed in the device's callback. A device that goes away
// (its sound server stopped or restarted, the sink removed) is logged once and closed; the
// mixer then keeps time on the output's own thread, silently, and the default device is opened
// again as soon as one is there: at once when devices change (noteDevicesChanged) and every
// retry interval otherwise, spacing out while none is there. The mixer's rate stays the first device's: a later one converts.
class KTSoundDeviceOutput : public KTSoundOutput {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRetryInterval{2000};
    // Failed tries space out, doubling, to at most this many retry intervals apart.
    static constexpr int kRetryBackOff = 16;
    // How often a playing device is checked for its loss when no event told of it.
    static constexpr std::chrono::milliseconds kLossCheckInterval{250};

    ~KTSoundDeviceOutput() override;

    // Opens the default device asking for `rate` Hz (another rate the device prefers is taken)
    // and a period of `periodFrames`. When none opens the output still comes, silent at `rate`
    // Hz, and `error` tells why; it opens a device once there is one.
    static std::unique_ptr<KTSoundDeviceOutput> open(std::unique_ptr<KTSoundDevices> devices, int rate,
                                                     int periodFrames, std::string* error,
                                                     std::chrono::milliseconds retryInterval = kRetryInterval);
    // Tells every output that devices came or went (the window's events): one without a device
    // tries at once, one with a device checks it.
    static void noteDevicesChanged();

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int periodFrames() const override;
    void start(KTSoundMixer* mixer) override;
    void stop() override;
    void lock() override { m_mixLock.lock(); }
    void unlock() override { m_mixLock.unlock(); }
    std::string describe() const override;
    // True while a device plays (not lost, not waiting for one).
    bool hasDevice() const;
    // Callbacks so far (each fills one device period); tells how the driver paces them.
    uint64_t callbackCount() const { return m_callbacks.load(std::memory_order_relaxed); }

private:
    KTSoundDeviceOutput() = default;
    static void callback(void* self, uint8_t* stream, int length);
    // Opens a device for the mixer's format, under no lock, and says so (as a return when sound
    // `played` before); true when one opened.
    bool reopen(bool played);
    // The output's thread: watches the device, keeps time without one and retries.
    void keeperMain();
    // Mixes (and drops) what a device would have played since `since`.
    void keepTime(Clock::time_point* since);
    std::string describeLocked() const;
    static std::string describeDevice(const KTSoundDevices::Opened& device);

    std::unique_ptr<KTSoundDevices> m_devices;
    std::chrono::milliseconds m_retryInterval{kRetryInterval};
    int m_rate = 0;
    int m_channels = 2;
    int m_askedPeriod = 0;

    // The mixer and what a callback uses, under m_mixLock.
    std::mutex m_mixLock;
    KTSoundMixer* m_mixer = nullptr;
    std::vector<int16_t> m_scratch;  // the keeper's silent mixing
    std::atomic<uint64_t> m_callbacks{0};

    // The device and the keeper, under m_stateLock.
    mutable std::mutex m_stateLock;
    std::condition_variable m_wake;
    KTSoundDevices::Opened m_device;  // id 0: none
    bool m_started = false;
    bool m_stopKeeper = false;
    bool m_devicesChanged = false;
    std::thread m_keeper;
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
