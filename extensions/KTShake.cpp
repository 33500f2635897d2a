/*
 * Shakes a node by adding a random offset to its position, redrawn on updates at an optional
 * limited rate. The offset last applied is remembered and taken back before the next one, on stop
 * and on a restart, so the node's own position survives.
 */
#include "extensions/KTShake.h"

#include <cstdlib>

#include "actions/KTActionCopy.h"
#include "scene/KTNode.h"

namespace kite {

namespace {

// One draw of the process-wide C generator in [0, 1), shared with the game's other
// random choices.
float randomUnit() { return static_cast<float>(std::rand()) * (1.0f / 2147483648.0f); }

}  // namespace

KTShake* KTShake::createWithFrequency(float duration, const KTPoint& strength, bool dampening, int frequency) {
    auto* shake = new KTShake();
    shake->initWithDuration(duration, strength, dampening, frequency);
    shake->autorelease();
    return shake;
}

KTShake* KTShake::create(float duration, const KTPoint& strength, bool dampening) {
    return createWithFrequency(duration, strength, dampening, 0);
}

bool KTShake::initWithDuration(float duration, const KTPoint& strength, bool dampening, int frequency) {
    KTActionInterval::initWithDuration(duration);
    m_initialStrength = strength;
    m_strength = strength;
    m_dampening = dampening;
    m_frequency = frequency > 0 ? frequency : 0;
    // Measured on the scale of update()'s t, not in seconds: a frequency of 4 gives 0.25. Zero
    // means a new offset on every update.
    m_interval = m_frequency > 0 ? 1.0f / static_cast<float>(m_frequency) : 0.0f;
    return true;
}

KTObject* KTShake::copyWithZone(CopyZone* zone) {
    auto* copy = detail::copyTarget<KTShake>(zone);
    detail::copyIntervalBase(this, copy);
    // Passes the initial strength, because dampening may already have shrunk m_strength.
    copy->initWithDuration(m_duration, m_initialStrength, m_dampening, m_frequency);
    return copy;
}

void KTShake::startWithTarget(KTNode* target) {
    // A restart on the same target without a stop would otherwise leave the old offset in its
    // position.
    if (target && target == m_target) target->setPosition(target->getPosition() - m_lastOffset);
    KTActionInterval::startWithTarget(target);
    m_strength = m_initialStrength;
    m_lastOffset = pointZero;
    m_nextShake = 0.0f;
}

void KTShake::update(float t) {
    if (!m_target) return;
    if (m_interval != 0.0f) {
        if (m_nextShake > t) return;
        // Advances one interval per draw, even when t has jumped past several.
        m_nextShake += m_interval;
    }
    // Scaled from the initial strength so that the decay does not compound: 10 becomes 7.5 at t =
    // 0.25.
    if (m_dampening) m_strength = m_initialStrength * (1.0f - t);

    // x is drawn first.
    const float rx = randomUnit();
    const float ry = randomUnit();
    // Maps [0, 1) to [-strength, strength): strength 10 with a draw of 0.75 gives 5.
    const KTPoint offset(m_strength.x * rx * 2.0f - m_strength.x, m_strength.y * ry * 2.0f - m_strength.y);
    // Works from the current position, so movement by other actions is kept.
    m_target->setPosition(m_target->getPosition() - m_lastOffset + offset);
    m_lastOffset = offset;
}

void KTShake::stop() {
    if (m_target) m_target->setPosition(m_target->getPosition() - m_lastOffset);
    m_lastOffset = pointZero;
}

}  // namespace kite
