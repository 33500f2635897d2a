#pragma once
// LoadingBar: a progress bar. A plain image is cut to the percentage of its length (never
// squeezed); a nine-slice image is stretched to it. Direction 0 fills from the left, 1 from the
// right (the plain image is then mirrored). A percentage outside 0-100, or one set before the bar
// has a length (no image and no size), is ignored.

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite::ui {

enum LoadingBarType : int { kLoadingBarLeft = 0, kLoadingBarRight = 1 };

class LoadingBar : public Widget {
public:
    KT_CREATE_FUNC(LoadingBar)
    std::string getDescription() const override { return "LoadingBar"; }

    void setDirection(int direction);
    int getDirection() const { return m_barType; }
    // Type 0 an image file, 1 a sprite-frame name; a null or empty name changes nothing.
    void loadTexture(const char* name, int type = 0);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    void setCapInsets(const KTRect& capInsets);
    const KTRect& getCapInsets() const { return m_capInsets; }
    void setPercent(int percent);
    int getPercent() const { return m_percent; }
    float getTotalLength() const { return m_totalLength; }
    const std::string& getTextureFile() const { return m_textureFile; }

    const KTSize& getContentSize() const override { return m_barRendererTextureSize; }
    void setIgnoreSize(bool ignore) override;
    KTNode* getRenderer() override { return m_barRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    void barRendererScaleChangedWithSize();
    // The anchor point and mirroring of the current direction.
    void applyDirectionLook();

    int m_barType = kLoadingBarLeft;
    int m_percent = 100;
    float m_totalLength = 0.0f;
    KTNode* m_barRenderer = nullptr;  // a child (z -1)
    int m_renderBarTexType = 0;
    KTSize m_barRendererTextureSize;
    bool m_scale9Enabled = false;
    bool m_prevIgnoreSize = true;
    KTRect m_capInsets;
    std::string m_textureFile;
};

}  // namespace kite::ui
