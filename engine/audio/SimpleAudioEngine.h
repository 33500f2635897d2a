#pragma once
// SimpleAudioEngine: the one entry point through which the engine and the game play sound.
//
// A plain process-wide singleton (not reference counted, never deleted) with no state of its
// own: every operation resolves its file name through the file utilities' search paths (a
// name nothing matches passes on unchanged) and forwards to the platform sound engine
// (audio/KTSoundEngine.h), looked up afresh at every call. Main thread only.

#include <cstdint>

#include "scene/KTTypeInfo.h"

namespace kite::audio {

using TypeInfo = ::kite::TypeInfo;

class SimpleAudioEngine : public TypeInfo {
public:
    // Creates the instance on the first call.
    static SimpleAudioEngine* sharedEngine();

    // The type name's hash, computed at every call.
    uint32_t getClassTypeInfo() override;

    void preloadBackgroundMusic(const char* fileName);
    void playBackgroundMusic(const char* fileName, bool loop = false);
    // Stops the music; with releaseData its decoded data is dropped as well.
    void stopBackgroundMusic(bool releaseData = false);
    void resumeBackgroundMusic();

    float getEffectsVolume();
    // Clamped to 0..1; a value that is not a number becomes 1.
    void setEffectsVolume(float volume);

    // Returns the platform engine's sound id (0 when the sound could not be loaded).
    unsigned int playEffect(const char* fileName, bool loop = false);
    void preloadEffect(const char* fileName);
    void pauseAllEffects();
    // Continues the effects pauseAllEffects paused (the game calls it on return to the foreground).
    void resumeAllEffects();
    void stopAllEffects();

    // The clamp setEffectsVolume applies.
    static float clampVolume(float volume);

private:
    SimpleAudioEngine() = default;
};

}  // namespace kite::audio
