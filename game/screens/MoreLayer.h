#pragma once
// MoreLayer: the settings screen behind the home screen's More tile, a checkerboard of twelve
// tiles in two columns and six rows. Back (0) returns home; Tap Animation (5) and Sound (6)
// change a setting in place; Leaderboard (3) and More Game (10) hand over to the platform
// bridge; the other seven open a sub-screen that slides in from the right (ad options,
// profile, songs, tile movement, theme, language, about), with the menu off until it closes.
// Red badges: Theme (unread notices), About (a new version not yet seen).
//
// Ownership: added to the previous screen's parent (z 100, tag 555); the previous screen is
// its user object (retained by it) until it closes. It observes "kNotificationMessageUpdate"
// and "kNotificationLanguageChanged" while it lives.

#include <string>

#include "game/ui/BackKey.h"
#include "scene/KTLayer.h"

namespace kite {
class KTLabelTTF;
class KTMenu;
class KTMenuItemSprite;
}  // namespace kite

class MoreLayer : public kite::KTLayer, public BackKeyTarget {
public:
    static constexpr float kSlideSeconds = 0.35f;
    static constexpr int kTileCount = 12;
    enum Tile {
        kBack = 0,
        kAdOptions,
        kProfile,
        kLeaderboard,
        kSongs,
        kTapAnimation,
        kSound,
        kTilesMovement,
        kTheme,
        kLanguage,
        kMoreGames,
        kAbout
    };

    static MoreLayer* create();
    ~MoreLayer() override;

    // Slides in from below while the previous screen moves up and hides.
    void showFrom(kite::KTNode* previous);
    // Slides out downwards and removes itself; the previous screen comes back from above.
    // Nothing without a previous screen.
    void close();
    // All twelve tiles.
    void setMenuEnabled(bool enabled);
    // Escape: the Back tile, as when it is tapped.
    void goBack() override;
    // Every tile's text in the current language.
    void refreshTexts(kite::KTObject* object = nullptr);
    // An integer object: above 0 the Theme tile carries a badge, otherwise not.
    void onNoticeCount(kite::KTObject* count);
    void addBadge(int tile);
    void removeBadge(int tile);

    // The text of a sound mode (any unknown mode is "Sound: OFF"), and its analytics label.
    static const char* soundText(int mode);
    static const char* soundLabel(int mode);

    kite::KTMenu* getMenu() const { return m_menu; }
    kite::KTMenuItemSprite* getTile(int i) const { return i >= 0 && i < kTileCount ? m_tiles[i] : nullptr; }
    kite::KTLabelTTF* getLabel(int i) const { return i >= 0 && i < kTileCount ? m_labels[i] : nullptr; }
    kite::KTMenuItemSprite* getBackTile() const { return m_tiles[kBack]; }

private:
    MoreLayer() = default;
    bool init() override;
    void fitText(int tile, const std::string& text);
    void showVersionBadge();
    // Clears a tile's first-use flag (flushed) and its badge.
    void firstUse(int tile);
    void event(const char* id, const char* label);

    void onBack(kite::KTObject* sender);
    void onAdOptions(kite::KTObject* sender);
    void onProfile(kite::KTObject* sender);
    void onLeaderboard(kite::KTObject* sender);
    void onSongs(kite::KTObject* sender);
    void onTapAnimation(kite::KTObject* sender);
    void onSound(kite::KTObject* sender);
    void onTilesMovement(kite::KTObject* sender);
    void onTheme(kite::KTObject* sender);
    void onLanguage(kite::KTObject* sender);
    void onMoreGames(kite::KTObject* sender);
    void onAbout(kite::KTObject* sender);

    kite::KTMenu* m_menu = nullptr;                        // a child
    kite::KTMenuItemSprite* m_tiles[kTileCount] = {};      // children of the menu
    kite::KTLabelTTF* m_labels[kTileCount] = {};           // children of the tiles
};
