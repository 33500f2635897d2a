/*
 * Replaces an ordinary row with a special one after a randomly drawn number of added rows. addRow
 * asks addSpecialRowIfDue, which keeps the count, draws the next gap and calls the virtual
 * addTwoTileRow, so a subclass can change the row without touching its timing. The row builders
 * append one tile per column through takeTile, because GameLayer finds rows by counting tiles in
 * m_board.
 */
#include "game/core/GameDouble.h"

#include "game/core/GameRandom.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "scene/KTSprite.h"

using namespace kite;

GameDouble* GameDouble::create() {
    auto* layer = new GameDouble();
    if (!layer->initDouble()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameDouble::initDouble(int level, int arcadeKind) {
    if (!initArcade(level, arcadeKind)) return false;
    m_intervalMin = 5;
    m_intervalMax = 15;
    m_subMode = 3;
    return true;
}

void GameDouble::setInterval(int min, int maxExclusive) {
    m_intervalMin = min;
    m_intervalMax = maxExclusive;
}

// The upper bound is left out: 5 and 15 give 5 + below(10), so 5 to 14.
void GameDouble::drawInterval() { m_nextSpecialRow = m_intervalMin + GameRandom::below(m_intervalMax - m_intervalMin); }

void GameDouble::startGame() {
    GameArcade::startGame();
    drawInterval();
    m_rowCounter = 0;
}

void GameDouble::addRow() {
    if (!addSpecialRowIfDue()) GameArcade::addRow();
}

bool GameDouble::addSpecialRowIfDue() {
    if (m_boostRunning) return false;
    m_rowCounter += 1;
    // With an interval of 7, six ordinary rows pass and the seventh counted row is the special
    // one.
    if (m_rowCounter < m_nextSpecialRow) return false;
    m_rowCounter = 0;
    drawInterval();
    addTwoTileRow();
    // The special row builders do not count their row; it counts once, like an ordinary one.
    m_rowsAdded += 1;
    return true;
}

float GameDouble::nextRowY() const {
    return m_board.empty() ? m_tileHeight / 2 : m_board.back()->getPositionY() + m_tileHeight;
}

KTSprite* GameDouble::placeRowTile(int column, float y, int kind) {
    KTSprite* tile = takeTile();
    if (!tile) return nullptr;
    tile->setPosition(KTPoint((static_cast<float>(column) + 0.5f) * m_tileWidth, y));
    tile->setTag(kind);
    tile->setColor(tileColor(kind));
    return tile;
}

KTSprite* GameDouble::addTrapRow() {
    const int trapColumn = chooseDarkColumn();
    const float y = nextRowY();
    KTSprite* trap = nullptr;
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        if (c != trapColumn) {
            placeRowTile(c, y, kTileLight);
            continue;
        }
        // Looks like a tile to tap.
        trap = placeRowTile(c, y, kTileDark);
        // The colour was chosen for kTileDark; only the tag changes, so the code that checks kinds
        // sees a trap.
        if (trap) trap->setTag(kTileTrap);
    }
    return trap;
}

void GameDouble::addTwoTileRow() {
    const int columns = static_cast<int>(m_boardColumns);
    const int a = chooseDarkColumn();
    int b = a;
    // chooseDarkColumn moves a repeated column after a few repeats, so this ends; the guard
    // keeps an override that always repeats from looping.
    for (int tries = 0; b == a && columns > 1; ++tries) {
        // After 64 draws the right-hand neighbour is taken, wrapping round: with 4 columns and a =
        // 3, b becomes 0.
        b = tries < 64 ? chooseDarkColumn() : (a + 1) % columns;
    }
    const float y = nextRowY();
    for (int c = 0; c < columns; ++c) placeRowTile(c, y, c == a || c == b ? kTileDark : kTileLight);
}

