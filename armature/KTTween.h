#pragma once
// KTTween: the clock of one bone's track. Each update it finds the two key frames around the
// play position (continuing the search from the last span rather than from the start), eases
// the position within that span and writes the interpolated transform and colour into the
// bone's pose. Entering a key frame switches the bone's display, z order and blend, starts a
// nested armature's movement and reports the frame's event to the armature's animation.
//
// Ownership: the tween belongs to its bone; it owns its two working frames and keeps pointers
// (not retained) to the bone, the bone's pose, the track and the armature's animation.

#include "armature/KTArmatureSlots.h"
#include "armature/KTProcessBase.h"

namespace kite::armature {

class KTArmatureAnimation;
class KTBone;
class KTFrameData;
class KTMovementBoneData;

class KTTween : public KTProcessBase {
public:
    KT_ARMATURE_SLOTS
    // Autoreleased tween of the bone; null when init fails.
    static KTTween* create(KTBone* bone);
    ~KTTween() override;

    // Makes the working frames, takes the bone's pose (hidden until a movement plays) and the
    // armature's animation when the bone has an armature.
    virtual bool init(KTBone* bone);

    using KTProcessBase::play;
    // Plays the track: blends from the current pose into its first frame over durationTo
    // frames, then plays passes of durationTween frames (scaled by the track's scale), looping
    // unless loop is 0.
    virtual void play(KTMovementBoneData* track, int durationTo, int durationTween, int loop, int tweenEasing);
    // Jumps to the frame (a blend is skipped) and plays on from there; a track of one frame
    // sits at its start.
    virtual void playFromFrame(int frameIndex);
    virtual void pauseAtFrame(int frameIndex);

    // The eased percent within the key-frame span that holds the progress p (of one pass);
    // searches for the span when p has left the current one, entering each key frame passed.
    virtual float updateSpan(float p);
    // Makes fromFrame -> toFrame the current span (a span into or out of a hidden display does
    // not move) and enters fromFrame.
    virtual void setSpan(KTFrameData* fromFrame, KTFrameData* toFrame, bool limit);
    // Writes startFrame + p x change into node (the bone's pose for null) and marks the bone
    // dirty; returns node.
    virtual KTFrameData* interpolatePose(float p, KTFrameData* node = nullptr);
    virtual void interpolateColor(float p, KTFrameData* node);
    // Applies a key frame's display, z order, blend and nested movement to the bone.
    virtual void enterKeyFrame(KTFrameData* frame);
    virtual KTMovementBoneData* getTrack() const { return m_track; }
    virtual void setTrack(KTMovementBoneData* track) { m_track = track; }

    void handleProgress() override;

    void setAnimation(KTArmatureAnimation* animation) { m_animation = animation; }
    KTArmatureAnimation* getAnimation() const { return m_animation; }
    const KTFrameData* getStartFrame() const { return m_startFrame; }
    const KTFrameData* getChange() const { return m_change; }

    // Loads the tween's own fields into the cache. Only a hint: nothing changes.
    void prefetchSelf() const;

private:
    KTTween() = default;
    void resetSpan();
    // Takes the working frames' transform, tween flag, colour flag and easing parameters into
    // the compact copies the steps read.
    void cacheSpan();

    KTMovementBoneData* m_track = nullptr;  // not retained
    KTFrameData* m_pose = nullptr;          // the bone's
    KTFrameData* m_startFrame = nullptr;    // owned
    KTFrameData* m_change = nullptr;        // owned
    KTBone* m_bone = nullptr;               // not retained
    int32_t m_spanEasing = 0;
    int32_t m_spanFrames = 0;
    int32_t m_spanStart = 0;
    int32_t m_fromKey = 0;
    int32_t m_toKey = 0;
    KTArmatureAnimation* m_animation = nullptr;  // not retained
    bool m_pastLastKey = false;
    // Compact copies of the working frames for the steps between key frames: x, y, skewX,
    // skewY, scaleX, scaleY of the start frame and of the change.
    bool m_spanTweens = true;    // m_startFrame->isTween
    bool m_spanColored = false;  // m_change->useColor
    int32_t m_spanParamCount = 0;
    const float* m_spanParams = nullptr;  // m_startFrame's easing parameters
    float m_spanFrom[6] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    float m_spanDelta[6] = {};
};

}  // namespace kite::armature
