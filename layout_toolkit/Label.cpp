/*
 * Keeps one KTLabelTTF renderer in step with the widget's text settings and size. Setters that can
 * change the size of the text pass their value to the renderer and then call
 * labelScaleChangedWithSize, as a change of the widget's size does too. That step either takes
 * over the text's own size or works out the scale that fills the widget, and stores the two scale
 * factors which the press-state handlers use as their base. The renderer comes from initRenderer
 * and is used without a null check, so that must have run before any other method here.
 */
#include "layout_toolkit/Label.h"

#include "text/KTLabelTTF.h"

namespace kite::ui {

bool Label::init() { return Widget::init(); }

void Label::initRenderer() {
    m_labelRenderer = KTLabelTTF::create();
    addRenderer(m_labelRenderer, -1);
}

// A null text is shown as an empty one.
void Label::setText(const char* text) {
    m_labelRenderer->setString(text ? text : "");
    labelScaleChangedWithSize();
}

const char* Label::getStringValue() const { return m_labelRenderer->getString(); }

void Label::setFontSize(int size) {
    m_fontSize = size;
    m_labelRenderer->setFontSize(static_cast<float>(size));
    labelScaleChangedWithSize();
}

void Label::setFontName(const char* name) {
    m_fontName = name ? name : "";
    m_labelRenderer->setFontName(m_fontName.c_str());
    labelScaleChangedWithSize();
}

void Label::setTextAreaSize(const KTSize& size) {
    m_labelRenderer->setDimensions(size);
    labelScaleChangedWithSize();
}

const KTSize& Label::getTextAreaSize() const { return m_labelRenderer->getDimensions(); }

void Label::setTextHorizontalAlignment(int alignment) {
    m_labelRenderer->setHorizontalAlignment(alignment);
    labelScaleChangedWithSize();
}

void Label::setTextVerticalAlignment(int alignment) {
    m_labelRenderer->setVerticalAlignment(alignment);
    labelScaleChangedWithSize();
}

void Label::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    m_labelRenderer->setAnchorPoint(anchor);
}

const KTSize& Label::getContentSize() const { return m_labelRenderer->getContentSize(); }

KTNode* Label::getRenderer() { return m_labelRenderer; }

void Label::onSizeChanged() {
    Widget::onSizeChanged();
    labelScaleChangedWithSize();
}

// Each branch sets the text box before measuring, because the content size depends on it. Example
// for a size that is not ignored: a widget of 200 x 50 whose text measures 100 x 50 gets the
// scales 2 and 1.
void Label::labelScaleChangedWithSize() {
    if (m_ignoreSize) {
        // A box of zero size puts no limit on the text, so the content size read below is that of
        // the text itself.
        m_labelRenderer->setDimensions(KTSize());
        m_labelRenderer->setScale(1.0f);
        m_size = m_labelRenderer->getContentSize();
        m_normalScaleValueX = m_normalScaleValueY = 1.0f;
        return;
    }
    m_labelRenderer->setDimensions(m_size);
    const KTSize content = m_labelRenderer->getContentSize();
    // Empty text can measure zero, and the divisions below need a size above zero on both axes.
    if (content.width <= 0.0f || content.height <= 0.0f) {
        m_labelRenderer->setScale(1.0f);
        return;
    }
    m_normalScaleValueX = m_size.width / content.width;
    m_normalScaleValueY = m_size.height / content.height;
    m_labelRenderer->setScaleX(m_normalScaleValueX);
    m_labelRenderer->setScaleY(m_normalScaleValueY);
}

// Returns to the scale of the last fit, not to 1, so a stretched label stays stretched after a
// press.
void Label::onPressStateNormal() {
    if (!m_touchScaleChangeEnabled) return;
    m_labelRenderer->setScaleX(m_normalScaleValueX);
    m_labelRenderer->setScaleY(m_normalScaleValueY);
}

// The offset is added to the stored fit scale, not to the renderer's current one, so repeated
// presses do not add up. Fit scales of 2 and 1 become 2.5 and 1.5.
void Label::onPressStatePressed() {
    if (!m_touchScaleChangeEnabled) return;
    m_labelRenderer->setScaleX(m_normalScaleValueX + m_onSelectedScaleOffset);
    m_labelRenderer->setScaleY(m_normalScaleValueY + m_onSelectedScaleOffset);
}

void Label::updateRenderersColor() { applyColorToRenderer(m_labelRenderer); }
void Label::updateRenderersOpacity() { applyOpacityToRenderer(m_labelRenderer); }
void Label::updateRenderersRGBA() { applyColorAndOpacityToRenderer(m_labelRenderer); }
void Label::updateFlippedX() { m_labelRenderer->setFlipX(m_flipX); }
void Label::updateFlippedY() { m_labelRenderer->setFlipY(m_flipY); }

Widget* Label::createCloneInstance() { return Label::create(); }

void Label::copySpecialProperties(Widget* model) {
    auto* label = dynamic_cast<Label*>(model);
    if (!label) return;
    setFontName(label->m_fontName.c_str());
    // Read from the renderer, since m_fontSize says nothing about the size shown until setFontSize
    // has run. The cast drops any fraction.
    setFontSize(static_cast<int>(label->m_labelRenderer->getFontSize()));
    setText(label->m_labelRenderer->getString());
    setTouchScaleEnabled(label->m_touchScaleChangeEnabled);
    setTextHorizontalAlignment(label->m_labelRenderer->getHorizontalAlignment());
    setTextVerticalAlignment(label->m_labelRenderer->getVerticalAlignment());
    setTextAreaSize(label->m_labelRenderer->getDimensions());
}

}  // namespace kite::ui
