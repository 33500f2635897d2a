#pragma once
// Shift, holiday version (mode 9): the special row hides its dark tile and slides a picture
// across the row instead; a touch first moves the invisible dark tile under the picture, so
// the player taps what they see. Every ordinary dark tile carries a still picture of the same
// kind. Decorations carry their type as their tag: 1 sliding, 2 still; a dark tile points to
// its decoration through its user data. A failed game is recorded as mode 7.

#include <string>
#include <vector>

#include "game/core/DecorationPool.h"
#include "game/core/GameDouble.h"

namespace kite {
class KTTexture2D;
}

class GameShiftNew : public GameDouble {
public:
    static constexpr int kSlidingType = 1;
    static constexpr int kStillType = 2;
    static constexpr int kPoolSize = 10;

    static GameShiftNew* create();
    ~GameShiftNew() override;

    void startGame() override;
    void buildBoard() override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;
    void decorateDarkTile(int column, int rowY, kite::KTSprite* tile) override;
    void onTileTapped(kite::KTSprite* tile) override;
    void recycleTile(kite::KTSprite* tile) override;
    void onMissedTile(kite::KTSprite* tile) override;
    void addTwoTileRow() override;
    virtual void slideTile(kite::KTNode* node);

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;

    // A decoration of the type, visible, scaled to the tile size. The pools grow on demand, so
    // this is null only before the first start.
    kite::KTSprite* takeDecoration(int type);
    // Hides and stops a decoration and returns it to its pool (links to its tile cleared).
    void releaseDecoration(kite::KTSprite* decoration);
    // The decoration a tile points to when it comes from these pools, else null.
    kite::KTSprite* decorationOnTile(const kite::KTSprite* tile) const;

    const DecorationPool& slidingPool() const { return m_slidingPool; }
    const DecorationPool& stillPool() const { return m_stillPool; }
    // The textures loaded for the pools, each once; removed from the cache when the layer goes.
    const std::vector<kite::KTTexture2D*>& decorationTextures() const { return m_decorationTextures; }

protected:
    GameShiftNew() = default;
    bool initShiftNew();
    // Drops the pools of the previous start and builds both again (with the default picture).
    void reloadDecorations();
    // Builds the pool of one type from a ";"-separated picture list: one piece at random; an
    // empty piece or a missing file means "peach.png". False when no picture can be loaded.
    bool buildDecorationPool(const std::string& pictures, int type);
    DecorationPool& poolOf(int type) { return type == kSlidingType ? m_slidingPool : m_stillPool; }
    // Puts a decoration of the type on the tile, covering it.
    kite::KTSprite* decorate(kite::KTSprite* tile, int type);
    // Gives back the tile's decoration, if any.
    void dropDecoration(kite::KTSprite* tile);

    DecorationPool m_slidingPool;
    DecorationPool m_stillPool;
    std::vector<kite::KTTexture2D*> m_decorationTextures;
};
