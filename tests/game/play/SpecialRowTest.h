#pragma once
// Play tests of the arcade-plus variants with special rows.

#include <string>
#include <vector>

#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameTileGuidLayer.h"

namespace kite::test {

// The colour of a tapped tile of colour c.
inline KTColor3B lightened(const KTColor3B& c) {
    auto l = [](uint8_t v) { return static_cast<uint8_t>(static_cast<int>(v * 0.2f + 204)); };
    return KTColor3B{l(c.r), l(c.g), l(c.b)};
}

// Fixture of the special-row variants: rows of the board by index, clicks that wait for the tile
// to scroll into view.
class SpecialRowTest : public GamePlayTest {
protected:
    void TearDown() override {
        GameTileGuidLayer::purge();
        GameBoardSize::rows = GameBoardSize::columns = 4;
        GamePlayTest::TearDown();
    }
    // The tiles of row r of the board, counted from the bottom.
    static std::vector<KTSprite*> row(GameLayer* g, size_t r) {
        const auto& board = g->getBoard();
        const size_t w = g->boardColumns();
        std::vector<KTSprite*> tiles;
        for (size_t i = r * w; i < (r + 1) * w && i < board.size(); ++i) tiles.push_back(board[i]);
        return tiles;
    }
    static std::string kinds(GameLayer* g, size_t r) {
        std::string text;
        for (KTSprite* t : row(g, r)) text += std::to_string(t->getTag()) + " ";
        return text;
    }
    static int count(GameLayer* g, size_t r, int kind) {
        int n = 0;
        for (KTSprite* t : row(g, r)) n += t->getTag() == kind;
        return n;
    }
    static KTSprite* ofKind(GameLayer* g, size_t r, int kind) {
        for (KTSprite* t : row(g, r)) {
            if (t->getTag() == kind) return t;
        }
        return nullptr;
    }
    static int columnOf(GameLayer* g, size_t r, int kind) {
        const auto tiles = row(g, r);
        for (size_t c = 0; c < tiles.size(); ++c) {
            if (tiles[c]->getTag() == kind) return static_cast<int>(c);
        }
        return -1;
    }
    float worldY(KTSprite* tile) { return tile->getParent()->convertToWorldSpace(tile->getPosition()).y; }
    // Lets the board scroll until the tile's centre is on the screen, then clicks it.
    void tapWhenVisible(KTSprite* tile) {
        for (int i = 0; i < 120 && worldY(tile) > kHeight - 40; ++i) frames(1);
        clickTile(tile);
    }
    // Clicks the dark tiles of rows 1..last of a fresh board (row 0 is the start row).
    void tapRows(GameLayer* g, size_t last) {
        for (size_t r = 1; r <= last; ++r) {
            KTSprite* dark = ofKind(g, r, kTileDark);
            ASSERT_NE(dark, nullptr) << "row " << r;
            tapWhenVisible(dark);
            ASSERT_EQ(dark->getTag(), kTileTapped) << "row " << r;
        }
    }
};

}  // namespace kite::test
