/*
 * Decodes one input through the shared reader, then walks the armature, animation and texture
 * dictionaries of the shared manager, comparing each entry with the config record filed under the
 * same path. That path ties the steps together: loading, record lookup and removal all use it. The
 * walks must come before the removal, which is expected to empty what they read. Both singletons
 * and the autorelease pool outlive a call, so each run ends by purging the manager and clearing
 * the pool.
 */
#pragma once
// What the armature-file fuzz targets check after decoding any input as one data file:
// every record the data manager holds is found by its name and listed under that file's
// record, every movement name leads to a movement, and no bone's parent chain loops. Then
// removing the file must leave the manager empty.

#include <algorithm>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTDataReaderHelper.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTDictionary.h"

namespace kite::fuzz {

inline bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

inline void checkBoneTree(armature::KTArmatureData* data) {
    const unsigned boneCount = data->boneDatas->count();
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(data->boneDatas, element) {
        auto* bone = static_cast<armature::KTBoneData*>(element->getObject());
        FUZZ_CHECK(bone->name == element->getStringKey());
        // Counts the bones on the chain that name a parent. Without a loop no bone comes up twice,
        // so the count cannot pass boneCount: with 3 bones, a loop brings it to 4 and the check
        // aborts instead of spinning for ever.
        unsigned steps = 0;
        for (armature::KTBoneData* at = bone; at && !at->parentName.empty(); at = data->getBoneData(at->parentName)) {
            FUZZ_CHECK(++steps <= boneCount);
        }
    }
}

inline void decodeAndCheck(const char* path, const uint8_t* data, size_t size) {
    // The static initialiser pushes one pool on the first call only; later inputs reuse it.
    static const bool pool = [] {
        KTAutoreleasePoolManager::sharedManager()->push();
        return true;
    }();
    (void)pool;
    armature::KTArmatureDataManager* manager = armature::KTArmatureDataManager::getInstance();
    armature::KTDataReaderHelper::getInstance()->loadData(path, reinterpret_cast<const char*>(data), size);

    // May be null when the input registered nothing. That passes as long as the dictionaries are
    // empty too, since the loop bodies, which require a record, never run.
    const armature::ConfigFileRecord* record = manager->getConfigFileRecord(path);
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(manager->getArmatureDatas(), element) {
        FUZZ_CHECK(record && listed(record->armatures, element->getStringKey()));
        // Compares pointers, so the lookup must return the very object stored, not an equal one.
        FUZZ_CHECK(manager->getArmatureData(element->getStringKey()) == element->getObject());
        checkBoneTree(static_cast<armature::KTArmatureData*>(element->getObject()));
    }
    KT_DICT_FOREACH(manager->getAnimationDatas(), element) {
        FUZZ_CHECK(record && listed(record->animations, element->getStringKey()));
        auto* animation = static_cast<armature::KTAnimationData*>(element->getObject());
        FUZZ_CHECK(manager->getAnimationData(element->getStringKey()) == animation);
        for (const std::string& name : animation->movementNames) FUZZ_CHECK(animation->getMovement(name) != nullptr);
    }
    KT_DICT_FOREACH(manager->getTextureDatas(), element) {
        FUZZ_CHECK(record && listed(record->textures, element->getStringKey()));
        FUZZ_CHECK(manager->getTextureData(element->getStringKey()) == element->getObject());
    }

    manager->removeArmatureFileInfo(path);
    FUZZ_CHECK(manager->getArmatureDatas()->count() == 0);
    FUZZ_CHECK(manager->getAnimationDatas()->count() == 0);
    FUZZ_CHECK(manager->getTextureDatas()->count() == 0);
    FUZZ_CHECK(manager->getConfigFileRecord(path) == nullptr);
    armature::KTArmatureDataManager::purgeSharedManager();
    if (auto* current = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) current->clear();
}

}  // namespace kite::fuzz
