#pragma once
// KTLabelBMFont: a text in a bitmap font. Every character is one child sprite cut from the
// font's atlas image; the label is itself a sprite batch node, so all glyphs draw in one
// call. Lines can wrap at a width and be aligned left, centred or right; colour and opacity
// reach every glyph. Layout rules: text/KTBMFontLayout.h.
//
// Ownership: the label retains its font configuration (shared through the font cache).

#include <cstdint>
#include <string>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "scene/KTRGBAProtocol.h"
#include "scene/KTSpriteBatchNode.h"
#include "text/KTBMFontLayout.h"
#include "text/KTLabelProtocol.h"

namespace kite {

class KTLabelBMFont : public KTSpriteBatchNode, public KTLabelProtocol, public KTRGBAProtocol {
public:
    KTLabelBMFont();
    ~KTLabelBMFont() override;

    // An empty label without a font.
    static KTLabelBMFont* create();
    // Width -1 (no wrapping), left aligned, no image offset. Null when the font cannot be loaded.
    static KTLabelBMFont* createWithString(const char* text, const char* fntFile);
    static KTLabelBMFont* createWithStringWidthAlignment(const char* text, const char* fntFile, float width,
                                                         int alignment, const KTPoint& imageOffset);

    bool init() override;
    // False (logged) when the font cannot be loaded or the batch cannot be made.
    [[nodiscard]] virtual bool initWithString(const char* text, const char* fntFile, float width, int alignment,
                                              const KTPoint& imageOffset);

    // ---- text ----
    void setString(const char* text) override;
    virtual void setStringWithLayout(const char* text, bool layout);
    const char* getString() const override;
    virtual void setCString(const char* text);
    // Replaces the initial text (layout true, then lays out) or only the shown text.
    virtual void setUTF16String(const unsigned short* text, bool layout);
    virtual void updateLayout();
    virtual void setAlignment(int alignment);
    virtual void setWidth(float width);
    virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);
    const char* getFntFile() const { return m_text.fntFile.c_str(); }
    const KTBMFontText& getTextState() const { return m_text; }

    // Empties the shared font cache.
    static void purgeCachedData();

    // ---- node ----
    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setAnchorPoint(const KTPoint& anchor) override;

    // ---- colour and opacity ----
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }
    void setOpacityModifyRGB(bool modify) override;
    uint8_t getOpacity() const override { return m_realOpacity; }
    uint8_t getDisplayedOpacity() const override { return m_displayedOpacity; }
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    // Always false; the flag set below only steers setOpacity and setColor.
    bool isCascadeOpacityEnabled() const override { return false; }
    void setCascadeOpacityEnabled(bool enabled) override { m_cascadeOpacityEnabled = enabled; }
    const KTColor3B& getColor() const override { return m_realColor; }
    const KTColor3B& getDisplayedColor() const override { return m_displayedColor; }
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;
    bool isCascadeColorEnabled() const override { return false; }
    void setCascadeColorEnabled(bool enabled) override { m_cascadeColorEnabled = enabled; }

private:
    void setText(KTUTF16Text text, bool layout);
    void rebuildGlyphs();
    KTBMFontGlyphLook glyphLook() const;

    KTBMFontText m_text;
    uint8_t m_displayedOpacity = 255;
    uint8_t m_realOpacity = 255;
    KTColor3B m_displayedColor = ktWHITE;
    KTColor3B m_realColor = ktWHITE;
    bool m_cascadeColorEnabled = true;
    bool m_cascadeOpacityEnabled = true;
    bool m_opacityModifyRGB = false;
};

}  // namespace kite
