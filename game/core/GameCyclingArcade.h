#pragma once
// An arcade variant with an effect that cycles over the board while the player plays (the
// cloud band, the lightning cover): it waits through a boost run for the player's own first
// tap, stops when the game ends and while it is paused, and starts again from its beginning on
// "Play On" and on resume. Subclasses say how their effect stops, restarts and resets.

#include "game/core/GameArcade.h"

class GameCyclingArcade : public GameArcade {
public:
    void startGame() override;
    void resumeGame() override;
    void pauseGame() override;
    void onFirstTap() override;
    void finishGame(GameResult& result) override;
    void continueGame(kite::KTNode* node) override;

protected:
    // Stops the effect where it is.
    virtual void stopCycle() = 0;
    // Starts the effect from its beginning, wherever it stopped.
    virtual void restartCycle() = 0;
    // Puts the stopped effect where a new game begins.
    virtual void resetCycle() = 0;
};
