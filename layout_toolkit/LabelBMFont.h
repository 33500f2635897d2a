#pragma once
// LabelBMFont: a widget showing bitmap-font text. A text set before the font file is kept and
// shown once the font is loaded. While its size is ignored it takes the size of its text;
// otherwise the text is stretched to the widget's size.
//
// A font file that cannot be loaded keeps the renderer and text shown before (nothing, for a
// label that never had a font).

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite {
class KTLabelBMFont;
}

namespace kite::ui {

class LabelBMFont : public Widget {
public:
    KT_CREATE_FUNC(LabelBMFont)
    std::string getDescription() const override { return "LabelBMFont"; }

    // Nothing for a null or empty name.
    void setFntFile(const char* fileName);
    const char* getFntFile() const { return m_fntFileName.c_str(); }
    bool isFntFileLoaded() const { return m_fntFileHasInit; }
    // Nothing for null; shown only once a font is loaded.
    void setText(const char* value);
    const char* getStringValue() const { return m_stringValue.c_str(); }

    void setAnchorPoint(const KTPoint& anchor) override;
    const KTSize& getContentSize() const override;
    KTNode* getRenderer() override;
    KTLabelBMFont* getBMFontRenderer() const { return m_labelBMFontRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    void labelBMFontScaleChangedWithSize();

    KTLabelBMFont* m_labelBMFontRenderer = nullptr;  // a child (z -1)
    bool m_fntFileHasInit = false;
    std::string m_fntFileName;
    std::string m_stringValue;
};

}  // namespace kite::ui
