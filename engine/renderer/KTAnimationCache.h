#pragma once
// KTAnimationCache: the process-wide table of frame animations by name, from which sprites
// can take a frame. Nothing in the engine adds animations yet, so every lookup finds none.

#include "base/KTObject.h"

namespace kite {

class KTAnimation;
class KTDictionary;

class KTAnimationCache : public KTObject {
public:
    // Creates the cache on first use (and registers its purge with the director's seam).
    static KTAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();

    ~KTAnimationCache() override;

    // The animation of that name (not retained for the caller), or null.
    KTAnimation* animationByName(const char* name) const;

private:
    KTAnimationCache();
    [[nodiscard]] bool init();

    KTDictionary* m_animations = nullptr;  // name -> KTAnimation, retained
};

}  // namespace kite
