#pragma once
// Slider: picks a percentage from 0 to 100 by a touch or a drag along its bar. It draws the bar,
// a progress bar cut (or, nine-slice, stretched) up to the percentage and a ball with one image
// per state. Every touch that sets the percentage (its start and each of its moves, over the
// slider or not, changed or not) reports it to the slider listener; percentages outside 0-100
// are clamped. A touch on a slider without length (no bar image, no size) gives 0 percent.

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite {
class KTSprite;
}

namespace kite::ui {

enum SliderEventType : int { kSliderPercentChanged = 0 };

// The slider listener's member callback: (sender, event type).
typedef void (KTObject::*SliderEventSelector)(KTObject*, SliderEventType);

class Slider : public Widget {
public:
    KT_CREATE_FUNC(Slider)
    bool init() override;
    std::string getDescription() const override { return "Slider"; }

    // Type 0 an image file, 1 a sprite-frame name; a null or empty name changes nothing.
    void loadBarTexture(const char* name, int type = 0);
    void loadProgressBarTexture(const char* name, int type = 0);
    void loadBallTextureNormal(const char* name, int type = 0);
    void loadBallTexturePressed(const char* name, int type = 0);
    void loadBallTextureDisabled(const char* name, int type = 0);
    void loadBallTextures(const char* normal, const char* pressed, const char* disabled, int type = 0);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    void setCapInsetsBar(const KTRect& capInsets);
    void setCapInsetsProgressBar(const KTRect& capInsets);
    // Clamped to 0-100.
    void setPercent(int percent);
    int getPercent() const { return m_percent; }
    float getBarLength() const { return m_barLength; }
    // `target` (not retained) receives `selector` (sender, event); both must be set.
    void addEventListenerSlider(KTObject* target, SliderEventSelector selector);

    KTNode* getBarRenderer() const { return m_barRenderer; }
    KTNode* getProgressBarRenderer() const { return m_progressBarRenderer; }
    KTNode* getBallNode() const { return m_slidBallRenderer; }
    KTSprite* getBallImage(int state) const;

    bool onTouchBegan(KTTouch* touch) override;
    void onTouchMoved(KTTouch* touch) override;
    const KTSize& getContentSize() const override;
    void setIgnoreSize(bool ignore) override;
    KTNode* getRenderer() override { return m_barRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateNormal() override;
    void onPressStatePressed() override;
    void onPressStateDisabled() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    struct Image {
        std::string fileName;
        int type = 0;
    };
    enum { kBar = 0, kProgress, kBallNormal, kBallPressed, kBallDisabled };

    void barRendererScaleChangedWithSize();
    void progressBarRendererScaleChangedWithSize();
    void loadBallTexture(int which, const char* name, int type);
    int percentFromNodeX(float x) const;
    void sendPercentChanged();
    void forEachRenderer(void (Widget::*apply)(KTNode*));

    KTNode* m_barRenderer = nullptr;          // a child (z -3)
    KTNode* m_progressBarRenderer = nullptr;  // a child (z -2)
    KTSize m_progressBarTextureSize;
    KTSprite* m_balls[3] = {};             // children of the ball node: normal, pressed, disabled
    KTNode* m_slidBallRenderer = nullptr;  // a child (z -1)
    float m_barLength = 0.0f;
    int m_percent = 0;
    bool m_scale9Enabled = false;
    bool m_prevIgnoreSize = true;
    Image m_images[5];
    KTRect m_capInsetsBarRenderer;
    KTRect m_capInsetsProgressBarRenderer;
    KTObject* m_sliderEventTarget = nullptr;  // not retained
    SliderEventSelector m_sliderEventSelector = nullptr;
};

}  // namespace kite::ui

#define sliderpercentchangedselector(SELECTOR) static_cast<kite::ui::SliderEventSelector>(&SELECTOR)
