/*
 * Adds special rows whose dark tile stays undecided until the rows below are cleared.
 * addTwoTileRow() lays a pale row and remembers its dark colour; after a tap the board is scanned
 * from its low end, and the first mist row found is turned in place. The tile tags carry the state
 * between the two steps.
 */
#include "game/core/GameMist.h"

#include <algorithm>

#include "actions/KTActionEase.h"
#include "actions/KTActionInterval.h"
#include "game/core/UserData.h"
#include "scene/KTSprite.h"

using namespace kite;

GameMist* GameMist::create() {
    auto* layer = new GameMist();
    if (!layer->initMist()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameMist::initMist() {
    if (!initDouble()) return false;
    m_subMode = 5;
    return true;
}

void GameMist::addTwoTileRow() {
    m_rowColour = tileColor(kTileDark);
    // Half-way between the row colour and white.
    auto pale = [](uint8_t c) { return static_cast<uint8_t>(static_cast<int>(c * 0.5f + 127.5f)); };
    // A channel of 100 becomes 177 (177.5 cut), 0 becomes 127 and 255 stays 255.
    const KTColor3B mist{pale(m_rowColour.r), pale(m_rowColour.g), pale(m_rowColour.b)};
    const float y = nextRowY();
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        if (KTSprite* tile = placeRowTile(c, y, kTileMist)) tile->setColor(mist);
    }
}

void GameMist::onTileTapped(KTSprite* tile) {
    GameArcade::onTileTapped(tile);
    // The scan gives up at a tile still tagged dark, so it has to see the tags as the base handler
    // leaves them.
    revealLowestMistRow();
}

void GameMist::revealLowestMistRow() {
    size_t first = m_board.size();
    for (size_t i = 0; i < m_board.size(); ++i) {
        const int kind = m_board[i]->getTag();
        if (kind == kTileDark) return;  // a tile to tap is still below
        if (kind == kTileMist) {
            first = i;
            break;
        }
    }
    if (first >= m_board.size()) return;
    // The mist row is the board's row width of tiles from its first mist tile.
    const size_t end = std::min(m_board.size(), first + m_boardColumns);
    // With 4 columns, a first mist tile at index 8 and column 2 chosen, tile 10 turns dark while
    // 8, 9 and 11 turn light.
    const size_t dark = first + static_cast<size_t>(chooseDarkColumn());
    const KTColor3B white = TileColors[kTileLight];
    for (size_t i = first; i < end; ++i) {
        KTSprite* t = m_board[i];
        if (i == dark) {
            t->setColor(m_rowColour);
            t->setTag(kTileDark);
        } else {
            t->setTag(kTileLight);
            t->runAction(KTEaseExponentialOut::create(KTTintTo::create(0.35f, white.r, white.g, white.b)));
        }
    }
}
