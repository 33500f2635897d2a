#include "game/core/GameCyclingArcade.h"

void GameCyclingArcade::startGame() {
    GameArcade::startGame();
    stopCycle();
    resetCycle();
}

void GameCyclingArcade::onFirstTap() {
    GameArcade::onFirstTap();
    // The taps of a boost run do not start the game; the effect waits for the player's.
    if (m_started) restartCycle();
}

void GameCyclingArcade::finishGame(GameResult& result) {
    GameArcade::finishGame(result);
    stopCycle();
}

void GameCyclingArcade::continueGame(kite::KTNode* node) {
    restartCycle();
    GameArcade::continueGame(node);
}

void GameCyclingArcade::pauseGame() {
    GameArcade::pauseGame();
    stopCycle();
}

void GameCyclingArcade::resumeGame() {
    GameArcade::resumeGame();
    restartCycle();
}
