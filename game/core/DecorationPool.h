#pragma once
// DecorationPool: pictures laid on tiles by the arcade-plus variants (skulls, covers, festive
// pictures). One sprite batch node of the picture sits on the board node, so decorations
// scroll with the tiles; its sprites are kept in two lists, free and in use. Taking never
// fails once the pool is initialised: when no sprite is free a new one is made on the batch.
//
// A tile points to its decoration through its user-data pointer and, unless the variant says
// otherwise, the decoration points back to its tile the same way (linkDecoration).
//
// Ownership: the pool retains its batch node (the parent retains it too); the sprites belong
// to the batch node, the lists only point to them.

#include <string>
#include <vector>

namespace kite {
class KTNode;
class KTSprite;
class KTSpriteBatchNode;
class KTTexture2D;
}  // namespace kite

class DecorationPool {
public:
    DecorationPool() = default;
    ~DecorationPool();  // drops its reference to the batch node
    DecorationPool(const DecorationPool&) = delete;
    DecorationPool& operator=(const DecorationPool&) = delete;

    // A batch node of `image` (capacity `capacity`) added to `parent` at z order `z`, with
    // `premade` hidden sprites tagged `tag` in the free list. False (and nothing added) when
    // the image cannot be loaded or the pool is already initialised.
    bool init(kite::KTNode* parent, const char* image, unsigned int capacity, int z, int premade, int tag = 0);
    bool initWithTexture(kite::KTNode* parent, kite::KTTexture2D* texture, unsigned int capacity, int z, int premade,
                         int tag = 0);
    // Removes the batch node from its parent (with clean-up) and empties both lists; init may
    // be called again.
    void clear();

    // The first free sprite, or a new one on the batch node when none is free: visible,
    // opacity 255, scale (scaleX, scaleY), tag kept, moved to the in-use list. Null only
    // before init.
    kite::KTSprite* take(float scaleX, float scaleY);
    // Clears the links between the sprite and its tile (the tile's user data, when it points
    // to the sprite, and the sprite's), hides it, stops its actions, moves it to the free
    // list. False for a sprite not in use here.
    bool giveBack(kite::KTSprite* sprite);
    // In use or free here.
    bool owns(const kite::KTSprite* sprite) const;

    kite::KTSpriteBatchNode* batch() const { return m_batch; }
    const std::vector<kite::KTSprite*>& inUse() const { return m_inUse; }
    const std::vector<kite::KTSprite*>& freeSprites() const { return m_free; }

    // Removes the picture's texture from the texture cache (the variants' destructors).
    void removeTexture();

private:
    kite::KTSprite* makeSprite();

    kite::KTSpriteBatchNode* m_batch = nullptr;  // retained
    std::vector<kite::KTSprite*> m_inUse;
    std::vector<kite::KTSprite*> m_free;
    std::string m_image;  // the cache key of init's picture
    int m_tag = 0;
};

// Links through user-data pointers: tile -> decoration, and decoration -> tile when backLink.
void linkDecoration(kite::KTSprite* tile, kite::KTSprite* decoration, bool backLink = true);
// The tile's user data as a sprite, or null.
kite::KTSprite* decorationOf(const kite::KTSprite* tile);
// Scales a decoration to cover the tile exactly (tileWidth / content width, tileHeight /
// content height) and places it at the tile's position.
void fitDecorationToTile(kite::KTSprite* decoration, const kite::KTSprite* tile, float tileWidth, float tileHeight);
