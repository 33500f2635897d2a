/*
 * Runs a double-tile game in which the special row's dark tile wears a picture and bursts into
 * falling symbols when tapped. One index ties everything together: it selects the pool, the symbol
 * texture and, added to kTileRedPacket, the tag shared by picture and tile. takeDecoration draws
 * the index from the queue of free pictures and releaseDecoration appends it again. A tile keeps
 * its picture through tapping and restoring, and gives it back when it is recycled or the board is
 * rebuilt.
 */
#include "game/core/GameSnow.h"

#include "effects/KTParticleSystemQuad.h"
#include "game/core/GameRandom.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

// The order matters in both arrays: entry k also stands for pool k and tile kind kTileRedPacket +
// k, so entries must be moved in both together.
const char* const GameSnow::kPictureImages[kPictures] = {"red_packet.png", "fire_cracker.png", "chinese_knot.png"};
const char* const GameSnow::kSymbolImages[kPictures] = {"peach.png", "gold_coin.png", "blessing.png"};

namespace {
constexpr int kSnowArcadeKind = 7;
constexpr int kDecorationZ = 0;  // added after the tile batch: drawn over the tiles
}  // namespace

GameSnow* GameSnow::create(int level) {
    auto* layer = new GameSnow();
    if (!layer->initSnow(level)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameSnow::~GameSnow() {
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    for (int k = 0; k < kPictures; ++k) {
        if (m_symbols[k]) m_symbols[k]->release();
        cache->removeTextureForKey(kSymbolImages[k]);
        m_pools[k].removeTexture();
    }
}

bool GameSnow::initSnow(int level) {
    if (!initDouble(level, kSnowArcadeKind)) return false;
    m_subMode = 0;
    setInterval(15, 30);
    // A tile picture that cannot be loaded makes the whole creation fail, unlike a symbol below.
    if (!resetPools()) return false;
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    for (int k = 0; k < kPictures; ++k) {
        // A missing symbol only means no bursts of it.
        m_symbols[k] = cache->addImage(kSymbolImages[k]);
        if (m_symbols[k]) m_symbols[k]->retain();
    }
    return true;
}

bool GameSnow::resetPools() {
    // The queue is emptied along with the pools, since an index stands for one free sprite in its
    // pool. After a full pass it reads 0, 1, 2.
    m_freeOrder.clear();
    for (int k = 0; k < kPictures; ++k) {
        m_pools[k].clear();
        if (!m_pools[k].init(m_boardNode, kPictureImages[k], m_boardRows, kDecorationZ, 1, kTileRedPacket + k)) {
            return false;
        }
        m_freeOrder.push_back(k);
    }
    return true;
}

int GameSnow::pictureOf(const KTSprite* decoration) const {
    for (int k = 0; k < kPictures; ++k) {
        if (m_pools[k].owns(decoration)) return k;
    }
    return -1;
}

KTSprite* GameSnow::takeDecoration() {
    int k = 0;
    // Taking 0 and 1 from the queue 0, 1, 2 and then releasing 1 before 0 leaves 2, 1, 0.
    if (!m_freeOrder.empty()) {
        k = m_freeOrder.front();
        m_freeOrder.pop_front();
    } else {
        // An empty queue means that no pool has a free sprite, so whichever pool is picked has to
        // make a new one.
        k = GameRandom::below(kPictures);
    }
    // Pictures of any size cover the tile the way a tile sprite does.
    KTSpriteBatchNode* batch = m_pools[k].batch();
    const KTSize size = batch && batch->getTexture() ? batch->getTexture()->getContentSize() : KTSize(0, 0);
    // With a tile scale of 0.5, a tile width of 160 and a picture 200 wide, the scale is 0.5 * 160
    // / 200 = 0.4. An unknown size falls back to the tile's own scale.
    const float sx = size.width > 0 ? m_tileScaleX * m_tileWidth / size.width : m_tileScaleX;
    const float sy = size.height > 0 ? m_tileScaleY * m_tileHeight / size.height : m_tileScaleY;
    return m_pools[k].take(sx, sy);
}

bool GameSnow::releaseDecoration(KTSprite* decoration) {
    const int k = pictureOf(decoration);
    // The index is queued only when the pool accepts the sprite, so releasing one twice does not
    // announce it as free twice.
    if (k < 0 || !m_pools[k].giveBack(decoration)) return false;
    m_freeOrder.push_back(k);
    return true;
}

void GameSnow::dropDecoration(KTSprite* tile) {
    KTSprite* decoration = decorationOf(tile);
    if (!decoration) return;
    tile->setUserData(nullptr);
    releaseDecoration(decoration);
}

void GameSnow::startGame() {
    setHolidayStart(true);
    GameDouble::startGame();
    setHolidayStart(false);
    // buildBoard gave every decoration back; the ones made on demand leave with their batch.
    resetPools();
}

void GameSnow::buildBoard() {
    for (KTSprite* tile : m_board) dropDecoration(tile);
    GameDouble::buildBoard();
}

void GameSnow::recycleTile(KTSprite* tile) {
    dropDecoration(tile);
    GameDouble::recycleTile(tile);
}

bool GameSnow::isTappable(KTSprite* tile) {
    if (!tile) return false;
    const int kind = tile->getTag();
    // A festive tile has its picture's kind in place of kTileDark, so without the range test it
    // could not be tapped.
    return kind == kTileDark || (kind >= kTileRedPacket && kind <= kTileChineseKnot);
}

KTParticleSystemQuad* GameSnow::makeBurst(int picture) {
    if (picture < 0 || picture >= kPictures || !m_symbols[picture]) return nullptr;
    auto* burst = new KTParticleSnow();
    // Three particles per burst and five bursts per tap make at most 15 symbols. At 200 a second a
    // burst fills up almost at once, and as a particle lives 8 to 12 seconds, hardly any slot
    // frees up within the 8 seconds of emission.
    if (!burst->initWithMaxParticles(3)) {
        burst->release();
        return nullptr;
    }
    burst->autorelease();
    burst->setTexture(m_symbols[picture]);
    burst->setDuration(8);
    burst->setStartParticleSize(70);
    burst->setStartParticleSizeVariance(15);
    burst->setFinishParticleSize(5);
    burst->setFinishParticleSizeVariance(0);
    burst->setSpeed(200);
    burst->setSpeedVariance(100);
    burst->setGravity(KTPoint(-10, -175));
    burst->setParticleLifespan(10);
    burst->setParticleLifespanVariance(2);
    burst->setEmissionRate(200);
    burst->setAutoRemoveOnFinish(true);
    return burst;
}

void GameSnow::onTileTapped(KTSprite* tile) {
    if (!tile) return;
    KTSprite* decoration = decorationOf(tile);
    const int kind = tile->getTag();
    // A picture already hidden by restoreTile sends no more bursts. Kind and visibility are read
    // before the base handler, which might change them.
    if (decoration && decoration->isVisible() && kind >= kTileRedPacket && kind <= kTileChineseKnot) {
        for (int i = 0; i < kBurstsPerTap; ++i) {
            if (KTParticleSystemQuad* burst = makeBurst(kind - kTileRedPacket)) addChild(burst);
        }
    }
    GameDouble::onTileTapped(tile);
}

void GameSnow::addTwoTileRow() {
    const int d = chooseDarkColumn();
    const float y = nextRowY();
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        KTSprite* tile = placeRowTile(c, y, c == d ? kTileDark : kTileLight);
        if (!tile || c != d) continue;
        KTSprite* decoration = takeDecoration();
        if (!decoration) continue;  // a plain dark tile then
        linkDecoration(tile, decoration, false);
        // The tile takes over the picture's tag, which is how isTappable and onTileTapped know it
        // later. Without a picture it stays kTileDark.
        tile->setTag(decoration->getTag());
        decoration->setPosition(tile->getPosition());
    }
}

void GameSnow::restoreTile(KTSprite* tile) {
    KTSprite* decoration = decorationOf(tile);
    if (!decoration) {
        GameDouble::restoreTile(tile);
        return;
    }
    // The link is kept, so the picture is not free yet; recycleTile or buildBoard returns it. Full
    // opacity and no running actions leave it ready for its next tile.
    decoration->setVisible(false);
    decoration->setOpacity(255);
    decoration->stopAllActions();
}

void GameSnow::failAt(const KTPoint& point, const KTColor3B& colour) {
    failWithFixedMode(point, colour, kModeSnow, false, false);
}
