/*
 * Answers sound calls without a device: stat() on the path decides whether an effect gets an id or
 * the music counts as playing. Volumes and the music flags are plain state that the getters read
 * back.
 */
#include "platform/linux/KTSoundNullEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/KTLog.h"

namespace kite {

namespace {
// NaN fails the comparison and gives 0.
float clampVolume(float v) { return v >= 0.f ? std::min(v, 1.f) : 0.f; }
}  // namespace

bool KTSoundNullEngine::checkFile(const std::string& path) {
    const char* reason = "no file name";
    if (!path.empty()) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            reason = std::strerror(errno);
        } else if (!S_ISREG(info.st_mode)) {
            reason = "not a regular file";
        } else {
            return true;
        }
    }
    // insert() reports true only for a path not seen before, which keeps a repeated failure, the
    // empty path included, to one log line.
    if (m_reported.insert(path).second) engineLog("sound: cannot open '%s': %s", path.c_str(), reason);
    return false;
}

void KTSoundNullEngine::preloadBackgroundMusic(const std::string& path) { checkFile(path); }

void KTSoundNullEngine::playBackgroundMusic(const std::string& path, bool) {
    // A missing file also ends the music that was playing.
    m_musicPlaying = checkFile(path);
    m_musicPaused = false;
}

void KTSoundNullEngine::stopBackgroundMusic(bool) {
    m_musicPlaying = false;
    m_musicPaused = false;
}

void KTSoundNullEngine::pauseBackgroundMusic() {
    if (m_musicPlaying) m_musicPaused = true;
}

void KTSoundNullEngine::resumeBackgroundMusic() { m_musicPaused = false; }

void KTSoundNullEngine::setBackgroundMusicVolume(float volume) { m_musicVolume = clampVolume(volume); }

void KTSoundNullEngine::setEffectsVolume(float volume) { m_effectsVolume = clampVolume(volume); }

uint32_t KTSoundNullEngine::playEffect(const std::string& path, bool) {
    if (!checkFile(path)) return 0;
    // Skips 0 on wrap-around, since 0 means the effect did not start.
    if (++m_lastId == 0) m_lastId = 1;
    return m_lastId;
}

void KTSoundNullEngine::preloadEffect(const std::string& path) { checkFile(path); }

}  // namespace kite
