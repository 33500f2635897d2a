/*
 * Resolves a movement by name, starts the tweens of the bones that have frames in it, and steps
 * those tweens along with the inherited process clock. play fills m_activeTweens and sets the
 * phase, span and speed; handleProgress then moves the phase from blending to running and on to
 * completion or another pass. Both tweens and phase changes put events in queues, which update
 * empties after the stepping is done. Lists of movements run through the same play call, with each
 * completion asking for the next name. Animation data must be set before a movement can be found.
 */
#include "armature/KTArmatureAnimation.h"

#include <cmath>

#include "armature/KTArmature.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTTween.h"
#include "base/KTMacros.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTLog.h"
#include "base/KTString.h"

namespace kite::armature {

namespace {

// Calls fn for every bone of the armature, in the bone dictionary's order.
template <typename Fn>
void forEachBone(KTArmature* armature, Fn fn) {
    // A missing armature means there are no bones to visit, so callers need no check of their own
    // for this walk.
    if (!armature) return;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(armature->getBoneDictionary(), element) { fn(static_cast<KTBone*>(element->getObject())); }
}

// Calls fn for each entry of the list. The cast is unchecked, so the list must hold tweens, as the
// one filled by play does.
template <typename Fn>
void forEachTween(KTArray* tweens, Fn fn) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(tweens, object) { fn(static_cast<KTTween*>(object)); }
}

}  // namespace

