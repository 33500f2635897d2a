#pragma once
// KTTableView: a scroll view that shows a list of cells in one column (vertical) or one row
// (horizontal). The data source gives the number, sizes and contents of the cells; only the
// cells that intersect the visible window exist as nodes. Cells that scroll out go to a free
// list, from which the data source dequeues them to build the cells that scroll in.
//
// Ownership: shown cells are children of the container and held by the sorted used array;
// recycled cells are held by the free array until dequeued or until the table goes. The data
// source and the table delegate are not retained.

#include <set>
#include <vector>

#include "base/KTArray.h"
#include "extensions/KTScrollView.h"

namespace kite::extension {

class KTSortableObject {
public:
    virtual ~KTSortableObject() = default;
    virtual void setSortIndex(unsigned index) = 0;
    virtual unsigned getSortIndex() const = 0;
};

// A search key for the sorted arrays.
class KTSortedObject : public KTObject, public KTSortableObject {
public:
    void setSortIndex(unsigned index) override { m_sortIndex = index; }
    unsigned getSortIndex() const override { return m_sortIndex; }

private:
    unsigned m_sortIndex = 0;
};

// Elements implement KTSortableObject and are kept in ascending order of sort index.
class KTArrayForObjectSorting : public KTArray {
public:
    static constexpr unsigned kNotFound = 0xFFFFFFFFu;

    // Autoreleased.
    static KTArrayForObjectSorting* create(uint32_t capacity = 16);
    // kNotFound for null, 0 for an empty array; else the position of the element with that
    // index, or where it would be inserted.
    unsigned indexOfSortedObject(KTSortableObject* object) const;
    void insertSortedObject(KTSortableObject* object);
    void removeSortedObject(KTSortableObject* object);
    // The element with that sort index, or null.
    KTObject* objectWithObjectID(unsigned index) const;

private:
    static KTSortableObject* sortable(KTObject* object);
};

class KTTableViewCell : public KTNode, public KTSortableObject {
public:
    static constexpr unsigned kNoIndex = 0xFFFFFFFFu;

    KT_CREATE_FUNC(KTTableViewCell)

    unsigned getIdx() const { return m_idx; }
    void setIdx(unsigned idx) { m_idx = idx; }
    void reset() { m_idx = kNoIndex; }
    void setSortIndex(unsigned index) override { m_idx = index; }
    unsigned getSortIndex() const override { return m_idx; }

private:
    unsigned m_idx = kNoIndex;
};

class KTTableView;

class KTTableViewDataSource {
public:
    virtual ~KTTableViewDataSource() = default;
    virtual KTSize getCellSizeAtIndex(KTTableView* table, unsigned index) {
        (void)index;
        return getCellSize(table);
    }
    virtual KTSize getCellSize(KTTableView* table) {
        (void)table;
        return KTSize(0, 0);
    }
    // Implementations take dequeueCell first and build a new cell only when it is null. A null
    // result leaves the row empty.
    virtual KTTableViewCell* getCellAtIndex(KTTableView* table, unsigned index) = 0;
    virtual unsigned getCellCount(KTTableView* table) = 0;
};

class KTTableViewDelegate : public KTScrollViewDelegate {
public:
    void onScrolled(KTScrollView* view) override { (void)view; }
    void onZoomed(KTScrollView* view) override { (void)view; }
    // A tap ended inside the cell it began on.
    virtual void onCellTouched(KTTableView* table, KTTableViewCell* cell) = 0;
    virtual void onCellHighlighted(KTTableView* table, KTTableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    virtual void onCellUnhighlighted(KTTableView* table, KTTableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    // The cell leaves the visible range.
    virtual void onCellWillRecycle(KTTableView* table, KTTableViewCell* cell) {
        (void)table;
        (void)cell;
    }
};

class KTTableView : public KTScrollView, public KTScrollViewDelegate {
public:
    enum FillOrder { kTopDown = 0, kBottomUp = 1 };
    static constexpr unsigned kInvalidIndex = 0xFFFFFFFFu;

    KTTableView();
    ~KTTableView() override;

    // Autoreleased: data source set and cells laid out; null when the init fails.
    static KTTableView* create(KTTableViewDataSource* dataSource, const KTSize& size, KTNode* container = nullptr);
    bool initWithViewSize(const KTSize& size, KTNode* container) override;

    KTTableViewDataSource* getDataSource() const { return m_dataSource; }
    void setDataSource(KTTableViewDataSource* source) { m_dataSource = source; }
    KTTableViewDelegate* getTableDelegate() const { return m_tableDelegate; }
    void setTableDelegate(KTTableViewDelegate* delegate) { m_tableDelegate = delegate; }
    int getVerticalFillOrder() const { return m_fillOrder; }
    void setVerticalFillOrder(int order);

    // Recycles every shown cell and lays the table out again from the data source.
    virtual void reloadData();
    // The shown cell at that index, or null.
    virtual KTTableViewCell* cellAtIndex(unsigned index);
    // Asks the data source again for that row.
    virtual void updateCellAtIndex(unsigned index);
    // The oldest recycled cell (autoreleased), or null.
    virtual KTTableViewCell* dequeueCell();

    // ---- layout arithmetic ----
    void updateCellPositions();
    void updateContentSize();
    KTPoint offsetFromIndex(unsigned index);
    // -1 when the point lies past the last cell.
    int indexFromOffset(KTPoint offset);
    const std::vector<float>& getCellPositions() const { return m_cellPositions; }
    uint32_t getUsedCellCount() const { return m_cellsUsed->count(); }
    uint32_t getFreeCellCount() const { return m_cellsFreed->count(); }

    // The scroll view's own notices: the cell layout.
    void onScrolled(KTScrollView* view) override;
    void onZoomed(KTScrollView* view) override { (void)view; }

    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;

protected:
    KTPoint offsetFromIndexRaw(unsigned index);
    int indexFromOffsetRaw(const KTPoint& offset);
    void moveCellOutOfSight(KTTableViewCell* cell);
    void setIndexForCell(unsigned index, KTTableViewCell* cell);
    void addCellIfNecessary(KTTableViewCell* cell);
    // The cell layout for a content offset; recycles only when asked.
    void layoutCells(const KTPoint& contentOffset, bool recycle);
    unsigned cellCount();
    // The cell under a world point, or null.
    KTTableViewCell* cellUnder(const KTPoint& worldPoint);

    KTTableViewCell* m_touchedCell = nullptr;
    int m_fillOrder = kBottomUp;
    std::set<unsigned> m_indices;
    std::vector<float> m_cellPositions;
    KTArrayForObjectSorting* m_cellsUsed = nullptr;   // owned
    KTArrayForObjectSorting* m_cellsFreed = nullptr;  // owned
    KTTableViewDataSource* m_dataSource = nullptr;
    KTTableViewDelegate* m_tableDelegate = nullptr;
    int m_oldDirection = -1;
};

}  // namespace kite::extension
