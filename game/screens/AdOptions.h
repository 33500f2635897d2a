#pragma once
// AdOptions: the ad options screen, opened from the settings screen. For each of the six mode
// families (Classic, Arcade, Zen, Rush, Relay, Arcade+) the player switches between banner ads
// ("Banner", kind 0) and full-screen ads ("Popup", kind 1); each tap saves the family's kind at
// once. A grid of two columns by four rows: Back at the top left and the title at the top right,
// the families below, the left column black with white text, the right column white with black
// text; a text too long for its cell shrinks, or wraps rather than become unreadable. On its
// first openings a popup explains the screen until the player picks "Never Show Again"
// (saved as "show_about_ad").
//
// Slides in from below while the screen that opened it moves up and hides, and back the same
// way. Ownership: added to the opener's parent; the opener is its user object (retained) until
// it has slid out again.

#include <string>

#include "game/screens/PopupLayer.h"
#include "game/ui/BackKey.h"
#include "scene/KTLayer.h"

namespace kite {
class KTLabelTTF;
class KTMenu;
class KTMenuItemSprite;
}  // namespace kite

class AdOptions : public kite::KTLayer, public PopupDelegate, public BackKeyTarget {
public:
    static constexpr int kFamilyCount = 6;
    static constexpr int kBackTag = -2;
    static constexpr int kLabelTag = 108;
    static constexpr int kAboutPopupTag = -1;
    static constexpr float kSlideSeconds = 0.35f;
    static constexpr const char* kShowAboutKey = "show_about_ad";

    // Autoreleased; null when the cells cannot be built. Shows the explanation popup when
    // "show_about_ad" is true (the default).
    static AdOptions* create();
    // The family name, ": " and "Banner" (kind 0) or "Popup" (other kinds), localized.
    static std::string familyLabel(int family, int kind);
    // `tonvale --scene adoptions`: once the home screen runs, opens the settings screen and this
    // screen over it.
    static void openFromSettingsAtNextFrame();

    // The opener moves up by the window height and hides; this screen comes up from below in
    // its place. Nothing without an opener in a scene, or when already shown.
    void showFrom(kite::KTNode* opener);
    // Slides down and removes itself; the opener comes back down and is shown (the settings
    // screen takes taps again).
    void hide(kite::KTNode* opener);

    // "Never Show Again" (button 1) turns the popup off for good; "OK" does nothing.
    void onPopupButton(PopupLayer* popup, int buttonTag) override;
    // Escape: the Back cell, as when it is tapped.
    void goBack() override;

    kite::KTMenu* getMenu() const { return m_menu; }
    // The cell of a family (0-5) or of Back (kBackTag); null for others.
    kite::KTMenuItemSprite* getCell(int tag) const;
    kite::KTLabelTTF* getLabel(int tag) const;
    kite::KTNode* getOpener() const;

private:
    AdOptions() = default;
    bool init() override;
    void setLabel(kite::KTLabelTTF* label, const std::string& text);
    void onFamilyTapped(kite::KTObject* cell);
    void onBack(kite::KTObject* sender);

    kite::KTMenu* m_menu = nullptr;                       // a child
    kite::KTMenuItemSprite* m_cells[kFamilyCount + 1] = {};  // Back first; children of the menu
};