// Returns an autoreleased animation, so the caller must retain it to keep it. If init fails, the
// half-made object is deleted and null comes back.
KTArmatureAnimation* KTArmatureAnimation::create(KTArmature* armature) {
    auto* animation = new KTArmatureAnimation();
    if (animation->init(armature)) {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

KTArmatureAnimation::~KTArmatureAnimation() {
    KT_SAFE_RELEASE(m_activeTweens);
    KT_SAFE_RELEASE(m_animationData);
    KT_SAFE_RELEASE(m_userObject);
}

// The old list is released first, so a second init does not leak it. The new one comes
// autoreleased from create and needs the retain to outlive the current pool.
bool KTArmatureAnimation::init(KTArmature* armature) {
    m_armature = armature;
    KT_SAFE_RELEASE(m_activeTweens);
    m_activeTweens = KTArray::create();
    m_activeTweens->retain();
    return true;
}

void KTArmatureAnimation::setSpeedScale(float scale) {
    // An unchanged scale ends here, which also keeps the call from walking down through nested
    // armatures again.
    if (scale == m_speedScale) return;
    m_speedScale = scale;
    // With a caller's scale of 2 and a movement scale of 0.5 the factor is 1. m_speedScale keeps
    // the 2, so the next movement can be combined with it afresh.
    m_speedFactor = m_movementData ? scale * m_movementData->scale : scale;
    const float factor = m_speedFactor;
    forEachBone(m_armature, [factor](KTBone* bone) {
        bone->getTween()->setSpeedFactor(factor);
        // The child receives the combined factor as its own speed scale and multiplies it by the
        // scale of the movement it is playing.
        if (KTArmature* child = bone->getChildArmature()) child->getAnimation()->setSpeedScale(factor);
    });
}

// Looks the movement up before changing any state, so an unknown name leaves the current movement
// running. It then fills in defaults, starts the process clock, and starts or stops each bone's
// tween.
void KTArmatureAnimation::play(const std::string& name, int durationTo, int durationTween, int loop, int tweenEasing) {
    KTMovementData* movement = m_animationData ? m_animationData->getMovement(name) : nullptr;
    if (!movement) {
        engineLog("KTArmatureAnimation: \"%s\" has no movement \"%s\"",
                  m_armature ? m_armature->getName().c_str() : "", name.c_str());
        return;
    }
    m_movementData = movement;
    m_frameCount = movement->duration;
    m_currentMovement = name;
    m_speedFactor = m_speedScale * movement->scale;

    // The -1 defaults must be resolved before the zero test, because the movement's own
    // durationTween may be 0, meaning its natural length. For a movement of 30 frames with
    // durationTween 0, passing -1 gives first 0 and then 30.
    if (durationTo == -1) durationTo = movement->durationTo;
    if (durationTween == -1) durationTween = movement->durationTween;
    if (durationTween == 0) durationTween = movement->duration;
    if (tweenEasing == kEasingUnset) tweenEasing = movement->tweenEasing;
    if (loop < 0) loop = movement->loop ? 1 : 0;

    // A direct play ends a running sequence. playNextInSequence sets the flag again after its own
    // call.
    m_inSequence = false;
    KTProcessBase::play(durationTo, durationTween, loop, tweenEasing);
    if (m_frameCount == 0) {
        // A movement of zero duration has no pass to run after the blend, so it goes straight to
        // the phase that completes when progress reaches 1.
        m_phase = kPhaseSingleFrame;
    } else {
        // The pass length is kept aside while the blend runs; handleProgress makes it the span
        // once the blend is over.
        m_passLength = durationTween;
        m_phase = loop != 0 ? kPhaseBlendToLoop : kPhaseBlendToOnce;
    }

    // The list is emptied before it is refilled, so tweens of the previous movement that have no
    // frames in this one are no longer stepped.
    m_activeTweens->removeAllObjects();
    const float factor = m_speedFactor;
    forEachBone(m_armature, [&](KTBone* bone) {
        KTMovementBoneData* track = movement->getTrack(bone->getName());
        KTTween* tween = bone->getTween();
        if (track && track->getFrameCount() > 0) {
            m_activeTweens->addObject(tween);
            // The track takes the movement's length before its tween starts on it.
            track->duration = static_cast<float>(movement->duration);
            tween->play(track, durationTo, durationTween, loop, tweenEasing);
            tween->setSpeedFactor(factor);
            if (KTArmature* child = bone->getChildArmature()) child->getAnimation()->setSpeedScale(factor);
        } else if (!bone->isIgnoringMissingTrack()) {
            bone->getDisplayManager()->changeDisplay(-1, false);
            tween->stop();
        }
    });
    // A zero-length step applies the new movement at once instead of at the next frame. It can
    // re-enter update when play was called from a receiver; m_delivering covers that case.
    if (m_armature) m_armature->update(0.0f);
}

void KTArmatureAnimation::playByIndex(int index, int durationTo, int durationTween, int loop, int tweenEasing) {
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (!m_animationData || index < 0 || index >= static_cast<int>(m_animationData->movementNames.size())) {
        engineLog("KTArmatureAnimation: no movement at index %d", index);
        return;
    }
    play(m_animationData->movementNames[static_cast<size_t>(index)], durationTo, durationTween, loop, tweenEasing);
}

void KTArmatureAnimation::playSequence(const std::vector<std::string>& names, int durationTo, bool loop) {
    if (names.empty()) {
        engineLog("KTArmatureAnimation: an empty movement list plays nothing");
        return;
    }
    m_sequence = names;
    m_sequenceLoops = loop;
    // The same blend length is used for each movement in the list; -1 lets each one use its own
    // durationTo.
    m_sequenceBlend = durationTo;
    m_inSequence = true;
    m_sequenceIndex = 0;
    playNextInSequence();
}

// Translates indexes to names first and starts afterwards, so one bad index rejects the whole list
// and leaves the current movement and sequence untouched.
void KTArmatureAnimation::playSequenceByIndex(const std::vector<int>& indexes, int durationTo, bool loop) {
    std::vector<std::string> names;
    for (int index : indexes) {
        if (!m_animationData || index < 0 || index >= static_cast<int>(m_animationData->movementNames.size())) {
            engineLog("KTArmatureAnimation: no movement at index %d; the list is not played", index);
            return;
        }
        names.push_back(m_animationData->movementNames[static_cast<size_t>(index)]);
    }
    playSequence(names, durationTo, loop);
}

void KTArmatureAnimation::playSequenceArray(KTArray* names, int durationTo, bool loop) {
    std::vector<std::string> list;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(names, object) {
        // Entries of another type are skipped, unlike a bad index in playSequenceByIndex, which
        // rejects the list. If nothing remains, playSequence logs it and plays nothing.
        if (auto* text = dynamic_cast<KTString*>(object)) list.emplace_back(text->getCString());
    }
    playSequence(list, durationTo, loop);
}

void KTArmatureAnimation::playSequenceIndexArray(KTArray* indexes, int durationTo, bool loop) {
    std::vector<int> list;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(indexes, object) {
        // Objects that are not KTInteger are dropped here; the remaining values are range-checked
        // by playSequenceByIndex.
        if (auto* number = dynamic_cast<KTInteger*>(object)) list.push_back(number->getValue());
    }
    playSequenceByIndex(list, durationTo, loop);
}

// Starts the name at m_sequenceIndex and moves the index on. For three names the index reaches 3
// after the last one starts: a looping list wraps to 0, while a list played once returns early at
// the next completion.
void KTArmatureAnimation::playNextInSequence() {
    if (!m_inSequence || m_sequence.empty()) return;
    if (!m_sequenceLoops && m_sequenceIndex >= m_sequence.size()) return;
    if (m_sequenceIndex >= m_sequence.size()) m_sequenceIndex = 0;
    // A copy keeps the name valid even if m_sequence is replaced while play runs.
    const std::string name = m_sequence[m_sequenceIndex];
    ++m_sequenceIndex;
    if (m_sequenceLoops && m_sequenceIndex >= m_sequence.size()) m_sequenceIndex = 0;
    // Loop must be 0 here, because only a movement that completes asks for the next name; a
    // looping one would hold the sequence forever.
    play(name, m_sequenceBlend, -1, 0, kEasingUnset);
    // play has just cleared the flag, and without it the next completion would stop the sequence.
    m_inSequence = true;
}

void KTArmatureAnimation::playFromFrame(int frameIndex) {
    if (!m_movementData || frameIndex < 0 || frameIndex >= m_movementData->duration) return;
    // Frame events stay off until the jump has been applied, since tweens can query this flag.
    m_ignoringFrameEvents = true;
    m_playing = true;
    m_paused = false;
    m_complete = false;
    jumpToFrame(frameIndex);
    const int duration = m_movementData->duration;
    // Progress runs over duration - 1 steps, so the last frame gives 1. With duration 11 and
    // m_currentIndex 5 it is 0.5, and a span of 20 then gives position 10. A one-frame movement
    // would divide by zero and gets 0 instead.
    m_progress = duration > 1 ? static_cast<float>(m_currentIndex) / static_cast<float>(duration - 1) : 0.0f;
    m_framePosition = m_progress * static_cast<float>(m_spanLength);
    forEachTween(m_activeTweens, [frameIndex](KTTween* tween) { tween->playFromFrame(frameIndex); });
    if (m_armature) m_armature->update(0.0f);
    m_ignoringFrameEvents = false;
}

// The pause has to follow the jump, which clears m_paused. A frame outside the movement skips the
// jump but still pauses.
void KTArmatureAnimation::pauseAtFrame(int frameIndex) {
    playFromFrame(frameIndex);
    pause();
}

void KTArmatureAnimation::setUserObject(KTObject* object) {
    if (object == m_userObject) return;
    // Retaining first matters when the old object holds the last reference to the new one.
    KT_SAFE_RETAIN(object);
    KT_SAFE_RELEASE(m_userObject);
    m_userObject = object;
}

void KTArmatureAnimation::setAnimationData(KTAnimationData* data) {
    if (data == m_animationData) return;
    KT_SAFE_RETAIN(data);
    KT_SAFE_RELEASE(m_animationData);
    m_animationData = data;
    // The movement belongs to the old data, which may just have been freed. Until the next play,
    // playFromFrame does nothing.
    m_movementData = nullptr;
}

void KTArmatureAnimation::pause() {
    forEachTween(m_activeTweens, [](KTTween* tween) { tween->pause(); });
    KTProcessBase::pause();
}

void KTArmatureAnimation::resume() {
    forEachTween(m_activeTweens, [](KTTween* tween) { tween->resume(); });
    KTProcessBase::resume();
}

void KTArmatureAnimation::stop() {
    forEachTween(m_activeTweens, [](KTTween* tween) { tween->stop(); });
    // The tweens are stopped while still listed; emptying the list afterwards means later updates
    // step none of them.
    m_activeTweens->removeAllObjects();
    KTProcessBase::stop();
}

// Advances the clock, then the tweens, then delivers what they queued, frame events before
// movement events. A nested call made by a receiver still steps but leaves delivery to the outer
// call.
void KTArmatureAnimation::update(float dt) {
    KTProcessBase::update(dt);
    stepTweens(dt);
    if (m_delivering) return;

    // A receiver may release the armature (and with it this animation) or play another
    // movement: both stay alive until delivery ends, and only the events queued before it
    // began are delivered now.
    KTArmature* armature = m_armature;
    if (armature) armature->retain();
    retain();
    m_delivering = true;
    size_t frameEvents = m_frameEvents.size();
    size_t movementEvents = m_movementEvents.size();
    while (frameEvents-- > 0 && !m_frameEvents.empty()) {
        // The event is copied and removed before the call, because the receiver may add to the
        // queue. If the receiver was cleared meanwhile, the event is dropped.
        const FrameEvent event = m_frameEvents.front();
        m_frameEvents.pop_front();
        if (!m_frameTarget || !m_frameCallback) continue;
        m_ignoringFrameEvents = true;
        (m_frameTarget->*m_frameCallback)(event.bone, event.name.c_str(), event.originFrameIndex,
                                          event.currentFrameIndex);
        m_ignoringFrameEvents = false;
    }
    while (movementEvents-- > 0 && !m_movementEvents.empty()) {
        const MovementEvent event = m_movementEvents.front();
        m_movementEvents.pop_front();
        if (m_movementTarget && m_movementCallback) {
            (m_movementTarget->*m_movementCallback)(armature, event.type, event.movementName.c_str());
        }
    }
    m_delivering = false;
    release();
    if (armature) armature->release();
}

void KTArmatureAnimation::stepTweens(float dt) {
    if (!m_activeTweens || m_activeTweens->data->num == 0) return;
    // The armature has requested the tweens' and bones' lines before it updates.
    KTObject** const first = m_activeTweens->data->arr;
    const uint32_t count = m_activeTweens->data->num;
    for (uint32_t i = 0; i < count; ++i) static_cast<KTTween*>(first[i])->update(dt);
}

// Acts when progress has reached 1, carrying any overshoot into the next phase so that long time
// steps lose no frames.
void KTArmatureAnimation::handleProgress() {
    const float p = m_progress;
    if (p < 1.0f) return;
    switch (m_phase) {
    case kPhaseSingleFrame:
    case kPhaseOnce:
        m_progress = 1.0f;
        m_complete = true;
        m_playing = false;
        // The event copies m_currentMovement, so it must be queued before the next play replaces
        // that name.
        queueMovementEvent(kMovementComplete);
        playNextInSequence();
        break;
    case kPhaseBlendToOnce:
        m_phase = kPhaseOnce;
        // With progress 1.2 over a blend span of 10, 2 frames are left over; in a pass of 40 that
        // is progress 0.05.
        m_framePosition = (p - 1.0f) * static_cast<float>(m_spanLength);
        m_progress = m_passLength > 0 ? m_framePosition / static_cast<float>(m_passLength) : 1.0f;
        // If the overshoot already covers the pass, no start event is queued. The phase is now
        // kPhaseOnce, so the next call with this progress completes the movement.
        if (m_progress < 1.0f) {
            m_spanLength = m_passLength;
            queueMovementEvent(kMovementStart);
        }
        break;
    case kPhaseBlendToLoop:
        m_phase = kPhaseLoop;
        // Keeps the fraction past the blend: progress 1.2 becomes 0.2, and position 12 in a span
        // of 10 becomes 2. The zero test avoids fmod by zero, which yields NaN.
        m_progress = std::fmod(p, 1.0f);
        m_framePosition = m_spanLength != 0 ? std::fmod(m_framePosition, static_cast<float>(m_spanLength)) : 0.0f;
        // A looping span is at least 1, so later wrapping has a nonzero divisor.
        m_spanLength = m_passLength < 1 ? 1 : m_passLength;
        queueMovementEvent(kMovementStart);
        break;
    default:
        // Wraps the position into the pass, so 43 in a span of 40 continues at 3.
        if (m_spanLength > 0) m_framePosition = std::fmod(m_framePosition, static_cast<float>(m_spanLength));
        queueMovementEvent(kMovementLoopComplete);
        break;
    }
}

void KTArmatureAnimation::setMovementEventCallback(KTObject* target, MovementEventCallback callback) {
    m_movementTarget = target;
    m_movementCallback = callback;
}

void KTArmatureAnimation::setFrameEventCallback(KTObject* target, FrameEventCallback callback) {
    m_frameTarget = target;
    m_frameCallback = callback;
}

void KTArmatureAnimation::queueFrameEvent(KTBone* bone, const std::string& name, int originFrameIndex,
                                          int currentFrameIndex) {
    // Without a complete receiver nothing is stored, so a receiver set later does not get earlier
    // events.
    if (!m_frameTarget || !m_frameCallback) return;
    m_frameEvents.push_back(FrameEvent{bone, name, originFrameIndex, currentFrameIndex});
}

void KTArmatureAnimation::queueMovementEvent(int type) {
    if (!m_movementTarget || !m_movementCallback) return;
    // The name is stored by value, so delivery reports the movement that caused the event even
    // after another has started.
    m_movementEvents.push_back(MovementEvent{type, m_currentMovement});
}

int KTArmatureAnimation::getMovementCount() const {
    return m_animationData ? m_animationData->getMovementCount() : 0;
}

}  // namespace kite::armature
