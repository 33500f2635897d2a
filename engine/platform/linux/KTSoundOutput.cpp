#include "platform/linux/KTSoundOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/KTLog.h"
#include "platform/linux/KTSoundMixer.h"

namespace kite {

namespace {

class SDLSoundDevices : public KTSoundDevices {
public:
    ~SDLSoundDevices() override { shut(); }

    bool open(int rate, int periodFrames, bool anyRate, Callback callback, void* context, Opened* out,
              std::string* error) override {
        // SDL's sound alone (not through SDL_InitSubSystem, whose counts the window's thread
        // keeps). Each device connects to its sound server afresh, so a server restarted since
        // is found; a driver that never opened a device is started again for the next try, as
        // the server it needs may be starting meanwhile. One that did is kept: starting SDL's
        // PulseAudio driver on a server with no sink at all crashes in SDL.
        if (!m_started) {
            if (SDL_AudioInit(nullptr) != 0) {
                if (error) *error = std::string("cannot start SDL audio: ") + SDL_GetError();
                return false;
            }
            m_started = true;
            m_opened = false;
        }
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
            if (error) *error = std::string("cannot open the sound device: ") + SDL_GetError();
            if (!m_opened) shut();
            return false;
        }
        m_opened = true;
        out->id = device;
        out->rate = have.freq;
        out->channels = have.channels;
        out->periodFrames = have.samples;
        const char* driver = SDL_GetCurrentAudioDriver();
        out->driver = driver ? driver : "?";
        return true;
    }
    void play(uint32_t id) override { SDL_PauseAudioDevice(id, 0); }
    bool isLost(uint32_t id) override { return SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED; }
    void close(uint32_t id) override { SDL_CloseAudioDevice(id); }

private:
    void shut() {
        if (m_started) SDL_AudioQuit();
        m_started = false;
    }
    bool m_started = false;
    bool m_opened = false;  // a device opened since SDL's sound started
};

std::mutex s_outputsLock;
std::vector<KTSoundDeviceOutput*> s_outputs;

}  // namespace

std::unique_ptr<KTSoundDevices> sdlSoundDevices() { return std::make_unique<SDLSoundDevices>(); }

KTSoundDeviceOutput::~KTSoundDeviceOutput() {
    {
        std::lock_guard<std::mutex> lock(s_outputsLock);
        s_outputs.erase(std::remove(s_outputs.begin(), s_outputs.end(), this), s_outputs.end());
    }
    stop();
    if (m_device.id) m_devices->close(m_device.id);
}

std::unique_ptr<KTSoundDeviceOutput> KTSoundDeviceOutput::open(std::unique_ptr<KTSoundDevices> devices, int rate,
                                                               int periodFrames, std::string* error,
                                                               std::chrono::milliseconds retryInterval) {
    std::unique_ptr<KTSoundDeviceOutput> output(new KTSoundDeviceOutput());
    output->m_devices = std::move(devices);
    output->m_retryInterval = retryInterval;
    output->m_rate = rate;
    output->m_askedPeriod = periodFrames;
    KTSoundDevices::Opened opened;
    if (output->m_devices->open(rate, periodFrames, true, &KTSoundDeviceOutput::callback, output.get(), &opened,
                                error)) {
        output->m_device = opened;
        output->m_rate = opened.rate;
        output->m_channels = opened.channels == 1 ? 1 : 2;
    }
    output->m_scratch.resize(static_cast<size_t>(KTSoundMixer::kBlockFrames) * 2);
    std::lock_guard<std::mutex> lock(s_outputsLock);
    s_outputs.push_back(output.get());
    return output;
}

void KTSoundDeviceOutput::noteDevicesChanged() {
    std::lock_guard<std::mutex> lock(s_outputsLock);
    for (KTSoundDeviceOutput* output : s_outputs) {
        std::lock_guard<std::mutex> state(output->m_stateLock);
        output->m_devicesChanged = true;
        output->m_wake.notify_all();
    }
}

