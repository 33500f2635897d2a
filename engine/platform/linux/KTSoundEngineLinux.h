#pragma once
// The Linux sound engine: decodes sound files once into PCM kept by path, and mixes effects and
// one music voice into an output (the sound device, or a recorder in tests).
//
// createPlatformSoundEngine() (KTSoundEngineLinux.cpp) is the one place that picks the engine:
// this one on the default SDL sound device with a 256-frame period (with no device yet, it plays
// silently until one is there; a device lost later is reopened the same way), or the silent
// KTSoundNullEngine when SDL_AUDIODRIVER names only drivers SDL does not have.
//
// A file that cannot be decoded is logged once per path and not tried again; playing it
// returns 0 and plays nothing.
//
// Preloaded effects decode on a loader thread of the engine's own (started with the first
// preload), so a game can ask for its samples at start without holding up a frame. Playing an
// effect that is not decoded yet never loses the sound: a sample still waiting in the queue is
// decoded at once on the calling thread, one the loader is decoding is waited for, and then it
// plays.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    // Decodes a file (the decoder's signature). The engine's default is a KTSoundDecoder per
    // thread; tests put in a recording one.
    using DecodeFunction = std::function<bool(const std::string& path, int rate, KTSoundPCM* out, std::string* error)>;
    // Replaces the decoding (null: the default). Call it before the first load.
    void setDecodeFunction(DecodeFunction decode);
    // Blocks until the loader has decoded every preload asked for so far.
    void waitForPreloads();

    // For tests and the benchmark.
    KTSoundOutput* output() const { return m_output.get(); }
    bool isEffectActive(uint32_t soundId) const;
    bool isEffectLoaded(const std::string& path) const;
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

    // Decodes on the calling thread, with `decoder` unless a decode function was set; logs a
    // failure. Null when it fails.
    std::shared_ptr<const KTSoundPCM> decode(const std::string& path, KTSoundDecoder* decoder);
    // Files the decoded sound (or the failure) of a path under m_loadLock.
    void store(const std::string& path, std::shared_ptr<const KTSoundPCM> pcm);
    // Makes sure `path` is decoded or failed: takes it out of the queue and decodes it here, or
    // waits for the loader to finish it.
    void finishLoad(const std::string& path);
    void loaderMain();

    std::unique_ptr<KTSoundOutput> m_output;
    std::unique_ptr<KTSoundMixer> m_mixer;
    KTSoundDecoder m_decoder;  // the calling thread's
    DecodeFunction m_decode;

    // Shared with the loader thread, under m_loadLock.
    mutable std::mutex m_loadLock;
    std::condition_variable m_loadChanged;
    std::deque<std::string> m_queue;  // preloads not started
    std::string m_decoding;           // the one the loader decodes now, empty when none
    bool m_stopLoader = false;
    std::unordered_map<std::string, std::shared_ptr<const KTSoundPCM>> m_effects;
    std::unordered_set<std::string> m_failed;
    std::thread m_loader;
    bool m_loaderRefused = false;  // a loader thread could not be started (said once)

    std::string m_musicPath;
    std::shared_ptr<const KTSoundPCM> m_music;
    float m_effectsVolume = 1.f;
    float m_musicVolume = 1.f;
};

}  // namespace kite
