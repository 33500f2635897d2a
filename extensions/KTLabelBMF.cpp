/*
 * Keeps a label's text and style in m_text and turns them into glyph child sprites. A text setter
 * stores the source text and ends in updateLayout, which rebuilds the glyphs, wraps the text when
 * a width is set and aligns the lines. Changes of width, alignment, scale or anchor run the same
 * layout again from the stored source text. Colour and opacity take a separate path: they are
 * blended with the parent's values and handed to the existing glyphs without a new layout.
 */
#include "extensions/KTLabelBMF.h"

#include "base/KTArray.h"
#include "scene/KTNodeRGBA.h"
#include "base/KTLog.h"
#include "base/KTTextUtils.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "text/KTBMFontConfiguration.h"

namespace kite {

KTLabelBMF::KTLabelBMF() = default;

// Balances the retain taken in initWithString.
KTLabelBMF::~KTLabelBMF() { KT_SAFE_RELEASE(m_text.configuration); }

KTLabelBMF* KTLabelBMF::create(const char* text, const char* fntFile) {
    return createWithAlignment(text, fntFile, 0, KTPoint(), -1.f);
}

KTLabelBMF* KTLabelBMF::createWithAlignment(const char* text, const char* fntFile, int alignment,
                                            const KTPoint& imageOffset, float width) {
    auto* label = new KTLabelBMF();
    if (!label->initWithString(text, fntFile, alignment, imageOffset, width)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool KTLabelBMF::init() { return initWithString(nullptr, nullptr, 0, KTPoint(), -1.f); }

bool KTLabelBMF::initWithString(const char* text, const char* fntFile, int alignment, const KTPoint& imageOffset,
                                float width) {
    KTTexture2D* texture = nullptr;
    if (fntFile && *fntFile) {
        KTBMFontConfiguration* configuration = loadBMFontConfiguration(fntFile);
        if (!configuration) {
            engineLog("KTLabelBMF: cannot load the font \"%s\"", fntFile);
            return false;
        }
        // Retained before the old one is released, so that initialising again with the same
        // configuration cannot free it in between.
        configuration->retain();
        KT_SAFE_RELEASE(m_text.configuration);
        m_text.configuration = configuration;
        m_text.fntFile = fntFile;
        texture = KTTextureCache::sharedTextureCache()->addImage(configuration->getAtlasName().c_str());
        if (!texture) {
            engineLog("KTLabelBMF: cannot load the atlas image \"%s\" of \"%s\"",
                      configuration->getAtlasName().c_str(), fntFile);
            return false;
        }
    } else {
        // Without a font file the label still needs a texture for the sprite part, so it gets a
        // new one with no image loaded. No font is stored on this path.
        texture = new KTTexture2D();
        texture->autorelease();
    }
    if (!initWithTextureRect(texture, rectZero)) return false;

    m_text.width = width;
    m_text.alignment = alignment;
    m_realOpacityLabel = m_displayedOpacityLabel = 255;
    m_realColorLabel = m_displayedColorLabel = ktWHITE;
    m_cascadeColorLabel = m_cascadeOpacityLabel = true;
    setContentSize(KTSize());
    m_opacityModifyRGBLabel = texture->hasPremultipliedAlpha();
    // The base setter is called directly: the override would run a layout before the image offset
    // and the text are in place.
    KTSprite::setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_text.imageOffset = imageOffset;
    // Comes last because the layout reads the width, alignment, image offset, colours and opacity
    // set above.
    setStringWithLayout(text, true);
    return true;
}

void KTLabelBMF::setString(const char* text) {
    setStringWithLayout(text, true);
    // Re-setting the position marks the label and its glyphs dirty inside a batch.
    setPosition(getPosition());
}

void KTLabelBMF::setCString(const char* text) { setStringWithLayout(text, true); }

void KTLabelBMF::setStringWithLayout(const char* text, bool layout) {
    if (!text) text = "";
    // Only a call with layout replaces the text that getString returns. With layout false just the
    // shown glyphs change, and the next updateLayout brings the stored text back.
    if (layout) m_text.initialUtf8 = text;
    setText(bmfont::fromUtf8(text), layout);
}

const char* KTLabelBMF::getString() const { return m_text.initialUtf8.c_str(); }

void KTLabelBMF::setUTF16String(const unsigned short* text, bool layout) {
    setText(text ? utf16ToVector(text) : KTUTF16Text(), layout);
}

// With layout, the text becomes the source and updateLayout calls back here with layout false, so
// the recursion is one level deep. Without layout, only the current text is replaced and its
// glyphs rebuilt.
void KTLabelBMF::setText(KTUTF16Text text, bool layout) {
    if (layout) {
        m_text.initial = std::move(text);
        updateLayout();
        return;
    }
    m_text.current = std::move(text);
    createFontChars();
}

void KTLabelBMF::createFontChars() {
    // Hidden first, so that glyphs left from a longer text do not stay visible behind a shorter
    // one.
    bmfont::hideAllChildren(this);
    KTBMFontGlyphLook look;
    look.texture = getTexture();
    look.opacityModifyRGB = m_opacityModifyRGBLabel;
    look.displayedColor = m_displayedColorLabel;
    look.displayedOpacity = m_displayedOpacityLabel;
    // An empty text (or no font) keeps the previous content size.
    bmfont::createFontChars(this, m_text, look);
}

int KTLabelBMF::kerningAmount(unsigned short first, unsigned short second) const {
    return bmfont::kerningAmount(m_text.configuration, first, second);
}

// Starts from the unwrapped source text, never from the last wrapped result, so that widening the
// label can undo earlier line breaks. The first setText must come before wrappedText, which works
// on the label and its current state.
void KTLabelBMF::updateLayout() {
    setText(m_text.initial, false);
    // A width of 0 or less, such as the -1 that create passes, leaves only the line breaks already
    // in the text.
    if (m_text.width > 0.f) setText(bmfont::wrappedText(this, m_text), false);
    // Alignment comes after wrapping, since the final lines are known only then.
    bmfont::alignLines(this, m_text);
}

void KTLabelBMF::setAlignment(int alignment) {
    m_text.alignment = alignment;
    updateLayout();
}

void KTLabelBMF::setWidth(float width) {
    m_text.width = width;
    updateLayout();
}

void KTLabelBMF::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    m_text.lineBreakWithoutSpace = breakWithoutSpace;
    updateLayout();
}

// The base stores the scale first, so the layout that follows already sees the new value. The two
// single-axis setters keep the same order.
void KTLabelBMF::setScale(float scale) {
    KTSprite::setScale(scale);
    updateLayout();
}

void KTLabelBMF::setScaleX(float scaleX) {
    KTSprite::setScaleX(scaleX);
    updateLayout();
}

void KTLabelBMF::setScaleY(float scaleY) {
    KTSprite::setScaleY(scaleY);
    updateLayout();
}

void KTLabelBMF::setAnchorPoint(const KTPoint& anchor) {
    // An unchanged anchor returns early, which saves a full rebuild of the glyphs.
    if (anchor.x == getAnchorPoint().x && anchor.y == getAnchorPoint().y) return;
    KTSprite::setAnchorPoint(anchor);
    updateLayout();
}

void KTLabelBMF::setOpacityModifyRGB(bool modify) {
    m_opacityModifyRGBLabel = modify;
    forEachRGBAChild(this, [modify](KTRGBAProtocol* child) { child->setOpacityModifyRGB(modify); });
}

// With the cascade flag off the value is stored but the present glyphs are not told. Glyphs built
// later receive it through createFontChars.
void KTLabelBMF::setOpacity(uint8_t opacity) {
    m_displayedOpacityLabel = m_realOpacityLabel = opacity;
    if (m_cascadeOpacityLabel) updateDisplayedOpacity(cascadedParentOpacity(this));
}

// Only the displayed value changes here. The real one stays as set, so each new parent opacity is
// blended with the label's own value and repeated fades do not add up.
void KTLabelBMF::updateDisplayedOpacity(uint8_t parentOpacity) {
    m_displayedOpacityLabel = blendedOpacity(m_realOpacityLabel, parentOpacity);
    const uint8_t shown = m_displayedOpacityLabel;
    forEachRGBAChild(this, [shown](KTRGBAProtocol* child) { child->updateDisplayedOpacity(shown); });
}

void KTLabelBMF::setColor(const KTColor3B& color) {
    m_displayedColorLabel = m_realColorLabel = color;
    if (m_cascadeColorLabel) updateDisplayedColor(cascadedParentColor(this));
}

// Works like updateDisplayedOpacity: blending starts from the real colour, and the result is what
// the glyphs receive as their parent colour.
void KTLabelBMF::updateDisplayedColor(const KTColor3B& parentColor) {
    m_displayedColorLabel = blendedColor(m_realColorLabel, parentColor);
    const KTColor3B shown = m_displayedColorLabel;
    forEachRGBAChild(this, [&shown](KTRGBAProtocol* child) { child->updateDisplayedColor(shown); });
}

}  // namespace kite
