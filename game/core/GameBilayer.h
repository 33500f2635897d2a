#pragma once
// GameBilayer: the arcade-plus variant whose special row holds one covered dark tile. A picture
// lies on the tile; the first tap takes the cover off and does not count, the second tap is an
// ordinary one. A covered tile has kind kTileTwoLayer; it and its cover point to each other
// through their user-data pointers.

#include "game/core/DecorationPool.h"
#include "game/core/GameDouble.h"

class GameBilayer : public GameDouble {
public:
    static constexpr const char* kCoverImage = "bilayer.png";

    static GameBilayer* create();
    ~GameBilayer() override;

    void buildBoard() override;
    void restoreTile(kite::KTSprite* tile) override;
    void onTileTapped(kite::KTSprite* tile) override;
    void showStartLabel() override;
    void recycleTile(kite::KTSprite* tile) override;
    bool isTappable(kite::KTSprite* tile) override;
    void onMissedTile(kite::KTSprite* tile) override;
    // The covered row: one covered dark tile, the others white.
    void addTwoTileRow() override;

    const DecorationPool& covers() const { return m_covers; }

protected:
    GameBilayer() = default;
    bool initBilayer();
    // Gives the tile's cover back to the pool (nothing when it has none).
    void dropCover(kite::KTSprite* tile);

    DecorationPool m_covers;
};