void KTSoundDeviceOutput::callback(void* self, uint8_t* stream, int length) {
    auto* output = static_cast<KTSoundDeviceOutput*>(self);
    const int frames = length / static_cast<int>(sizeof(int16_t) * static_cast<size_t>(output->m_channels));
    {
        std::lock_guard<std::mutex> lock(output->m_mixLock);
        if (output->m_mixer) {
            output->m_mixer->mix(reinterpret_cast<int16_t*>(stream), frames);
        } else {
            std::memset(stream, 0, static_cast<size_t>(length));
        }
    }
    output->m_callbacks.fetch_add(1, std::memory_order_relaxed);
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
        std::lock_guard<std::mutex> lock(m_mixLock);
        m_mixer = mixer;
    }
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (m_started) return;
    m_started = true;
    m_stopKeeper = false;
    if (m_device.id) m_devices->play(m_device.id);
    try {
        m_keeper = std::thread(&KTSoundDeviceOutput::keeperMain, this);
    } catch (const std::system_error& error) {
        // No thread (a limit on threads or processes reached): a device open now plays on, but a
        // lost one is not noticed and none is looked for.
        engineLog("sound: cannot start the thread that watches the sound device (%s); a device lost is not reopened",
                  error.what());
    }
}

void KTSoundDeviceOutput::stop() {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_stopKeeper = true;
        m_wake.notify_all();
    }
    if (m_keeper.joinable()) m_keeper.join();
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_started = false;
    }
    // A device's callback from now on plays silence.
    std::lock_guard<std::mutex> lock(m_mixLock);
    m_mixer = nullptr;
}

bool KTSoundDeviceOutput::reopen(bool played) {
    KTSoundDevices::Opened opened;
    std::string error;
    // The mixer's rate: its samples are decoded for it.
    if (!m_devices->open(m_rate, m_askedPeriod, false, &KTSoundDeviceOutput::callback, this, &opened, &error)) {
        return false;
    }
    m_devices->play(opened.id);
    // Said before the device is seen as there, so whoever sees it can also read the line.
    engineLog(played ? "sound: playing again on %s" : "sound: a sound device is there; playing on %s",
              describeDevice(opened).c_str());
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_device = opened;
    return true;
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
            std::lock_guard<std::mutex> lock(m_mixLock);
            if (!m_mixer) return;
            m_mixer->mix(m_scratch.data(), n);
        }
        frames -= n;
    }
}

void KTSoundDeviceOutput::keeperMain() {
    std::unique_lock<std::mutex> lock(m_stateLock);
    Clock::time_point since = Clock::now();
    // Each failed try waits twice as long for the next, up to kRetryBackOff intervals: a machine
    // with no sound at all is asked rarely (each try may have the sound libraries write to
    // stderr); a change of devices or a loss starts again from one interval.
    Clock::duration retry = m_retryInterval;
    const Clock::duration longestRetry = m_retryInterval * kRetryBackOff;
    Clock::time_point nextTry = since + retry;
    // Whether sound played before: a device found after a start without one is no return.
    bool played = m_device.id != 0;
    while (!m_stopKeeper) {
        if (m_device.id) {
            m_wake.wait_for(lock, kLossCheckInterval, [this] { return m_stopKeeper || m_devicesChanged; });
            m_devicesChanged = false;
            if (m_stopKeeper || !m_devices->isLost(m_device.id)) continue;
            const uint32_t lost = m_device.id;
            m_device = KTSoundDevices::Opened{};
            lock.unlock();
            m_devices->close(lost);
            engineLog("sound: the sound device is gone; playing on silently until one is back");
            played = true;
            since = Clock::now();
            nextTry = since;  // another device may already be the default
            retry = m_retryInterval;
            lock.lock();
            continue;
        }
        // No device: the mixer keeps time, and the default device is tried now and then.
        m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopKeeper || m_devicesChanged; });
        if (m_stopKeeper) break;
        const bool changed = m_devicesChanged;
        m_devicesChanged = false;
        lock.unlock();
        keepTime(&since);
        if (changed) retry = m_retryInterval;
        if (changed || Clock::now() >= nextTry) {
            if (reopen(played)) {
                played = true;
            } else {
                nextTry = Clock::now() + retry;
                retry = std::min(retry * 2, longestRetry);
            }
        }
        lock.lock();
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
