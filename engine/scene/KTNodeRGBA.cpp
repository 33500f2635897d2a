/*
 * Keeps a set and a shown colour and opacity per node and pushes changes down the tree. A setter
 * stores both values, then, if the node cascades, fetches the parent's shown value and runs the
 * update method, which blends it in and recurses into the children. The free functions at the end
 * hold the lookup and blending arithmetic.
 */
#include "scene/KTNodeRGBA.h"

#include "base/KTArray.h"

namespace kite {

KTNodeRGBA::KTNodeRGBA() = default;

KTNodeRGBA* KTNodeRGBA::create() {
    auto* node = new KTNodeRGBA();
    node->autorelease();
    return node;
}

bool KTNodeRGBA::init() {
    m_displayedOpacity = m_realOpacity = 255;
    m_displayedColor = m_realColor = ktWHITE;
    m_cascadeOpacityEnabled = m_cascadeColorEnabled = false;
    return true;
}

uint8_t KTNodeRGBA::getOpacity() const { return m_realOpacity; }
uint8_t KTNodeRGBA::getDisplayedOpacity() const { return m_displayedOpacity; }

void KTNodeRGBA::setOpacity(uint8_t opacity) {
    m_displayedOpacity = m_realOpacity = opacity;
    if (m_cascadeOpacityEnabled) updateDisplayedOpacity(cascadedParentOpacity(this));
}

// The flag gates only the passing on: a node that does not cascade still takes the parent's value
// into its own, and the recursion stops there.
void KTNodeRGBA::updateDisplayedOpacity(uint8_t parentOpacity) {
    m_displayedOpacity = blendedOpacity(m_realOpacity, parentOpacity);
    if (!m_cascadeOpacityEnabled) return;
    const uint8_t shown = m_displayedOpacity;
    forEachRGBAChild(this, [shown](KTRGBAProtocol* child) { child->updateDisplayedOpacity(shown); });
}

bool KTNodeRGBA::isCascadeOpacityEnabled() const { return m_cascadeOpacityEnabled; }
// Only writes the flag; shown values stay as they are until the next setOpacity or
// updateDisplayedOpacity.
void KTNodeRGBA::setCascadeOpacityEnabled(bool enabled) { m_cascadeOpacityEnabled = enabled; }

const KTColor3B& KTNodeRGBA::getColor() const { return m_realColor; }
const KTColor3B& KTNodeRGBA::getDisplayedColor() const { return m_displayedColor; }

void KTNodeRGBA::setColor(const KTColor3B& color) {
    m_displayedColor = m_realColor = color;
    if (m_cascadeColorEnabled) updateDisplayedColor(cascadedParentColor(this));
}

void KTNodeRGBA::updateDisplayedColor(const KTColor3B& parentColor) {
    m_displayedColor = blendedColor(m_realColor, parentColor);
    if (!m_cascadeColorEnabled) return;
    // Children get a reference to this copy, not to the member.
    const KTColor3B shown = m_displayedColor;
    forEachRGBAChild(this, [&shown](KTRGBAProtocol* child) { child->updateDisplayedColor(shown); });
}

bool KTNodeRGBA::isCascadeColorEnabled() const { return m_cascadeColorEnabled; }
void KTNodeRGBA::setCascadeColorEnabled(bool enabled) { m_cascadeColorEnabled = enabled; }

void KTNodeRGBA::setOpacityModifyRGB(bool /*modify*/) {}
bool KTNodeRGBA::isOpacityModifyRGB() const { return false; }

KTColor3B cascadedParentColor(const KTNode* node) {
    // The cast gives null for a null parent too, so a root gets white, which leaves a colour
    // unchanged when blended.
    auto* parent = dynamic_cast<KTRGBAProtocol*>(node->getParent());
    return parent && parent->isCascadeColorEnabled() ? parent->getDisplayedColor() : ktWHITE;
}

uint8_t cascadedParentOpacity(const KTNode* node) {
    auto* parent = dynamic_cast<KTRGBAProtocol*>(node->getParent());
    return parent && parent->isCascadeOpacityEnabled() ? parent->getDisplayedOpacity() : 255;
}

KTColor3B blendedColor(const KTColor3B& real, const KTColor3B& parent) {
    return KTColor3B{static_cast<uint8_t>(parent.r * real.r / 255.0), static_cast<uint8_t>(parent.g * real.g / 255.0),
                     static_cast<uint8_t>(parent.b * real.b / 255.0)};
}

// The fraction is cut off, not rounded: 200 under 100 gives 78.4, stored as 78. A parent of 255
// returns the real value exactly.
uint8_t blendedOpacity(uint8_t real, uint8_t parent) { return static_cast<uint8_t>(real * parent / 255.0); }

}  // namespace kite
