#pragma once
// The home screen: the first and only scene's root layer, and the place a game returns to.
// This plain home shows the playable modes, each with its levels, and the twelve arcade-plus
// variants below them; a press starts that game. Later screens are layers added to and removed from the same scene.

#include "scene/KTLayer.h"
#include "scene/KTScene.h"

namespace kite {
class KTMenu;
}

class HomeLayer : public kite::KTLayer {
public:
    static constexpr int kTag = 98;
    static constexpr int kZOrder = 3;
    static constexpr int kLevelListTag = 99;
    // Menu item tags: mode x 5 + level for the basic modes, kPlusTagBase + variant for the
    // twelve arcade-plus variants.
    static constexpr int kPlusTagBase = 100;

    // A new autoreleased scene holding a new home screen at z 3 with tag 98.
    static kite::KTScene* scene();
    KT_CREATE_FUNC(HomeLayer)
    bool init() override;
    void onEnter() override;

    // Removes a left result (tag 835) and game layer (tag 899), tags the running scene with the
    // mode, moves to the next song (the music mode's song stays), adds the new game layer at
    // z 0 with tag 899 and hides the home screen. False when the mode has no game.
    bool startGame(int mode, int level);
    // Shows the home screen again after `delay` seconds; returns the entrance's duration.
    float playEntrance(float delay);
    // Hides the home screen and its buttons.
    void playExit();

    // Back from a game: the level list when the scene has one, else a new home screen at z 3
    // with tag 98 (replacing the old one). Returns the seconds until the game may go.
    static float returnHome(kite::KTScene* scene);

    // A game to start as soon as the home screen runs (the command line's choice); -1: none.
    static void setAutoStart(int mode, int level);

    kite::KTMenu* getMenu() const { return m_menu; }

private:
    void onLevelPressed(kite::KTObject* sender);
    void autoStart(float dt);
    void entranceDone();

    kite::KTMenu* m_menu = nullptr;  // a child
    static int s_autoMode;
    static int s_autoLevel;
};
