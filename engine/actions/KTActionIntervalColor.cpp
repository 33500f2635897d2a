// The opacity and colour actions. They act only on targets that implement KTRGBAProtocol.
#include "actions/KTActionInterval.h"

#include "actions/KTActionCopy.h"
#include "scene/KTNode.h"
#include "scene/KTRGBAProtocol.h"

namespace kite {

using detail::copyIntervalBase;
using detail::copyTarget;

namespace {

// Values are computed in float, truncated toward zero and kept in 8 bits.
uint8_t toByte(float value) { return static_cast<uint8_t>(static_cast<int>(value) & 0xFF); }

}  // namespace

// ---- Fades and tint ----

KTFadeIn* KTFadeIn::create(float duration) {
    auto* action = new KTFadeIn();
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

// KTFadeIn adds no fields of its own, so no second init call follows the base copy, as it does in
// KTFadeTo.
KTObject* KTFadeIn::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTFadeIn>(zone);
    copyIntervalBase(this, copy);
    return copy;
}

// Opacity depends on t alone. The node's opacity at start is not read, so a half-transparent node
// drops to 0 at t = 0 before it rises. At t = 0.5 the product 127.5 is stored as 127. A null
// m_target makes the cast null as well, and the update then does nothing.
void KTFadeIn::update(float t) {
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_target)) rgba->setOpacity(toByte(255.0f * t));
}

KTFiniteTimeAction* KTFadeIn::reverse() { return KTFadeOut::create(m_duration); }

KTFadeOut* KTFadeOut::create(float duration) {
    auto* action = new KTFadeOut();
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

KTObject* KTFadeOut::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTFadeOut>(zone);
    copyIntervalBase(this, copy);
    return copy;
}

// Mirrors KTFadeIn: t = 0 sets full opacity whatever the node had before, and t = 0.25 gives
// 191.25, stored as 191.
void KTFadeOut::update(float t) {
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_target)) rgba->setOpacity(toByte((1.0f - t) * 255.0f));
}

KTFiniteTimeAction* KTFadeOut::reverse() { return KTFadeIn::create(m_duration); }

KTFadeTo* KTFadeTo::create(float duration, uint8_t opacity) {
    auto* action = new KTFadeTo();
    action->initWithDuration(duration, opacity);
    action->autorelease();
    return action;
}

// The qualified call is needed because this overload hides the base class's one-argument version.
bool KTFadeTo::initWithDuration(float duration, uint8_t opacity) {
    KTActionInterval::initWithDuration(duration);
    m_toOpacity = opacity;
    return true;
}

// Passes on the duration and the end opacity. The start opacity belongs to a run and is read again
// in startWithTarget.
KTObject* KTFadeTo::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTFadeTo>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_toOpacity);
    return copy;
}

void KTFadeTo::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(target)) m_fromOpacity = rgba->getOpacity();
}

void KTFadeTo::update(float t) {
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_target)) {
        // The byte operands are promoted to int before the subtraction, so fading down works: from
        // 200 to 100 at t = 0.25 gives 200 - 25 = 175.
        rgba->setOpacity(toByte(m_fromOpacity + (m_toOpacity - m_fromOpacity) * t));
    }
}

KTTintTo* KTTintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    auto* action = new KTTintTo();
    action->initWithDuration(duration, red, green, blue);
    action->autorelease();
    return action;
}

bool KTTintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    KTActionInterval::initWithDuration(duration);
    m_to = KTColor3B{red, green, blue};
    return true;
}

KTObject* KTTintTo::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTTintTo>(zone);
    copyIntervalBase(this, copy);
    copy->initWithDuration(m_duration, m_to.r, m_to.g, m_to.b);
    return copy;
}

// The start colour is sampled on each start, so a repeated run tints from whatever colour the node
// has by then.
void KTTintTo::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(target)) m_from = rgba->getColor();
}

void KTTintTo::update(float t) {
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_target)) {
        // Each channel is interpolated separately with the same t, and all three are written in
        // one call. A channel going from 255 to 0 is at 127 when t = 0.5.
        rgba->setColor(KTColor3B{toByte(m_from.r + (m_to.r - m_from.r) * t), toByte(m_from.g + (m_to.g - m_from.g) * t),
                                 toByte(m_from.b + (m_to.b - m_from.b) * t)});
    }
}

}  // namespace kite
