/*
 * Repairs and completes decoded armature records in place: rotations are made continuous between
 * key frames, a track gets a frame at its end, and parent loops among bones are cut. The functions
 * share no state, and each works on the record it is given. saturatingAdd is a plain helper for
 * integer sums that must not overflow.
 */
#include "armature/KTArmatureReadSteps.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "armature/KTArmatureRecords.h"
#include "armature/TextConversions.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"

namespace kite::armature::ReadSteps {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps: 2147483647 + 1 stays
// 2147483647.
int32_t saturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Shifts the earlier frame of a pair by one full turn when the two differ by more than half a
// turn. With -3.0 followed by 3.0 the difference is 6.0, so the earlier becomes about 3.283 and
// the step is about -0.283.
void unwrapRotation(KTMovementBoneData* track) {
    // Goes from the end to the start because each pair must compare against a later frame that is
    // already adjusted. The last frame keeps its value.
    for (int k = track->getFrameCount() - 1; k >= 1; --k) {
        KTFrameData* later = track->getFrameData(k);
        KTFrameData* earlier = track->getFrameData(k - 1);
        const float differenceX = later->skewX - earlier->skewX;
        if (differenceX < -kPi || differenceX > kPi) {
            earlier->skewX = static_cast<float>(differenceX > 0 ? earlier->skewX + 2 * kPi : earlier->skewX - 2 * kPi);
        }
        const float differenceY = later->skewY - earlier->skewY;
        if (differenceY < -kPi || differenceY > kPi) {
            earlier->skewY = static_cast<float>(differenceY > 0 ? earlier->skewY + 2 * kPi : earlier->skewY - 2 * kPi);
        }
    }
}

void appendClosingFrame(KTMovementBoneData* track) {
    KTFrameData* last = track->getFrameData(track->getFrameCount() - 1);
    // A track without frames has nothing to copy and stays empty.
    if (!last) return;
    auto* closing = new KTFrameData();
    closing->copy(last);
    // Set after the copy, which would otherwise overwrite it. The track's duration must already be
    // final.
    closing->frameIndex = extension::floatToInt(track->duration);
    track->addFrameData(closing);
    closing->release();
}

// Cuts each loop at the bone whose parent was already met. If A hangs from B and B from A, the
// walk from A reaches B, finds A again and clears B's parent, so A stays under B.
void breakBoneCycles(KTArmatureData* armature, const char* fileName) {
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(armature->boneDatas, element) {
        auto* start = static_cast<KTBoneData*>(element->getObject());
        // Walk up from this bone; a bone met twice closes a loop through the bone before it.
        std::set<const KTBoneData*> seen{start};
        KTBoneData* child = start;
        while (!child->parentName.empty()) {
            KTBoneData* parent = armature->getBoneData(child->parentName);
            // A parent name with no matching bone ends the walk, and the name is kept.
            if (!parent) break;
            // Each step adds a new bone or stops, so the walk ends. A bone naming itself as parent
            // is caught at once, because the set begins with the start bone.
            if (!seen.insert(parent).second) {
                KTLOG("armature \"%s\" in %s: bone \"%s\" would hang from its own descendant \"%s\"; "
                      "it becomes a root bone",
                      armature->name.c_str(), fileName, child->name.c_str(), child->parentName.c_str());
                child->parentName.clear();
                break;
            }
            child = parent;
        }
    }
}

}  // namespace kite::armature::ReadSteps
