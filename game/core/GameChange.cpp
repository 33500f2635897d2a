/*
 * Builds special rows whose one tile to tap jumps to another column when an ordinary tile in the
 * row below is tapped. The jump swaps tags and tints between two tiles of the row; no sprite
 * changes place. The colour stored in m_rowColour when the row is built is used again for the jump
 * and for the tap.
 */
#include "game/core/GameChange.h"

#include <algorithm>

#include "actions/KTActionInterval.h"
#include "game/core/GameRandom.h"
#include "game/core/UserData.h"
#include "scene/KTSprite.h"

using namespace kite;

GameChange* GameChange::create() {
    auto* layer = new GameChange();
    if (!layer->initChange()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameChange::initChange() {
    if (!initMist()) return false;
    m_subMode = 11;
    return true;
}

bool GameChange::isTappable(KTSprite* tile) {
    return tile && (tile->getTag() == kTileChange || tile->getTag() == kTileDark);
}

void GameChange::addTwoTileRow() {
    const int k = GameRandom::below(static_cast<int>(m_boardColumns));
    const float y = nextRowY();
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        KTSprite* tile = placeRowTile(c, y, c == k ? kTileChange : kTileLight);
        if (!tile) continue;
        if (c == k) {
            // The tile looks like an ordinary dark one; only its tag sets it apart.
            m_rowColour = tileColor(kTileDark);
            tile->setColor(m_rowColour);
        } else {
            tile->setColor(TileColors[kTileLight]);
        }
    }
}

void GameChange::onTileTapped(KTSprite* tile) {
    if (!tile) return;
    if (tile->getTag() == kTileChange) {
        // Ends a move still tinting: the tile is tapped in the row colour.
        tile->stopAllActions();
        tile->setColor(m_rowColour);
        GameArcade::onTileTapped(tile);
        return;
    }
    // Only this path moves the row above; tapping a change tile returned earlier.
    GameArcade::onTileTapped(tile);
    moveChangeTileAbove(tile);
}

void GameChange::moveChangeTileAbove(KTSprite* tapped) {
    const size_t columns = m_boardColumns;
    if (columns < 2) return;  // nowhere to move to
    auto it = std::find(m_board.begin(), m_board.end(), tapped);
    if (it == m_board.end()) return;
    // Counts on the board holding whole rows from the bottom up. With 4 columns, index 6 is in row
    // 1, so the row above starts at (6 / 4 + 1) * 4 = 8.
    const size_t above = (static_cast<size_t>(it - m_board.begin()) / columns + 1) * columns;
    // The top row has no row above it.
    if (above + columns > m_board.size()) return;
    int from = -1;
    for (size_t c = 0; c < columns && from < 0; ++c) {
        if (m_board[above + c]->getTag() == kTileChange) from = static_cast<int>(c);
    }
    if (from < 0) return;
    // One draw among the other columns: the same choice as drawing again until it differs,
    // without a loop that a scripted source could keep going.
    int to = GameRandom::below(static_cast<int>(columns) - 1);
    // Skips the current column: with 4 columns and from = 1, draws 0, 1, 2 become columns 0, 2, 3.
    if (to >= from) ++to;

    KTSprite* next = m_board[above + static_cast<size_t>(to)];
    next->stopAllActions();
    next->runAction(KTTintTo::create(0.05f, m_rowColour.r, m_rowColour.g, m_rowColour.b));
    // The tag changes at once while the tint still runs, so a quick tap already counts on the new
    // tile.
    next->setTag(kTileChange);
    KTSprite* old = m_board[above + static_cast<size_t>(from)];
    old->stopAllActions();
    // Set to full dark first, since a stopped tint may have left the tile at a colour in between.
    old->setColor(TileColors[kTileDark]);
    const KTColor3B white = TileColors[kTileLight];
    old->runAction(KTTintTo::create(0.05f, white.r, white.g, white.b));
    old->setTag(kTileLight);
}
