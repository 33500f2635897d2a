/*
 * Lends out sprites of one picture from a single batch node and takes them back for reuse, so a
 * used sprite is hidden rather than destroyed. init loads the picture and leaves the rest to
 * initWithTexture; take and giveBack then move sprites between the two lists. The lists hold bare
 * pointers, so clear empties them when it lets the batch node go.
 */
#include "game/core/DecorationPool.h"

#include <algorithm>

#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

DecorationPool::~DecorationPool() {
    if (m_batch) m_batch->release();
}

bool DecorationPool::init(KTNode* parent, const char* image, unsigned int capacity, int z, int premade, int tag) {
    if (m_batch || !parent || !image) return false;
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(image);
    if (!texture) return false;
    if (!initWithTexture(parent, texture, capacity, z, premade, tag)) return false;
    // Kept through clear, so removeTexture can still find the picture by its key once the batch
    // node is gone.
    m_image = image;
    return true;
}

bool DecorationPool::initWithTexture(KTNode* parent, KTTexture2D* texture, unsigned int capacity, int z, int premade,
                                     int tag) {
    if (m_batch || !parent || !texture) return false;
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(texture, capacity);
    if (!batch) return false;
    m_batch = batch;
    // The pool's own reference, balanced by one release in clear or in the destructor.
    m_batch->retain();
    m_tag = tag;
    for (int i = 0; i < premade; ++i) {
        KTSprite* sprite = makeSprite();
        // A shorter free list is no failure: take makes sprites on demand.
        if (!sprite) break;
        sprite->setVisible(false);
        m_free.push_back(sprite);
    }
    parent->addChildAtZ(m_batch, z);
    return true;
}

KTSprite* DecorationPool::makeSprite() {
    KTSprite* sprite = KTSprite::createWithTexture(m_batch->getTexture());
    if (!sprite) return nullptr;
    sprite->setTag(m_tag);
    // The batch node now owns the sprite; the caller has to put it in one of the lists.
    m_batch->addChild(sprite);
    return sprite;
}

void DecorationPool::clear() {
    if (!m_batch) return;
    // Removed before the release, so the pool's reference keeps the node alive during the call.
    m_batch->removeFromParentWithCleanup(true);
    m_batch->release();
    m_batch = nullptr;
    m_inUse.clear();
    m_free.clear();
}

KTSprite* DecorationPool::take(float scaleX, float scaleY) {
    if (!m_batch) return nullptr;
    KTSprite* sprite = nullptr;
    if (!m_free.empty()) {
        // Returned sprites join at the back, so the one free longest goes out first.
        sprite = m_free.front();
        m_free.erase(m_free.begin());
    } else {
        sprite = makeSprite();
        if (!sprite) return nullptr;
    }
    sprite->setVisible(true);
    sprite->setOpacity(255);
    sprite->setScaleX(scaleX);
    sprite->setScaleY(scaleY);
    m_inUse.push_back(sprite);
    return sprite;
}

bool DecorationPool::giveBack(KTSprite* sprite) {
    auto it = std::find(m_inUse.begin(), m_inUse.end(), sprite);
    // Also refuses a second return, which would put the sprite in the free list twice.
    if (!sprite || it == m_inUse.end()) return false;
    m_inUse.erase(it);
    auto* tile = static_cast<KTSprite*>(sprite->getUserData());
    // The tile may carry another decoration by now; that link must survive.
    if (tile && tile->getUserData() == sprite) tile->setUserData(nullptr);
    sprite->setUserData(nullptr);
    sprite->setVisible(false);
    sprite->stopAllActions();
    m_free.push_back(sprite);
    return true;
}

bool DecorationPool::owns(const KTSprite* sprite) const {
    return sprite && (std::find(m_inUse.begin(), m_inUse.end(), sprite) != m_inUse.end() ||
                      std::find(m_free.begin(), m_free.end(), sprite) != m_free.end());
}

void DecorationPool::removeTexture() {
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    if (m_batch) cache->removeTexture(m_batch->getTexture());
    else if (!m_image.empty()) cache->removeTextureForKey(m_image.c_str());
}

// A null decoration clears the tile's link.
void linkDecoration(KTSprite* tile, KTSprite* decoration, bool backLink) {
    if (tile) tile->setUserData(decoration);
    if (decoration && backLink) decoration->setUserData(tile);
}

KTSprite* decorationOf(const KTSprite* tile) { return tile ? static_cast<KTSprite*>(tile->getUserData()) : nullptr; }

void fitDecorationToTile(KTSprite* decoration, const KTSprite* tile, float tileWidth, float tileHeight) {
    if (!decoration || !tile) return;
    const KTSize& size = decoration->getContentSize();
    // An 80-wide picture on a 160-wide tile gets scale 2; an empty size keeps its scale and avoids
    // dividing by zero.
    if (size.width > 0) decoration->setScaleX(tileWidth / size.width);
    if (size.height > 0) decoration->setScaleY(tileHeight / size.height);
    decoration->setPosition(tile->getPosition());
}
