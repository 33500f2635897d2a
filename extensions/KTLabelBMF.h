#pragma once
// KTLabelBMF: the bitmap-font label built on a plain sprite. Each glyph is an ordinary child
// sprite cut from the font's atlas image. Standing alone, every glyph draws itself; placed in
// a sprite batch node of the font's image, the label and its glyphs (those it has and those it
// makes later) join that batch, so several labels of one font share one draw call. Layout and
// the font cache are those of KTLabelBMFont (text/KTBMFontLayout.h); an empty text hides the
// glyphs but keeps the previous content size.
//
// Ownership: the label retains its font configuration. Its own quad is empty: only the glyph
// sprites show.

#include <cstdint>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "scene/KTSprite.h"
#include "text/KTBMFontLayout.h"
#include "text/KTLabelProtocol.h"

namespace kite {

class KTLabelBMF : public KTSprite, public KTLabelProtocol {
public:
    KTLabelBMF();
    ~KTLabelBMF() override;

    // Width -1 (no wrapping), left aligned, no image offset. Null when the font cannot be loaded.
    static KTLabelBMF* create(const char* text, const char* fntFile);
    static KTLabelBMF* createWithAlignment(const char* text, const char* fntFile, int alignment,
                                           const KTPoint& imageOffset, float width);

    bool init() override;
    // False (logged) when the font or its atlas image cannot be loaded.
    [[nodiscard]] virtual bool initWithString(const char* text, const char* fntFile, int alignment,
                                              const KTPoint& imageOffset, float width);

    // ---- text ----
    // Lays the text out, then sets the position again so that a batch redraws the glyphs.
    void setString(const char* text) override;
    virtual void setStringWithLayout(const char* text, bool layout);
    const char* getString() const override;
    virtual void setCString(const char* text);
    virtual void setUTF16String(const unsigned short* text, bool layout);
    virtual void updateLayout();
    virtual void setAlignment(int alignment);
    virtual void setWidth(float width);
    virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);
    int kerningAmount(unsigned short first, unsigned short second) const;
    // Rebuilds the glyph sprites from the current text.
    void createFontChars();
    const KTBMFontText& getTextState() const { return m_text; }

    // ---- node ----
    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setAnchorPoint(const KTPoint& anchor) override;

    // ---- colour and opacity: the label's own values, passed on to its glyphs ----
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGBLabel; }
    void setOpacityModifyRGB(bool modify) override;
    uint8_t getOpacity() const override { return m_realOpacityLabel; }
    uint8_t getDisplayedOpacity() const override { return m_displayedOpacityLabel; }
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    // Always false; the flag set below only steers setOpacity and setColor.
    bool isCascadeOpacityEnabled() const override { return false; }
    void setCascadeOpacityEnabled(bool enabled) override { m_cascadeOpacityLabel = enabled; }
    const KTColor3B& getColor() const override { return m_realColorLabel; }
    const KTColor3B& getDisplayedColor() const override { return m_displayedColorLabel; }
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;
    bool isCascadeColorEnabled() const override { return false; }
    void setCascadeColorEnabled(bool enabled) override { m_cascadeColorLabel = enabled; }

private:
    void setText(KTUTF16Text text, bool layout);

    KTBMFontText m_text;
    uint8_t m_displayedOpacityLabel = 255;
    uint8_t m_realOpacityLabel = 255;
    KTColor3B m_displayedColorLabel = ktWHITE;
    KTColor3B m_realColorLabel = ktWHITE;
    bool m_cascadeColorLabel = true;
    bool m_cascadeOpacityLabel = true;
    bool m_opacityModifyRGBLabel = false;
};

}  // namespace kite
