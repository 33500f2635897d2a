#pragma once
// LabelAtlas: a widget showing text from a character-map image (cells of item width x item
// height, the first one showing the start character). While its size is ignored it takes the
// size of its text; otherwise the text is stretched to the widget's size.
//
// An item width or height of 0 or less, or a map image that cannot be loaded, shows nothing
// and keeps a valid renderer (after a failed load, the previous text stays).

#include <string>

#include "layout_toolkit/Widget.h"
#include "text/KTLabelAtlas.h"

namespace kite::ui {

// The renderer: draws only once it has a character map, and takes the opacity its parent
// passes down as its own.
class UIKTLabelAtlas : public KTLabelAtlas {
public:
    static UIKTLabelAtlas* create();
    void draw() override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
};

class LabelAtlas : public Widget {
public:
    KT_CREATE_FUNC(LabelAtlas)
    std::string getDescription() const override { return "LabelAtlas"; }

    // Stores the five values and shows `stringValue` from the map; only the first byte of
    // `startCharMap` counts (an empty one is character code 0).
    void setProperties(const char* stringValue, const char* charMapFile, int itemWidth, int itemHeight,
                       const char* startCharMap);
    void setStringValue(const char* value);
    const char* getStringValue() const { return m_stringValue.c_str(); }

    void setAnchorPoint(const KTPoint& anchor) override;
    const KTSize& getContentSize() const override;
    KTNode* getRenderer() override;
    UIKTLabelAtlas* getAtlasRenderer() const { return m_labelAtlasRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    void labelAtlasScaleChangedWithSize();

    UIKTLabelAtlas* m_labelAtlasRenderer = nullptr;  // a child (z -1)
    std::string m_stringValue;
    std::string m_charMapFileName;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    std::string m_startCharMap;
};

}  // namespace kite::ui
