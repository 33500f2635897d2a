#pragma once
// KTProcessBase: the clock of armature animation. It turns elapsed seconds into a fractional
// frame position and a progress through the current span (a blend into a movement, or one
// pass of it), and keeps the phase of the movement: blending in, playing once, looping.
// KTArmatureAnimation (the movement as a whole) and KTTween (one bone's track) derive from it
// and react to the progress in handleProgress.
//
// Time is counted in frames of a fixed 1/60 s, whatever the director's interval; an update
// longer than 1 s is dropped (a stalled frame is not jumped over). Main thread only.

#include <cstdint>

#include "base/KTObject.h"

namespace kite::armature {

// Values of KTProcessBase::getPhase.
enum KTProcessPhase : int32_t {
    kPhaseSingleFrame = -4,  // one pose only
    kPhaseBlendToOnce = -3,  // blending into a movement that plays once
    kPhaseBlendToLoop = -2,  // blending into a looping movement
    kPhaseLoopUnset = -1,    // behaves as a running loop
    kPhaseLoop = 0,
    kPhaseInitial = 1,  // before the first play; behaves as a running loop
    kPhaseOnce = 2,     // playing once past the blend; completes at the end
};

// An easing type that was not given: the movement's easing replaces it; a span whose own easing
// is this value is not interpolated at all.
inline constexpr int kEasingUnset = 10000;
// Seconds per animation frame.
inline constexpr float kArmatureFrameInterval = 1.0f / 60.0f;

class KTProcessBase : public KTObject {
public:
    // Advances the clock by dt seconds and calls handleProgress (see the file comment).
    void update(float dt) override;

    // Starts: clears complete and paused, sets playing, the position to 0, the span to
    // durationTo frames and the default easing. durationTween and loop are for subclasses.
    virtual void play(int durationTo, int durationTween, int loop, int tweenEasing);
    virtual void pause();
    virtual void resume();
    // Complete and not playing; position and progress stay.
    virtual void stop();
    // The integer part of progress x (frameCount - 1), also stored as the current index.
    virtual int getCurrentFrameIndex();
    // Skips a running blend and makes one pass the span.
    virtual void jumpToFrame(int frameIndex);
    // Called after each advance of the clock.
    virtual void handleProgress() {}

    virtual float getSpeedFactor() const { return m_speedFactor; }
    virtual void setSpeedFactor(float factor) { m_speedFactor = factor; }
    virtual bool isPaused() const { return m_paused; }
    virtual void setPaused(bool paused) { m_paused = paused; }
    virtual bool isComplete() const { return m_complete; }
    virtual void setComplete(bool complete) { m_complete = complete; }
    virtual bool isPlaying() const { return m_playing; }
    virtual void setPlaying(bool playing) { m_playing = playing; }
    virtual float getProgress() const { return m_progress; }
    virtual void setProgress(float progress) { m_progress = progress; }
    virtual int getFrameCount() const { return m_frameCount; }
    virtual void setFrameCount(int count) { m_frameCount = count; }
    virtual int getPhase() const { return m_phase; }
    virtual void setPhase(int phase) { m_phase = phase; }
    virtual int getEasing() const { return m_easing; }
    virtual void setEasing(int easing) { m_easing = easing; }

    float getFramePosition() const { return m_framePosition; }
    int getSpanLength() const { return m_spanLength; }
    int getPassLength() const { return m_passLength; }

protected:
    float m_speedFactor = 1.0f;  // frames advanced per 1/60 s
    bool m_paused = true;
    bool m_complete = true;
    bool m_playing = false;
    float m_progress = 0.0f;  // through the current span, 0 to 1 (past 1 for one update)
    int32_t m_frameCount = 0;
    int32_t m_phase = kPhaseInitial;
    int32_t m_easing = 0;      // for key frames whose own easing is linear
    int32_t m_passLength = 0;  // frames of one pass once blended in
    float m_framePosition = 0.0f;
    int32_t m_currentIndex = 0;
    int32_t m_spanLength = 0;
    float m_frameInterval = kArmatureFrameInterval;
};

}  // namespace kite::armature
