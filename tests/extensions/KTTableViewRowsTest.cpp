// Rows inserted into and removed from a shown extended table view, with and without the
// eased animation: indices, offsets, recycling and the refusals.

#include <set>
#include <string>

#include "extensions/KTTableViewExt.h"
#include "extensions/ScrollTestSupport.h"

namespace kite::test {
namespace {

using extension::KTTableViewExt;

class TableRowsTest : public ScrollGLTest {
protected:
    void TearDown() override {
        for (KTNode* node : entered) {
            node->onExit();
            node->cleanup();
        }
        ScrollGLTest::TearDown();
    }
    // A 200 x 300 list of 50-point rows, the top shown, running.
    KTTableViewExt* list(Rows& rows) {
        KTTableViewExt* t = KTTableViewExt::create(&rows, KTSize(200, 300));
        t->setTableDelegate(&log);
        t->reloadData();
        t->onEnter();
        entered.push_back(t);
        return t;
    }
    // Every shown row sits at its offset, indices are distinct and the used set matches.
    static ::testing::AssertionResult consistent(KTTableViewExt* t) {
        std::set<unsigned> seen;
        for (unsigned i = 0; i < 1000; ++i) {
            KTTableViewCell* cell = t->cellAtIndex(i);
            if (!cell) continue;
            if (cell->getIdx() != i) return ::testing::AssertionFailure() << "row " << i << " has idx " << cell->getIdx();
            if (!cell->getPosition().equals(t->offsetFromIndex(i))) {
                return ::testing::AssertionFailure() << "row " << i << " at y " << cell->getPositionY() << ", not "
                                                     << t->offsetFromIndex(i).y;
            }
            seen.insert(i);
        }
        if (seen.size() != t->getUsedCellCount()) {
            return ::testing::AssertionFailure() << seen.size() << " rows found, " << t->getUsedCellCount() << " used";
        }
        return ::testing::AssertionSuccess();
    }
    static std::set<unsigned> shown(KTTableViewExt* t) {
        std::set<unsigned> rows;
        for (unsigned i = 0; i < 1000; ++i) {
            if (t->cellAtIndex(i)) rows.insert(i);
        }
        return rows;
    }
    RowLog log;
    std::vector<KTNode*> entered;
};

TEST_F(TableRowsTest, AnimatedInsertEasesRowsIntoPlaceAndRefusesUntilDone) {
    Rows rows(30);
    KTTableViewExt* t = list(rows);
    ASSERT_TRUE(consistent(t));
    const std::set<unsigned> before = shown(t);

    rows.count = 31;
    EXPECT_TRUE(t->insertCellAtIndex(2, true, false));
    EXPECT_NE(t->getAnimatedCell(), nullptr);
    KTTableViewCell* inserted = t->getAnimatedCell();
    EXPECT_EQ(inserted->getIdx(), 2u);
    EXPECT_NE(t->cellAtIndex(3)->getActionByTag(KTTableViewExt::kRowAnimationTag), nullptr);

    // A second change while the first animates is refused unless forced.
    rows.count = 32;
    EXPECT_FALSE(t->insertCellAtIndex(0, true, false));
    rows.count = 31;
    ticks(16);  // 0.25 s and the clean-up
    EXPECT_EQ(t->getAnimatedCell(), nullptr);
    EXPECT_TRUE(consistent(t));
    EXPECT_EQ(t->cellAtIndex(2), inserted);
    EXPECT_EQ(*shown(t).begin(), *before.begin());

    // Forced: the running animation ends first, then the new one runs.
    rows.count = 32;
    EXPECT_TRUE(t->insertCellAtIndex(1, true, false));
    rows.count = 33;
    EXPECT_TRUE(t->insertCellAtIndex(0, true, true));
    t->finishCellAnimation();
    EXPECT_EQ(t->getAnimatedCell(), nullptr);
    EXPECT_TRUE(consistent(t));

    // Refusals.
    EXPECT_FALSE(t->insertCellAtIndex(-1, false, false));
    EXPECT_FALSE(t->insertCellAtIndex(33, false, false));
    EXPECT_FALSE(t->removeCellAtIndex(-1, false, false));
    EXPECT_FALSE(t->removeCellAtIndex(34, false, false));
    rows.count = 0;
    EXPECT_FALSE(t->insertCellAtIndex(0, false, false));
}

TEST_F(TableRowsTest, RemovalsRenumberRecycleOnceAndKeepOffsets) {
    Rows rows(30);
    KTTableViewExt* t = list(rows);
    log.logRecycling = true;

    // A shown row, not animated: recycled once, the rows after it move up one.
    KTTableViewCell* removed = t->cellAtIndex(1);
    KTTableViewCell* next = t->cellAtIndex(2);
    rows.count = 29;
    EXPECT_TRUE(t->removeCellAtIndex(1, false, false));
    EXPECT_EQ(log.take(), "R1");
    EXPECT_EQ(t->cellAtIndex(1), next);
    EXPECT_NE(t->cellAtIndex(1), removed);
    EXPECT_TRUE(consistent(t));

    // Animated: the removed row slides out and is recycled at the end, once.
    removed = t->cellAtIndex(0);
    rows.count = 28;
    EXPECT_TRUE(t->removeCellAtIndex(0, true, false));
    EXPECT_EQ(t->getAnimatedCell(), removed);
    EXPECT_NE(removed->getActionByTag(KTTableViewExt::kRowAnimationTag), nullptr);
    EXPECT_EQ(log.take().find("R"), std::string::npos) << "no row is recycled while one slides out";
    ticks(16);
    EXPECT_EQ(log.take(), "R0");
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_TRUE(consistent(t));
}

TEST_F(TableRowsTest, ChangesAboveTheShownRowsRenumberThem) {
    Rows rows(30);
    KTTableViewExt* t = list(rows);
    t->setContentOffset(KTPoint(0, t->getContentOffset().y + 500), false);  // rows 10.. shown
    const std::set<unsigned> before = shown(t);
    ASSERT_GE(*before.begin(), 5u);
    KTTableViewCell* top = t->cellAtIndex(*before.begin());

    rows.count = 31;
    EXPECT_TRUE(t->insertCellAtIndex(0, false, false));
    EXPECT_EQ(top->getIdx(), *before.begin() + 1) << "the row now shows the next row's data";
    EXPECT_TRUE(consistent(t));

    rows.count = 30;
    EXPECT_TRUE(t->removeCellAtIndex(0, false, false));
    EXPECT_EQ(top->getIdx(), *before.begin());
    EXPECT_TRUE(consistent(t));
}

TEST_F(TableRowsTest, AnimatedRemovalAtTheEndEasesTheContainerFromOneRowAbove) {
    Rows rows(30);
    KTTableViewExt* t = list(rows);
    t->setContentOffset(KTPoint(0, 0), false);  // the last rows shown
    ASSERT_NE(t->cellAtIndex(29), nullptr);
    const KTPoint previous = t->getContentOffset();

    rows.count = 29;
    EXPECT_TRUE(t->removeCellAtIndex(29, true, false));
    KTAction* ease = t->getContainer()->getActionByTag(KTTableViewExt::kRowAnimationTag);
    ASSERT_NE(ease, nullptr);
    EXPECT_FLOAT_EQ(t->getContainer()->getPositionY(), previous.y + 50);
    ticks(16);
    EXPECT_EQ(t->getAnimatedCell(), nullptr);
    EXPECT_TRUE(consistent(t));
    EXPECT_NE(t->cellAtIndex(28), nullptr);
}

}  // namespace
}  // namespace kite::test
