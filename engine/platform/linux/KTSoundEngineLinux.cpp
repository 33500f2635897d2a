#include "platform/linux/KTSoundEngineLinux.h"

#include <algorithm>

#include "base/KTLog.h"
#include "platform/linux/KTSoundNullEngine.h"

namespace kite {

namespace {
float clamp01(float v) { return v > 0.f ? std::min(v, 1.f) : 0.f; }
}  // namespace

KTSoundEngineLinux::KTSoundEngineLinux(std::unique_ptr<KTSoundOutput> output)
    : m_output(std::move(output)), m_mixer(new KTSoundMixer(m_output->rate(), m_output->channels())) {
    m_output->start(m_mixer.get());
}

KTSoundEngineLinux::~KTSoundEngineLinux() {
    // The device must stop pulling before the mixer and the sample data go.
    m_output->stop();
    m_output.reset();
}

std::shared_ptr<const KTSoundPCM> KTSoundEngineLinux::load(const std::string& path) {
    auto found = m_effects.find(path);
    if (found != m_effects.end()) return found->second;
    if (path == m_musicPath && m_music) return m_music;
    if (m_failed.count(path)) return nullptr;

    auto pcm = std::make_shared<KTSoundPCM>();
    std::string error;
    if (!m_decoder.decode(path, m_mixer->rate(), pcm.get(), &error)) {
        m_failed.insert(path);
        engineLog("sound: cannot load '%s': %s", path.c_str(), error.c_str());
        return nullptr;
    }
    return pcm;
}

void KTSoundEngineLinux::preloadBackgroundMusic(const std::string& path) {
    if (path == m_musicPath && m_music) return;
    std::shared_ptr<const KTSoundPCM> pcm = load(path);
    if (!pcm) return;
    // The playing music keeps its own reference to the data it plays.
    m_musicPath = path;
    m_music = std::move(pcm);
}

void KTSoundEngineLinux::playBackgroundMusic(const std::string& path, bool loop) {
    preloadBackgroundMusic(path);
    Locked lock(m_output.get());
    if (path == m_musicPath && m_music) {
        m_mixer->startMusic(m_music, loop);
    } else {
        m_mixer->stopMusic();
    }
}

void KTSoundEngineLinux::stopBackgroundMusic(bool releaseData) {
    {
        Locked lock(m_output.get());
        m_mixer->stopMusic();
    }
    if (releaseData) {
        m_music.reset();
        m_musicPath.clear();
    }
}

void KTSoundEngineLinux::pauseBackgroundMusic() {
    Locked lock(m_output.get());
    m_mixer->pauseMusic();
}

void KTSoundEngineLinux::resumeBackgroundMusic() {
    Locked lock(m_output.get());
    m_mixer->resumeMusic();
}

bool KTSoundEngineLinux::isBackgroundMusicPlaying() const {
    Locked lock(m_output.get());
    return m_mixer->isMusicPlaying();
}

void KTSoundEngineLinux::setBackgroundMusicVolume(float volume) {
    m_musicVolume = clamp01(volume);
    Locked lock(m_output.get());
    m_mixer->setMusicVolume(m_musicVolume);
}

void KTSoundEngineLinux::setEffectsVolume(float volume) {
    m_effectsVolume = clamp01(volume);
    Locked lock(m_output.get());
    m_mixer->setEffectsVolume(m_effectsVolume);
}

uint32_t KTSoundEngineLinux::playEffect(const std::string& path, bool loop) {
    preloadEffect(path);
    auto found = m_effects.find(path);
    if (found == m_effects.end()) return 0;
    Locked lock(m_output.get());
    return m_mixer->startEffect(found->second, loop);
}

void KTSoundEngineLinux::preloadEffect(const std::string& path) {
    if (m_effects.count(path)) return;
    if (std::shared_ptr<const KTSoundPCM> pcm = load(path)) m_effects.emplace(path, std::move(pcm));
}

void KTSoundEngineLinux::pauseEffect(uint32_t soundId) {
    Locked lock(m_output.get());
    m_mixer->pauseEffect(soundId);
}

void KTSoundEngineLinux::resumeEffect(uint32_t soundId) {
    Locked lock(m_output.get());
    m_mixer->resumeEffect(soundId);
}

void KTSoundEngineLinux::stopEffect(uint32_t soundId) {
    Locked lock(m_output.get());
    m_mixer->stopEffect(soundId);
}

void KTSoundEngineLinux::pauseAllEffects() {
    Locked lock(m_output.get());
    m_mixer->pauseAllEffects();
}

void KTSoundEngineLinux::resumeAllEffects() {
    Locked lock(m_output.get());
    m_mixer->resumeAllEffects();
}

void KTSoundEngineLinux::stopAllEffects() {
    Locked lock(m_output.get());
    m_mixer->stopAllEffects();
}

size_t KTSoundEngineLinux::effectBytes() const {
    size_t bytes = 0;
    for (const auto& entry : m_effects) bytes += entry.second->samples.size() * sizeof(int16_t);
    return bytes;
}

bool KTSoundEngineLinux::isEffectActive(uint32_t soundId) const {
    Locked lock(m_output.get());
    return m_mixer->isEffectActive(soundId);
}

void KTSoundEngineLinux::setStartObserver(KTSoundMixer::StartObserver observer, void* context) {
    Locked lock(m_output.get());
    m_mixer->setStartObserver(observer, context);
}

}  // namespace kite

namespace kite::audio {

KTSoundEngine* createPlatformSoundEngine() {
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> device =
        KTSoundDeviceOutput::open(KTSoundEngineLinux::kPreferredRate, KTSoundEngineLinux::kPeriodFrames, &error);
    if (!device) {
        engineLog("sound: %s; running without sound", error.c_str());
        return new KTSoundNullEngine();
    }
    engineLog("sound: %s", device->describe().c_str());
    return new KTSoundEngineLinux(std::move(device));
}

}  // namespace kite::audio
