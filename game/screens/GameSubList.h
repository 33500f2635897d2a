#pragma once
// The level list of a home-screen mode tile: a table the size of the tile, three rows in view,
// that drops in from above when the tile is tapped and starts the level of a tapped row.
// GameSubHandler is its data source and table delegate.
//
// Ownership: the list owns its handler (deleted with it) and lives as a child of its tile
// (tag 116); the home screen builds it on the tile's first tap and keeps it.

#include "extensions/KTTableViewExt.h"

class GameSubHandler : public kite::extension::KTTableViewDataSource, public kite::extension::KTTableViewDelegate {
public:
    // Rows of a mode's list: 12 for Arcade+ (mode 5), else 5.
    static int levelCount(int mode);
    // The home tile colour of a mode 0-5: white for Classic, Rush and Relay, else black.
    static kite::KTColor3B tileColor(int mode);

    kite::KTSize getCellSize(kite::extension::KTTableView* table) override;
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView* table) override;

    const kite::KTSize& getSize() const { return m_cellSize; }
    void setSize(const kite::KTSize& size) { m_cellSize = size; }
    int getMode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool isInverted() const { return m_inverted; }
    void setInverted(bool inverted) { m_inverted = inverted; }

    // Starts the tapped row's level through the home screen; the list takes no more taps.
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onScrolled(kite::extension::KTScrollView*) override {}
    void onZoomed(kite::extension::KTScrollView*) override {}

private:
    kite::KTSize m_cellSize;
    int m_mode = 0;
    bool m_inverted = false;
};

class GameSubList : public kite::extension::KTTableViewExt {
public:
    // An invisible list of that size for the mode, every row built and parked above the view
    // (autoreleased; null when it cannot be made).
    static GameSubList* create(const kite::KTSize& size, int mode);
    ~GameSubList() override;

    // Shows the list and scrolls its rows in so that the level is in view (-1: from the top).
    static void showAt(GameSubList* list, int level);
    // Scrolls the rows away and hides the list.
    static void hide(GameSubList* list);

    // Lays the rows out again from the data source (new texts) and builds every row again.
    void reload();

    GameSubHandler* getHandler() const { return m_handler; }

private:
    GameSubList() = default;
    GameSubHandler* m_handler = nullptr;  // owned
};
