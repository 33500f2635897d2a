#pragma once
// Lightning: the arcade board, a little slower at the top, darkened at intervals while the game
// runs: after 3 s of clear board a black cover fades in over 1.5 s, flickers four times in
// 0.45 s and vanishes in 0.05 s, then the cycle begins again.
//
// Ownership: the cover is a child of the board container, above the board node; the layer
// retains its repeating action and restarts it, never rebuilds it.

#include "game/core/GameCyclingArcade.h"

class GameLightning : public GameCyclingArcade {
public:
    static constexpr float kClearSeconds = 3.0f;
    static constexpr float kFadeInSeconds = 1.5f;
    static constexpr float kBlinkSeconds = 0.45f;
    static constexpr int kBlinks = 4;
    static constexpr float kFadeOutSeconds = 0.05f;

    // The lightning variant (arcade kind 5, subMode 1), autoreleased, or null when a part of it
    // cannot be made.
    static GameLightning* create();
    ~GameLightning() override;

    kite::KTSprite* getCover() const { return m_cover; }
    kite::KTAction* getCoverAction() const { return m_coverAction; }

protected:
    // Hides the cover.
    void stopCycle() override;
    // Shows the cover clear and starts the cycle from its 3 s of clear board (also on the first
    // tap after "Play On", when the cover may have come down meanwhile).
    void restartCycle() override;
    // A clear black cover.
    void resetCycle() override;

private:
    GameLightning() = default;
    bool initLightning();

    kite::KTSprite* m_cover = nullptr;        // child of the board container
    kite::KTAction* m_coverAction = nullptr;  // retained
};
