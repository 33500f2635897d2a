#pragma once
// Steps the three armature decoders share. Internal to the armature library.

#include <cstdint>

namespace kite::armature {

class KTArmatureData;
class KTMovementBoneData;

namespace ReadSteps {

// a + b, held at the int range instead of overflowing.
int32_t saturatingAdd(int32_t a, int32_t b);

// Makes every neighbouring pair of key frames turn the short way: walking back from the last
// frame, an earlier frame whose skew differs by more than pi from the next one's is moved by
// a whole turn towards it (skewX and skewY independently).
void unwrapRotation(KTMovementBoneData* track);

// Appends a frame that repeats the last one at the track's end (at frame `duration`), so the
// track holds its last pose to the end. Nothing for a track without frames.
void appendClosingFrame(KTMovementBoneData* track);

// Refuses bone-parent loops: a bone whose parent name closes a loop becomes a root bone (its
// parent name is cleared, logged). fileName names the file in the log line.
void breakBoneCycles(KTArmatureData* armature, const char* fileName);

}  // namespace ReadSteps

}  // namespace kite::armature
