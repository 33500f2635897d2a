#pragma once
// KTNodeRGBA: a node with a real and a displayed colour and opacity. With cascading enabled
// the displayed values are the real ones multiplied by the parent's displayed ones, and are
// passed on to children that implement KTRGBAProtocol.

#include "base/KTArray.h"
#include "scene/KTNode.h"
#include "scene/KTRGBAProtocol.h"

namespace kite {

class KTNodeRGBA : public KTNode, public KTRGBAProtocol {
public:
    KTNodeRGBA();
    // Autoreleased; does not call init (the constructor already sets the same defaults).
    static KTNodeRGBA* create();
    // Opaque white, no cascading.
    bool init() override;

    uint8_t getOpacity() const override;
    uint8_t getDisplayedOpacity() const override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    bool isCascadeOpacityEnabled() const override;
    void setCascadeOpacityEnabled(bool enabled) override;
    const KTColor3B& getColor() const override;
    const KTColor3B& getDisplayedColor() const override;
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;
    bool isCascadeColorEnabled() const override;
    void setCascadeColorEnabled(bool enabled) override;
    // No effect here; subclasses that draw textures decide.
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;

protected:
    uint8_t m_displayedOpacity = 255;
    uint8_t m_realOpacity = 255;
    KTColor3B m_displayedColor = ktWHITE;
    KTColor3B m_realColor = ktWHITE;
    bool m_cascadeColorEnabled = false;
    bool m_cascadeOpacityEnabled = false;
};

// Cascading steps shared by every node kind that implements KTRGBAProtocol.
// What a node receives from its parent: the parent's displayed colour (opacity) when the parent
// implements KTRGBAProtocol and cascades it, else white (opaque).
KTColor3B cascadedParentColor(const KTNode* node);
uint8_t cascadedParentOpacity(const KTNode* node);
// A real value scaled by the parent's displayed one, channel by channel (x parent / 255).
KTColor3B blendedColor(const KTColor3B& real, const KTColor3B& parent);
uint8_t blendedOpacity(uint8_t real, uint8_t parent);
// Calls `visit` with every child of the node that implements KTRGBAProtocol.
template <typename Visit>
void forEachRGBAChild(const KTNode* node, Visit visit) {
    KTArray* children = node->getChildren();
    if (!children) return;
    for (uint32_t i = 0; i < children->count(); ++i) {
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(children->objectAtIndex(i))) visit(rgba);
    }
}

}  // namespace kite
