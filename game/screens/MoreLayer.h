#pragma once
// MoreLayer: the settings screen behind the home screen's More tile. This build shows its Back
// tile only; the screen slides in from below over the screen it was opened from and slides
// back out, giving that screen its tiles again.
//
// Ownership: added to the previous screen's parent (z 100, tag 555); the previous screen is
// its user object (retained by it) until it closes.

#include "scene/KTLayer.h"

namespace kite {
class KTMenu;
class KTMenuItemSprite;
}  // namespace kite

class MoreLayer : public kite::KTLayer {
public:
    static constexpr float kSlideSeconds = 0.35f;

    static MoreLayer* create();

    // Slides in from below while the previous screen moves up and hides.
    void showFrom(kite::KTNode* previous);
    // Slides out downwards and removes itself; the previous screen comes back from above.
    // Nothing without a previous screen.
    void close();
    void setMenuEnabled(bool enabled);

    kite::KTMenuItemSprite* getBackTile() const { return m_back; }

private:
    MoreLayer() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);

    kite::KTMenu* m_menu = nullptr;            // a child
    kite::KTMenuItemSprite* m_back = nullptr;  // a child of the menu
};
