/*
 * Shows a text as bitmap-font glyph sprites under a batch node, rebuilding them whenever the text
 * or a layout setting changes. Laid-out text is stored as the initial text, and updateLayout then
 * derives the shown text from it: plain layout, optional wrapping, alignment. The bmfont functions
 * do the measuring and placing, and they read everything from m_text and the look built by
 * glyphLook. Colour and opacity take a separate path, straight to the existing children without a
 * new layout.
 */
#include "text/KTLabelBMFont.h"

#include "base/KTArray.h"
#include "scene/KTNodeRGBA.h"
#include "base/KTLog.h"
#include "base/KTTextUtils.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "text/KTBMFontConfiguration.h"

namespace kite {

KTLabelBMFont::KTLabelBMFont() = default;

// Gives back the reference taken in initWithString, including one kept after the atlas image
// failed to load.
KTLabelBMFont::~KTLabelBMFont() { KT_SAFE_RELEASE(m_text.configuration); }

KTLabelBMFont* KTLabelBMFont::create() {
    auto* label = new KTLabelBMFont();
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

KTLabelBMFont* KTLabelBMFont::createWithString(const char* text, const char* fntFile) {
    return createWithStringWidthAlignment(text, fntFile, -1.f, 0, KTPoint());
}

KTLabelBMFont* KTLabelBMFont::createWithStringWidthAlignment(const char* text, const char* fntFile, float width,
                                                             int alignment, const KTPoint& imageOffset) {
    auto* label = new KTLabelBMFont();
    if (!label->initWithString(text, fntFile, width, alignment, imageOffset)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool KTLabelBMFont::init() { return initWithString(nullptr, nullptr, -1.f, 0, KTPoint()); }

bool KTLabelBMFont::initWithString(const char* text, const char* fntFile, float width, int alignment,
                                   const KTPoint& imageOffset) {
    KTTexture2D* texture = nullptr;
    if (fntFile && *fntFile) {
        KTBMFontConfiguration* configuration = loadBMFontConfiguration(fntFile);
        if (!configuration) {
            engineLog("KTLabelBMFont: cannot load the font \"%s\"", fntFile);
            return false;
        }
        // Retaining before releasing matters when the label is initialised again with the same
        // font: the old and new configuration can be one object, and releasing first could destroy
        // it.
        configuration->retain();
        KT_SAFE_RELEASE(m_text.configuration);
        m_text.configuration = configuration;
        m_text.fntFile = fntFile;
        texture = KTTextureCache::sharedTextureCache()->addImage(configuration->getAtlasName().c_str());
        if (!texture) {
            engineLog("KTLabelBMFont: cannot load the atlas image \"%s\" of \"%s\"",
                      configuration->getAtlasName().c_str(), fntFile);
            return false;
        }
    } else {
        // Without a font the batch still needs a texture object, so it gets a blank one.
        // Autorelease drops the creating reference later, after the batch has been set up.
        texture = new KTTexture2D();
        texture->autorelease();
    }
    if (!text) text = "";
    // The byte count is a sufficient capacity, since UTF-8 never uses fewer bytes than the text
    // has 16-bit units: "é" is two bytes but one unit.
    if (!initWithTexture(texture, static_cast<uint32_t>(std::char_traits<char>::length(text)))) return false;

    // Width, alignment, colours and image offset must all be in place before setStringWithLayout
    // below, because the first layout already reads them.
    m_text.width = width;
    m_text.alignment = alignment;
    m_realOpacity = m_displayedOpacity = 255;
    m_realColor = m_displayedColor = ktWHITE;
    m_cascadeColorEnabled = m_cascadeOpacityEnabled = true;
    setContentSize(KTSize());
    m_opacityModifyRGB = texture->hasPremultipliedAlpha();
    // The qualified call bypasses this class's override, which would run a layout before the new
    // text is set.
    KTSpriteBatchNode::setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_text.imageOffset = imageOffset;
    setStringWithLayout(text, true);
    return true;
}

void KTLabelBMFont::setString(const char* text) { setStringWithLayout(text, true); }

void KTLabelBMFont::setCString(const char* text) { setStringWithLayout(text, true); }

void KTLabelBMFont::setStringWithLayout(const char* text, bool layout) {
    if (!text) text = "";
    // Only a laid-out text becomes what getString returns. With layout false the glyphs change but
    // the reported string and the initial text stay, so the next updateLayout brings the initial
    // text back.
    if (layout) m_text.initialUtf8 = text;
    setText(bmfont::fromUtf8(text), layout);
}

const char* KTLabelBMFont::getString() const { return m_text.initialUtf8.c_str(); }

void KTLabelBMFont::setUTF16String(const unsigned short* text, bool layout) {
    setText(text ? utf16ToVector(text) : KTUTF16Text(), layout);
}

// With layout true this calls updateLayout, which calls back with layout false. That second form
// only replaces the shown text and rebuilds, so the recursion ends there.
void KTLabelBMFont::setText(KTUTF16Text text, bool layout) {
    if (layout) {
        m_text.initial = std::move(text);
        // The layout rebuilds the glyphs from the new initial text.
        updateLayout();
        return;
    }
    m_text.current = std::move(text);
    rebuildGlyphs();
}

void KTLabelBMFont::rebuildGlyphs() {
    // Sprites are reused by index, so all are hidden first and createFontChars deals with those
    // the new text needs. Without this, going from five characters to two would leave three old
    // glyphs visible.
    bmfont::hideAllChildren(this);
    // A false result means no font or an empty text. The size is then cleared here, as
    // createFontChars leaves it untouched.
    if (!bmfont::createFontChars(this, m_text, glyphLook())) setContentSize(KTSize());
}

KTBMFontGlyphLook KTLabelBMFont::glyphLook() const {
    KTBMFontGlyphLook look;
    look.texture = getTexture();
    look.opacityModifyRGB = m_opacityModifyRGB;
    look.displayedColor = m_displayedColor;
    look.displayedOpacity = m_displayedOpacity;
    return look;
}

void KTLabelBMFont::updateLayout() {
    // Starting from the initial text discards line feeds inserted by an earlier wrap, so widening
    // the label can join lines again. The text is passed by value, which keeps the initial copy
    // intact.
    setText(m_text.initial, false);
    // Wrapping measures the glyph sprites as they stand, so the unwrapped layout above has to come
    // first. The wrapped text then needs a second rebuild to move its glyphs onto their lines.
    if (m_text.width > 0.f) setText(bmfont::wrappedText(this, m_text), false);
    // Comes last because a rebuild places the glyphs afresh and would undo the line shifts.
    bmfont::alignLines(this, m_text);
}

void KTLabelBMFont::setAlignment(int alignment) {
    m_text.alignment = alignment;
    updateLayout();
}

void KTLabelBMFont::setWidth(float width) {
    m_text.width = width;
    updateLayout();
}

void KTLabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    m_text.lineBreakWithoutSpace = breakWithoutSpace;
    updateLayout();
}

// Labels that already hold a configuration keep it through their own reference; only the shared
// cache is emptied.
void KTLabelBMFont::purgeCachedData() { purgeBMFontConfigurationCache(); }

void KTLabelBMFont::setScale(float scale) {
    // The base setter runs first so that the layout is done with the new scale in place. The two
    // setters below follow the same order.
    KTSpriteBatchNode::setScale(scale);
    updateLayout();
}

void KTLabelBMFont::setScaleX(float scaleX) {
    KTSpriteBatchNode::setScaleX(scaleX);
    updateLayout();
}

void KTLabelBMFont::setScaleY(float scaleY) {
    KTSpriteBatchNode::setScaleY(scaleY);
    updateLayout();
}

void KTLabelBMFont::setAnchorPoint(const KTPoint& anchor) {
    if (anchor.x == getAnchorPoint().x && anchor.y == getAnchorPoint().y) return;
    KTSpriteBatchNode::setAnchorPoint(anchor);
    updateLayout();
}

void KTLabelBMFont::setOpacityModifyRGB(bool modify) {
    // The stored flag serves glyphs made later, through glyphLook; the loop updates those that
    // exist now.
    m_opacityModifyRGB = modify;
    forEachRGBAChild(this, [modify](KTRGBAProtocol* child) { child->setOpacityModifyRGB(modify); });
}

void KTLabelBMFont::setOpacity(uint8_t opacity) {
    m_displayedOpacity = m_realOpacity = opacity;
    // With the cascade flag off, only the label's own values change and existing glyphs are not
    // told. With it on, the displayed value just set is replaced by the blend with the parent's.
    if (m_cascadeOpacityEnabled) updateDisplayedOpacity(cascadedParentOpacity(this));
}

void KTLabelBMFont::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Blending starts from the real opacity, not the displayed one, so repeated parent updates do
    // not compound.
    m_displayedOpacity = blendedOpacity(m_realOpacity, parentOpacity);
    const uint8_t shown = m_displayedOpacity;
    forEachRGBAChild(this, [shown](KTRGBAProtocol* child) { child->updateDisplayedOpacity(shown); });
}

void KTLabelBMFont::setColor(const KTColor3B& color) {
    m_displayedColor = m_realColor = color;
    // Follows the same rule as setOpacity: the flag decides whether the parent's colour is blended
    // in and passed to the glyphs.
    if (m_cascadeColorEnabled) updateDisplayedColor(cascadedParentColor(this));
}

void KTLabelBMFont::updateDisplayedColor(const KTColor3B& parentColor) {
    m_displayedColor = blendedColor(m_realColor, parentColor);
    const KTColor3B shown = m_displayedColor;
    forEachRGBAChild(this, [&shown](KTRGBAProtocol* child) { child->updateDisplayedColor(shown); });
}

}  // namespace kite
