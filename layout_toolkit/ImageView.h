#pragma once
// ImageView: one image, plain or nine-slice (stretched to the widget's size). While its size is
// ignored a plain image view takes its image's size; a nine-slice one always has a size of its
// own (as the button). It takes no touches unless they are turned on.

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite::ui {

class ImageView : public Widget {
public:
    KT_CREATE_FUNC(ImageView)
    std::string getDescription() const override { return "ImageView"; }

    // Type 0 an image file, 1 a sprite-frame name; a null or empty name changes nothing. An
    // image that cannot be loaded leaves the renderer as it was.
    void loadTexture(const char* name, int type = 0);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    // Stored; reaches the renderer only while nine-slice is on.
    void setCapInsets(const KTRect& capInsets);
    const KTRect& getCapInsets() const { return m_capInsets; }
    const std::string& getTextureFile() const { return m_textureFile; }
    int getTextureType() const { return m_imageTexType; }

    void setAnchorPoint(const KTPoint& anchor) override;
    // The image's size.
    const KTSize& getContentSize() const override { return m_imageTextureSize; }
    void setIgnoreSize(bool ignore) override;
    KTNode* getRenderer() override { return m_imageRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    void updateFlippedX() override;
    void updateFlippedY() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    void imageTextureScaleChangedWithSize();

    bool m_scale9Enabled = false;
    bool m_prevIgnoreSize = true;
    KTRect m_capInsets;
    KTNode* m_imageRenderer = nullptr;  // a child (z -1)
    std::string m_textureFile;
    int m_imageTexType = 0;
    KTSize m_imageTextureSize;
};

}  // namespace kite::ui
