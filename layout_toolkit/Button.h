#pragma once
// Button: a push button with one image per state (normal, pressed, disabled), each an image
// file or a sprite frame, drawn as a plain sprite or, with nine-slice on, as a nine-slice sprite
// stretched to the button's size; a text title at its centre. While its size is ignored the
// button takes the size of its normal image. Without a pressed image, pressing zooms the normal
// image by 0.1 (nine-slice: turns it grey instead).
//
// A nine-slice button always has a size of its own: turning nine-slice on turns ignore size off
// (keeping the current size) and turning it off restores the setting from before.
//
// Kept as it is meant: a state whose image fails to load still counts as loaded (its renderer
// stays as it was, and a pressed state then shows the empty pressed renderer). A sprite-frame
// name the cache does not hold leaves the renderer as it was.

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite {
class KTLabelTTF;
}

namespace kite::ui {

class Button : public Widget {
public:
    enum State { kNormal = 0, kPressed = 1, kDisabled = 2 };

    KT_CREATE_FUNC(Button)
    bool init() override;
    std::string getDescription() const override { return "Button"; }

    // Type 0 an image file, 1 a sprite-frame name; a null or empty name changes nothing.
    void loadTextureNormal(const char* name, int type = 0);
    void loadTexturePressed(const char* name, int type = 0);
    void loadTextureDisabled(const char* name, int type = 0);
    void loadTextures(const char* normal, const char* pressed, const char* disabled, int type = 0);
    virtual void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    // Stored per state; reach the renderer only while nine-slice is on.
    void setCapInsets(const KTRect& capInsets);
    void setCapInsetsNormal(const KTRect& capInsets);
    void setCapInsetsPressed(const KTRect& capInsets);
    void setCapInsetsDisabled(const KTRect& capInsets);
    const KTRect& getCapInsets(State state) const { return m_states[state].capInsets; }
    // Zoom while pressed, with a pressed image.
    void setPressedActionEnabled(bool enabled) { m_pressedActionEnabled = enabled; }

    void setTitleText(const char* text);
    const char* getTitleText() const;
    // The title shows exactly this colour (its own colour stays white).
    void setTitleColor(const KTColor3B& color);
    const KTColor3B& getTitleColor() const { return m_titleColor; }
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const char* name);
    const char* getTitleFontName() const;

    // The state's renderer (a KTSprite, or a KTScale9Sprite while nine-slice is on).
    KTNode* getStateRenderer(State state) const { return m_states[state].renderer; }
    KTLabelTTF* getTitleRenderer() const { return m_titleRenderer; }
    const KTSize& getTextureSize(State state) const { return m_states[state].textureSize; }
    bool isTextureLoaded(State state) const { return m_states[state].loaded; }
    const std::string& getTextureFile(State state) const { return m_states[state].fileName; }
    int getTextureType(State state) const { return m_states[state].type; }
    // The renderer scale the fit step chose for the normal or pressed image.
    const KTPoint& getFittedScale(State state) const { return m_states[state].scale; }

    void setAnchorPoint(const KTPoint& anchor) override;
    // The normal image's size.
    const KTSize& getContentSize() const override { return m_states[kNormal].textureSize; }
    void setIgnoreSize(bool ignore) override;
    // The renderer of the look shown now; null for a style other than normal or highlighted.
    KTNode* getRenderer() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateNormal() override;
    void onPressStatePressed() override;
    void onPressStateDisabled() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    void updateFlippedX() override;
    void updateFlippedY() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    struct StateImage {
        KTNode* renderer = nullptr;  // a child (z -2)
        std::string fileName;
        KTRect capInsets;
        int type = 0;
        KTSize textureSize;
        bool loaded = false;
        KTPoint scale{1.0f, 1.0f};  // kept for the normal and pressed states
    };

    void loadTexture(State state, const char* name, int type);
    void setCapInsetsOf(State state, const KTRect& capInsets);
    void fit(State state);
    KTNode* makeStateRenderer() const;
    // Stops the renderer's actions and sets its scale at once.
    static void scaleNow(KTNode* renderer, float x, float y);

    StateImage m_states[3];
    KTLabelTTF* m_titleRenderer = nullptr;  // a child (z -1)
    bool m_prevIgnoreSize = true;
    bool m_scale9Enabled = false;
    bool m_pressedActionEnabled = false;
    KTColor3B m_titleColor = ktWHITE;
};

}  // namespace kite::ui
