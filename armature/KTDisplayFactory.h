#pragma once
// DisplayFactory: makes the node of a display record (a skin, a nested armature or a particle
// system) and keeps the current display following its bone every frame.

namespace kite::armature {

class KTBone;
class KTDecorativeDisplay;

namespace DisplayFactory {

// By the record's display type; other types make nothing.
void createDisplay(KTBone* bone, KTDecorativeDisplay* display);
// A skin of the frame "<name without extension>.png" (an empty skin for an empty name); its
// anchor point and collision contours come from the texture record of that name.
void createSpriteDisplay(KTBone* bone, KTDecorativeDisplay* display);
// The armature of the record's name, nested under the bone. Not built (logged) when it names
// the bone's own armature or an armature it is nested in, or past the nesting limit.
void createArmatureDisplay(KTBone* bone, KTDecorativeDisplay* display);
// A particle system from the property list the record names.
void createParticleDisplay(KTBone* bone, KTDecorativeDisplay* display);
// Moves the bone's current display node after the bone (dirty: the bone or its armature moved).
void updateDisplay(KTBone* bone, float dt, bool dirty);

// How deep armatures may nest in one another.
inline constexpr int kMaxArmatureNesting = 8;

}  // namespace DisplayFactory

}  // namespace kite::armature
