#pragma once
// KTSpriteBatchNode: draws every sprite below it that uses its texture with one draw call.
// Its children, and their sprite children to any depth, are batched sprites: each keeps its
// quad at an atlas index in the node's texture atlas. The node keeps a flat list of these
// descendants in atlas order and keeps atlas order equal to drawing order (depth first,
// children with negative z before their parent). The atlas grows by a third as sprites
// arrive, up to the largest atlas 16-bit indices allow.
//
// Ownership: the node retains its atlas, its children and (in the descendants list) every
// batched sprite. Sprites do not retain the node; it detaches them when they leave or
// when it dies.

#include <cstdint>

#include "base/KTTypes.h"
#include "scene/KTNode.h"
#include "scene/KTTextureProtocol.h"

namespace kite {

class KTArray;
class KTSprite;
class KTTexture2D;
class KTTextureAtlas;

// Atlas capacity when none (0) is asked for.
inline constexpr uint32_t kDefaultSpriteBatchCapacity = 29;

class KTSpriteBatchNode : public KTNode, public KTTextureProtocol {
public:
    KTSpriteBatchNode();
    ~KTSpriteBatchNode() override;

    // Autoreleased node; null when init fails.
    static KTSpriteBatchNode* createWithTexture(KTTexture2D* texture, uint32_t capacity = kDefaultSpriteBatchCapacity);
    // Loads the image through the texture cache; null when it cannot be loaded.
    static KTSpriteBatchNode* createWithFile(const char* fileName, uint32_t capacity = kDefaultSpriteBatchCapacity);
    static KTSpriteBatchNode* create();

    // An empty texture and the default capacity.
    bool init() override;
    // Capacity 0 means the default. False for a null texture or when the atlas cannot be made.
    [[nodiscard]] bool initWithTexture(KTTexture2D* texture, uint32_t capacity);
    [[nodiscard]] bool initWithFile(const char* fileName, uint32_t capacity);

    KTTexture2D* getTexture() const override;
    void setTexture(KTTexture2D* texture) override;
    void setBlendFunc(const KTBlendFunc& blendFunc) override;
    KTBlendFunc getBlendFunc() const override;

    KTTextureAtlas* getTextureAtlas() const { return m_textureAtlas; }
    // Retains the new atlas and releases the old one.
    void setTextureAtlas(KTTextureAtlas* atlas);
    // Every batched sprite, in atlas order; do not modify.
    KTArray* getDescendants() const { return m_descendants; }

    // Only a KTSprite that uses this node's texture is accepted (others are refused, logged).
    void addChild(KTNode* child) override;
    void addChildAtZ(KTNode* child, int z) override;
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(KTNode* child, int z) override;
    void sortChildren() override;
    void visit() override;
    void draw() override;

    // Batches `sprite` (and its children) at the end of the atlas. False (logged, nothing
    // batched) when the atlas cannot grow to take it.
    bool appendChild(KTSprite* sprite);
    // Takes `sprite` (and its children) out of the atlas and the descendants.
    void removeSpriteFromAtlas(KTSprite* sprite);
    // Marks the children for re-sorting (a batched sprite's child changed z).
    void reorderBatch(bool reorder);
    // Puts the sprite's quad at `index` without adding it to the descendants (for users
    // that keep their own list). False (logged) when the atlas cannot hold it.
    bool insertQuadFromSprite(KTSprite* sprite, uint32_t index);

protected:
    // Grows the atlas by a third; false (logged) at the largest capacity or out of memory.
    bool increaseAtlasCapacity();
    // Gives `sprite` and its subtree their drawing-order slots from `*index` on.
    void updateAtlasIndex(KTSprite* sprite, int* index);
    void swap(int oldIndex, int newIndex);
    void updateBlendFunc();
    // Brings every child's quad up to date with its transform (before the atlas draws).
    void updateSpriteTransforms();
    // The checks of addChild: a sprite using this node's texture.
    KTSprite* acceptableChild(KTNode* child) const;

    KTTextureAtlas* m_textureAtlas = nullptr;  // retained
    KTBlendFunc m_blendFunc = kBlendFuncAlphaPremultiplied;
    KTArray* m_descendants = nullptr;  // retained, holds retained sprites
};

}  // namespace kite
