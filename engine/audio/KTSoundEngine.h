#pragma once
// The platform sound engine as the audio facade sees it: decoding, buffering, mixing and
// playing happen behind this interface. Paths arrive already resolved (UTF-8).
//
// One process-wide instance, made on first use by createPlatformSoundEngine(): the Linux one
// plays through the sound device and falls back to a silent engine when no device opens, so
// the program runs unchanged on a machine without sound. All calls come from the main thread.
//
// Sound ids are unsigned 32-bit numbers, never 0 for a sound that was started; 0 means the
// file could not be loaded.

#include <cstdint>
#include <string>

namespace kite::audio {

class KTSoundEngine {
public:
    virtual ~KTSoundEngine() = default;

    // Creates the platform engine on the first call.
    static KTSoundEngine* sharedEngine();
    // Replaces the shared engine (the new one is owned; null means "make a fresh one on next
    // use"); the old one is deleted, which stops its sounds and closes its device.
    static void setSharedEngine(KTSoundEngine* engine);
    // Deletes the shared engine, if any.
    static void purgeSharedEngine() { setSharedEngine(nullptr); }

    // True when nothing is heard: no sound device could be opened.
    virtual bool isSilent() const = 0;

    // Background music: one voice.
    virtual void preloadBackgroundMusic(const std::string& path) = 0;
    virtual void playBackgroundMusic(const std::string& path, bool loop) = 0;
    // Stops the music; with releaseData its decoded data is dropped too.
    virtual void stopBackgroundMusic(bool releaseData) = 0;
    virtual void pauseBackgroundMusic() = 0;
    // Continues paused music; stopped music stays stopped.
    virtual void resumeBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
    virtual float backgroundMusicVolume() const = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;

    // Effects: the gain applied to all of them, playing ones included.
    virtual float effectsVolume() const = 0;
    virtual void setEffectsVolume(float volume) = 0;
    // Plays a short sound, loading it first when it was not preloaded.
    virtual uint32_t playEffect(const std::string& path, bool loop) = 0;
    // Loads the sound and keeps it loaded.
    virtual void preloadEffect(const std::string& path) = 0;
    virtual void pauseEffect(uint32_t soundId) = 0;
    virtual void resumeEffect(uint32_t soundId) = 0;
    virtual void stopEffect(uint32_t soundId) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
};

// The one place that decides which implementation the portable code gets (platform code).
// Returns a new object that is ready to use.
KTSoundEngine* createPlatformSoundEngine();

}  // namespace kite::audio
