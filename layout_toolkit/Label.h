#pragma once
// Label: a widget showing system-font text (a KTLabelTTF renderer at z -1). While its size is
// ignored it takes the size of its text; otherwise the text box is the widget's size and the
// rendered text is scaled to fill it. With touch scale on, the text grows by 0.5 on both
// axes while the label is pressed.
//
// The font name and size are stored and passed to the renderer only by their setters, so a new
// label's renderer keeps KTLabelTTF's own defaults until then.

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite {
class KTLabelTTF;
}

namespace kite::ui {

class Label : public Widget {
public:
    KT_CREATE_FUNC(Label)
    bool init() override;
    std::string getDescription() const override { return "Label"; }

    void setText(const char* text);
    const char* getStringValue() const;
    void setFontSize(int size);
    int getFontSize() const { return m_fontSize; }
    void setFontName(const char* name);
    const char* getFontName() const { return m_fontName.c_str(); }
    // The text box lasts only until the next fit step, which sets it to zero (size ignored)
    // or to the widget's size.
    void setTextAreaSize(const KTSize& size);
    const KTSize& getTextAreaSize() const;
    void setTextHorizontalAlignment(int alignment);
    void setTextVerticalAlignment(int alignment);
    void setTouchScaleEnabled(bool enabled) { m_touchScaleChangeEnabled = enabled; }
    bool isTouchScaleEnabled() const { return m_touchScaleChangeEnabled; }
    float getNormalScaleX() const { return m_normalScaleValueX; }
    float getNormalScaleY() const { return m_normalScaleValueY; }

    void setAnchorPoint(const KTPoint& anchor) override;
    const KTSize& getContentSize() const override;
    KTNode* getRenderer() override;
    KTLabelTTF* getLabelRenderer() const { return m_labelRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateNormal() override;
    void onPressStatePressed() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    void updateFlippedX() override;
    void updateFlippedY() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    void labelScaleChangedWithSize();

    bool m_touchScaleChangeEnabled = false;
    float m_normalScaleValueX = 1.0f;
    float m_normalScaleValueY = 1.0f;
    std::string m_fontName = "Thonburi";
    int m_fontSize = 10;
    float m_onSelectedScaleOffset = 0.5f;
    KTLabelTTF* m_labelRenderer = nullptr;  // a child (z -1)
};

}  // namespace kite::ui
