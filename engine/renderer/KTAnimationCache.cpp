/*
 * Builds the shared table when it is first asked for and looks animations up in it by name. The
 * purge registered at creation drops the instance, after which the next request builds and
 * registers a new one.
 */
#include "renderer/KTAnimationCache.h"

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"
#include "renderer/KTAnimation.h"

namespace kite {

namespace {
KTAnimationCache* s_sharedAnimationCache = nullptr;
}

KTAnimationCache* KTAnimationCache::sharedAnimationCache() {
    if (!s_sharedAnimationCache) {
        s_sharedAnimationCache = new KTAnimationCache();
        if (!s_sharedAnimationCache->init()) engineLog("KTAnimationCache: init failed");
        registerSharedPurge(KTPurgeStage::SpriteFrameCache, &KTAnimationCache::purgeSharedAnimationCache);
    }
    return s_sharedAnimationCache;
}

void KTAnimationCache::purgeSharedAnimationCache() { KT_SAFE_RELEASE_NULL(s_sharedAnimationCache); }

KTAnimationCache::KTAnimationCache() = default;

KTAnimationCache::~KTAnimationCache() { KT_SAFE_RELEASE(m_animations); }

bool KTAnimationCache::init() {
    m_animations = new KTDictionary();
    return true;
}

KTAnimation* KTAnimationCache::animationByName(const char* name) const {
    // A null name must stop here, since building a std::string from a null pointer is undefined.
    if (!name || !m_animations) return nullptr;
    // The cast checks nothing, so the values stored must be KTAnimation objects.
    return static_cast<KTAnimation*>(m_animations->objectForKey(std::string(name)));
}

}  // namespace kite
