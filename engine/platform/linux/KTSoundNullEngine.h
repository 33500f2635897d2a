#pragma once
// The silent sound engine: takes over when no sound device opens, so the game runs unchanged.
// Nothing is decoded or heard, but every call answers as the real engine would: sounds that
// exist get fresh ids, volumes and the music's state read back what was set, and a sound
// file that does not exist is logged once per path.

#include <set>
#include <string>

#include "audio/KTSoundEngine.h"

namespace kite {

class KTSoundNullEngine : public audio::KTSoundEngine {
public:
    bool isSilent() const override { return true; }

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return m_musicPlaying && !m_musicPaused; }
    float backgroundMusicVolume() const override { return m_musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    float effectsVolume() const override { return m_effectsVolume; }
    void setEffectsVolume(float volume) override;
    uint32_t playEffect(const std::string& path, bool loop) override;
    void preloadEffect(const std::string& path) override;
    void pauseEffect(uint32_t) override {}
    void resumeEffect(uint32_t) override {}
    void stopEffect(uint32_t) override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override {}

private:
    // True when the file is there; logs a missing one the first time only.
    bool checkFile(const std::string& path);

    std::set<std::string> m_reported;
    uint32_t m_lastId = 0;
    float m_effectsVolume = 1.f;
    float m_musicVolume = 1.f;
    bool m_musicPlaying = false;
    bool m_musicPaused = false;
};

}  // namespace kite
