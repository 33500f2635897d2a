// Armature data files of any form (told by the first byte: "<" XML, "{" or white space JSON,
// anything else the binary container), decoded, then every armature built, every movement
// played for 30 frames and drawn (with a real headless GL context), then the data file removed
// and the armatures run on. What must hold for any input:
// - every registered armature name builds an armature with one bone per bone record (an empty
//   name builds the empty "new_armature");
// - no update or draw crashes or loops for ever (nested armatures stop at 8 levels, bone-parent
//   cycles end, key frames out of order end their span search);
// - the armatures keep working after their data file is removed;
// - everything is let go of at the end (the sanitizer build's leak check).

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTDataReaderHelper.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "support/GLTestContext.h"

using namespace kite;
using namespace kite::armature;

namespace {

// Frames of the names the seeds use, cut from one small texture.
void addFrames() {
    static const unsigned char texels[8 * 8 * 4] = {255, 0, 0, 255};
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(texels, KTTexturePixelFormat::RGBA8888, 8, 8, KTSize(8.0f, 8.0f))) return;
    auto* frames = KTDictionary::create();
    for (const char* name : {"body.png", "arm.png", "hand.png", "torso.png", "head.png", "upper_arm.png",
                             "forearm.png", "thigh.png", "shin.png", "base.png", "tower.png", "jib.png", "cable.png",
                             "hook.png", "segment.png", "bug_head.png", "antenna.png"}) {
        auto* frame = KTDictionary::create();
        for (const char* key : {"x", "y", "offsetX", "offsetY"}) frame->setObject(KTString::create("0"), std::string(key));
        for (const char* key : {"width", "height", "originalWidth", "originalHeight"}) {
            frame->setObject(KTString::create("8"), std::string(key));
        }
        frames->setObject(frame, std::string(name));
    }
    auto* atlas = KTDictionary::create();
    atlas->setObject(frames, std::string("frames"));
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithDictionary(atlas, texture);
    texture->release();
}

bool ensureContext() {
    static const bool ok = [] {
        if (!test::GLTestContext::ensure()) return false;
        KTAutoreleasePoolManager::sharedManager()->push();
        addFrames();
        return true;
    }();
    return ok;
}

const char* pathFor(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == '<') return "fuzz/figure.xml";
    if (size > 0 && (data[0] == '{' || data[0] == ' ' || data[0] == '\n' || data[0] == '\t')) return "fuzz/figure.json";
    return "fuzz/figure.klb";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(ensureContext());
    test::GLTestContext::makeCurrent();
    const char* path = pathFor(data, size);
    KTArmatureDataManager* manager = KTArmatureDataManager::getInstance();
    KTDataReaderHelper::getInstance()->loadData(path, reinterpret_cast<const char*>(data), size);

    // The names first: building an armature of an empty name registers "new_armature" in the
    // same store.
    std::vector<std::string> names;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(manager->getArmatureDatas(), element) { names.push_back(element->getStringKey()); }
    std::vector<KTArmature*> armatures;
    for (const std::string& name : names) {
        KTArmatureData* record = manager->getArmatureData(name);
        const unsigned bones = record ? record->boneDatas->count() : 0;
        KTArmature* armature = KTArmature::create(name.c_str());
        if (!record) continue;  // replaced by an earlier empty name's "new_armature"
        FUZZ_CHECK(armature != nullptr);
        // An empty name makes the empty "new_armature".
        if (!name.empty()) FUZZ_CHECK(armature->getBoneDictionary()->count() == bones);
        armature->retain();
        armatures.push_back(armature);
    }
    for (KTArmature* armature : armatures) {
        KTArmatureAnimation* animation = armature->getAnimation();
        const int movements = animation->getMovementCount();
        for (int m = 0; m < movements && m < 16; ++m) {
            animation->playByIndex(m);
            for (int frame = 0; frame < 30; ++frame) {
                armature->update(1.0f / 60.0f);
                armature->visit();
            }
            armature->drawCollisionPolygons();
        }
        armature->fitToBones();
    }
    manager->removeArmatureFileInfo(path);
    for (KTArmature* armature : armatures) {
        armature->getAnimation()->playByIndex(0, 5);
        armature->update(1.0f / 60.0f);
        armature->visit();
        armature->release();
    }
    KTArmatureDataManager::purgeSharedManager();
    if (auto* current = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) current->clear();
    return 0;
}
