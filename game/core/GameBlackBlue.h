#pragma once
// The dress mode: every tile to tap carries a blue-and-black cover with a white-and-gold
// overlay on top that grows more opaque row after row (by 2 per ordinary row, up to 200), while
// the traps of the special rows are fully white-and-gold. Touching a trap ends the game at once;
// the result offers no continue and counts as "The Dress Mode". Two labels on the start board
// tell the player what to do.
//
// GameSchema is the same game without the labels, with the overlays on the tiles to tap kept
// transparent, a holiday start and results under the holiday mode id 7. It differs only in how
// it is built; every behaviour lives here, switched by isSchema().
//
// Links between a tile and its decorations go one way: a tile to tap points to its cover, the
// cover to its overlay, and a trap to its overlay (user-data pointers).

#include "game/core/DecorationPool.h"
#include "game/core/GameDouble.h"

namespace kite {
class KTLabelTTF;
class KTTouch;
}  // namespace kite

class GameBlackBlue : public GameDouble {
public:
    static constexpr int kCoverTag = kTileDressCover;
    static constexpr int kOverlayTag = kTileTrap;
    static constexpr int kOverlayZ = 1;
    static constexpr int kCoverZ = 0;
    static constexpr int kPremadeOverlays = 30;
    static constexpr int kPremadeCovers = 20;
    static constexpr int kMaxOverlayAlpha = 200;
    static constexpr int kOverlayAlphaStep = 2;
    static constexpr int kTitleTag = 1201;
    static constexpr int kDescriptionTag = 1202;

    // The dress mode (arcade-plus variant 2 and mode 12): level 0, arcade kind 5, subMode 2.
    // Reports "the_dress_mode". Autoreleased; null on failure.
    static GameBlackBlue* create();
    ~GameBlackBlue() override;

    void startGame() override;
    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void buildBoard() override;
    void restoreTile(kite::KTSprite* tile) override;
    void addRow() override;
    void onTileTapped(kite::KTSprite* tile) override;
    void recycleTile(kite::KTSprite* tile) override;
    void addTwoTileRow() override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;

    bool isSchema() const { return m_schema; }
    int getOverlayAlpha() const { return m_overlayAlpha; }
    const DecorationPool& overlays() const { return m_overlays; }
    const DecorationPool& covers() const { return m_covers; }
    // The start board's labels (dress mode only; null before a start and in the schema game).
    kite::KTLabelTTF* getTitleLabel() const;
    kite::KTLabelTTF* getDescriptionLabel() const;

protected:
    GameBlackBlue() = default;
    bool initBlackBlue(int level, int arcadeKind, bool schema);
    // Lays a cover fitted to a tile to tap and links it; with an overlay (fitted to the same tile,
    // linked to the cover) when asked. Returns the cover.
    kite::KTSprite* coverTile(kite::KTSprite* tile, bool withOverlay);
    void giveBackDecorations(kite::KTSprite* tile);
    void addLabels();

    DecorationPool m_overlays;
    DecorationPool m_covers;
    int m_overlayAlpha = 0;
    bool m_schema = false;
};

// The schema game (mode 8): the dress game built as schema, with the level the factory passes
// and arcade kind 8, subMode 0.
class GameSchema : public GameBlackBlue {
public:
    static GameSchema* create(int level);

private:
    GameSchema() = default;
};
