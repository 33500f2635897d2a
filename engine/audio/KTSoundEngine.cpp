/*
 * Keeps the shared sound engine in one pointer, filled on demand and switched to a replacement
 * before the old engine is deleted.
 */
#include "audio/KTSoundEngine.h"

namespace kite::audio {

namespace {
KTSoundEngine* s_sharedEngine = nullptr;
}

KTSoundEngine* KTSoundEngine::sharedEngine() {
    if (!s_sharedEngine) s_sharedEngine = createPlatformSoundEngine();
    return s_sharedEngine;
}

void KTSoundEngine::setSharedEngine(KTSoundEngine* engine) {
    // Otherwise reinstalling the current engine would delete it while it stays shared.
    if (engine == s_sharedEngine) return;
    KTSoundEngine* old = s_sharedEngine;
    s_sharedEngine = engine;
    delete old;
}

}  // namespace kite::audio
