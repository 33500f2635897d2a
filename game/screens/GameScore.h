#pragma once
// The continue offer of a failed game: "Play On" for a price in notes, or give up and see the
// result. A continue takes the notes, then hands the game back to the game layer at the point
// where it failed.

#include "game/core/GameResult.h"
#include "scene/KTLayer.h"

namespace kite {
class KTLabelTTF;
class KTMenu;
}

class GameScore : public kite::KTLayerColor {
public:
    static GameScore* create(const GameResult& result);

    // Places the panel at the point (the failure point).
    void setPanelPosition(const kite::KTPoint& point);
    // After the delay the panel moves to the centre in 0.5 s and the dimmer fades in.
    void animateIn(float delay);

    // "Play On": pays the price and continues the game; without enough notes it says so.
    void onPlayOn(kite::KTObject* sender);
    // "No, thanks": shows the result screen of the game.
    void onGiveUp(kite::KTObject* sender);

    const GameResult& getResult() const { return m_result; }

private:
    GameScore() = default;
    bool initWithResult(const GameResult& result);
    void continueNow();

    GameResult m_result;
    kite::KTNode* m_panel = nullptr;          // a child
    kite::KTLabelTTF* m_message = nullptr;    // a child of the panel
    kite::KTMenu* m_menu = nullptr;
    kite::KTPoint m_failPoint;
    bool m_leaving = false;
};
