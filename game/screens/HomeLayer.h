#pragma once
// HomeLayer: the first and central screen, the only one added straight to the scene. A 2 x 4
// checkerboard of large tiles fills the window: Classic | Arcade, Zen | Rush, Relay | Arcade+,
// Shuffle | More. A mode tile drops the list of its levels in place (GameSubList, a child of
// the tile with tag 116); a row starts that level in the same scene. Shuffle picks a level at
// random, More slides the settings screen in. The Arcade tile carries the notes counter and,
// for a new player, a red dot. Leaving a game builds a new home screen that flies its tiles
// back in (playEntrance).
//
// The game layer (tag 899) and the result screens (tag 835) are its siblings in the scene;
// every tag and z order is in ScreenIds.h.

#include <string>
#include <vector>

#include "game/screens/PopupLayer.h"
#include "game/ui/ScreenIds.h"
#include "scene/KTLayer.h"
#include "scene/KTScene.h"

namespace kite {
class KTLabelTTF;
class KTMenu;
class KTMenuItemSprite;
class KTNodeRGBA;
class KTSprite;
}  // namespace kite
class GameSubList;

class HomeLayer : public kite::KTLayer, public PopupDelegate, public DimissDelegate, public BackKeyTarget {
public:
    static constexpr int kTag = ScreenTag::kHome;
    static constexpr int kZOrder = ScreenZ::kHome;
    static constexpr int kTileCount = 8;
    static constexpr int kShuffleTile = 6;
    static constexpr int kMoreTile = 7;
    // The caption keys of the tiles, in tile order.
    static const char* const kTileKeys[kTileCount];
    // Seconds after a list opened during which no tile reacts.
    static constexpr float kListLockSeconds = 0.6f;

    // A new autoreleased scene holding a new home screen at z 3 with tag 98.
    static kite::KTScene* scene();
    // The files the screen cannot be built without, by their names in the resource folder: the
    // start checks them before the window opens (every start builds this screen first).
    static std::vector<std::string> requiredResources();
    // The screen (autoreleased), observing "kNotificationLanguageChanged".
    static HomeLayer* create();
    ~HomeLayer() override;

    void onEnter() override;
    void onExit() override;

    // Brings the tiles in from the sides after `duration`-long moves; the tiles stay off until
    // the entrance ends, which then removes the finished game (tags 835 and 899). Returns
    // duration + 1.1, the entrance's length.
    float playEntrance(float duration);
    // Flies the tiles out and removes the home screen when the background has faded.
    void playExit(float duration);
    // The tile menu and the touch of every level list.
    void setButtonsEnabled(bool enabled);
    // The new player's red dot on the Arcade caption.
    void refreshBadges();
    // Removes a left result and game, tags the scene with the mode, moves to the next song,
    // adds the game layer at z 0 with tag 899 and leaves. False when the mode has no game.
    bool startGame(int mode, int level);
    // The cross-promotion icon, when the promotion offers one; then asks for the remote switch.
    void showPromotionIcon();
    // New captions in the new language; the level lists are dropped and rebuilt on demand.
    void onLanguageChanged(kite::KTObject* object);

    void onPopupButton(PopupLayer* popup, int buttonTag) override;
    // Escape closes an open level list (with the tap sound, as another tile's tap does) as soon
    // as the list takes taps, and ends the tiles' lock with it; on the screen itself it does
    // nothing.
    void goBack() override;
    // An overlay added notes: the counter shows the new balance with a little bounce.
    void onDismiss() override;

    // Leaving a game: the post-game panel when the scene has one, else a new home screen at
    // z 3 with tag 98 and its entrance. Returns the seconds until the game may be removed
    // (0: at once).
    static float returnFromGame(kite::KTScene* scene);
    // A game to start as soon as the home screen runs (the command line's choice); -1: none.
    static void setAutoStart(int mode, int level);

    // For inspection.
    kite::KTMenu* getMenu() const { return m_menu; }
    kite::KTMenuItemSprite* getTile(int i) const { return i >= 0 && i < kTileCount ? m_tiles[i] : nullptr; }
    kite::KTLabelTTF* getCaption(int i) const { return i >= 0 && i < kTileCount ? m_captions[i] : nullptr; }
    GameSubList* getLevelList(int i) const;
    kite::KTLabelTTF* getNotesLabel() const { return m_notesLabel; }
    kite::KTNodeRGBA* getNotesCounter() const { return m_notesCounter; }
    kite::KTSprite* getBackground() const { return m_background; }
    // playExit has started: the screen is on its way out.
    bool isLeaving() const { return m_leaving; }
    // The place of tile i on the grid.
    kite::KTPoint tilePosition(int i) const;

private:
    // Tag of the delayed action that ends the tiles' lock after a list opened.
    static constexpr int kListLockAction = 1;

    HomeLayer() = default;
    bool init() override;
    void onModeTile(kite::KTObject* sender);
    void onMoreTile(kite::KTObject* sender);
    void onPromotionIcon(kite::KTObject* sender);
    GameSubList* openLevelList(kite::KTMenuItemSprite* tile, int level);
    void hideLevelLists();
    void shuffle();
    void onShuffleDone(kite::KTObject* cell);
    void layOutNotes();
    void enableButtons() { setButtonsEnabled(true); }
    void entranceDone();
    void promotionTick(float) { showPromotionIcon(); }
    void awardCheck(float);
    void lateStep(float);
    void autoStart(float);

    kite::KTSprite* m_background = nullptr;                // a child
    kite::KTMenu* m_menu = nullptr;                        // a child
    kite::KTMenuItemSprite* m_tiles[kTileCount] = {};      // children of the menu
    kite::KTLabelTTF* m_captions[kTileCount] = {};         // children of the tiles
    kite::KTNodeRGBA* m_notesCounter = nullptr;            // a child of the Arcade tile
    kite::KTLabelTTF* m_notesLabel = nullptr;              // a child of the counter
    bool m_leaving = false;
    static int s_autoMode;
    static int s_autoLevel;
};
