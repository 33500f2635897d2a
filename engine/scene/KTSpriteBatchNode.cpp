/*
 * Draws a tree of sprites that share one texture with a single atlas draw. Adding a sprite gives
 * it and its sprite children a quad slot in the texture atlas and the same position in
 * m_descendants. Slots are first handed out at the end; the next visit sorts the tree and
 * renumbers them into drawing order. Visiting then brings the quads up to date and draws the atlas
 * instead of visiting the children. Init must succeed before children are added, because it makes
 * the atlas and the lists. Sprites point back here without retaining the node, so removal and
 * destruction detach them.
 */
#include "scene/KTSpriteBatchNode.h"

#include <utility>
#include <vector>

#include "base/KTArray.h"
#include "base/KTArrayRecords.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTGridEffect.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"

namespace kite {

KTSpriteBatchNode::KTSpriteBatchNode() = default;

KTSpriteBatchNode::~KTSpriteBatchNode() {
    // Sprites held elsewhere may outlive this node: they must stop pointing at it and its atlas.
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_descendants, object) { static_cast<KTSprite*>(object)->setBatchNode(nullptr); }
    KT_SAFE_RELEASE(m_textureAtlas);
    KT_SAFE_RELEASE(m_descendants);
}

KTSpriteBatchNode* KTSpriteBatchNode::createWithTexture(KTTexture2D* texture, uint32_t capacity) {
    auto* node = new KTSpriteBatchNode();
    if (!node->initWithTexture(texture, capacity)) {
        // A node whose init failed has not been autoreleased yet, so deleting it directly is its
        // only release.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

KTSpriteBatchNode* KTSpriteBatchNode::createWithFile(const char* fileName, uint32_t capacity) {
    auto* node = new KTSpriteBatchNode();
    if (!node->initWithFile(fileName, capacity)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

KTSpriteBatchNode* KTSpriteBatchNode::create() {
    auto* node = new KTSpriteBatchNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool KTSpriteBatchNode::init() {
    auto* texture = new KTTexture2D();
    texture->autorelease();
    // Capacity 0 makes initWithTexture fall back to kDefaultSpriteBatchCapacity.
    return initWithTexture(texture, 0);
}

bool KTSpriteBatchNode::initWithTexture(KTTexture2D* texture, uint32_t capacity) {
    if (!texture) {
        engineLog("KTSpriteBatchNode: initWithTexture needs a texture");
        return false;
    }
    // Must be reset before updateBlendFunc runs below: that method only ever switches to the
    // non-premultiplied function and otherwise leaves the value as it finds it.
    m_blendFunc = kBlendFuncAlphaPremultiplied;
    if (capacity == 0) capacity = kDefaultSpriteBatchCapacity;

    // The new atlas is completed before the old one is released, so a failure here leaves the node
    // with the atlas it had.
    auto* atlas = new KTTextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        engineLog("KTSpriteBatchNode: cannot make an atlas of %u quads", capacity);
        atlas->release();
        return false;
    }
    KT_SAFE_RELEASE(m_textureAtlas);
    // The reference from `new` passes to the node, hence no retain, unlike in setTextureAtlas,
    // where the caller keeps its own.
    m_textureAtlas = atlas;
    capacity = atlas->getCapacity();
    updateBlendFunc();

    if (!m_children) m_children = new KTArray(capacity);
    if (!m_descendants) m_descendants = new KTArray(capacity);
    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    return true;
}

bool KTSpriteBatchNode::initWithFile(const char* fileName, uint32_t capacity) {
    // A null name never reaches the cache; it ends in the same failure path as an image that
    // cannot be loaded.
    KTTexture2D* texture = fileName ? KTTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    if (!texture) {
        engineLog("KTSpriteBatchNode: cannot load image \"%s\"", fileName ? fileName : "(null)");
        return false;
    }
    return initWithTexture(texture, capacity);
}

// ---- texture and blending ----

KTTexture2D* KTSpriteBatchNode::getTexture() const { return m_textureAtlas ? m_textureAtlas->getTexture() : nullptr; }

void KTSpriteBatchNode::setTexture(KTTexture2D* texture) {
    if (!m_textureAtlas) return;
    m_textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void KTSpriteBatchNode::updateBlendFunc() {
    KTTexture2D* texture = getTexture();
    if (!texture || !texture->hasPremultipliedAlpha()) m_blendFunc = kBlendFuncAlphaNonPremultiplied;
}

void KTSpriteBatchNode::setBlendFunc(const KTBlendFunc& blendFunc) { m_blendFunc = blendFunc; }
KTBlendFunc KTSpriteBatchNode::getBlendFunc() const { return m_blendFunc; }

void KTSpriteBatchNode::setTextureAtlas(KTTextureAtlas* atlas) {
    if (atlas == m_textureAtlas) return;
    KT_SAFE_RETAIN(atlas);
    KT_SAFE_RELEASE(m_textureAtlas);
    m_textureAtlas = atlas;
}

// ---- children ----

KTSprite* KTSpriteBatchNode::acceptableChild(KTNode* child) const {
    if (!child) {
        engineLog("KTSpriteBatchNode: cannot add a null child to batch node %u", objectId());
        return nullptr;
    }
    // The static_casts to KTSprite elsewhere in this class rely on this check: whatever gets into
    // m_children or m_descendants by way of addChild is a sprite.
    auto* sprite = dynamic_cast<KTSprite*>(child);
    if (!sprite) {
        engineLog("KTSpriteBatchNode: batch node %u only takes sprites; node %u refused", objectId(),
                  child->objectId());
        return nullptr;
    }
    // One texture is bound for the whole atlas, so a sprite with another texture would show the
    // wrong image. The comparison is by pointer: two textures with equal content do not match.
    if (sprite->getTexture() != getTexture()) {
        engineLog("KTSpriteBatchNode: sprite %u does not use the texture of batch node %u; refused",
                  sprite->objectId(), objectId());
        return nullptr;
    }
    return sprite;
}

void KTSpriteBatchNode::addChild(KTNode* child) {
    if (!child) {
        engineLog("KTSpriteBatchNode: cannot add a null child to batch node %u", objectId());
        return;
    }
    // Null has to be caught above, since the child's own z and tag are read here before
    // acceptableChild can test it.
    addChildAtZWithTag(child, child->getZOrder(), child->getTag());
}

void KTSpriteBatchNode::addChildAtZ(KTNode* child, int z) {
    if (!child) {
        engineLog("KTSpriteBatchNode: cannot add a null child to batch node %u", objectId());
        return;
    }
    addChildAtZWithTag(child, z, child->getTag());
}

void KTSpriteBatchNode::addChildAtZWithTag(KTNode* child, int z, int tag) {
    KTSprite* sprite = acceptableChild(child);
    if (!sprite) return;
    KTNode::addChildAtZWithTag(child, z, tag);
    if (child->getParent() != this) return;  // refused by the node (already has a parent)
    // Calls the base version on purpose: appendChild failed before the sprite kept a slot, so
    // there is nothing to take out of the atlas.
    if (!appendChild(sprite)) KTNode::removeChildWithCleanup(child, true);
}

// Gives the sprite the next free slot, then does the same for its children, depth first. The order
// is provisional, so the reorder flag makes the next sortChildren move each quad to the place its
// z calls for.
bool KTSpriteBatchNode::appendChild(KTSprite* sprite) {
    if (!sprite) return false;
    m_reorderChildDirty = true;
    if (m_textureAtlas->getTotalQuads() >= m_textureAtlas->getCapacity() && !increaseAtlasCapacity()) {
        engineLog("KTSpriteBatchNode: batch node %u is full; sprite %u not batched", objectId(), sprite->objectId());
        return false;
    }
    sprite->setBatchNode(this);
    sprite->setDirty(true);

    m_descendants->addObject(sprite);
    // Position in m_descendants and atlas slot must stay equal; swap and removeSpriteFromAtlas
    // depend on it. With 3 sprites batched, the new one is entry 3 and its quad goes into slot 3.
    const uint32_t index = m_descendants->count() - 1;
    sprite->setAtlasIndex(index);
    if (!m_textureAtlas->insertQuad(sprite->getQuad(), index)) {
        // Undoes the two steps above, so that a failed insert leaves no list entry without a quad.
        m_descendants->removeObjectAtIndex(index);
        sprite->setBatchNode(nullptr);
        return false;
    }

    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(sprite->getChildren(), object) {
        if (auto* child = dynamic_cast<KTSprite*>(object)) appendChild(child);
    }
    return true;
}

void KTSpriteBatchNode::removeSpriteFromAtlas(KTSprite* sprite) {
    if (!sprite) return;
    // Dropping it from the descendants may release the last reference held here.
    sprite->retain();
    if (sprite->getAtlasIndex() != kSpriteIndexNotInitialized) m_textureAtlas->removeQuadAtIndex(sprite->getAtlasIndex());
    sprite->setBatchNode(nullptr);

    const uint32_t position = m_descendants->indexOfObject(sprite);
    if (position != KT_INVALID_INDEX) {
        m_descendants->removeObjectAtIndex(position);
        // Removing a quad closes the gap, so later sprites move down by one. Removing entry 1 of 5
        // turns indices 2, 3 and 4 into 1, 2 and 3.
        for (uint32_t i = position; i < m_descendants->count(); ++i) {
            auto* later = static_cast<KTSprite*>(m_descendants->objectAtIndex(i));
            later->setAtlasIndex(later->getAtlasIndex() - 1);
        }
    }

    KTObject* object = nullptr;
    // The children hold slots of their own. Their indices were already lowered by the loop above,
    // so each recursive call starts from consistent numbers.
    KT_ARRAY_FOREACH(sprite->getChildren(), object) {
        if (auto* child = dynamic_cast<KTSprite*>(object)) removeSpriteFromAtlas(child);
    }
    sprite->release();
}

void KTSpriteBatchNode::removeChildWithCleanup(KTNode* child, bool cleanup) {
    if (!child || child->getParent() != this) return;
    // The atlas slot goes first, while the node still holds the child; the base call may drop the
    // last reference to it.
    if (auto* sprite = dynamic_cast<KTSprite*>(child)) removeSpriteFromAtlas(sprite);
    KTNode::removeChildWithCleanup(child, cleanup);
}

void KTSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    KTObject* object = nullptr;
    // Covers sprites at every depth, not just direct children, and runs before the base class lets
    // go of them. List and atlas are then emptied together, so no renumbering is needed.
    KT_ARRAY_FOREACH(m_descendants, object) { static_cast<KTSprite*>(object)->setBatchNode(nullptr); }
    KTNode::removeAllChildrenWithCleanup(cleanup);
    m_descendants->removeAllObjects();
    m_textureAtlas->removeAllQuads();
}

void KTSpriteBatchNode::reorderChild(KTNode* child, int z) {
    if (!child || z == child->getZOrder()) return;
    KTNode::reorderChild(child, z);
}

// Sets the flag that sortChildren tests: true requests a renumbering at the next visit, false
// cancels a pending one.
void KTSpriteBatchNode::reorderBatch(bool reorder) { m_reorderChildDirty = reorder; }

void KTSpriteBatchNode::sortChildren() {
    if (!m_reorderChildDirty) return;
    KTNode::sortChildren();
    if (m_children && m_children->count() > 0) {
        KTObject* object = nullptr;
        // Each child's own list must be in z order before the numbering pass, because
        // updateAtlasIndex places a parent at the first child whose z is not negative.
        KT_ARRAY_FOREACH(m_children, object) { static_cast<KTNode*>(object)->sortChildren(); }
        int index = 0;
        KT_ARRAY_FOREACH(m_children, object) { updateAtlasIndex(static_cast<KTSprite*>(object), &index); }
    }
    m_reorderChildDirty = false;
}

void KTSpriteBatchNode::swap(int oldIndex, int newIndex) {
    const auto count = static_cast<int>(m_descendants->count());
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) {
        engineLog("KTSpriteBatchNode: cannot swap atlas slots %d and %d of %d", oldIndex, newIndex, count);
        return;
    }
    KTObject** items = m_descendants->data->arr;
    KTQuad3FColor4BTex2F* quads = m_textureAtlas->getQuads();
    // Only the displaced sprite gets its index here; takeSlot has already set the index of the one
    // moving to newIndex.
    static_cast<KTSprite*>(items[newIndex])->setAtlasIndex(static_cast<uint32_t>(oldIndex));
    // Exchanging raw pointers leaves the array holding the same objects, so no reference counts
    // change. The quads move along, so a sprite that is not dirty still finds its quad in its new
    // slot.
    std::swap(items[oldIndex], items[newIndex]);
    std::swap(quads[oldIndex], quads[newIndex]);
}

// Numbers the subtree in drawing order: children with negative z, the sprite itself, then the
// rest. With *index at 5 and children a (z -1) and b (z 2), a gets 5, the sprite 6 and b 7, and
// *index ends at 8.
void KTSpriteBatchNode::updateAtlasIndex(KTSprite* sprite, int* index) {
    auto takeSlot = [this, sprite, index]() {
        const auto oldIndex = static_cast<int>(sprite->getAtlasIndex());
        sprite->setAtlasIndex(static_cast<uint32_t>(*index));
        sprite->setArrivalOrder(0);
        // Slots below *index are final, so the sprite trades places with whichever one still
        // occupies its target slot.
        if (oldIndex != *index) swap(oldIndex, *index);
        ++*index;
    };

    KTArray* children = sprite->getChildren();
    if (!children || children->count() == 0) {
        takeSlot();
        return;
    }
    bool needsSlot = true;
    if (static_cast<KTNode*>(children->objectAtIndex(0))->getZOrder() >= 0) {
        takeSlot();
        needsSlot = false;
    }
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(children, object) {
        auto* child = static_cast<KTSprite*>(object);
        if (needsSlot && child->getZOrder() >= 0) {
            takeSlot();
            needsSlot = false;
        }
        updateAtlasIndex(child, index);
    }
    // All children have negative z, so the sprite comes after them, in front.
    if (needsSlot) takeSlot();
}

bool KTSpriteBatchNode::increaseAtlasCapacity() {
    const uint32_t capacity = m_textureAtlas->getCapacity();
    if (capacity >= kTextureAtlasMaxQuads) {
        engineLog("KTSpriteBatchNode: atlas of batch node %u is at its largest size (%u quads)", objectId(), capacity);
        return false;
    }
    // Grows by about a third: 29 becomes 30 * 4 / 3 = 40. The + 1 matters for small sizes, as 1 *
    // 4 / 3 would stay 1, and insertQuadFromSprite's loop needs real growth to end.
    uint32_t grown = (capacity + 1) * 4 / 3;
    if (grown > kTextureAtlasMaxQuads) grown = kTextureAtlasMaxQuads;
    if (!m_textureAtlas->resizeCapacity(grown)) {
        engineLog("KTSpriteBatchNode: cannot grow the atlas of batch node %u from %u to %u quads", objectId(),
                  capacity, grown);
        return false;
    }
    return true;
}

bool KTSpriteBatchNode::insertQuadFromSprite(KTSprite* sprite, uint32_t index) {
    if (!sprite) return false;
    // One growth step may not reach a distant index, so this repeats until the slot exists and
    // there is room for one more quad, or growing fails.
    while (index >= m_textureAtlas->getCapacity() || m_textureAtlas->getTotalQuads() >= m_textureAtlas->getCapacity()) {
        if (!increaseAtlasCapacity()) return false;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    if (!m_textureAtlas->insertQuad(sprite->getQuad(), index)) {
        sprite->setBatchNode(nullptr);
        return false;
    }
    sprite->setDirty(true);
    // Writes the quad at once instead of waiting for the next draw.
    sprite->updateTransform();
    return true;
}

// ---- drawing ----

void KTSpriteBatchNode::visit() {
    if (!m_visible) return;
    pushMatrix();
    KTGridEffect* grid = beginGridVisit(true);
    // Has to come before draw: the sprites write their quads to the slots that this pass assigns.
    sortChildren();
    transform();
    // Children are not visited: the atlas draws them all.
    draw();
    endGridVisit(grid);
    popMatrix();
    m_arrivalOrder = 0;
}

// Each sprite is a heap object of its own, and its update reads and writes several cache
// lines spread over it; with thousands of sprites those lines are rarely still cached from
// the last frame. The loop asks for the lines of a sprite a few places ahead, so that they
// arrive while the sprites before it are updated instead of stalling each update in turn.
void KTSpriteBatchNode::updateSpriteTransforms() {
    if (!m_children) return;
    constexpr uint32_t kAhead = 4;
    KTObject** sprites = m_children->data->arr;
    // Only direct children are listed here; deeper sprites are updated by their parent's
    // updateTransform.
    const uint32_t count = m_children->data->num;
    for (uint32_t i = 0; i < count; ++i) {
        // With 10 sprites, steps 0 to 5 ask for sprites 4 to 9; the test keeps the last steps from
        // reading past the array.
        if (i + kAhead < count) static_cast<const KTSprite*>(sprites[i + kAhead])->prefetchForUpdate();
        static_cast<KTNode*>(sprites[i])->updateTransform();
    }
}

void KTSpriteBatchNode::draw() {
    if (!m_textureAtlas || m_textureAtlas->getTotalQuads() == 0 || !m_shaderProgram) return;
    glStateEnableServerState(static_cast<uint32_t>(m_glServerState));
    m_shaderProgram->use();
    m_shaderProgram->setUniformsForBuiltins();
    // Must precede drawQuads, so that sprites that moved since the last frame are drawn at their
    // new positions.
    updateSpriteTransforms();
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    m_textureAtlas->drawQuads();
}

}  // namespace kite
