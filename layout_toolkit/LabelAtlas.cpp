/*
 * Shows text cut from a character-map image and keeps it fitted to the widget. setProperties
 * stores its arguments, loads the map into the existing renderer and refits, while setStringValue
 * changes only the text and refits. The renderer object made in initRenderer is never replaced,
 * even when a load fails, so the other methods use it without a null check.
 */
#include "layout_toolkit/LabelAtlas.h"

#include <algorithm>

#include "base/KTLog.h"

namespace kite::ui {

// No map is loaded here: the renderer stays empty until LabelAtlas::setProperties initialises it.
// It is autoreleased, so whoever wants to keep it has to retain it.
UIKTLabelAtlas* UIKTLabelAtlas::create() {
    auto* renderer = new UIKTLabelAtlas();
    renderer->autorelease();
    return renderer;
}

// Before a map is loaded there is no texture atlas, and the base class's draw is then skipped.
void UIKTLabelAtlas::draw() {
    if (m_textureAtlas) KTLabelAtlas::draw();
}

void UIKTLabelAtlas::updateDisplayedOpacity(uint8_t parentOpacity) { setOpacity(parentOpacity); }

void LabelAtlas::initRenderer() {
    m_labelAtlasRenderer = UIKTLabelAtlas::create();
    addRenderer(m_labelAtlasRenderer, -1);
}

void LabelAtlas::setProperties(const char* stringValue, const char* charMapFile, int itemWidth, int itemHeight,
                               const char* startCharMap) {
    m_stringValue = stringValue ? stringValue : "";
    m_charMapFileName = charMapFile ? charMapFile : "";
    m_itemWidth = itemWidth;
    m_itemHeight = itemHeight;
    m_startCharMap = startCharMap ? startCharMap : "";
    // Cells of no size hold nothing: zero (never a negative or wrapped-around size) reaches the
    // renderer, which then shows nothing.
    const auto width = static_cast<unsigned>(std::max(0, itemWidth));
    const auto height = static_cast<unsigned>(std::max(0, itemHeight));
    // The cast gives the same code whether the platform's plain char is signed or not: '0' gives
    // 48, and the byte 0xE9 gives -23.
    const int firstCharacter = static_cast<signed char>(m_startCharMap.empty() ? 0 : m_startCharMap[0]);
    // This only reports the bad size; the load below still runs, with the sizes already raised to
    // zero.
    if (itemWidth <= 0 || itemHeight <= 0) {
        engineLog("LabelAtlas \"%s\": cells of %d x %d show nothing", m_name.c_str(), itemWidth, itemHeight);
    }
    // A failed load is logged and the method goes on, so the anchor and the fit are still brought
    // up to date for whatever the renderer holds.
    if (!m_labelAtlasRenderer->initWithCharMapFile(m_stringValue.c_str(), m_charMapFileName.c_str(), width, height,
                                                   firstCharacter)) {
        engineLog("LabelAtlas \"%s\": the character map \"%s\" was not loaded", m_name.c_str(),
                  m_charMapFileName.c_str());
    }
    // The renderer has just been initialised anew, so the widget's anchor point is put on it again
    // before the fit.
    reapplyAnchorPoint();
    labelAtlasScaleChangedWithSize();
}

// A null value counts as empty text. The map and the cell sizes stay as setProperties left them.
void LabelAtlas::setStringValue(const char* value) {
    m_stringValue = value ? value : "";
    m_labelAtlasRenderer->setString(m_stringValue.c_str());
    labelAtlasScaleChangedWithSize();
}

void LabelAtlas::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    m_labelAtlasRenderer->setAnchorPoint(anchor);
}

const KTSize& LabelAtlas::getContentSize() const { return m_labelAtlasRenderer->getContentSize(); }

KTNode* LabelAtlas::getRenderer() { return m_labelAtlasRenderer; }

void LabelAtlas::onSizeChanged() {
    Widget::onSizeChanged();
    labelAtlasScaleChangedWithSize();
}

void LabelAtlas::labelAtlasScaleChangedWithSize() {
    fitRenderer(m_labelAtlasRenderer, m_labelAtlasRenderer->getContentSize(), true);
}

void LabelAtlas::updateRenderersColor() { applyColorToRenderer(m_labelAtlasRenderer); }
void LabelAtlas::updateRenderersOpacity() { applyOpacityToRenderer(m_labelAtlasRenderer); }
void LabelAtlas::updateRenderersRGBA() { applyColorAndOpacityToRenderer(m_labelAtlasRenderer); }

Widget* LabelAtlas::createCloneInstance() { return LabelAtlas::create(); }

// Replays the model's stored values through setProperties, which loads the map again for the
// clone. A model that never had properties set passes cells of 0 x 0, so its clone logs the
// message about cells and shows nothing.
void LabelAtlas::copySpecialProperties(Widget* model) {
    auto* label = dynamic_cast<LabelAtlas*>(model);
    if (!label) return;
    setProperties(label->m_stringValue.c_str(), label->m_charMapFileName.c_str(), label->m_itemWidth,
                  label->m_itemHeight, label->m_startCharMap.c_str());
}

}  // namespace kite::ui
