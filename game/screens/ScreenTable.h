#pragma once
// ScreenTable: the table of the settings sub-screens. It tells its table delegate about every
// scroll as well (the table view itself only lays out its rows then), and owns the data source
// and delegate object it is given.

#include "extensions/KTTableViewExt.h"

class ScreenTableHandler : public kite::extension::KTTableViewDataSource,
                           public kite::extension::KTTableViewDelegate {
public:
    void onScrolled(kite::extension::KTScrollView*) override {}
    void onZoomed(kite::extension::KTScrollView*) override {}
};

class ScreenTable : public kite::extension::KTTableViewExt {
public:
    // Autoreleased, rows filled from the top or the bottom (KTTableView::FillOrder), laid out
    // with the first row in view. `handler` is owned by the table from here on (deleted with it,
    // also when the table cannot be made). Null when it cannot be made.
    static ScreenTable* create(ScreenTableHandler* handler, const kite::KTSize& viewSize, int fillOrder);
    ~ScreenTable() override;

    void onScrolled(kite::extension::KTScrollView* view) override;
    ScreenTableHandler* getHandler() const { return m_handler; }

protected:
    ScreenTable() = default;
    ScreenTableHandler* m_handler = nullptr;  // owned
};
