#pragma once
// SongsPicker: the settings sub-screen "Songs". One row per song of the catalogue (the seven
// built-in songs, the player's own songs in blue, the 34 catalogue songs): a tap switches a
// song on or off, or buys a locked built-in song with notes. The button at the top right
// switches the play order between catalogue order and random order. Leaving the picker
// rebuilds the play order from the songs switched on; after a purchase the next game plays
// the song bought last from its first note.
//
// Ownership: the picker holds its SongsTable (a child); the table owns its SongsHandler.

#include "game/screens/ScreenTable.h"
#include "game/screens/SubScreen.h"

namespace kite {
class KTButton;
}

// Prices in notes of the seven built-in songs, by catalogue index.
struct SongPrices {
    static constexpr int kPrices[7] = {1000, 3000, 5000, 10000, 1000, 3000, 5000};
    static int at(int index) { return index >= 0 && index < 7 ? kPrices[index] : 0; }
};

class SongsHandler : public ScreenTableHandler {
public:
    // Child tags of a row.
    static constexpr int kBackgroundTag = 98;
    static constexpr int kCheckTag = 99;
    static constexpr int kBadgeTag = 100;
    static constexpr int kNoteTag = 109;
    static constexpr int kTitleTag = 110;
    static constexpr int kPriceTag = 115;

    explicit SongsHandler(const kite::KTSize& cellSize) : m_cellSize(cellSize) {}

    kite::KTSize getCellSize(kite::extension::KTTableView*) override { return m_cellSize; }
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView* table) override;

    // The top line follows the top of the content.
    void onScrolled(kite::extension::KTScrollView* view) override;
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onCellHighlighted(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onCellUnhighlighted(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;

private:
    // Shows the song's state on a row.
    void fill(kite::extension::KTTableViewCell* cell, unsigned index);
    kite::KTSize m_cellSize;
};

class SongsTable {
public:
    static constexpr int kTopLineTag = 120;
    static constexpr int kBottomLineTag = 121;

    // The rows from the top, with a grey line at the top and the bottom of the content;
    // autoreleased; null when it cannot be made.
    static ScreenTable* create(const kite::KTSize& viewSize);
};

class SongsPicker : public SubScreen {
public:
    static constexpr int kOrderButtonTag = 115;

    static SongsPicker* create();

    // The catalogue index of the song bought last since a picker was built; -1: none.
    static int lastSongBought();
    static void setLastSongBought(int index);

    ScreenTable* getTable() const { return m_table; }
    kite::KTButton* getOrderButton() const { return m_orderButton; }

private:
    SongsPicker() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);
    void onOrderButton(kite::KTObject* sender);
    // Flushes the settings and builds the play order for the next game.
    void onSlidOut() override;

    ScreenTable* m_table = nullptr;           // a child
    kite::KTButton* m_orderButton = nullptr;  // a child
};
