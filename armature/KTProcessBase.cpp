/*
 * Advances a frame clock and hands each step to handleProgress, where subclasses react. pause and
 * stop both make update return early; resume lifts only a pause, while play lifts both and starts
 * a new span.
 */
#include "armature/KTProcessBase.h"

#include <cmath>

namespace kite::armature {

void KTProcessBase::update(float dt) {
    if (m_complete || m_paused || m_frameCount < 1 || dt > 1.0f) return;
    // An empty span counts as finished at once, which also avoids dividing by zero.
    if (m_spanLength <= 0) {
        m_progress = 1.0f;
        m_framePosition = 0.0f;
    } else {
        m_framePosition += m_speedFactor * (dt / m_frameInterval);
        // With a span of 10, position 9.5 and one frame's step, progress is 1.05 and the position
        // wraps to 0.5.
        m_progress = m_framePosition / static_cast<float>(m_spanLength);
        // The overshoot into the next pass is kept; handleProgress sees progress >= 1.
        m_framePosition = std::fmod(m_framePosition, static_cast<float>(m_spanLength));
    }
    handleProgress();
}

void KTProcessBase::play(int durationTo, int /*durationTween*/, int /*loop*/, int tweenEasing) {
    m_complete = false;
    m_paused = false;
    m_playing = true;
    m_framePosition = 0.0f;
    m_spanLength = durationTo;
    m_easing = tweenEasing;
}

void KTProcessBase::pause() {
    m_paused = true;
    m_playing = false;
}

void KTProcessBase::resume() {
    m_paused = false;
    m_playing = true;
}

void KTProcessBase::stop() {
    m_complete = true;
    m_playing = false;
}

int KTProcessBase::getCurrentFrameIndex() {
    // Truncates: 11 frames at progress 0.58 give index 5.
    m_currentIndex = static_cast<int>(m_progress * static_cast<float>(m_frameCount - 1));
    return m_currentIndex;
}

void KTProcessBase::jumpToFrame(int frameIndex) {
    if (m_phase == kPhaseBlendToLoop) {
        m_phase = kPhaseLoop;
    } else if (m_phase == kPhaseBlendToOnce) {
        m_phase = kPhaseOnce;
    }
    m_currentIndex = frameIndex;
    m_spanLength = m_passLength;
}

}  // namespace kite::armature
