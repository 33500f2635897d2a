#pragma once
// GameChange: the arcade-plus variant whose special row holds one coloured tile to tap that
// jumps to another column each time the player taps the dark tile just below its row. It
// keeps GameMist's row colour and construction, none of its behaviour.

#include "game/core/GameMist.h"

class GameChange : public GameMist {
public:
    static GameChange* create();

    void onTileTapped(kite::KTSprite* tile) override;
    bool isTappable(kite::KTSprite* tile) override;
    // The change row: one tile of kind kTileChange in the row colour, the others white.
    void addTwoTileRow() override;

protected:
    GameChange() = default;
    bool initChange();
    // Moves the change tile of the row above the tapped tile's row to another column.
    void moveChangeTileAbove(kite::KTSprite* tapped);
};
