/*
 * Checks the basic table view from its sorted array upwards: finding and inserting by index,
 * turning row heights into positions and back, reusing cells while scrolling, and reporting
 * touches. The row heights and view sizes are small, so the expected rows can be worked out by
 * hand. Fill order 1 puts row 0 at the bottom and 0 puts it at the top; the scrolling and touch
 * tests use 0 and reload after setting it, so the cells are laid out afresh.
 */
#include "extensions/KTTableView.h"

#include "extensions/ScrollTestSupport.h"

namespace kite::test {
namespace {

using extension::KTArrayForObjectSorting;
using extension::KTSortedObject;

class TableViewTest : public ScrollTest {};

// Returns a new object on each call, so a match with a stored one can come from the sort index
// alone, not from the pointer.
KTSortedObject* key(unsigned index) {
    auto* k = new KTSortedObject();
    k->setSortIndex(index);
    k->autorelease();
    return k;
}

TEST_F(TableViewTest, SortedArraysFindInsertAndRemoveByIndex) {
    KTArrayForObjectSorting* array = KTArrayForObjectSorting::create();
    EXPECT_EQ(array->indexOfSortedObject(key(4)), 0u) << "empty";
    EXPECT_EQ(array->indexOfSortedObject(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(array->objectWithObjectID(4), nullptr);
    for (unsigned i : {9u, 2u, 5u}) array->insertSortedObject(key(i));
    ASSERT_EQ(array->count(), 3u);
    const unsigned sorted[] = {2, 5, 9};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dynamic_cast<KTSortedObject*>(array->objectAtIndex(i))->getSortIndex(), sorted[i]);
    }
    struct Case {
        unsigned key, position;
    };
    // A key that is present gives its own position, a missing one the place where it would be
    // inserted. 7 belongs between 5 and 9, at 2; 12 goes after the end, at 3, which is the count
    // and not the position of an element.
    const Case cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {7, 2}, {9, 2}, {12, 3}};
    for (const Case& c : cases) EXPECT_EQ(array->indexOfSortedObject(key(c.key)), c.position) << c.key;

