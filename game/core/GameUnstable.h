#pragma once
// Unstable speed (arcade-plus variant 6): the scroll speed never settles. It climbs to an upper
// bound, turns, falls to a lower bound and turns again; every time it passes the upper bound both
// bounds rise by 5 %, up to 1.275 times the arcade's own start and top speeds. A boost run at the
// start raises the bounds by the tiles it tapped.
//
// The direction is the sign of speedStep (positive: accelerating). It is taken from the bounds
// (above the upper one: down, below the lower one: up), never flipped blindly, and it points up
// at every start and after every continue.

#include "game/core/GameArcade.h"

class GameUnstable : public GameArcade {
public:
    static constexpr int kVariant = 6;
    // Tiles a boost run must have tapped for each 5 % raise of the bounds.
    static constexpr int kBoostThresholds[5] = {24, 72, 125, 184, 248};

    static GameUnstable* create();

    void startGame() override;
    void onFirstTap() override;
    void continueGame(kite::KTNode* node) override;
    void scrollStep(float dt) override;
    void endBoostRun() override;

    float getUpperBound() const { return m_upperBound; }
    float getLowerBound() const { return m_lowerBound; }
    float getUpperCap() const { return m_upperCap; }
    float getLowerCap() const { return m_lowerCap; }
    float getBaseStep() const { return m_baseStep; }

protected:
    GameUnstable() = default;
    bool initUnstable();
    // Both bounds up by 5 %, each held at its cap.
    void raiseBounds();
    void resetBounds();

    float m_upperBound = 0;
    float m_upperCap = 0;
    float m_lowerBound = 0;
    float m_lowerCap = 0;
    float m_baseStep = 0;
};
