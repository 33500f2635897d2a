/*
 * Drives a bone's pose from its track's key frames. play sets up a blend into the track; once that
 * has run out, handleProgress switches to the pass itself and asks updateSpan for the eased
 * percent. updateSpan moves to another pair of keys through setSpan, which fills m_startFrame and
 * m_change, and interpolatePose writes start plus percent times change into the pose. The steps
 * read compact copies of those two frames, so cacheSpan has to follow each change to them.
 */
#include "armature/KTTween.h"

#include <cmath>

#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTTweenEasing.h"
#include "base/KTMacros.h"

namespace kite::armature {

KTTween* KTTween::create(KTBone* bone) {
    auto* tween = new KTTween();
    if (tween->init(bone)) {
        tween->autorelease();
        return tween;
    }
    delete tween;
    return nullptr;
}

KTTween::~KTTween() {
    KT_SAFE_RELEASE(m_startFrame);
    KT_SAFE_RELEASE(m_change);
}

bool KTTween::init(KTBone* bone) {
    KT_SAFE_RELEASE(m_startFrame);
    KT_SAFE_RELEASE(m_change);
    m_startFrame = new KTFrameData();
    m_change = new KTFrameData();
    // Runs after both frames exist, since it reads them and keeps a pointer into m_startFrame.
    cacheSpan();
    m_bone = bone;
    m_pose = bone ? bone->getPose() : nullptr;
    if (m_pose) m_pose->displayIndex = -1;
    KTArmature* armature = bone ? bone->getArmature() : nullptr;
    m_animation = armature ? armature->getAnimation() : nullptr;
    return true;
}

void KTTween::cacheSpan() {
    auto take = [](const KTBaseData& record, float* out) {
        out[0] = record.x;
        out[1] = record.y;
        out[2] = record.skewX;
        out[3] = record.skewY;
        out[4] = record.scaleX;
        out[5] = record.scaleY;
    };
    take(*m_startFrame, m_spanFrom);
    take(*m_change, m_spanDelta);
    m_spanTweens = m_startFrame->isTween;
    m_spanColored = m_change->useColor;
    // This points into m_startFrame's own parameters, so it is taken again whenever that frame is
    // copied over.
    m_spanParams = m_startFrame->easingParams.data();
    m_spanParamCount = m_startFrame->easingParamCount;
}

void KTTween::prefetchSelf() const {
    const auto* self = reinterpret_cast<const char*>(this);
    for (size_t offset = 0; offset < sizeof(KTTween); offset += 64) __builtin_prefetch(self + offset);
    // The object need not start on a 64-byte boundary, so the steps can miss its last line. With
    // 200 bytes starting at address 60, the last step touches 252 while the last byte is at 259,
    // past the boundary at 256.
    __builtin_prefetch(self + sizeof(KTTween) - 1);
}

// Leaves an empty span at frame 0, which no played time falls into, so the next updateSpan
// searches again, starting with key 0.
void KTTween::resetSpan() {
    m_spanFrames = 0;
    m_spanStart = 0;
    m_fromKey = 0;
    m_toKey = 0;
}

void KTTween::play(KTMovementBoneData* track, int durationTo, int durationTween, int loop, int tweenEasing) {
    KTProcessBase::play(durationTo, durationTween, loop, tweenEasing);
    m_phase = loop != 0 ? kPhaseBlendToLoop : kPhaseBlendToOnce;
    resetSpan();
    m_pastLastKey = false;

    KTMovementBoneData* previous = m_track;
    m_track = track;
    // The clock is already running here; without a track, updateSpan hands the progress back
    // unchanged.
    if (!track || !m_pose) return;
    m_frameCount = static_cast<int32_t>(track->duration);

    KTFrameData* firstFrame = track->getFrameData(0);
    if (!firstFrame) return;
    // Set before setSpan compares the two ends: a pose that was hidden would otherwise count as a
    // hidden end, and the blend would start at the first frame instead of moving to it.
    m_pose->displayIndex = firstFrame->displayIndex;
    // The pose holds key-frame values as the files give them (for newer files relative to the
    // set-up pose); the bone adds the set-up pose when it builds its world transform, so the
    // blend below starts from the pose as it is.

    if (m_frameCount == 0 || track->getFrameCount() == 1) {
        m_phase = kPhaseSingleFrame;
        setSpan(durationTo == 0 ? firstFrame : m_pose, firstFrame, true);
        // Clears what an earlier track may have left here; handleProgress does not interpolate
        // while this is kEasingUnset.
        m_spanEasing = 0;
    } else {
        // The fraction is dropped: 25 frames at a scale of 0.5 give a pass of 12.
        m_passLength = static_cast<int32_t>(static_cast<float>(durationTween) * track->scale);
        if (loop != 0 && track->delay != 0.0f) {
            // Start from the pose the track has at fraction 1 - delay of its length.
            KTFrameData* delayed = KTFrameData::create();
            delayed->copy(m_startFrame);
            // A delay of 0.25 samples the track at 0.75. updateSpan loads the key span found
            // there, and the setSpan below then replaces it with the blend towards the sampled
            // values.
            interpolatePose(updateSpan(1.0f - track->delay), delayed);
            setSpan(m_pose, delayed, true);
        } else if (track == previous || durationTo == 0) {
            // Both ends are the same key, so the pose sits on the first frame until the pass
            // starts.
            setSpan(firstFrame, firstFrame, true);
        } else {
            setSpan(m_pose, firstFrame, true);
        }
    }
    // Writes the starting pose at once, without waiting for the next step of the clock.
    interpolatePose(0.0f);
}

void KTTween::playFromFrame(int frameIndex) {
    jumpToFrame(frameIndex);
    resetSpan();
    m_playing = true;
    m_complete = false;
    m_paused = false;
    // A track of one frame has no span to divide: it sits at its start.
    m_progress = m_frameCount > 1 ? static_cast<float>(m_currentIndex) / static_cast<float>(m_frameCount - 1) : 0.0f;
    // Position and progress must agree: frame 10 of a 21-frame track is progress 0.5, which is
    // position 20 in a span length of 40.
    m_framePosition = m_progress * static_cast<float>(m_spanLength);
}

void KTTween::pauseAtFrame(int frameIndex) {
    // playFromFrame clears m_paused, so pause has to come second.
    playFromFrame(frameIndex);
    pause();
}

// A progress of 1 or more ends the current phase. The switch picks the next phase and the value to
// show now; below it, the value is eased for a blend or mapped to a key span for a pass.
void KTTween::handleProgress() {
    float value = m_progress;
    if (value >= 1.0f) {
        switch (m_phase) {
        case kPhaseSingleFrame:
            m_progress = 1.0f;
            m_playing = false;
            value = 1.0f;
            break;
        case kPhaseBlendToOnce: {
            m_phase = kPhaseOnce;
            // Carries the overshoot of the blend into the pass. With a blend of 5 frames, a pass
            // of 20 and progress 1.2, one frame is left over and the pass starts at 0.05.
            const float pass = m_passLength > 0 ? (value - 1.0f) * static_cast<float>(m_spanLength) /
                                                      static_cast<float>(m_passLength)
                                                : 1.0f;
            // An empty pass, or an overshoot longer than the whole pass, finishes the movement in
            // this same step.
            if (m_passLength <= 0 || pass >= 1.0f) {
                m_progress = 1.0f;
                m_complete = true;
                m_playing = false;
                value = 1.0f;
            } else {
                m_spanLength = m_passLength;
                m_framePosition = pass * static_cast<float>(m_passLength);
                m_progress = pass;
                resetSpan();
                value = pass;
            }
            break;
        }
        case kPhaseBlendToLoop: {
            m_phase = kPhaseLoop;
            // The length is kept at 1 or more because it divides the position below.
            m_spanLength = m_passLength < 1 ? 1 : m_passLength;
            const float delay = m_track ? m_track->delay : 0.0f;
            if (delay != 0.0f) {
                // This is the fraction that play blended towards, so the loop takes over without a
                // jump: a delay of 0.25 in 40 frames starts at position 30.
                m_framePosition = (1.0f - delay) * static_cast<float>(m_spanLength);
                m_progress = m_framePosition / static_cast<float>(m_spanLength);
            } else {
                m_framePosition = 0.0f;
                m_progress = 0.0f;
            }
            resetSpan();
            value = m_progress;
            break;
        }
        case kPhaseOnce:
            m_progress = 1.0f;
            m_complete = true;
            m_playing = false;
            value = 1.0f;
            break;
        default:
            // Only the position wraps here, for instance from 41.5 to 1.5 in 40 frames. The value
            // keeps its 1 or more for this step, so without a delay updateSpan still sees the end
            // of the pass before the next one begins.
            if (m_spanLength > 0) m_framePosition = std::fmod(m_framePosition, static_cast<float>(m_spanLength));
            // The span indices stay, so the search continues from the last span.
            m_spanFrames = 0;
            m_spanStart = 0;
            break;
        }
    }

    // The sine turns a blend progress of 0.5 into about 0.71 and flattens out towards 1.
    if (value < 1.0f && m_phase < 0) {
        // Still blending in: ease out of the previous pose.
        value = static_cast<float>(std::sin(static_cast<double>(value) * 3.14159265358979323846 / 2.0));
        m_progress = value;
    } else if (m_phase >= 0) {
        value = updateSpan(value);
    }
    if (m_spanEasing != kEasingUnset) interpolatePose(value);
}

float KTTween::updateSpan(float p) {
    if (!m_track) return p;
    const int frames = m_track->getFrameCount();
    if (frames == 0) return p;
    // Tracks with a delay wrap past the end: 1.25 becomes 0.25. The others keep the larger value
    // and reach the last-key case below.
    if (p > 1.0f && m_track->delay != 0.0f) p = std::fmod(p, 1.0f);
    const float playedTime = static_cast<float>(m_frameCount - 1) * p;

    // The span includes its first frame and excludes its last, so a time exactly on the next key
    // starts a new search.
    if (playedTime < static_cast<float>(m_spanStart) || playedTime >= static_cast<float>(m_spanStart + m_spanFrames)) {
        KTFrameData* first = m_track->getFrameData(0);
        KTFrameData* last = m_track->getFrameData(frames - 1);
        if (playedTime < static_cast<float>(first->frameIndex)) {
            setSpan(first, first, true);
            return m_progress;
        }
        if (playedTime >= static_cast<float>(last->frameIndex)) {
            if (m_pastLastKey) {
                setSpan(last, last, true);
                return m_progress;
            }
            // The first step past the last key still goes through the search, so that key is
            // entered and its event queued; later steps just hold it above.
            m_pastLastKey = true;
        } else {
            m_pastLastKey = false;
        }

        KTFrameData* from = nullptr;
        KTFrameData* to = nullptr;
        // Key frames out of order (damaged files) must not keep the search going for ever.
        for (int steps = 0; steps <= 2 * frames + 1; ++steps) {
            // The search moves one key at a time so that passed keys can queue their events, while
            // setSpan enters only the key it stops at. With keys at 0, 10, 20 and 30, going from
            // the first span to time 25 passes 10 and stops at 20.
            m_fromKey = m_toKey;
            if (m_fromKey < 0 || m_fromKey >= frames) m_fromKey = 0;
            from = m_track->getFrameData(m_fromKey);
            m_spanStart = from->frameIndex;
            m_toKey = m_fromKey + 1;
            if (m_toKey >= frames) m_toKey = 0;
            to = m_track->getFrameData(m_toKey);
            if (!from->eventName.empty() && m_animation && !m_animation->isIgnoringFrameEvents()) {
                m_animation->queueFrameEvent(m_bone, from->eventName, from->frameIndex, static_cast<int>(playedTime));
            }
            // After the last key, toKey has wrapped to 0 and the range test below cannot hold, so
            // the last key needs its own way out.
            if (playedTime == static_cast<float>(from->frameIndex) || (m_pastLastKey && m_fromKey == frames - 1)) break;
            if (!(playedTime < static_cast<float>(from->frameIndex) || playedTime >= static_cast<float>(to->frameIndex))) {
                break;
            }
        }
        m_spanFrames = to->frameIndex - from->frameIndex;
        m_spanEasing = from->tweenEasing;
        setSpan(from, to, false);
    }

    // Time 25 in a span of 10 frames starting at 20 gives 0.5. A length of 0 occurs when both keys
    // share a frame index, as with a single key, and must not divide.
    const float t = m_spanFrames == 0
                        ? 0.0f
                        : (playedTime - static_cast<float>(m_spanStart)) / static_cast<float>(m_spanFrames);
    // The key's own easing comes first; 0 falls back to the easing of the whole movement.
    const int type = m_spanEasing != 0 ? m_spanEasing : m_easing;
    if (type == 0 || type == kEasingUnset || m_pastLastKey) return t;
    return TweenEasing::apply(type, m_spanParams, m_spanParamCount, t);
}

void KTTween::setSpan(KTFrameData* fromFrame, KTFrameData* toFrame, bool limit) {
    // A hidden end has no place worth moving from or to, so the visible frame becomes the start
    // and the change is taken between one frame and itself.
    if (fromFrame->displayIndex < 0 && toFrame->displayIndex >= 0) {
        m_startFrame->copy(toFrame);
        m_change->subtract(toFrame, toFrame, limit);
    } else if (toFrame->displayIndex < 0 && fromFrame->displayIndex >= 0) {
        m_startFrame->copy(fromFrame);
        m_change->subtract(toFrame, toFrame, limit);
    } else {
        m_startFrame->copy(fromFrame);
        m_change->subtract(fromFrame, toFrame, limit);
    }
    cacheSpan();
    if (!fromFrame->isTween && m_pose && fromFrame != m_pose) {
        m_pose->copy(fromFrame);
        // The copy brings in the key's cleared tween flag. Left that way, a later blend starting
        // from the pose would be held at its start by interpolatePose.
        m_pose->isTween = true;
    }
    enterKeyFrame(fromFrame);
}

KTFrameData* KTTween::interpolatePose(float p, KTFrameData* node) {
    if (!node) node = m_pose;
    if (!node) return nullptr;
    // A key that does not tween holds its own values until the next key is entered.
    if (!m_spanTweens) p = 0.0f;
    node->x = m_spanFrom[0] + p * m_spanDelta[0];
    node->y = m_spanFrom[1] + p * m_spanDelta[1];
    node->skewX = m_spanFrom[2] + p * m_spanDelta[2];
    node->skewY = m_spanFrom[3] + p * m_spanDelta[3];
    node->scaleX = m_spanFrom[4] + p * m_spanDelta[4];
    node->scaleY = m_spanFrom[5] + p * m_spanDelta[5];
    if (m_bone) m_bone->setTransformDirty(true);
    if (m_spanColored) interpolateColor(p, node);
    return node;
}

// Colours are read from the working frames, as the compact copies leave them out. The cast drops
// the fraction: alpha 255 with a change of -255 at 0.5 gives 127.
void KTTween::interpolateColor(float p, KTFrameData* node) {
    node->a = static_cast<int32_t>(static_cast<float>(m_startFrame->a) + p * static_cast<float>(m_change->a));
    node->r = static_cast<int32_t>(static_cast<float>(m_startFrame->r) + p * static_cast<float>(m_change->r));
    node->g = static_cast<int32_t>(static_cast<float>(m_startFrame->g) + p * static_cast<float>(m_change->g));
    node->b = static_cast<int32_t>(static_cast<float>(m_startFrame->b) + p * static_cast<float>(m_change->b));
    if (m_bone) m_bone->updateColor();
}

void KTTween::enterKeyFrame(KTFrameData* frame) {
    if (!frame || !m_bone) return;
    KTDisplayManager* displays = m_bone->getDisplayManager();
    // A forced display stays as it is, while the key's z order, blend and nested movement still
    // apply.
    if (displays && !displays->isForced()) displays->changeDisplay(frame->displayIndex, false);
    if (m_pose) m_pose->zOrder = frame->zOrder;
    m_bone->updateZOrder();
    m_bone->setBlendFunc(frame->blendFunc);
    KTArmature* child = m_bone->getChildArmature();
    if (child && !frame->movementName.empty() && child->getAnimation()) {
        child->getAnimation()->play(frame->movementName, -1, -1, -1, kEasingUnset);
    }
}

}  // namespace kite::armature
