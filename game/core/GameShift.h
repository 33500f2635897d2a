#pragma once
// Shift (arcade-plus variant 10): the special row has no fixed dark tile. One light bar spans
// the row and the dark tile slides across it from side to side until it is tapped, missed or
// the game fails at a wrong tile. The sliding tile sits at z order 1 in the tile batch, which
// is how it is recognised later.

#include <vector>

#include "game/core/GameDouble.h"
#include "scene/KTSelectors.h"

namespace kite {
class KTNode;
}

// One step of the sliding of a tile or picture across a row of `columns` tiles `tileWidth`
// wide in a layer `layerWidth` wide. From the middle of the row (the first step) the node
// moves to the centre of the first or the last column in 0.3 s, chosen by a coin, and then
// `again` is called with it; from an end column it moves to the other end and back, for ever,
// one column per 0.2 s.
void runSlideStep(kite::KTNode* node, float layerWidth, float tileWidth, unsigned int columns, kite::KTObject* target,
                  kite::CallFuncNSelector again);

// Shapes a freshly placed special row of the sliding modes (`row` in column order, column d
// dark): every tile moves to the middle of the layer, the dark tile goes to z order 1, the
// first other column is stretched over the whole row as a light bar and the rest are squeezed
// to nothing. Returns the dark tile (null when the row has none).
kite::KTSprite* shapeSlidingRow(const std::vector<kite::KTSprite*>& row, int d, float layerWidth, float tileWidth);

class GameShift : public GameDouble {
public:
    static GameShift* create();

    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;
    void onMissedTile(kite::KTSprite* tile) override;
    void onTileTapped(kite::KTSprite* tile) override;
    void addTwoTileRow() override;
    virtual void slideTile(kite::KTNode* node);

protected:
    GameShift() = default;
    bool initShift();
};

// True for the dark tile of a sliding row (z order 1 in the tile batch).
bool isSlidingTile(const kite::KTSprite* tile);
// The colour a wrong tile fails with (TileColors[3]).
bool isWrongTileColour(const kite::KTColor3B& colour);
