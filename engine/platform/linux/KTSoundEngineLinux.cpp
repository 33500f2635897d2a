/*
 * Decodes whole sound files to PCM and hands the buffers, held by shared pointers, to a mixer that
 * the output pulls from. Effects can be decoded ahead on a loader thread; music, and effects not
 * preloaded, are decoded on the calling thread. m_loadLock guards the queue and the results and is
 * let go while a file is decoded; calls that start, stop or adjust sounds run under Locked on the
 * output, and the two locks are never held together. The factory at the end opens the device and
 * picks the engine that suits the outcome.
 */
#include "platform/linux/KTSoundEngineLinux.h"

#include <SDL.h>

#include <algorithm>
#include <system_error>

#include "base/KTLog.h"
#include "platform/linux/KTSoundDrivers.h"
#include "platform/linux/KTSoundNullEngine.h"

namespace kite {

namespace {
// The comparison is false for NaN, so NaN becomes 0 as negative values do; 1.5 becomes 1.
float clamp01(float v) { return v > 0.f ? std::min(v, 1.f) : 0.f; }
}  // namespace

// The mixer takes its rate and channel count from the output, so the output must be non-null and
// initialized first; it starts pulling only once the mixer exists.
KTSoundEngineLinux::KTSoundEngineLinux(std::unique_ptr<KTSoundOutput> output)
    : m_output(std::move(output)), m_mixer(new KTSoundMixer(m_output->rate(), m_output->channels())) {
    m_output->start(m_mixer.get());
}

KTSoundEngineLinux::~KTSoundEngineLinux() {
    {
        // Setting the flag under the lock keeps the loader from missing it between testing its
        // wait condition and going to sleep. Queued files are dropped, but one being decoded is
        // finished before the join returns.
        std::lock_guard<std::mutex> lock(m_loadLock);
        m_stopLoader = true;
        m_queue.clear();
    }
    m_loadChanged.notify_all();
    if (m_loader.joinable()) m_loader.join();
    // The device must stop pulling before the mixer and the sample data go.
    m_output->stop();
    m_output.reset();
}

// To be set before the first preload: the loader thread reads m_decode without a lock.
void KTSoundEngineLinux::setDecodeFunction(DecodeFunction decode) { m_decode = std::move(decode); }

// Called without m_loadLock, as decoding is slow. A KTSoundDecoder serves one thread, so the
// caller passes its own: the loader has a local one, the other callers share m_decoder.
std::shared_ptr<const KTSoundPCM> KTSoundEngineLinux::decode(const std::string& path, KTSoundDecoder* decoder) {
    auto pcm = std::make_shared<KTSoundPCM>();
    std::string error;
    const int rate = m_mixer->rate();
    const bool ok = m_decode ? m_decode(path, rate, pcm.get(), &error) : decoder->decode(path, rate, pcm.get(), &error);
    if (!ok) {
        engineLog("sound: cannot load '%s': %s", path.c_str(), error.c_str());
        return nullptr;
    }
    return pcm;
}

// The caller holds m_loadLock. A null result is remembered as a failure, so a bad file is neither
// decoded nor logged at each play.
void KTSoundEngineLinux::store(const std::string& path, std::shared_ptr<const KTSoundPCM> pcm) {
    if (pcm) {
        m_effects.emplace(path, std::move(pcm));
    } else {
        m_failed.insert(path);
    }
}

// On return the loader has nothing left to do for this path. A file still queued is taken out and
// decoded here, ahead of those before it; one the loader is decoding is waited for; for any other
// path the wait ends at once.
void KTSoundEngineLinux::finishLoad(const std::string& path) {
    std::unique_lock<std::mutex> lock(m_loadLock);
    auto queued = std::find(m_queue.begin(), m_queue.end(), path);
    if (queued != m_queue.end()) {
        m_queue.erase(queued);
        lock.unlock();
        std::shared_ptr<const KTSoundPCM> pcm = decode(path, &m_decoder);
        lock.lock();
        store(path, std::move(pcm));
        m_loadChanged.notify_all();
        return;
    }
    m_loadChanged.wait(lock, [&] { return m_decoding != path; });
}

void KTSoundEngineLinux::loaderMain() {
    KTSoundDecoder decoder;
    std::unique_lock<std::mutex> lock(m_loadLock);
    for (;;) {
        m_loadChanged.wait(lock, [this] { return m_stopLoader || !m_queue.empty(); });
        if (m_stopLoader) return;
        // Set under the same lock as the pop, so that a pending path is always found either in the
        // queue or in m_decoding.
        m_decoding = m_queue.front();
        m_queue.pop_front();
        const std::string path = m_decoding;
        lock.unlock();
        std::shared_ptr<const KTSoundPCM> pcm = decode(path, &decoder);
        lock.lock();
        store(path, std::move(pcm));
        // Cleared only after the result is stored, so a thread waiting in finishLoad finds it when
        // it wakes.
        m_decoding.clear();
        m_loadChanged.notify_all();
    }
}

void KTSoundEngineLinux::waitForPreloads() {
    std::unique_lock<std::mutex> lock(m_loadLock);
    // The queue is already empty while its last file is being decoded, hence the test of
    // m_decoding too.
    m_loadChanged.wait(lock, [this] { return m_stopLoader || (m_queue.empty() && m_decoding.empty()); });
}

bool KTSoundEngineLinux::isEffectLoaded(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_loadLock);
    return m_effects.count(path) != 0;
}

