#pragma once
// Festive: the double-event arcade for the new year. Every 15-29 added rows the special row
// holds one festive dark tile under a red packet, a fire cracker or a Chinese knot; tapping it
// sends five bursts of peaches, gold coins or blessings falling over the screen. No boost start.
//
// Decorations: one pool per picture on the board node. A festive tile's kind is 8 + its
// picture and its user data points to its decoration (no link back: the picture is the
// decoration's tag). Free decorations are handed out in the order they became free, so the
// pictures take turns; when none is free, a new one of a random picture is made. Each start
// gives every decoration back and leaves exactly one free decoration per picture.
//
// Ownership: the pools retain their batch nodes; the layer retains the three symbol textures.

#include <deque>

#include "game/core/DecorationPool.h"
#include "game/core/GameDouble.h"

namespace kite {
class KTParticleSystemQuad;
class KTTexture2D;
}  // namespace kite

class GameSnow : public GameDouble {
public:
    static constexpr int kPictures = 3;
    static constexpr int kBurstsPerTap = 5;
    static const char* const kPictureImages[kPictures];  // red packet, fire cracker, Chinese knot
    static const char* const kSymbolImages[kPictures];   // peach, gold coin, blessing

    // The festive mode (arcade kind 7, subMode 0) of a level, autoreleased, or null when a part
    // of it cannot be made.
    static GameSnow* create(int level);
    ~GameSnow() override;

    void startGame() override;
    void buildBoard() override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;
    bool isTappable(kite::KTSprite* tile) override;
    void onTileTapped(kite::KTSprite* tile) override;
    void addTwoTileRow() override;
    void restoreTile(kite::KTSprite* tile) override;
    void recycleTile(kite::KTSprite* tile) override;

    // A visible decoration of the next free picture (or of a random one when none is free),
    // scaled to the tile, in use.
    kite::KTSprite* takeDecoration();
    // Hides and stops a decoration in use and makes it free again; false when it is not one.
    bool releaseDecoration(kite::KTSprite* decoration);

    const DecorationPool& pool(int picture) const { return m_pools[picture]; }
    // The pictures of the free decorations, in the order they are handed out.
    const std::deque<int>& freeOrder() const { return m_freeOrder; }
    // A burst of falling symbols of a picture (0-2), set up but not added; null without texture.
    kite::KTParticleSystemQuad* makeBurst(int picture);

private:
    GameSnow() = default;
    bool initSnow(int level);
    // Empties the pools (their batch nodes leave the board with every sprite) and makes each
    // anew with one free decoration.
    bool resetPools();
    // The picture of a decoration of the pools, or -1.
    int pictureOf(const kite::KTSprite* decoration) const;
    // Gives a tile's decoration back and clears the tile's link.
    void dropDecoration(kite::KTSprite* tile);

    DecorationPool m_pools[kPictures];
    std::deque<int> m_freeOrder;
    kite::KTTexture2D* m_symbols[kPictures] = {nullptr, nullptr, nullptr};  // retained
};
