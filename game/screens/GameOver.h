#pragma once
// The result screen of a finished game: the score (a time for classic, a count for zen and
// relay), the best, and the "Again" and "Exit" buttons. Creating it records the game: its taps
// are added to the mode's tap counter, and a classic time is compared with the stored best,
// stored and submitted when it is better.

#include <string>

#include "game/core/GameResult.h"
#include "scene/KTLayer.h"

namespace kite {
class KTMenu;
}

class GameOver : public kite::KTLayerColor {
public:
    static GameOver* createWithResult(const GameResult& result);

    // Adds the row of buttons once; with pulse the "Again" button pulses.
    void addMenuButtons(bool pulse);
    // Once the screen is shown: the ad rules of this build show no interstitial.
    void showInterstitialIfDue();
    // After the delay the screen fades in and moves to the screen's centre in 0.5 s.
    void animateIn(float delay);

    // "Again": the game layer in the scene starts a new game. "Exit": back to the home screen.
    void onAgain(kite::KTObject* sender);
    void onExitPressed(kite::KTObject* sender);

    const GameResult& getResult() const { return m_result; }
    // The text shown for the score ("12.346\"", "37", "3.250/s").
    const std::string& getScoreText() const { return m_scoreText; }
    kite::KTMenu* getMenu() const { return m_menu; }

    // Records a finished classic time (milliseconds) as best and daily best when it is better
    // than the stored one, and submits it. A time of 0 (a failed game) is never a best. Returns
    // true for a new best.
    static bool recordClassicTime(int modeIndex, int milliseconds);

private:
    GameOver() = default;
    bool initWithResult(const GameResult& result);

    GameResult m_result;
    std::string m_scoreText;
    kite::KTMenu* m_menu = nullptr;  // a child, made by addMenuButtons
    bool m_newBest = false;
};
