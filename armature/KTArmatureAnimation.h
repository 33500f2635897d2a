#pragma once
// KTArmatureAnimation: plays the movements of one armature. It is the clock of the movement
// as a whole, starts one KTTween per animated bone with that bone's track, advances them all
// every frame, blends between movements over a number of frames, plays lists of movements one
// after another and reports movement events (start, complete, loop complete) and key-frame
// events to optional receivers.
//
// Events are queued during an update and delivered at its end, in order; an update delivers
// only the events queued before delivery began, so events a receiver causes (a play it starts
// queues a "start") wait for the next update. Frame receivers run with frame events off.
//
// Ownership: created and owned by its armature (not retained back); retains its animation data
// and its user object. Main thread only.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "armature/KTArmatureSlots.h"
#include "armature/KTProcessBase.h"

namespace kite {
class KTArray;
}

namespace kite::armature {

class KTAnimationData;
class KTArmature;
class KTBone;
class KTMovementData;

enum KTMovementEventType : int {
    kMovementStart = 0,         // blended in (or a loop restarted after its blend)
    kMovementComplete = 1,      // a movement that plays once has ended
    kMovementLoopComplete = 2,  // a looping movement finished one pass
};

using MovementEventCallback = void (KTObject::*)(KTArmature* armature, int type, const char* movementName);
using FrameEventCallback = void (KTObject::*)(KTBone* bone, const char* eventName, int originFrameIndex,
                                              int currentFrameIndex);

class KTArmatureAnimation : public KTProcessBase {
public:
    KT_ARMATURE_SLOTS
    static KTArmatureAnimation* create(KTArmature* armature);
    ~KTArmatureAnimation() override;

    virtual bool init(KTArmature* armature);
    virtual void setAnimationScale(float scale) { setSpeedScale(scale); }
    virtual float getAnimationScale() const { return getSpeedScale(); }
    // The caller's speed factor, times the movement's scale, for the animation, every tween and
    // the nested armatures.
    virtual void setSpeedScale(float scale);
    virtual float getSpeedScale() const { return m_speedScale; }
    virtual void setAnimationInterval(float) {}

    using KTProcessBase::play;
    // Plays the movement of that name; -1 (and easing kEasingUnset) take the movement's own
    // values. An unknown name is ignored (logged).
    virtual void play(const std::string& name, int durationTo = -1, int durationTween = -1, int loop = -1,
                      int tweenEasing = kEasingUnset);
    // The movement at that index of the movement names; an index outside them is ignored.
    virtual void playByIndex(int index, int durationTo = -1, int durationTween = -1, int loop = -1,
                             int tweenEasing = kEasingUnset);
    virtual void playAtIndex(int index, int durationTo, int durationTween, int loop, int tweenEasing) {
        playByIndex(index, durationTo, durationTween, loop, tweenEasing);
    }
    // Plays the movements one after another (each once, blended in over durationTo frames),
    // repeating the list when loop is set. An empty list is ignored.
    virtual void playSequence(const std::vector<std::string>& names, int durationTo, bool loop);
    virtual void playSequenceByIndex(const std::vector<int>& indexes, int durationTo, bool loop);
    // The same with arrays of KTString or KTInteger (null: an empty list).
    virtual void playSequenceArray(KTArray* names, int durationTo, bool loop);
    virtual void playSequenceIndexArray(KTArray* indexes, int durationTo, bool loop);
    // Jumps to the frame of the current movement without frame events; outside the movement,
    // or before the first play, nothing happens.
    virtual void playFromFrame(int frameIndex);
    virtual void pauseAtFrame(int frameIndex);
    virtual KTObject* getUserObject() const { return m_userObject; }
    virtual void setUserObject(KTObject* object);
    virtual KTAnimationData* getAnimationData() const { return m_animationData; }
    virtual void setAnimationData(KTAnimationData* data);

    void pause() override;
    void resume() override;
    void stop() override;
    void update(float dt) override;
    void handleProgress() override;

    // The receivers (target not retained; both parts must be set for events to be queued).
    void setMovementEventCallback(KTObject* target, MovementEventCallback callback);
    void setFrameEventCallback(KTObject* target, FrameEventCallback callback);
    // Called by the tweens.
    void queueFrameEvent(KTBone* bone, const std::string& name, int originFrameIndex, int currentFrameIndex);
    bool isIgnoringFrameEvents() const { return m_ignoringFrameEvents; }

    const std::string& getCurrentMovementID() const { return m_currentMovement; }
    KTMovementData* getMovementData() const { return m_movementData; }
    int getMovementCount() const;
    KTArray* getActiveTweens() const { return m_activeTweens; }

    KTArmatureAnimation() = default;

private:
    struct FrameEvent {
        KTBone* bone;
        std::string name;
        int originFrameIndex;
        int currentFrameIndex;
    };
    struct MovementEvent {
        int type;
        std::string movementName;
    };
    void queueMovementEvent(int type);
    void playNextInSequence();
    // Steps every tween of the movement.
    void stepTweens(float dt);

    KTAnimationData* m_animationData = nullptr;  // retained
    float m_speedScale = 1.0f;
    KTMovementData* m_movementData = nullptr;  // not retained; held through m_animationData
    KTArmature* m_armature = nullptr;          // not retained
    std::string m_currentMovement;
    KTArray* m_activeTweens = nullptr;  // owned
    bool m_ignoringFrameEvents = false;
    std::deque<FrameEvent> m_frameEvents;
    std::deque<MovementEvent> m_movementEvents;
    std::vector<std::string> m_sequence;
    bool m_inSequence = false;
    bool m_sequenceLoops = false;
    size_t m_sequenceIndex = 0;
    int32_t m_sequenceBlend = -1;
    bool m_delivering = false;  // events are being delivered: nested updates queue only
    KTObject* m_userObject = nullptr;  // retained
    KTObject* m_movementTarget = nullptr;
    MovementEventCallback m_movementCallback = nullptr;
    KTObject* m_frameTarget = nullptr;
    FrameEventCallback m_frameCallback = nullptr;
};

}  // namespace kite::armature
