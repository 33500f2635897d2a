#pragma once
// Rotate (arcade-plus variant 7): every 15-29 rows the whole board turns by half a turn
// (upside down, then upright again, ...). While the turn runs, scrolling stops and touches are
// ignored; the call at its end resumes play.

#include "game/core/GameDouble.h"

class GameRotate : public GameDouble {
public:
    static constexpr float kTurnTime = 0.5f;

    static GameRotate* create();

    void startGame() override;
    void pauseGame() override;
    void resumeGame() override;
    void addTwoTileRow() override;
    virtual void turnBoard();

    kite::KTNode* getBoardContainer() const { return m_boardContainer; }
    // True while the board container runs a turn or a shake.
    bool isTurning() const;

protected:
    GameRotate() = default;
    bool initRotate();
};
