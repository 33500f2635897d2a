/*
 * Adds the sounding voices as floats into one accumulator, a block at a time, then rounds the
 * clamped sums into 16-bit samples. A start call fills a voice, mix() moves its position along and
 * clears its active flag at the end, and a later startEffect() drops the sample data it still
 * holds. Nothing here takes a lock, so the caller has to keep control calls and mix() apart.
 */
#include "platform/linux/KTSoundMixer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kite {

namespace {
float clampGain(float v) { return v > 0.f ? std::min(v, 1.f) : 0.f; }  // NaN gives 0
}  // namespace

// Any channel count but 1 becomes stereo. The accumulator has room for two channels either way, so
// a full block fits in both cases.
KTSoundMixer::KTSoundMixer(int rate, int channels)
    : m_rate(rate), m_channels(channels == 1 ? 1 : 2), m_accumulator(static_cast<size_t>(kBlockFrames) * 2) {}

KTSoundMixer::Voice* KTSoundMixer::findEffect(uint32_t soundId) {
    // 0 is what a refused start returns, so it matches no voice.
    if (soundId == 0) return nullptr;
    for (Voice& v : m_effects) {
        if (v.active && v.id == soundId) return &v;
    }
    return nullptr;
}

const KTSoundMixer::Voice* KTSoundMixer::findEffect(uint32_t soundId) const {
    return const_cast<KTSoundMixer*>(this)->findEffect(soundId);
}

void KTSoundMixer::releaseFinished() {
    for (Voice& v : m_effects) {
        // mixBlock() only clears the active flag, since dropping the last reference there could
        // free memory on the audio thread. The reference goes here instead.
        if (!v.active) v.pcm.reset();
    }
    if (!m_music.active) m_music.pcm.reset();
}

uint32_t KTSoundMixer::startEffect(std::shared_ptr<const KTSoundPCM> pcm, bool loop) {
    releaseFinished();
    // Empty sounds must not become voices: a looping one with no frames would keep mixVoice() from
    // ever advancing.
    if (!pcm || pcm->frames() == 0) return 0;
    Voice* slot = nullptr;
    for (Voice& v : m_effects) {
        if (!v.active) {
            slot = &v;
            break;
        }
    }
    if (!slot) {
        slot = &m_effects[0];
        for (Voice& v : m_effects) {
            // Start order decides, not how much is left to play, so a long loop started first is
            // replaced first, even while paused.
            if (v.order < slot->order) slot = &v;
        }
    }
    // The counter wraps from 4294967295 to 0, which means "not started", so it moves on to 1.
    if (++m_lastId == 0) m_lastId = 1;
    *slot = Voice{};
    slot->pcm = std::move(pcm);
    slot->id = m_lastId;
    slot->order = ++m_order;
    slot->loop = loop;
    slot->active = true;
    return slot->id;
}

void KTSoundMixer::pauseEffect(uint32_t soundId) {
    if (Voice* v = findEffect(soundId)) v->paused = true;
}

void KTSoundMixer::resumeEffect(uint32_t soundId) {
    if (Voice* v = findEffect(soundId)) v->paused = false;
}

void KTSoundMixer::stopEffect(uint32_t soundId) {
    if (Voice* v = findEffect(soundId)) {
        v->active = false;
        v->pcm.reset();
    }
}

void KTSoundMixer::pauseAllEffects() {
    for (Voice& v : m_effects) {
        if (v.active) v.paused = true;
    }
}

void KTSoundMixer::resumeAllEffects() {
    // Clearing the flag on idle slots too does no harm, as startEffect() resets the whole slot.
    for (Voice& v : m_effects) v.paused = false;
}

void KTSoundMixer::stopAllEffects() {
    for (Voice& v : m_effects) {
        v.active = false;
        v.pcm.reset();
    }
}

bool KTSoundMixer::isEffectActive(uint32_t soundId) const { return findEffect(soundId) != nullptr; }

int KTSoundMixer::activeEffectCount() const {
    return static_cast<int>(std::count_if(std::begin(m_effects), std::end(m_effects),
                                          [](const Voice& v) { return v.active; }));
}

void KTSoundMixer::startMusic(std::shared_ptr<const KTSoundPCM> pcm, bool loop) {
    // The old music goes first, so a null or empty sound leaves no music playing.
    m_music = Voice{};
    if (!pcm || pcm->frames() == 0) return;
    m_music.pcm = std::move(pcm);
    m_music.loop = loop;
    m_music.active = true;
}

