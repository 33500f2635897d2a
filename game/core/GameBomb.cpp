/*
 * Puts a trap with a skull into each special row and ends the game when the trap is touched. A
 * touch the arcade refuses goes to touchTrap, which finds the trap, blinks its decoration and
 * calls back into the layer. Skulls are borrowed from m_skulls and found again through the tile's
 * user-data pointer, so they are returned before the base class rebuilds the board or recycles a
 * tile.
 */
#include "game/core/GameBomb.h"

#include "actions/KTActionEase.h"
#include "actions/KTActionInterval.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "scene/KTSpriteBatchNode.h"
#include "scene/KTTouch.h"

using namespace kite;

namespace {
const char kSkullImage[] = "skull.png";
}  // namespace

KTSprite* trapAtPoint(const std::vector<KTSprite*>& board, const KTPoint& point) {
    for (KTSprite* tile : board) {
        // Relies on the board being ordered from the bottom up. With a dark tile at index 2 and a
        // trap at index 5, the search ends at 2 and the trap cannot be hit until tile 2 loses its
        // dark tag.
        if (tile->getTag() == kTileDark) return nullptr;
        if (tile->getTag() == kTileTrap && tile->getBoundingBox().containsPoint(point)) return tile;
    }
    return nullptr;
}

bool touchTrap(GameLayer* layer, KTTouch* touch, const std::function<void(KTSprite*)>& wrongTile) {
    // A finished game or an automatic run takes no touches: a trap must not end it either.
    if (!layer || !touch || layer->isOver() || !layer->acceptsTouches()) return false;
    const KTPoint point = layer->getTileBatch()->convertToNodeSpace(touch->getLocation());
    KTSprite* trap = trapAtPoint(layer->getBoard(), point);
    if (!trap) return false;
    if (KTSprite* decoration = decorationOf(trap)) {
        // Builds new actions on each call, because an action object keeps its own progress and
        // cannot stand twice in one sequence. One blink lasts 0.3 seconds and ends at opacity 0,
        // so the first fade of the second blink shows no change.
        auto blink = [] {
            return KTSequence::create(KTEaseExponentialOut::create(KTFadeTo::create(0.1f, 0)),
                                      KTEaseExponentialOut::create(KTFadeTo::create(0.1f, 255)),
                                      KTEaseExponentialOut::create(KTFadeTo::create(0.1f, 0)), nullptr);
        };
        decoration->stopAllActions();
        decoration->runAction(KTSequence::create(blink(), blink(), nullptr));
    }
    // Coloured before the callback, so wrongTile already sees the red tile.
    trap->setColor(TileColors[3]);
    wrongTile(trap);
    SongSequencer::playErrorSound();
    return true;
}

GameBomb* GameBomb::create() {
    auto* layer = new GameBomb();
    if (!layer->initBomb()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameBomb::initBomb() {
    if (!initDouble(0, 5)) return false;
    m_subMode = 0;
    return m_skulls.init(m_boardNode, kSkullImage, m_boardRows, kSkullZ, kPremadeSkulls);
}

GameBomb::~GameBomb() { m_skulls.removeTexture(); }

bool GameBomb::onTouchBegan(KTTouch* touch, KTEvent* event) {
    if (GameDouble::onTouchBegan(touch, event)) return true;
    return touchTrap(this, touch, [this](KTSprite* trap) { onWrongTile(trap); });
}

void GameBomb::giveBackSkull(KTSprite* tile) {
    KTSprite* skull = decorationOf(tile);
    if (skull && m_skulls.owns(skull)) m_skulls.giveBack(skull);
    // The pointer is cleared even if the sprite was not one of the skulls.
    tile->setUserData(nullptr);
}

void GameBomb::buildBoard() {
    for (KTSprite* tile : m_board) giveBackSkull(tile);
    GameDouble::buildBoard();
}

void GameBomb::recycleTile(KTSprite* tile) {
    if (tile) giveBackSkull(tile);
    GameDouble::recycleTile(tile);
}

void GameBomb::restoreTile(KTSprite* tile) {
    KTSprite* skull = tile ? decorationOf(tile) : nullptr;
    if (!skull || !m_skulls.owns(skull)) {
        GameDouble::restoreTile(tile);
        return;
    }
    // The trap stays a trap; its skull pops back.
    skull->stopAllActions();
    skull->setScale(0);
    skull->runAction(KTEaseBackOut::create(KTScaleTo::create(0.25f, 1.0f)));
    // A finished blink leaves the skull at opacity 0, so scaling alone would not bring it back
    // into view.
    skull->setOpacity(255);
}

void GameBomb::addTwoTileRow() {
    // The trap carries a skull.
    KTSprite* trap = addTrapRow();
    // Checked before the pool is used, so a row without a trap takes no skull.
    if (!trap) return;
    KTSprite* skull = m_skulls.take(m_tileScaleX, m_tileScaleY);
    skull->setPosition(trap->getPosition());
    linkDecoration(trap, skull, true);
}
