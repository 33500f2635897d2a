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
    if (!m_cascadeOpacityEnabled) return;
    uint8_t parentOpacity = 255;
    auto* parent = dynamic_cast<KTRGBAProtocol*>(m_parent);
    if (parent && parent->isCascadeOpacityEnabled()) parentOpacity = parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void KTNodeRGBA::updateDisplayedOpacity(uint8_t parentOpacity) {
    m_displayedOpacity = static_cast<uint8_t>(static_cast<double>(m_realOpacity) * parentOpacity / 255.0);
    if (!m_cascadeOpacityEnabled) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        if (auto* child = dynamic_cast<KTRGBAProtocol*>(object)) child->updateDisplayedOpacity(m_displayedOpacity);
    }
}

bool KTNodeRGBA::isCascadeOpacityEnabled() const { return m_cascadeOpacityEnabled; }
void KTNodeRGBA::setCascadeOpacityEnabled(bool enabled) { m_cascadeOpacityEnabled = enabled; }

const KTColor3B& KTNodeRGBA::getColor() const { return m_realColor; }
const KTColor3B& KTNodeRGBA::getDisplayedColor() const { return m_displayedColor; }

void KTNodeRGBA::setColor(const KTColor3B& color) {
    m_displayedColor = m_realColor = color;
    if (!m_cascadeColorEnabled) return;
    KTColor3B parentColor = ktWHITE;
    auto* parent = dynamic_cast<KTRGBAProtocol*>(m_parent);
    if (parent && parent->isCascadeColorEnabled()) parentColor = parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void KTNodeRGBA::updateDisplayedColor(const KTColor3B& parentColor) {
    m_displayedColor.r = static_cast<uint8_t>(parentColor.r * m_realColor.r / 255.0);
    m_displayedColor.g = static_cast<uint8_t>(parentColor.g * m_realColor.g / 255.0);
    m_displayedColor.b = static_cast<uint8_t>(parentColor.b * m_realColor.b / 255.0);
    if (!m_cascadeColorEnabled) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        if (auto* child = dynamic_cast<KTRGBAProtocol*>(object)) child->updateDisplayedColor(m_displayedColor);
    }
}

bool KTNodeRGBA::isCascadeColorEnabled() const { return m_cascadeColorEnabled; }
void KTNodeRGBA::setCascadeColorEnabled(bool enabled) { m_cascadeColorEnabled = enabled; }

void KTNodeRGBA::setOpacityModifyRGB(bool /*modify*/) {}
bool KTNodeRGBA::isOpacityModifyRGB() const { return false; }

}  // namespace kite
