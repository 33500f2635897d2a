#pragma once
// The Linux sound engine: decodes sound files once into PCM kept by path, and mixes effects and
// one music voice into an output (the sound device, or a recorder in tests).
//
// createPlatformSoundEngine() (KTSoundEngineLinux.cpp) is the one place that picks the engine:
// this one on the default SDL sound device with a 256-frame period, or the silent
// KTSoundNullEngine when no device opens (also SDL_AUDIODRIVER naming no usable driver).
//
// A file that cannot be decoded is logged once per path and not tried again; playing it
// returns 0 and plays nothing.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "audio/KTSoundEngine.h"
#include "platform/linux/KTSoundDecoder.h"
#include "platform/linux/KTSoundMixer.h"
#include "platform/linux/KTSoundOutput.h"

namespace kite {

class KTSoundEngineLinux : public audio::KTSoundEngine {
public:
    // Sample rate asked of the device, and its period: short, for quick response to taps.
    static constexpr int kPreferredRate = 44100;
    static constexpr int kPeriodFrames = 256;

    // Takes the output and starts it.
    explicit KTSoundEngineLinux(std::unique_ptr<KTSoundOutput> output);
    ~KTSoundEngineLinux() override;

    bool isSilent() const override { return false; }

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    float backgroundMusicVolume() const override { return m_musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    float effectsVolume() const override { return m_effectsVolume; }
    void setEffectsVolume(float volume) override;
    uint32_t playEffect(const std::string& path, bool loop) override;
    void preloadEffect(const std::string& path) override;
    void pauseEffect(uint32_t soundId) override;
    void resumeEffect(uint32_t soundId) override;
    void stopEffect(uint32_t soundId) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;

    // For tests and the benchmark.
    KTSoundOutput* output() const { return m_output.get(); }
    bool isEffectActive(uint32_t soundId) const;
    bool isEffectLoaded(const std::string& path) const { return m_effects.count(path) != 0; }
    // Bytes of decoded effect samples held.
    size_t effectBytes() const;
    // Installs an observer of effect starts (see KTSoundMixer::setStartObserver).
    void setStartObserver(KTSoundMixer::StartObserver observer, void* context);

private:
    // The decoded sound for a path from `cache`, decoding it on first use. Null when it cannot be
    // decoded (logged the first time).
    std::shared_ptr<const KTSoundPCM> load(const std::string& path);

    // Holds the output's lock for a scope.
    class Locked {
    public:
        explicit Locked(KTSoundOutput* output) : m_output(output) { m_output->lock(); }
        ~Locked() { m_output->unlock(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        KTSoundOutput* m_output;
    };

    std::unique_ptr<KTSoundOutput> m_output;
    std::unique_ptr<KTSoundMixer> m_mixer;
    KTSoundDecoder m_decoder;
    std::unordered_map<std::string, std::shared_ptr<const KTSoundPCM>> m_effects;
    std::unordered_set<std::string> m_failed;
    std::string m_musicPath;
    std::shared_ptr<const KTSoundPCM> m_music;
    float m_effectsVolume = 1.f;
    float m_musicVolume = 1.f;
};

}  // namespace kite
