/*
 * Runs a double-tile game whose special row is played through a moving picture. addTwoTileRow
 * hides the row's dark tile and starts slideTile on its picture; onTouchBegan then brings the tile
 * to the picture before the base class tests the touch. The tap and miss handlers end the slide
 * and put the tile back in sight. Pictures come from two pools and hang on the tile's user data,
 * so recycling a tile or rebuilding the board first gives its picture back.
 */
#include "game/core/GameShiftNew.h"

#include <algorithm>

#include "game/core/GameRandom.h"
#include "game/core/GameShift.h"
#include "game/core/Sharer.h"
#include "platform/KTFileUtils.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"
#include "scene/KTTouch.h"

using namespace kite;

namespace {
const char kDefaultPicture[] = "peach.png";
}

GameShiftNew* GameShiftNew::create() {
    auto* layer = new GameShiftNew();
    if (!layer->initShiftNew()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameShiftNew::initShiftNew() {
    if (!initDouble()) return false;
    m_subMode = 0;
    return true;
}

GameShiftNew::~GameShiftNew() {
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    for (KTTexture2D* texture : m_decorationTextures) {
        // The list's own reference keeps the pointer valid during the cache call, even if the
        // cache has already let go of the texture, so the release comes second.
        cache->removeTexture(texture);
        texture->release();
    }
}

// ---------------------------------------------------------------------------------------------
// Decorations

bool GameShiftNew::buildDecorationPool(const std::string& pictures, int type) {
    const std::vector<std::string> pieces = splitText(pictures, ";");
    std::string name = pieces[static_cast<size_t>(GameRandom::below(static_cast<int>(pieces.size())))];
    if (!name.empty()) {
        KTFileUtils* files = KTFileUtils::sharedFileUtils();
        const std::string path = files->fullPathForFilename(name.c_str());
        if (path.empty() || !files->isFileExist(path)) name.clear();
    }
    if (name.empty()) name = kDefaultPicture;
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(name.c_str());
    if (!texture) return false;
    // Each start loads the pictures again; the list keeps every texture once, so the
    // clean-up at the end removes each once.
    if (std::find(m_decorationTextures.begin(), m_decorationTextures.end(), texture) == m_decorationTextures.end()) {
        // The pools are cleared at each start, but the list needs its pointers until the
        // destructor runs, so it holds a reference of its own.
        texture->retain();
        m_decorationTextures.push_back(texture);
    }
    return poolOf(type).initWithTexture(m_boardNode, texture, m_boardRows, 0, kPoolSize, type);
}

void GameShiftNew::reloadDecorations() {
    m_slidingPool.clear();
    m_stillPool.clear();
    buildDecorationPool("", kSlidingType);
    buildDecorationPool("", kStillType);
}

KTSprite* GameShiftNew::takeDecoration(int type) {
    DecorationPool& pool = poolOf(type);
    if (!pool.batch()) return nullptr;
    KTSprite* decoration = pool.take(1, 1);
    if (decoration) {
        const KTSize size = decoration->getContentSize();
        // Each axis is stretched on its own: a 100 by 200 picture on a 160 by 240 tile gets the
        // scales 1.6 and 1.2. A picture without a size keeps scale 1, which avoids a division by
        // zero.
        if (size.width > 0 && size.height > 0) {
            decoration->setScaleX(m_tileWidth / size.width);
            decoration->setScaleY(m_tileHeight / size.height);
        }
    }
    return decoration;
}

void GameShiftNew::releaseDecoration(KTSprite* decoration) {
    if (!decoration) return;
    // The caller need not know the type: the sliding pool refuses a sprite that is not its own,
    // and then the still pool gets it.
    if (!m_slidingPool.giveBack(decoration)) m_stillPool.giveBack(decoration);
}

KTSprite* GameShiftNew::decorationOnTile(const KTSprite* tile) const {
    KTSprite* decoration = tile ? decorationOf(tile) : nullptr;
    if (!decoration) return nullptr;
    // A link counts only while one of the two pools owns the sprite; callers can treat null as
    // "nothing to hide, stop or give back".
    return m_slidingPool.owns(decoration) || m_stillPool.owns(decoration) ? decoration : nullptr;
}

KTSprite* GameShiftNew::decorate(KTSprite* tile, int type) {
    if (!tile) return nullptr;
    // The old picture goes back first, because linking a new one overwrites the tile's only
    // pointer to it.
    dropDecoration(tile);
    KTSprite* decoration = takeDecoration(type);
    if (!decoration) return nullptr;
    fitDecorationToTile(decoration, tile, m_tileWidth, m_tileHeight);
    linkDecoration(tile, decoration);
    return decoration;
}

void GameShiftNew::dropDecoration(KTSprite* tile) {
    KTSprite* decoration = decorationOnTile(tile);
    if (!decoration) return;
    releaseDecoration(decoration);
    // A link left behind would let the reused tile hide or stop a picture that by then belongs to
    // another tile.
    if (tile->getUserData() == decoration) tile->setUserData(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Game

void GameShiftNew::startGame() {
    setHolidayStart(true);
    GameDouble::startGame();
    setHolidayStart(false);
    drawInterval();
    m_rowCounter = 0;
    reloadDecorations();
    // The pools have just been replaced, so the dark tiles already on the board get their pictures
    // from the new ones.
    for (KTSprite* tile : m_board) {
        if (tile->getTag() == kTileDark) decorate(tile, kStillType);
    }
}

void GameShiftNew::buildBoard() {
    for (KTSprite* tile : m_board) dropDecoration(tile);
    GameDouble::buildBoard();
}

void GameShiftNew::recycleTile(KTSprite* tile) {
    dropDecoration(tile);
    GameDouble::recycleTile(tile);
}

void GameShiftNew::decorateDarkTile(int, int, KTSprite* tile) { decorate(tile, kStillType); }

void GameShiftNew::addTwoTileRow() {
    const int d = chooseDarkColumn();
    const float y = nextRowY();
    std::vector<KTSprite*> row;
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) row.push_back(placeRowTile(c, y, c == d ? kTileDark : kTileLight));
    KTSprite* dark = shapeSlidingRow(row, d, getContentSize().width, m_tileWidth);
    if (!dark) return;
    // The picture is fitted only after the row is shaped, when the dark tile stands in the middle
    // of the layer. runSlideStep recognises its first step by that position.
    KTSprite* picture = decorate(dark, kSlidingType);
    if (!picture) return;  // no picture to follow: the tile stays in sight, in the middle
    dark->setVisible(false);
    slideTile(picture);
}

void GameShiftNew::slideTile(KTNode* node) {
    // Each finished move calls this method again with the same node, so the slide goes on until
    // stopAllActions is called on the picture. Stopping the tile's actions does not end it, as the
    // tile itself is not moving.
    runSlideStep(node, getContentSize().width, m_tileWidth, m_boardColumns, this,
                 callfuncN_selector(GameShiftNew::slideTile));
}

bool GameShiftNew::onTouchBegan(KTTouch* touch, KTEvent* event) {
    // The dark tile of a sliding row is invisible; it goes where the player sees its picture.
    for (KTSprite* tile : m_board) {
        if (tile->getTag() != kTileDark) continue;
        KTSprite* decoration = decorationOnTile(tile);
        if (decoration && decoration->getTag() == kSlidingType) {
            // This must come before the base call, which would otherwise test the touch against
            // the place where the tile was left.
            tile->setPosition(decoration->getPosition());
            break;
        }
    }
    return GameDouble::onTouchBegan(touch, event);
}

void GameShiftNew::onTileTapped(KTSprite* tile) {
    if (isSlidingTile(tile)) tile->stopAllActions();
    if (KTSprite* decoration = decorationOnTile(tile)) {
        decoration->setVisible(false);
        decoration->stopAllActions();
        // A still picture lies on a tile that was never hidden, so only a sliding one has a tile
        // to bring back.
        if (decoration->getTag() == kSlidingType) tile->setVisible(true);
    }
    GameDouble::onTileTapped(tile);
}

void GameShiftNew::onMissedTile(KTSprite* tile) {
    if (isSlidingTile(tile)) tile->stopAllActions();
    if (KTSprite* decoration = decorationOnTile(tile)) {
        decoration->stopAllActions();
        decoration->setVisible(false);
        if (decoration->getTag() == kSlidingType) {
            // No touch has moved the tile under the picture here, so the position is copied before
            // the tile is shown; otherwise it would appear away from where the picture stopped.
            tile->setPosition(decoration->getPosition());
            tile->setVisible(true);
        }
    }
    GameDouble::onMissedTile(tile);
}

void GameShiftNew::failAt(const KTPoint& point, const KTColor3B& colour) {
    if (isWrongTileColour(colour)) {
        for (KTSprite* tile : m_board) {
            if (tile->getTag() != kTileDark || !isSlidingTile(tile)) continue;
            tile->stopAllActions();
            KTSprite* decoration = decorationOnTile(tile);
            if (decoration && decoration->getTag() == kSlidingType) {
                decoration->stopAllActions();
                decoration->setVisible(false);
                // The position needs no copy: a touch that ends in this failure has already been
                // through onTouchBegan, which put the tile under the picture.
                tile->setVisible(true);
            }
        }
    }
    failWithFixedMode(point, colour, kModeSnow, false, false);  // holiday games are recorded as mode 7
}
