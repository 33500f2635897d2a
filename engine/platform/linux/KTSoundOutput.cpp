#include "platform/linux/KTSoundOutput.h"

#include <SDL.h>

#include <cstring>

#include "platform/linux/KTSoundMixer.h"

namespace kite {

KTSoundDeviceOutput::~KTSoundDeviceOutput() {
    if (m_device) {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::unique_ptr<KTSoundDeviceOutput> KTSoundDeviceOutput::open(int rate, int periodFrames, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("cannot start SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<KTSoundDeviceOutput> output(new KTSoundDeviceOutput());
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(periodFrames);
    want.callback = &KTSoundDeviceOutput::callback;
    want.userdata = output.get();
    SDL_AudioSpec have;
    SDL_zero(have);
    // Taking the device's own rate and period avoids a conversion stage between the
    // callback and the device, which would add latency.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        if (error) *error = std::string("cannot open the sound device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->m_device = device;
    output->m_rate = have.freq;
    output->m_channels = have.channels;
    output->m_periodFrames = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    output->m_driver = driver ? driver : "?";
    return output;
}

void KTSoundDeviceOutput::callback(void* self, uint8_t* stream, int length) {
    auto* output = static_cast<KTSoundDeviceOutput*>(self);
    const int frames = length / static_cast<int>(sizeof(int16_t) * static_cast<size_t>(output->m_channels));
    if (output->m_mixer) {
        output->m_mixer->mix(reinterpret_cast<int16_t*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(length));
    }
    output->m_callbacks.fetch_add(1, std::memory_order_relaxed);
}

void KTSoundDeviceOutput::start(KTSoundMixer* mixer) {
    lock();
    m_mixer = mixer;
    unlock();
    SDL_PauseAudioDevice(m_device, 0);
}

void KTSoundDeviceOutput::stop() {
    SDL_PauseAudioDevice(m_device, 1);
    lock();
    m_mixer = nullptr;
    unlock();
}

void KTSoundDeviceOutput::lock() { SDL_LockAudioDevice(m_device); }

void KTSoundDeviceOutput::unlock() { SDL_UnlockAudioDevice(m_device); }

std::string KTSoundDeviceOutput::describe() const {
    return "SDL driver '" + m_driver + "', " + std::to_string(m_rate) + " Hz, " + std::to_string(m_channels) +
           " channels, " + std::to_string(m_periodFrames) + " frames per period";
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