void KTSoundMixer::stopMusic() { m_music = Voice{}; }

void KTSoundMixer::pauseMusic() {
    if (m_music.active) m_music.paused = true;
}

void KTSoundMixer::resumeMusic() { m_music.paused = false; }

void KTSoundMixer::setEffectsVolume(float volume) { m_effectsVolume = clampGain(volume); }

void KTSoundMixer::setMusicVolume(float volume) { m_musicVolume = clampGain(volume); }

void KTSoundMixer::setStartObserver(StartObserver observer, void* context) {
    m_observer = observer;
    m_observerContext = context;
}

bool KTSoundMixer::mixVoice(Voice& voice, float gain, float* acc, int frames) {
    const KTSoundPCM& pcm = *voice.pcm;
    const size_t total = pcm.frames();
    const int16_t* src = pcm.samples.data();
    const float scale = gain;
    int done = 0;
    while (done < frames) {
        // A sound of 1500 frames mixed in blocks of 1024 gives 1024 frames, then 476. A loop then
        // goes on from frame 0 for the other 548 frames of the second block; otherwise the voice
        // ends there.
        if (voice.position >= total) {
            if (!voice.loop) return false;
            voice.position = 0;
        }
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames - done), total - voice.position));
        const int16_t* in = src + voice.position * static_cast<size_t>(pcm.channels);
        float* o = acc + static_cast<size_t>(done) * m_channels;
        if (pcm.channels == m_channels) {
            for (int i = 0; i < n * m_channels; ++i) o[i] += in[i] * scale;
        } else if (pcm.channels == 1) {  // mono into stereo
            for (int i = 0; i < n; ++i) {
                const float s = in[i] * scale;
                o[2 * i] += s;
                o[2 * i + 1] += s;
            }
        } else {  // stereo into mono
            // The two sides are averaged, so 20000 and 10000 give 15000 before the gain.
            for (int i = 0; i < n; ++i) o[i] += (in[2 * i] + in[2 * i + 1]) * 0.5f * scale;
        }
        voice.position += static_cast<size_t>(n);
        done += n;
    }
    // A sound that ends exactly with the block is reported as ended now, not one block later.
    if (voice.position >= total && !voice.loop) return false;
    return true;
}

// The output's callback rests on this answer. Volumes are not looked at: a voice playing at gain 0
// still counts as sounding.
bool KTSoundMixer::isQuiet() const {
    if (m_music.active && !m_music.paused) return false;
    return std::none_of(std::begin(m_effects), std::end(m_effects), [](const Voice& v) { return v.active && !v.paused; });
}

void KTSoundMixer::mixBlock(int16_t* out, int frames) {
    float* acc = m_accumulator.data();
    const int samples = frames * m_channels;
    std::fill(acc, acc + samples, 0.f);

    uint32_t startedIds[kMaxEffectVoices];
    int started = 0;
    for (Voice& v : m_effects) {
        // A paused voice is skipped with its position kept, so it resumes where it stopped.
        if (!v.active || v.paused) continue;
        if (!v.started) {
            v.started = true;
            startedIds[started++] = v.id;
        }
        if (!mixVoice(v, m_effectsVolume, acc, frames)) v.active = false;
    }
    if (m_music.active && !m_music.paused) {
        if (!mixVoice(m_music, m_musicVolume, acc, frames)) m_music.active = false;
    }

    for (int i = 0; i < samples; ++i) {
        // Clamping comes before the conversion: two voices at 30000 sum to 60000, which becomes
        // 32767 instead of overflowing the 16-bit sample.
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(acc[i], -32768.f, 32767.f)));
    }
    // Observers run after the block is written, once for each effect first mixed in it.
    if (m_observer) {
        for (int i = 0; i < started; ++i) m_observer(startedIds[i], m_observerContext);
    }
}

void KTSoundMixer::mix(int16_t* out, int frames) {
    while (frames > 0) {
        // The accumulator holds one block, so 2500 frames are mixed as 1024, 1024 and 452.
        const int n = std::min(frames, kBlockFrames);
        mixBlock(out, n);
        out += static_cast<size_t>(n) * m_channels;
        frames -= n;
    }
}

}  // namespace kite
