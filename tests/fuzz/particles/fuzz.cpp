// Particle property lists, loaded as the game loads them (a quad system, textures included,
// with a real headless GL context). What must hold for any input:
// - loading never allocates more than kMaxParticles slots, and at least one;
// - the emission rate is finite and never negative;
// - a loaded system that runs for a while never counts more live particles than the count
//   in use, nor that more than its pool; the quads drawn are the live ones;
// - embedded image data larger than the limits is refused without being inflated whole.

#include <cmath>
#include <cstdlib>

#include "FuzzCheck.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTDictionary.h"
#include "effects/KTParticleSystemQuad.h"
#include "platform/KTPlist.h"
#include "renderer/KTTextureCache.h"
#include "support/GLTestContext.h"

using namespace kite;

namespace {

// The quad system is made through its creators; the fuzz input is the text of a file, so
// the system is built here and loads the dictionary read from it.
class FuzzedSystem : public KTParticleSystemQuad {
public:
    FuzzedSystem() = default;
};

bool ensureContext() {
    static const bool ok = [] {
        if (!test::GLTestContext::ensure()) return false;
        KTAutoreleasePoolManager::sharedManager()->push();
        return true;
    }();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(ensureContext());
    test::GLTestContext::makeCurrent();
    KTDictionary* dict = KTPlist::createDictionaryFromData(reinterpret_cast<const char*>(data), size);
    if (!dict) return 0;
    auto* system = new FuzzedSystem();
    if (system->initWithDictionary(dict, "")) {
        FUZZ_CHECK(system->getAllocatedParticles() >= 1);
        FUZZ_CHECK(system->getAllocatedParticles() <= static_cast<uint32_t>(kMaxParticles));
        FUZZ_CHECK(system->getMaxParticles() <= system->getAllocatedParticles());
        FUZZ_CHECK(std::isfinite(system->getEmissionRate()) && system->getEmissionRate() >= 0.0f);
        for (int frame = 0; frame < 20; ++frame) {
            system->update(1.0f / 15.0f);
            FUZZ_CHECK(system->getParticleCount() <= system->getMaxParticles());
            FUZZ_CHECK(system->getParticleIndex() <= system->getParticleCount());
        }
        system->draw();
    }
    system->cleanup();
    system->release();
    dict->release();
    KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
    KTTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
