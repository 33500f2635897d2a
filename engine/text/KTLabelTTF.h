#pragma once
// KTLabelTTF: a text drawn with a platform font (by name and size) into a texture and shown
// as a sprite. Every change of text, font or layout renders a new texture; setting a value to
// what it already is renders nothing.
//
// Ownership: the rendered texture belongs to the sprite part; each render replaces it.

#include <string>
#include <vector>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTSprite.h"
#include "text/KTLabelProtocol.h"

namespace kite {

class KTLabelTTF : public KTSprite, public KTLabelProtocol {
public:
    KTLabelTTF();
    ~KTLabelTTF() override;

    // Empty text, "Helvetica" 12, no text box, alignments left and top.
    static KTLabelTTF* create();
    // No text box, centred horizontally, top aligned.
    static KTLabelTTF* createWithString(const char* text, const char* fontName, float fontSize);
    // Top aligned.
    static KTLabelTTF* createWithStringInBox(const char* text, const char* fontName, float fontSize,
                                             const KTSize& dimensions, int horizontalAlignment);
    static KTLabelTTF* createWithStringInBoxAligned(const char* text, const char* fontName, float fontSize,
                                                    const KTSize& dimensions, int horizontalAlignment,
                                                    int verticalAlignment);

    bool init() override;
    // No text box, left and top aligned.
    [[nodiscard]] bool initWithString(const char* text, const char* fontName, float fontSize);
    // Horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom. A dimension
    // of 0 x 0 makes the texture as large as the text.
    [[nodiscard]] bool initWithStringInBoxAligned(const char* text, const char* fontName, float fontSize,
                                                  const KTSize& dimensions, int horizontalAlignment,
                                                  int verticalAlignment);

    void setString(const char* text) override;
    const char* getString() const override { return m_string.c_str(); }

    int getHorizontalAlignment() const { return m_hAlignment; }
    void setHorizontalAlignment(int alignment);
    int getVerticalAlignment() const { return m_vAlignment; }
    void setVerticalAlignment(int alignment);
    const KTSize& getDimensions() const { return m_dimensions; }
    void setDimensions(const KTSize& dimensions);
    float getFontSize() const { return m_fontSize; }
    void setFontSize(float fontSize);
    const char* getFontName() const { return m_fontName.c_str(); }
    void setFontName(const char* fontName);

    void enableShadow(const KTSize& offset, float opacity, float blur, bool updateNow = true);
    void setFontFillColor(const KTColor3B& color, bool updateNow = true);
    const KTColor3B& getFontFillColor() const { return m_fillColor; }

    // The definition the next render uses (sizes scaled to pixels).
    KTFontDefinition fontDefinition() const;
    // The text of each line the label shows, top first, as the text renderer breaks them.
    std::vector<std::string> getLines() const;

private:
    // Renders the text into a new texture and shows it. A text that cannot be rendered
    // leaves an empty texture (logged).
    void updateTexture();

    KTSize m_dimensions;
    int m_hAlignment = 1;
    int m_vAlignment = 0;
    std::string m_fontName;
    float m_fontSize = 0.f;
    std::string m_string;
    bool m_shadowEnabled = false;
    KTSize m_shadowOffset;
    float m_shadowOpacity = 0.f;
    float m_shadowBlur = 0.f;
    bool m_strokeEnabled = false;
    KTColor3B m_strokeColor{0, 0, 0};
    float m_strokeSize = 0.f;
    KTColor3B m_fillColor = ktWHITE;
};

}  // namespace kite
