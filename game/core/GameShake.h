#pragma once
// Shake (arcade-plus variant 8): instead of turning, the board shakes every 15-29 rows, and
// during the shake the dark tile of every open row moves to another column. The shakes get
// shorter (0.5 s, 0.48 s, ... down to 0.3 s); every start begins again at 0.5 s. While the
// board is off centre the layer is clipped to the board's box.
//
// Ownership: the shake sequence is retained and calls back into the layer (its call action
// retains the layer), so it is released when the layer leaves the scene as well as in the
// destructor; the next shake builds it again.

#include "game/core/GameRotate.h"

namespace kite {
class KTSequence;
class KTShake;
}  // namespace kite

class GameShake : public GameRotate {
public:
    static GameShake* create();
    ~GameShake() override;

    void startGame() override;
    void resumeGame() override;
    void turnBoard() override;
    void visit() override;
    void onExit() override;

    float getPeriod() const { return m_period; }
    float getStartPeriod() const { return m_startPeriod; }
    float getMinPeriod() const { return m_minPeriod; }
    float getPeriodStep() const { return m_periodStep; }
    kite::KTSequence* getShakeSequence() const { return m_shakeSequence; }
    // True while the board container is away from the centre of the layer.
    bool isOffCentre() const;

protected:
    GameShake() = default;
    bool initShake();
    void moveDarkTiles();
    void centreContainer();

    float m_startPeriod = 0.5f;
    float m_minPeriod = 0.3f;
    float m_periodStep = 0.02f;
    kite::KTSequence* m_shakeSequence = nullptr;  // retained; (shake, call of resumeGame)
    float m_period = 0.5f;
};
