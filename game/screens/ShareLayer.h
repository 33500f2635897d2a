#pragma once
// ShareLayer: the game's own share panel, used where the system's share sheet is not
// available (Helper::share decides). Over a dimmed screen a white panel slides up from the
// bottom with Twitter, Wechat and Save (to the photo album) and a Cancel row. A choice closes
// the panel and hands the text and the picture to Helper::shareTo (types 1, 2 and 6).
//
// While the panel is in the scene it claims every touch at priority -128, so nothing under it
// reacts; its menu, registered after it at the same priority, is served first. Main thread only.

#include <string>

#include "text/KTMenuItem.h"
#include "game/ui/BackKey.h"
#include "game/ui/ScreenIds.h"
#include "scene/KTLayer.h"

namespace kite {
class KTMenu;
class KTSprite;
}  // namespace kite

// A sprite menu item that tints its one image while pressed: the normal colour (white by
// default) when released, the selected colour (166, 166, 166 by default) while pressed.
class MenuItemSprite : public kite::KTMenuItemSprite {
public:
    static MenuItemSprite* create(kite::KTNode* sprite, kite::KTObject* target, kite::MenuSelector selector);

    void setNormalColor(const kite::KTColor3B& color);
    void setSelectedColor(const kite::KTColor3B& color);
    const kite::KTColor3B& getNormalColor() const { return m_normalColor; }
    const kite::KTColor3B& getSelectedColor() const { return m_selectedColor; }

    void select() override;
    void unselect() override;

private:
    MenuItemSprite() = default;
    void tint(const kite::KTColor3B& color);

    kite::KTColor3B m_normalColor{255, 255, 255};
    kite::KTColor3B m_selectedColor{166, 166, 166};
};

class ShareLayer : public kite::KTLayerColor, public BackKeyTarget {
public:
    static constexpr float kPanelHeight = 400;
    static constexpr float kSlideSeconds = 0.25f;
    static constexpr int kMenuTag = 109;
    static constexpr int kZOrder = ScreenZ::kSharePanel;
    // The choices, in menu order.
    enum Choice { kTwitter, kWechat, kSave, kChoiceCount };

    // An autoreleased panel holding the text and the picture's path, touch enabled, not yet
    // shown; null when it cannot be built.
    static ShareLayer* create(const std::string& text, const std::string& imagePath);

    // Adds the panel to the running scene (z 2) and slides it up max(delay - 0.5, 0) seconds
    // later. Nothing without a running scene.
    void show(float delay);
    // Disables the choices, slides the panel down and removes the layer.
    void close();

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    // Escape: Cancel, as when it is tapped.
    void goBack() override { BackKeyRouter::press(m_cancel); }

    // For inspection.
    const std::string& getText() const { return m_text; }
    const std::string& getImagePath() const { return m_imagePath; }
    kite::KTSprite* getPanel() const { return m_panel; }
    kite::KTMenu* getMenu() const { return m_menu; }
    MenuItemSprite* getChoice(int choice) const { return choice >= 0 && choice < kChoiceCount ? m_choices[choice] : nullptr; }
    MenuItemSprite* getCancelItem() const { return m_cancel; }

private:
    ShareLayer() = default;
    bool initWithText(const std::string& text, const std::string& imagePath);
    void appear();
    void closeItem(kite::KTObject*) { close(); }
    void onTwitter(kite::KTObject* sender);
    void onWechat(kite::KTObject* sender);
    void onSave(kite::KTObject* sender);
    void choose(int type);

    kite::KTSprite* m_panel = nullptr;               // a child
    kite::KTMenu* m_menu = nullptr;                  // a child of the panel
    MenuItemSprite* m_choices[kChoiceCount] = {};    // items of the menu
    MenuItemSprite* m_cancel = nullptr;              // an item of the menu
    std::string m_text;
    std::string m_imagePath;
};
