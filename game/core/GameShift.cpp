/*
 * Builds special rows in which one dark tile slides from side to side over a light bar.
 * shapeSlidingRow() reshapes an ordinary row and marks the dark tile by z order 1; slideTile()
 * starts it moving and is called back at an end column to begin the endless sweep. The tap, miss
 * and fail handlers know the tile by that mark and stop its slide.
 */
#include "game/core/GameShift.h"

#include <cmath>

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "game/core/GameRandom.h"
#include "game/core/UserData.h"
#include "scene/KTSprite.h"

using namespace kite;

void runSlideStep(KTNode* node, float layerWidth, float tileWidth, unsigned int columns, KTObject* target,
                  CallFuncNSelector again) {
    if (!node) return;
    const float x = node->getPositionX();
    // Matches the exact middle set by shapeSlidingRow(), which tells the first call from the
    // callback.
    if (x == layerWidth / 2) {
        // First step: from the middle to the centre of an end column.
        const float s = GameRandom::coin() ? 1.0f : -1.0f;
        // With a 640 layer and 160 tiles this moves 240 left or right, to x = 80 or 560.
        auto* move = KTMoveBy::create(0.3f, KTPoint((layerWidth - tileWidth) * s / 2, 0));
        node->runAction(KTSequence::create(move, KTCallFuncN::create(target, again), nullptr));
        return;
    }
    // The tolerance of 1 absorbs rounding in the finished move. From x = 80 with 4 columns the
    // tile goes 480 to the right in 0.6 s, then back.
    const float s = std::fabs(x - tileWidth / 2) <= 1 ? 1.0f : -1.0f;
    const float steps = static_cast<float>(columns > 1 ? columns - 1 : 0);
    auto* across = KTMoveBy::create(steps * 0.2f, KTPoint(s * tileWidth * steps, 0));
    auto* back = KTMoveBy::create(steps * 0.2f, KTPoint(-s * tileWidth * steps, 0));
    node->runAction(KTRepeatForever::create(KTSequence::create(across, back, nullptr)));
}

KTSprite* shapeSlidingRow(const std::vector<KTSprite*>& row, int d, float layerWidth, float tileWidth) {
    // The light tile stretched over the whole row: column 0, or 1 when the dark tile is in 0.
    // Other light tiles get zero width, so the row still has one tile per column.
    const int bar = d == 0 ? 1 : 0;
    KTSprite* dark = nullptr;
    for (size_t c = 0; c < row.size(); ++c) {
        KTSprite* tile = row[c];
        if (!tile) continue;
        tile->setPositionX(layerWidth / 2);
        if (static_cast<int>(c) == d) {
            if (tile->getParent()) tile->getParent()->reorderChild(tile, 1);
            dark = tile;
        } else {
            tile->setScaleX(static_cast<int>(c) == bar && tileWidth > 0 ? layerWidth / tileWidth : 0.0f);
        }
    }
    return dark;
}

bool isSlidingTile(const KTSprite* tile) { return tile && tile->getZOrder() == 1; }

bool isWrongTileColour(const KTColor3B& colour) {
    const KTColor3B& red = TileColors[3];
    return colour.r == red.r && colour.g == red.g && colour.b == red.b;
}

GameShift* GameShift::create() {
    auto* layer = new GameShift();
    if (!layer->initShift()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameShift::initShift() {
    if (!initDouble()) return false;
    m_subMode = 10;
    return true;
}

void GameShift::addTwoTileRow() {
    const int d = chooseDarkColumn();
    const float y = nextRowY();
    std::vector<KTSprite*> row;
    // A null from placeRowTile() is pushed too, so that index and column stay equal.
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) row.push_back(placeRowTile(c, y, c == d ? kTileDark : kTileLight));
    if (KTSprite* dark = shapeSlidingRow(row, d, getContentSize().width, m_tileWidth)) slideTile(dark);
}

void GameShift::slideTile(KTNode* node) {
    runSlideStep(node, getContentSize().width, m_tileWidth, m_boardColumns, this, callfuncN_selector(GameShift::slideTile));
}

void GameShift::onTileTapped(KTSprite* tile) {
    // Done before the base handler, so that an action it starts on the tile is not stopped along
    // with the slide.
    if (isSlidingTile(tile)) tile->stopAllActions();
    GameDouble::onTileTapped(tile);
}

void GameShift::onMissedTile(KTSprite* tile) {
    if (isSlidingTile(tile)) tile->stopAllActions();
    GameDouble::onMissedTile(tile);
}

void GameShift::failAt(const KTPoint& point, const KTColor3B& colour) {
    // The kind of failure is told by its colour alone; with another colour nothing is stopped
    // here.
    if (isWrongTileColour(colour)) {
        for (KTSprite* tile : m_board) {
            if (tile->getTag() == kTileDark && isSlidingTile(tile)) tile->stopAllActions();
        }
    }
    GameDouble::failAt(point, colour);
}
