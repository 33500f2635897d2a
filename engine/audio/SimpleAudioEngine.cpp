/*
 * Forwards each sound call to the shared KTSoundEngine. Calls that name a file pass it through
 * resolve first, the others go straight on, and a new effects volume is clamped on the way.
 */
#include "audio/SimpleAudioEngine.h"

#include <string>
#include <typeinfo>

#include "audio/KTSoundEngine.h"
#include "platform/KTFileUtils.h"

namespace kite::audio {

namespace {

std::string resolve(const char* fileName) {
    return KTFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
}

// Do not cache the result: setSharedEngine deletes the old engine, and a kept pointer would
// dangle.
KTSoundEngine* platform() { return KTSoundEngine::sharedEngine(); }

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    // Lives until the process ends; nothing deletes it.
    static SimpleAudioEngine* instance = new SimpleAudioEngine();
    return instance;
}

uint32_t SimpleAudioEngine::getClassTypeInfo() { return TypeInfo::hashTypeName(typeid(SimpleAudioEngine).name()); }

void SimpleAudioEngine::preloadBackgroundMusic(const char* fileName) {
    platform()->preloadBackgroundMusic(resolve(fileName));
}

void SimpleAudioEngine::playBackgroundMusic(const char* fileName, bool loop) {
    platform()->playBackgroundMusic(resolve(fileName), loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) { platform()->stopBackgroundMusic(releaseData); }

void SimpleAudioEngine::resumeBackgroundMusic() { platform()->resumeBackgroundMusic(); }

// Even this read creates the platform engine when none exists yet.
float SimpleAudioEngine::getEffectsVolume() { return platform()->effectsVolume(); }

// For example 1.7 gives 1, -0.2 gives 0 and 0.35 is returned as it is. The upper test has to come
// first and stay negated for NaN to end up at 1.
float SimpleAudioEngine::clampVolume(float volume) {
    // "Not below 1" also catches NaN, which compares false with everything.
    if (!(volume < 1.f)) return 1.f;
    if (volume < 0.f) return 0.f;
    return volume;
}

void SimpleAudioEngine::setEffectsVolume(float volume) { platform()->setEffectsVolume(clampVolume(volume)); }

unsigned int SimpleAudioEngine::playEffect(const char* fileName, bool loop) {
    return platform()->playEffect(resolve(fileName), loop);
}

void SimpleAudioEngine::preloadEffect(const char* fileName) { platform()->preloadEffect(resolve(fileName)); }

void SimpleAudioEngine::pauseAllEffects() { platform()->pauseAllEffects(); }

void SimpleAudioEngine::resumeAllEffects() { platform()->resumeAllEffects(); }

void SimpleAudioEngine::stopAllEffects() { platform()->stopAllEffects(); }

}  // namespace kite::audio
