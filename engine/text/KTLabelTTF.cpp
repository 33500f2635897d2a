/*
 * Renders a text with a platform font into a texture and shows that texture as the sprite's frame.
 * The setters store a value and, if it changed, call updateTexture, which builds a pixel-sized
 * definition from the fields and replaces the frame. The initialiser fills every field first and
 * sets the string last, so that one render covers them all. getLines uses the same definition,
 * which keeps its line breaks in step with the scaled size and box.
 */
#include "text/KTLabelTTF.h"

#include <limits>

#include "base/KTLog.h"
#include "platform/KTTextRenderer.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"

namespace kite {

namespace {

// Exact comparison, so even a tiny difference counts as a change. A size with a not-a-number
// component is unequal even to itself and leads to a render each time.
bool sameSize(const KTSize& a, const KTSize& b) { return a.width == b.width && a.height == b.height; }

// A texture with nothing to show: what a label displays when its text cannot be rendered.
KTTexture2D* newEmptyTexture() {
    // One fully transparent pixel, given a content size of zero so that the label takes up no
    // room. The caller owns the returned reference, or gets null if the texture cannot be made.
    static const uint8_t transparent[4] = {0, 0, 0, 0};
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(transparent, KTTexturePixelFormat::RGBA8888, 1, 1, KTSize())) {
        texture->release();
        return nullptr;
    }
    return texture;
}

}  // namespace

KTLabelTTF::KTLabelTTF() = default;

KTLabelTTF::~KTLabelTTF() = default;

