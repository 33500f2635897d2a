#pragma once
// Rush: arcade scrolling without a speed limit; the score is the top speed reached, in tiles
// per second with three decimals. No boost start.

#include "game/core/GameArcade.h"

class GameRush : public GameArcade {
public:
    static GameRush* create(int level);
    bool initWithLevel(int level) override;

    void startGame() override;
    void onFirstTap() override;
    void onTileTapped(kite::KTSprite* tile) override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;
    void updateSpeedLabel(float dt);

    // Tiles per second of a speed in design units per frame.
    float tilesPerSecond(float speed) const;
    float getTopSpeed() const { return m_topSpeed; }

private:
    GameRush() = default;
    float m_topSpeed = 0;
};
