// Component records, JSON (an input starting with "{") or the binary container, given to the
// render, audio and attribute components, which read files of the game's resources (the paths
// in the records are resource names; the seeds name the armature screen's figures). What must
// hold for any input:
// - serialize never crashes and a render record that answers true has made a node;
// - attaching and detaching a component leaves its owner as it was;
// - no sound is played for real (a silent engine records nothing), and everything is let go of.

#include <rapidjson/document.h>

#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KlbReader.h"
#include "audio/KTSoundEngine.h"
#include "base/KTAutoreleasePool.h"
#include "layout_toolkit/KTSceneComponents.h"
#include "renderer/KTSpriteFrameCache.h"
#include "scene/KTNode.h"
#include "support/GLTestContext.h"

using namespace kite;
using namespace kite::extension;

namespace {

class SilentSound : public audio::KTSoundEngine {
public:
    bool isSilent() const override { return true; }
    void preloadBackgroundMusic(const std::string&) override {}
    void playBackgroundMusic(const std::string&, bool) override {}
    void stopBackgroundMusic(bool) override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    bool isBackgroundMusicPlaying() const override { return false; }
    float backgroundMusicVolume() const override { return 1.0f; }
    void setBackgroundMusicVolume(float) override {}
    float effectsVolume() const override { return 1.0f; }
    void setEffectsVolume(float) override {}
    uint32_t playEffect(const std::string&, bool) override { return 0; }
    void preloadEffect(const std::string&) override {}
    void pauseEffect(uint32_t) override {}
    void resumeEffect(uint32_t) override {}
    void stopEffect(uint32_t) override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override {}
};

bool ensureContext() {
    static const bool ok = [] {
        setenv("KITE_RES_DIR", KITE_FUZZ_RES_DIR, 1);
        if (!test::GLTestContext::ensure()) return false;
        audio::KTSoundEngine::setSharedEngine(new SilentSound());
        KTAutoreleasePoolManager::sharedManager()->push();
        return true;
    }();
    return ok;
}

void exercise(KTComponent* component, bool answered) {
    KTNode* owner = KTNode::create();
    owner->addComponent(component);
    if (answered) {
        if (auto* render = dynamic_cast<KTComRender*>(component)) FUZZ_CHECK(render->getNode()->getParent() == owner);
    }
    owner->removeComponent(component);
    FUZZ_CHECK(owner->getChildrenCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(ensureContext());
    test::GLTestContext::makeCurrent();
    rapidjson::Document json;
    KlbReader reader;
    SerializeRecord record;
    if (size > 0 && data[0] == '{') {
        json.Parse(reinterpret_cast<const char*>(data), size);
        if (json.HasParseError() || !json.IsObject()) return 0;
        record.json = &json;
    } else {
        if (!reader.load(data, size)) return 0;
        record.node = reader.getRoot();
        record.reader = &reader;
    }
    KTComRender* render = KTComRender::create();
    const bool rendered = render->serialize(&record);
    FUZZ_CHECK(!rendered || render->getNode() != nullptr);
    exercise(render, rendered);
    KTComAudio* audio = KTComAudio::create();
    exercise(audio, audio->serialize(&record));
    KTComAttribute* attribute = KTComAttribute::create();
    exercise(attribute, attribute->serialize(&record));

    armature::KTArmatureDataManager::purgeSharedManager();
    KTSpriteFrameCache::purgeSharedSpriteFrameCache();
    if (auto* current = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) current->clear();
    return 0;
}
