#pragma once
// Bomb: a variant of the double-event arcade whose special row holds a trap, a tile that looks
// like a tile to tap but carries a skull and ends the game when touched.
//
// The trap test (touchTrap below) is shared with the dress modes (GameBlackBlue): it runs only
// for a touch that no tile to tap took, while the game takes touches, and only up to the first
// untapped dark tile from the bottom, so a trap above a tile still to tap is never hit.

#include <functional>
#include <vector>

#include "game/core/DecorationPool.h"
#include "game/core/GameDouble.h"

namespace kite {
class KTTouch;
}

// The trap of `board` (kind 3) whose own bounding box, in the tile batch's coordinates, holds
// `point`; null when a dark tile (kind 1) comes first from the bottom or no trap holds it.
kite::KTSprite* trapAtPoint(const std::vector<kite::KTSprite*>& board, const kite::KTPoint& point);

// The trap test of a touch the game layer did not take: nothing while the game is over or takes
// no touches (a boost run); on a trap hit the trap's decoration blinks twice, the trap turns
// red, `wrongTile` runs for it and the error sound plays. True when the touch hit a trap.
bool touchTrap(GameLayer* layer, kite::KTTouch* touch, const std::function<void(kite::KTSprite*)>& wrongTile);

class GameBomb : public GameDouble {
public:
    static constexpr int kSkullZ = 1;
    static constexpr int kPremadeSkulls = 2;

    // The bomb variant: level 0, arcade kind 5, subMode 0 (autoreleased; null on failure).
    static GameBomb* create();
    ~GameBomb() override;

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void buildBoard() override;
    void restoreTile(kite::KTSprite* tile) override;
    void recycleTile(kite::KTSprite* tile) override;
    // The trap row: one trap with a skull in the column chooseDarkColumn gives, white tiles
    // elsewhere.
    void addTwoTileRow() override;

    const DecorationPool& skulls() const { return m_skulls; }

protected:
    GameBomb() = default;
    bool initBomb();
    void giveBackSkull(kite::KTSprite* tile);

    DecorationPool m_skulls;
};
