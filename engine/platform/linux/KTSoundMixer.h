#pragma once
// The software mixer: up to kMaxEffectVoices effects and one music voice, summed into signed
// 16-bit output frames.
//
// Threading: mix() runs on the audio thread; every other call comes from the main thread
// while the output is locked (KTSoundOutput::lock), so the two never overlap. mix() never
// allocates or frees: a finished voice only drops its sample data when the main thread next
// starts a voice or stops voices.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/KTSoundDecoder.h"

namespace kite {

class KTSoundMixer {
public:
    static constexpr int kMaxEffectVoices = 32;
    // The largest block mix() works on at once; longer requests are mixed in pieces.
    static constexpr int kBlockFrames = 1024;

    // Called on the audio thread once the first frames of an effect have been mixed into a block.
    using StartObserver = void (*)(uint32_t soundId, void* context);

    // `channels` is 1 or 2.
    KTSoundMixer(int rate, int channels);

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

    // Starts an effect and returns its id (never 0). When every voice is busy the oldest effect
    // makes room. Sample data must be at the mixer's rate.
    uint32_t startEffect(std::shared_ptr<const KTSoundPCM> pcm, bool loop);
    // These ignore ids of effects that have finished or were never started.
    void pauseEffect(uint32_t soundId);
    void resumeEffect(uint32_t soundId);
    void stopEffect(uint32_t soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    // True while the effect is started and not finished or stopped (paused counts as playing).
    bool isEffectActive(uint32_t soundId) const;
    int activeEffectCount() const;

    void startMusic(std::shared_ptr<const KTSoundPCM> pcm, bool loop);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();
    bool isMusicPlaying() const { return m_music.active && !m_music.paused; }
    bool isMusicPaused() const { return m_music.active && m_music.paused; }

    // Gains, clamped to 0..1; they apply to playing sounds at once.
    void setEffectsVolume(float volume);
    void setMusicVolume(float volume);

    void setStartObserver(StartObserver observer, void* context);

    // True when mix() would write only silence: no effect or music that plays (paused ones
    // included: they make no sound until resumed).
    bool isQuiet() const;

    // Audio thread: writes `frames` frames of `channels` interleaved samples.
    void mix(int16_t* out, int frames);

private:
    struct Voice {
        std::shared_ptr<const KTSoundPCM> pcm;
        size_t position = 0;  // next frame to play
        uint32_t id = 0;
        uint64_t order = 0;  // start order, to find the oldest
        bool loop = false;
        bool paused = false;
        bool active = false;
        bool started = false;  // some frames have been mixed
    };

    Voice* findEffect(uint32_t soundId);
    const Voice* findEffect(uint32_t soundId) const;
    // Drops the sample data of finished voices (main thread).
    void releaseFinished();
    // Adds `frames` frames of the voice to the accumulator; returns false when it has ended.
    bool mixVoice(Voice& voice, float gain, float* acc, int frames);
    void mixBlock(int16_t* out, int frames);

    int m_rate;
    int m_channels;
    Voice m_effects[kMaxEffectVoices];
    Voice m_music;
    uint32_t m_lastId = 0;
    uint64_t m_order = 0;
    float m_effectsVolume = 1.f;
    float m_musicVolume = 1.f;
    StartObserver m_observer = nullptr;
    void* m_observerContext = nullptr;
    std::vector<float> m_accumulator;
};

}  // namespace kite
