#include "game/core/GameBg.h"

#include "actions/KTActionInterval.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"

using namespace kite;

GameBg* GameBg::create() {
    auto* layer = new GameBg();
    if (!layer->initArcade(0, 1)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void GameBg::startGame() {
    GameArcade::startGame();
    // The start rows and the light tiles of the start board go too; only dark tiles show.
    for (KTSprite* tile : m_board) {
        if (tile->getTag() == kTileDark) {
            tile->setVisible(true);
            tile->setOpacity(255);
        } else {
            tile->setVisible(false);
        }
    }
}

void GameBg::addRow() {
    m_rowsAdded += 1;
    const float y = m_board.empty() ? m_tileHeight / 2 : m_board.back()->getPositionY() + m_tileHeight;
    const int d = chooseDarkColumn();
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        KTSprite* tile = takeTile();
        if (!tile) continue;
        tile->setPosition(KTPoint((static_cast<float>(c) + 0.5f) * m_tileWidth, y));
        tile->setOpacity(255);
        const int kind = c == d ? kTileDark : kTileLight;
        tile->setTag(kind);
        // A hidden light tile still gets its colour: a wrong touch shows it.
        tile->setColor(tileColor(kind));
        tile->setVisible(kind == kTileDark);
    }
}

void GameBg::afterTap(KTSprite* tile) {
    if (tile) tile->setOpacity(kTappedOpacity);
}

void GameBg::onWrongTile(KTSprite* tile) {
    if (!tile) return;
    const bool light = tile->getTag() == kTileLight;
    // The arcade's version: a light tile fails as in the game layer; a missed dark tile fails in
    // its own colour once the board has slid back (not in the colour of its white flashes).
    GameArcade::onWrongTile(tile);
    if (light) {
        tile->runAction(KTSequence::create(KTDelayTime::create(kWrongTileShown), KTFadeOut::create(kWrongTileFade),
                                           nullptr));
    }
}

void GameBg::failAt(const KTPoint& point, const KTColor3B& colour) {
    // Recorded with the holiday games, and the result screen stays quiet.
    failWithFixedMode(point, colour, kModeSnow, false, true);
}
