#pragma once
// GameMist: the arcade-plus variant whose special row comes as a row of pale mist tiles. The
// row shows its tile to tap only once no dark tile is left below it; then one of its tiles
// turns dark and the others fade to white.

#include "game/core/GameDouble.h"

class GameMist : public GameDouble {
public:
    static GameMist* create();

    void onTileTapped(kite::KTSprite* tile) override;
    // The mist row: one pale tile per column, kind kTileMist.
    void addTwoTileRow() override;

    // The colour of the tile to tap of the latest special row (one value per layer: an older
    // special row takes the newest row's colour when it turns).
    kite::KTColor3B getRowColour() const { return m_rowColour; }

protected:
    GameMist() = default;
    bool initMist();
    // Turns the lowest mist row into an ordinary row when no dark tile is left below it.
    void revealLowestMistRow();

    kite::KTColor3B m_rowColour = {0, 0, 0};
};