// Used for music. Data decoded here is not added to m_effects, so it can be freed once the music
// lets go of it; data already there as an effect is shared.
std::shared_ptr<const KTSoundPCM> KTSoundEngineLinux::load(const std::string& path) {
    if (path == m_musicPath && m_music) return m_music;
    finishLoad(path);
    {
        std::lock_guard<std::mutex> lock(m_loadLock);
        auto found = m_effects.find(path);
        if (found != m_effects.end()) return found->second;
        if (m_failed.count(path)) return nullptr;
    }
    std::shared_ptr<const KTSoundPCM> pcm = decode(path, &m_decoder);
    if (!pcm) {
        std::lock_guard<std::mutex> lock(m_loadLock);
        m_failed.insert(path);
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
    // A failed load leaves the previous m_musicPath and m_music in place, so the path must be
    // compared: if "b.ogg" fails while "a.ogg" is held, the music stops instead of "a.ogg"
    // starting again.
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
    // Without the release, playing the same path again needs no decoding.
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

// Returns 0 when the file cannot be decoded.
uint32_t KTSoundEngineLinux::playEffect(const std::string& path, bool loop) {
    finishLoad(path);
    std::shared_ptr<const KTSoundPCM> pcm;
    {
        std::lock_guard<std::mutex> lock(m_loadLock);
        auto found = m_effects.find(path);
        if (found != m_effects.end()) {
            pcm = found->second;
        } else if (m_failed.count(path)) {
            return 0;
        }
    }
    if (!pcm) {
        // Never asked for before: decoded here, as the tap needs it now.
        pcm = decode(path, &m_decoder);
        std::lock_guard<std::mutex> lock(m_loadLock);
        // Stores a copy of the pointer, as pcm is still needed to start the effect.
        store(path, pcm);
        if (!pcm) return 0;
    }
    Locked lock(m_output.get());
    return m_mixer->startEffect(pcm, loop);
}

void KTSoundEngineLinux::preloadEffect(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_loadLock);
    if (m_stopLoader || m_effects.count(path) || m_failed.count(path) || m_decoding == path ||
        std::find(m_queue.begin(), m_queue.end(), path) != m_queue.end()) {
        return;
    }
    if (!m_loader.joinable()) {
        try {
            m_loader = std::thread(&KTSoundEngineLinux::loaderMain, this);
        } catch (const std::system_error& error) {
            // No thread (a limit on threads or processes reached, say): the sound is decoded
            // when first played, as one never preloaded is.
            if (!m_loaderRefused) {
                engineLog("sound: cannot start the thread that loads sounds ahead (%s); each loads when first played "
                          "(said once)",
                          error.what());
            }
            m_loaderRefused = true;
            return;
        }
    }
    // Queued only once the thread runs: after a refused start, an entry would keep waitForPreloads
    // waiting with nobody to take it.
    m_queue.push_back(path);
    m_loadChanged.notify_all();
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
    std::lock_guard<std::mutex> lock(m_loadLock);
    size_t bytes = 0;
    // Entries are never null, as store() puts failures elsewhere. One second of 48 kHz stereo
    // counts 96000 samples, or 192000 bytes.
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

namespace {
// True when SDL_AUDIODRIVER names only drivers this SDL does not have (by any name SDL takes for
// one): no device will ever open.
bool namesUnknownDrivers() {
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    // Unset or empty must give false, since SDL's own order then applies. A list with one known
    // driver among unknown ones also gives false.
    return named && *named && sdlSoundDriverOrder(named).empty();
}
}  // namespace

KTSoundEngine* createPlatformSoundEngine() {
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> device = KTSoundDeviceOutput::open(
        sdlSoundDevices(), KTSoundEngineLinux::kPreferredRate, KTSoundEngineLinux::kPeriodFrames, &error);
    // open() hands back an output even when no device opened, so the engine below can be built on
    // it either way.
    if (!device->hasDevice()) {
        if (namesUnknownDrivers()) {
            engineLog("sound: %s; running without sound", error.c_str());
            return new KTSoundNullEngine();
        }
        // A sound server started later is taken when it comes.
        engineLog("sound: %s; playing silently until a sound device is there", error.c_str());
    } else {
        engineLog("sound: %s", device->describe().c_str());
    }
    return new KTSoundEngineLinux(std::move(device));
}

}  // namespace kite::audio