    EXPECT_NE(array->objectWithObjectID(5), nullptr);
    EXPECT_EQ(array->objectWithObjectID(6), nullptr);
    // Key 6 would be inserted at position 2, where 9 sits. Removal must therefore compare the
    // index found there, or it would take out the 9.
    array->removeSortedObject(key(6));  // not there: nothing
    EXPECT_EQ(array->count(), 3u);
    array->removeSortedObject(key(5));
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(array->objectWithObjectID(5), nullptr);
}

TEST_F(TableViewTest, CellPositionsAndLookupsForBothFillOrders) {
    Rows rows(3);
    rows.heights = {10, 20, 30};
    KTTableView* table = KTTableView::create(&rows, KTSize(200, 40));
    ASSERT_NE(table, nullptr);
    // There is one entry more than there are rows: each is the sum of the heights before it, and
    // the last is the total, 60.
    EXPECT_EQ(table->getCellPositions(), (std::vector<float>{0, 10, 30, 60}));
    EXPECT_TRUE(table->getContentSize().equals(KTSize(200, 60)));

    struct Case {
        int fillOrder;
        unsigned index;
        float y;
    };
    // Bottom-up: cell 0 at the bottom; top-down: cell 0 at the top.
    const Case positions[] = {{1, 0, 0}, {1, 1, 10}, {1, 2, 30}, {0, 0, 50}, {0, 1, 30}, {0, 2, 0}};
    // Top-down, y is the total minus the cell's start and height: cell 1 starts at 10 and is 20
    // high, so 60 - 10 - 20 = 30.
    for (const Case& c : positions) {
        table->setVerticalFillOrder(c.fillOrder);
        EXPECT_FLOAT_EQ(table->offsetFromIndex(c.index).y, c.y) << c.fillOrder << " " << c.index;
    }

    struct Lookup {
        int fillOrder;
        float y;
        int index;
    };
    // A boundary belongs to the cell the search tries first; below the first cell is 0, past
    // the last -1.
    const Lookup lookups[] = {{1, 0, 0},  {1, 10, 1}, {1, 30, 1}, {1, 59, 2}, {1, -5, 0},
                              {1, 61, -1}, {0, 60, 0}, {0, 50, 1}, {0, 5, 2},  {0, 70, 0}};
    // Top-down results match a bottom-up search for 60 - y: 50 becomes 10, which is cell 1, and 70
    // becomes -10, before the first cell, which gives 0.
    for (const Lookup& l : lookups) {
        table->setVerticalFillOrder(l.fillOrder);
        EXPECT_EQ(table->indexFromOffset(KTPoint(0, l.y)), l.index) << l.fillOrder << " " << l.y;
    }

    Rows none(0);
    KTTableView* empty = KTTableView::create(&none, KTSize(200, 40));
    EXPECT_TRUE(empty->getContentSize().equals(KTSize(0, 0)));
    EXPECT_EQ(empty->getUsedCellCount(), 0u);
    EXPECT_EQ(empty->indexFromOffset(KTPoint(0, 0)), -1);
}

TEST_F(TableViewTest, ScrollingRecyclesCellsAndDequeueReturnsTheOldestFirst) {
    Rows rows(10, 40);
    RowLog log;
    log.logRecycling = true;
    KTTableView* table = KTTableView::create(&rows, KTSize(200, 100));
    table->setTableDelegate(&log);
    table->setVerticalFillOrder(0);
    table->reloadData();
    // Drops the events logged so far, so the next take holds those of the scroll alone.
    log.take();
    // Top-down, the top shown: rows 0..2 (0..120 of 400 from the top, boundaries inclusive).
    EXPECT_EQ(table->getUsedCellCount(), 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_NE(table->cellAtIndex(i), nullptr) << i;
    EXPECT_EQ(table->cellAtIndex(3), nullptr);
    KTTableViewCell* cell0 = table->cellAtIndex(0);
    KTTableViewCell* cell1 = table->cellAtIndex(1);
    EXPECT_EQ(table->getFreeCellCount(), 0u);

    // Down by 100 points: rows 0 and 1 leave; 3 and 4 come in, built from the recycled cells
    // in the order they were recycled.
    const int madeBefore = rows.made;
    // The view then covers 100 to 200 points from the top. Row 2 ends at 120 and stays. 200 is the
    // boundary of rows 4 and 5 and goes to row 4, so two cells are enough.
    table->setContentOffset(KTPoint(0, table->getContentOffset().y + 100), false);
    EXPECT_EQ(log.take(), "R0 R1");
    EXPECT_EQ(table->cellAtIndex(3), cell0);
    EXPECT_EQ(table->cellAtIndex(4), cell1);
    EXPECT_EQ(rows.made, madeBefore);

    // A reload recycles every shown cell before asking for new ones.
    table->reloadData();
    EXPECT_EQ(log.take(), "R2 R3 R4");
    EXPECT_EQ(rows.made, madeBefore);
}

TEST_F(TableViewTest, ANullCellFromTheDataSourceIsSkipped) {
    Rows rows(5, 40);
    rows.nullRow = 1;
    KTTableView* table = KTTableView::create(&rows, KTSize(200, 100));
    table->setVerticalFillOrder(0);
    table->reloadData();
    EXPECT_EQ(table->getUsedCellCount(), 2u) << "rows 0 and 2; row 1 stays empty";
    EXPECT_EQ(table->cellAtIndex(1), nullptr);
    // Neither update may add to the used cells: the data source has no cell for row 1, and the
    // table has just five rows.
    table->updateCellAtIndex(1);
    table->updateCellAtIndex(7);  // past the end
    EXPECT_EQ(table->getUsedCellCount(), 2u);
}

TEST_F(TableViewTest, TouchesHighlightAndTapTheRowUnderTheFinger) {
    Rows rows(10, 40);
    RowLog log;
    KTTableView* table = KTTableView::create(&rows, KTSize(200, 100));
    table->setTableDelegate(&log);
    table->setVerticalFillOrder(0);
    table->reloadData();
    table->onEnter();
    Finger f;
    f.down(100, 90);  // top row
    f.up();
    // No tick is needed before the tap is reported, and U comes before T here, the reverse of the
    // extended table's order.
    EXPECT_EQ(log.take(), "H0 U0 T0");
    // 50 points below the top is row 1, which spans 40 to 80. U1 without a T1 shows that the drag
    // ended the highlight without a tap.
    f.down(100, 50);
    f.move(100, 70);
    f.move(100, 80);  // past the drag threshold: no longer a tap
    f.up();
    EXPECT_EQ(log.take(), "H1 U1");
    ticks(120);  // the inertia ends and the table springs back
    table->onExit();
}

}  // namespace
}  // namespace kite::test
