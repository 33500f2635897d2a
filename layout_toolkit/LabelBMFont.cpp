/*
 * Shows bitmap-font text, holding the text back until a font has been loaded. Each successful
 * setFntFile builds a new renderer, swaps it for the old one and then sends the stored text
 * through setText. m_fntFileHasInit links the two: while it is false, setText stores the text and
 * leaves the renderer alone.
 */
#include "layout_toolkit/LabelBMFont.h"

#include "base/KTLog.h"
#include "text/KTLabelBMFont.h"

namespace kite::ui {

void LabelBMFont::initRenderer() {
    m_labelBMFontRenderer = KTLabelBMFont::create();
    addRenderer(m_labelBMFontRenderer, -1);
}

void LabelBMFont::setFntFile(const char* fileName) {
    if (!fileName || !*fileName) return;
    // The new renderer replaces the old one only once the font is loaded.
    KTLabelBMFont* renderer = KTLabelBMFont::create();
    // Initialised with empty text; the stored text follows at the end of this method. On failure
    // the new renderer is never attached and no member has changed yet.
    if (!renderer->initWithString("", fileName, -1.0f, 0, KTPoint())) {
        engineLog("LabelBMFont \"%s\": the font \"%s\" was not loaded", m_name.c_str(), fileName);
        return;
    }
    m_fntFileName = fileName;
    removeRenderer(m_labelBMFontRenderer);
    m_labelBMFontRenderer = renderer;
    addRenderer(m_labelBMFontRenderer, -1);
    // The new renderer knows nothing of the widget's anchor, colour or opacity, so they are
    // applied again.
    reapplyAnchorPoint();
    updateRenderersRGBA();
    labelBMFontScaleChangedWithSize();
    // Must be set before the call to setText, which would otherwise only store the text.
    m_fntFileHasInit = true;
    // The copy keeps the argument from pointing into m_stringValue, which setText assigns to.
    const std::string text = m_stringValue;
    setText(text.c_str());
}

// Null leaves the old text in place, while an empty string clears it.
void LabelBMFont::setText(const char* value) {
    if (!value) return;
    m_stringValue = value;
    if (!m_fntFileHasInit) return;
    m_labelBMFontRenderer->setString(value);
    labelBMFontScaleChangedWithSize();
}

void LabelBMFont::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    m_labelBMFontRenderer->setAnchorPoint(anchor);
}

const KTSize& LabelBMFont::getContentSize() const { return m_labelBMFontRenderer->getContentSize(); }

KTNode* LabelBMFont::getRenderer() { return m_labelBMFontRenderer; }

void LabelBMFont::onSizeChanged() {
    Widget::onSizeChanged();
    labelBMFontScaleChangedWithSize();
}

void LabelBMFont::labelBMFontScaleChangedWithSize() {
    fitRenderer(m_labelBMFontRenderer, m_labelBMFontRenderer->getContentSize(), true);
}

void LabelBMFont::updateRenderersColor() { applyColorToRenderer(m_labelBMFontRenderer); }
void LabelBMFont::updateRenderersOpacity() { applyOpacityToRenderer(m_labelBMFontRenderer); }
void LabelBMFont::updateRenderersRGBA() { applyColorAndOpacityToRenderer(m_labelBMFontRenderer); }

Widget* LabelBMFont::createCloneInstance() { return LabelBMFont::create(); }

// The font goes first so that the text is shown at once. For a model without a font, setFntFile
// ignores the empty name and the clone just stores the text.
void LabelBMFont::copySpecialProperties(Widget* model) {
    auto* label = dynamic_cast<LabelBMFont*>(model);
    if (!label) return;
    setFntFile(label->m_fntFileName.c_str());
    setText(label->m_stringValue.c_str());
}

}  // namespace kite::ui
