#pragma once
// Where mixed sound goes: the sound device (KTSoundDeviceOutput) or, in tests, a recorder
// that mixes on request (KTSoundRecorder). An output pulls frames from its mixer; lock()
// keeps the mixer still while the main thread changes it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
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

// The SDL sound device, 16-bit stereo, mixed in SDL's audio callback.
class KTSoundDeviceOutput : public KTSoundOutput {
public:
    ~KTSoundDeviceOutput() override;

    // Opens the default device asking for `rate` Hz (another rate the device prefers is taken)
    // and a period of `periodFrames`. Null with `error` filled when no device opens.
    static std::unique_ptr<KTSoundDeviceOutput> open(int rate, int periodFrames, std::string* error);

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int periodFrames() const override { return m_periodFrames; }
    void start(KTSoundMixer* mixer) override;
    void stop() override;
    void lock() override;
    void unlock() override;
    std::string describe() const override;
    // Callbacks so far (each fills one device period); tells how the driver paces them.
    uint64_t callbackCount() const { return m_callbacks.load(std::memory_order_relaxed); }

private:
    KTSoundDeviceOutput() = default;
    static void callback(void* self, uint8_t* stream, int length);

    uint32_t m_device = 0;
    int m_rate = 0;
    int m_channels = 0;
    int m_periodFrames = 0;
    std::string m_driver;
    KTSoundMixer* m_mixer = nullptr;
    std::atomic<uint64_t> m_callbacks{0};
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