KTLabelTTF* KTLabelTTF::create() {
    auto* label = new KTLabelTTF();
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

KTLabelTTF* KTLabelTTF::createWithString(const char* text, const char* fontName, float fontSize) {
    // Horizontal alignment is 1 (centre) here, whereas initWithString passes 0 (left). Replacing
    // one with the other would shift multi-line text.
    return createWithStringInBoxAligned(text, fontName, fontSize, KTSize(), 1, 0);
}

KTLabelTTF* KTLabelTTF::createWithStringInBox(const char* text, const char* fontName, float fontSize,
                                              const KTSize& dimensions, int horizontalAlignment) {
    return createWithStringInBoxAligned(text, fontName, fontSize, dimensions, horizontalAlignment, 0);
}

KTLabelTTF* KTLabelTTF::createWithStringInBoxAligned(const char* text, const char* fontName, float fontSize,
                                                     const KTSize& dimensions, int horizontalAlignment,
                                                     int verticalAlignment) {
    auto* label = new KTLabelTTF();
    if (!label->initWithStringInBoxAligned(text, fontName, fontSize, dimensions, horizontalAlignment,
                                           verticalAlignment)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool KTLabelTTF::init() { return initWithStringInBoxAligned("", "Helvetica", 12.f, KTSize(), 0, 0); }

bool KTLabelTTF::initWithString(const char* text, const char* fontName, float fontSize) {
    return initWithStringInBoxAligned(text, fontName, fontSize, KTSize(), 0, 0);
}

bool KTLabelTTF::initWithStringInBoxAligned(const char* text, const char* fontName, float fontSize,
                                            const KTSize& dimensions, int horizontalAlignment,
                                            int verticalAlignment) {
    if (!KTSprite::init()) return false;
    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    // The fields are assigned directly instead of through the setters, which could each render
    // when the label already holds a text.
    m_dimensions = dimensions;
    m_hAlignment = horizontalAlignment;
    m_vAlignment = verticalAlignment;
    m_fontName = fontName ? fontName : "";
    m_fontSize = fontSize;
    // Has to stay last, as the render it starts reads all the fields above. On a new label an
    // empty text equals the string already held, so nothing is rendered and the sprite stays as
    // its own init left it.
    setString(text);
    return true;
}

void KTLabelTTF::setString(const char* text) {
    if (!text) text = "";
    // Skips the costly render for an unchanged text. Changing from a text to an empty one does
    // pass, and updateTexture then swaps in the empty texture.
    if (m_string == text) return;
    m_string = text;
    updateTexture();
}

void KTLabelTTF::setHorizontalAlignment(int alignment) {
    if (alignment == m_hAlignment) return;
    m_hAlignment = alignment;
    // With no text there is nothing to align. The value is kept and used when setString next
    // renders; the other layout and font setters work the same way.
    if (!m_string.empty()) updateTexture();
}

void KTLabelTTF::setVerticalAlignment(int alignment) {
    if (alignment == m_vAlignment) return;
    m_vAlignment = alignment;
    if (!m_string.empty()) updateTexture();
}

void KTLabelTTF::setDimensions(const KTSize& dimensions) {
    if (sameSize(dimensions, m_dimensions)) return;
    m_dimensions = dimensions;
    if (!m_string.empty()) updateTexture();
}

void KTLabelTTF::setFontSize(float fontSize) {
    if (fontSize == m_fontSize) return;
    m_fontSize = fontSize;
    if (!m_string.empty()) updateTexture();
}

void KTLabelTTF::setFontName(const char* fontName) {
    if (!fontName) fontName = "";
    if (m_fontName == fontName) return;
    m_fontName = fontName;
    if (!m_string.empty()) updateTexture();
}

void KTLabelTTF::enableShadow(const KTSize& offset, float opacity, float blur, bool updateNow) {
    // Differences are collected over all the values so that several changes cost one render.
    bool changed = false;
    if (!m_shadowEnabled) {
        m_shadowEnabled = true;
        changed = true;
    }
    if (!sameSize(offset, m_shadowOffset)) {
        m_shadowOffset = offset;
        changed = true;
    }
    if (opacity != m_shadowOpacity) {
        m_shadowOpacity = opacity;
        changed = true;
    }
    if (blur != m_shadowBlur) {
        m_shadowBlur = blur;
        changed = true;
    }
    // With updateNow false the new shadow waits for the next render, whatever causes it. That lets
    // a caller set shadow and fill colour together and render once.
    if (updateNow && changed) updateTexture();
}

void KTLabelTTF::setFontFillColor(const KTColor3B& color, bool updateNow) {
    if (color.r == m_fillColor.r && color.g == m_fillColor.g && color.b == m_fillColor.b) return;
    m_fillColor = color;
    if (updateNow) updateTexture();
}

std::vector<std::string> KTLabelTTF::getLines() const {
    const KTFontDefinition definition = fontDefinition();
    KTTextRenderRequest request;
    request.text = m_string;
    // The scaled box is cut to whole pixels: a width of 100.25 points at scale 1.5 is 150.375,
    // which becomes 150.
    request.width = static_cast<int>(definition.dimensions.width);
    request.height = static_cast<int>(definition.dimensions.height);
    request.fontName = definition.fontName;
    request.fontSize = static_cast<float>(definition.fontSize);
    // An empty text gives an empty list, not a list with one empty line, and the text renderer is
    // not asked.
    return m_string.empty() ? std::vector<std::string>() : wrappedLines(request);
}

KTFontDefinition KTLabelTTF::fontDefinition() const {
    // Fields hold points and the renderer works in pixels, so lengths are multiplied by this
    // factor: size 12 at scale 2 becomes 24.
    const float scale = KTDirector::sharedDirector()->getContentScaleFactor();
    KTFontDefinition definition;
    definition.fontName = m_fontName;
    // Sizes from files can be anything: a size past int's range (or not a number) is clamped
    // before the conversion, which C++ leaves undefined there.
    const float size = m_fontSize * scale;
    // Only a not-a-number value differs from itself, and it becomes 0. The upper bound is the
    // largest float below 2^31, as the next one no longer fits an int. Anything in between loses
    // its fraction, so 12.5 becomes 12 at scale 1 but 25 at scale 2.
    definition.fontSize = !(size == size) ? 0
                          : size >= 2147483520.0f ? std::numeric_limits<int>::max()
                          : size <= -2147483648.0f ? std::numeric_limits<int>::min()
                                                   : static_cast<int>(size);
    definition.horizontalAlignment = m_hAlignment;
    definition.verticalAlignment = m_vAlignment;
    definition.dimensions = KTSize(m_dimensions.width * scale, m_dimensions.height * scale);
    definition.strokeEnabled = m_strokeEnabled;
    // Stroke values are copied only when enabled; otherwise the definition keeps its own defaults.
    // The shadow below is handled likewise.
    if (m_strokeEnabled) {
        definition.strokeColor = m_strokeColor;
        definition.strokeSize = m_strokeSize * scale;
    }
    definition.shadowEnabled = m_shadowEnabled;
    if (m_shadowEnabled) {
        definition.shadowOffset = KTSize(m_shadowOffset.width * scale, m_shadowOffset.height * scale);
        definition.shadowBlur = m_shadowBlur;
        definition.shadowOpacity = m_shadowOpacity;
    }
    definition.fillColor = m_fillColor;
    return definition;
}

void KTLabelTTF::updateTexture() {
    auto* texture = new KTTexture2D();
    // An empty text short-circuits before initWithString, so it reaches the fallback without a
    // render and without a log line.
    bool rendered = !m_string.empty() && texture->initWithString(m_string.c_str(), fontDefinition());
    if (!rendered) {
        if (!m_string.empty())
            engineLog("KTLabelTTF: cannot render \"%s\" with font \"%s\" size %g; showing nothing", m_string.c_str(),
                      m_fontName.c_str(), static_cast<double>(m_fontSize));
        // The texture that failed is dropped and a separate one is made, so a half-initialised
        // object is not shown.
        texture->release();
        texture = newEmptyTexture();
    }
    // Null here means that even the one-pixel fallback failed. The sprite then keeps the frame it
    // had.
    if (!texture) return;
    // The label is as large as its text's box, anchored by it; ink reaching past the box (a
    // mark a fallback font stacks higher) is drawn beyond its edges.
    KTSpriteFrame* whole = KTSpriteFrame::createWhole(texture);
    // Without a frame the old display stays, and the release below still runs, so the texture does
    // not leak.
    if (whole) setDisplayFrame(whole);
    // Gives up the reference from new. It must follow setDisplayFrame, since by then the sprite
    // holds the texture through its frame; releasing earlier could destroy it before it is shown.
    texture->release();
}

}  // namespace kite
