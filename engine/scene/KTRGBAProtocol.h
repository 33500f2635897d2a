#pragma once
// KTRGBAProtocol: colour and opacity of a node, with optional cascading of the displayed
// values to children. Colours are three bytes; opacity is a byte, 255 opaque.

#include <cstdint>

#include "base/KTTypes.h"

namespace kite {

class KTRGBAProtocol {
public:
    virtual ~KTRGBAProtocol() = default;

    virtual void setColor(const KTColor3B& color) = 0;
    virtual const KTColor3B& getColor() const = 0;
    virtual const KTColor3B& getDisplayedColor() const = 0;
    virtual uint8_t getDisplayedOpacity() const = 0;
    virtual uint8_t getOpacity() const = 0;
    virtual void setOpacity(uint8_t opacity) = 0;
    virtual void setOpacityModifyRGB(bool modify) = 0;
    virtual bool isOpacityModifyRGB() const = 0;
    virtual bool isCascadeColorEnabled() const = 0;
    virtual void setCascadeColorEnabled(bool enabled) = 0;
    virtual void updateDisplayedColor(const KTColor3B& parentColor) = 0;
    virtual bool isCascadeOpacityEnabled() const = 0;
    virtual void setCascadeOpacityEnabled(bool enabled) = 0;
    virtual void updateDisplayedOpacity(uint8_t parentOpacity) = 0;
};

}  // namespace kite
