#pragma once
// KTNodeRGBA: a node with a real and a displayed colour and opacity. With cascading enabled
// the displayed values are the real ones multiplied by the parent's displayed ones, and are
// passed on to children that implement KTRGBAProtocol.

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

}  // namespace kite
