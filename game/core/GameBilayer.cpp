#include "game/core/GameBilayer.h"

#include <vector>

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "game/core/UserData.h"
#include "scene/KTSprite.h"

using namespace kite;

GameBilayer* GameBilayer::create() {
    auto* layer = new GameBilayer();
    if (!layer->initBilayer()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameBilayer::~GameBilayer() { m_covers.removeTexture(); }

bool GameBilayer::initBilayer() {
    if (!initDouble()) return false;
    m_subMode = 4;
    // Covers lie on the board node above the tiles, so they scroll with them.
    return m_covers.init(m_boardNode, kCoverImage, m_boardRows, 1, 2);
}

void GameBilayer::dropCover(KTSprite* tile) {
    if (KTSprite* cover = decorationOf(tile)) {
        if (!m_covers.giveBack(cover)) tile->setUserData(nullptr);
    }
}

void GameBilayer::buildBoard() {
    const std::vector<KTSprite*> inUse = m_covers.inUse();
    for (KTSprite* cover : inUse) m_covers.giveBack(cover);
    GameDouble::buildBoard();
}

void GameBilayer::recycleTile(KTSprite* tile) {
    dropCover(tile);
    GameDouble::recycleTile(tile);
}

bool GameBilayer::isTappable(KTSprite* tile) {
    return tile && (tile->getTag() == kTileTwoLayer || tile->getTag() == kTileDark);
}

void GameBilayer::addTwoTileRow() {
    const int covered = chooseDarkColumn();
    const float y = nextRowY();
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        KTSprite* tile = placeRowTile(c, y, c == covered ? kTileDark : kTileLight);
        if (!tile || c != covered) continue;
        KTSprite* cover = m_covers.take(1, 1);
        fitDecorationToTile(cover, tile, m_tileWidth, m_tileHeight);
        linkDecoration(tile, cover);
        tile->setTag(kTileTwoLayer);
    }
}

void GameBilayer::onTileTapped(KTSprite* tile) {
    if (!tile) return;
    const bool covered = tile->getTag() == kTileTwoLayer;
    // Taking the cover off is no tap of its own: the arcade tap below counts it again.
    if (covered) m_taps -= 1;
    const KTColor3B colour = tile->getColor();
    GameDouble::onTileTapped(tile);
    if (!covered || !decorationOf(tile)) return;
    dropCover(tile);
    // The tap animation goes back to its pool before the tile's actions stop, or it would stay
    // in use with nothing left to end it.
    releaseTapAction(tile);
    tile->stopAllActions();
    tile->setScaleX(m_tileScaleX);
    tile->setScaleY(m_tileScaleY);
    tile->setColor(colour);
    tile->setTag(kTileDark);
}

void GameBilayer::onMissedTile(KTSprite* tile) {
    GameDouble::onMissedTile(tile);
    KTSprite* cover = decorationOf(tile);
    if (!cover) return;
    // The cover blinks instead of the tile flashing.
    tile->stopAllActions();
    cover->stopAllActions();
    cover->runAction(KTRepeat::create(
        KTSequence::create(KTDelayTime::create(0.1f), KTToggleVisibility::create(), nullptr), 6));
}

void GameBilayer::restoreTile(KTSprite* tile) {
    if (KTSprite* cover = decorationOf(tile); cover && tile->getTag() == kTileTwoLayer) {
        // The cover stays linked until the tile leaves the board.
        cover->stopAllActions();
        cover->setVisible(false);
        tile->setTag(kTileDark);
        return;
    }
    GameDouble::restoreTile(tile);
}

void GameBilayer::showStartLabel() {
    KTSprite* first = getTappableTile(0);
    if (first && first->getTag() == kTileTwoLayer) {
        dropCover(first);
        first->setTag(kTileDark);
    }
    GameDouble::showStartLabel();
}
