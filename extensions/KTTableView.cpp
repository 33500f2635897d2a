/*
 * Turns the row sizes from the data source into running positions and, on each scroll, finds the
 * rows in the window by binary search. Rows outside it go to the free list, then the missing ones
 * are requested from the data source. m_indices mirrors the indices of the cells in m_cellsUsed,
 * so the two must change together. After the data changes, positions come first, then the content
 * size, then the layout, since each step reads the one before. The touch methods follow one cell
 * from highlight to tap and drop it once the touch scrolls.
 */
#include "extensions/KTTableView.h"

#include "scene/KTTouch.h"

namespace kite::extension {

// ---- sorted arrays ----

KTArrayForObjectSorting* KTArrayForObjectSorting::create(uint32_t capacity) {
    auto* array = new KTArrayForObjectSorting();
    array->initWithCapacity(capacity);
    array->autorelease();
    return array;
}

KTSortableObject* KTArrayForObjectSorting::sortable(KTObject* object) {
    return dynamic_cast<KTSortableObject*>(object);
}

// Scans for the first element with an equal or larger index. With elements 2, 5 and 9, key 5 gives
// 1, key 6 gives 2 and key 10 gives 3. The result does not tell a match from an insertion point,
// so callers that need a match compare the index again.
unsigned KTArrayForObjectSorting::indexOfSortedObject(KTSortableObject* object) const {
    if (!object) return kNotFound;
    const unsigned key = object->getSortIndex();
    unsigned previous = 0;
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
        KTSortableObject* element = sortable(objectAtIndex(i));
        const unsigned current = element ? element->getSortIndex() : 0;
        if (current == key || (previous <= key && key < current)) return i;
        previous = current;
    }
    return n;
}

// An object that is not also a KTObject is ignored. One whose index is already present goes in
// front of the existing element.
void KTArrayForObjectSorting::insertSortedObject(KTSortableObject* object) {
    auto* node = dynamic_cast<KTObject*>(object);
    if (!node) return;
    insertObject(node, indexOfSortedObject(object));
}

// Matches by sort index, not by identity, so a cell must still carry its index when it is removed.
void KTArrayForObjectSorting::removeSortedObject(KTSortableObject* object) {
    if (count() == 0 || !object) return;
    const unsigned at = indexOfSortedObject(object);
    if (at >= count()) return;
    KTSortableObject* found = sortable(objectAtIndex(at));
    if (found && found->getSortIndex() == object->getSortIndex()) removeObjectAtIndex(at);
}

KTObject* KTArrayForObjectSorting::objectWithObjectID(unsigned index) const {
    if (count() == 0) return nullptr;
    auto* key = new KTSortedObject();
    key->setSortIndex(index);
    const unsigned at = indexOfSortedObject(key);
    key->release();
    if (at >= count()) return nullptr;
    KTObject* object = objectAtIndex(at);
    KTSortableObject* found = sortable(object);
    return (found && found->getSortIndex() == index) ? object : nullptr;
}

// ---- table ----

KTTableView::KTTableView() = default;

KTTableView::~KTTableView() {
    if (m_cellsUsed) m_cellsUsed->release();
    if (m_cellsFreed) m_cellsFreed->release();
}

KTTableView* KTTableView::create(KTTableViewDataSource* dataSource, const KTSize& size, KTNode* container) {
    auto* table = new KTTableView();
    if (!table->initWithViewSize(size, container)) {
        delete table;
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    table->updateCellPositions();
    table->updateContentSize();
    return table;
}

// Can run again on the same table: the old arrays are released before new ones replace them.
bool KTTableView::initWithViewSize(const KTSize& size, KTNode* container) {
    if (!KTScrollView::initWithViewSize(size, container)) return false;
    if (m_cellsUsed) m_cellsUsed->release();
    if (m_cellsFreed) m_cellsFreed->release();
    m_cellsUsed = KTArrayForObjectSorting::create();
    m_cellsUsed->retain();
    m_cellsFreed = KTArrayForObjectSorting::create();
    m_cellsFreed->retain();
    m_indices.clear();
    m_fillOrder = kBottomUp;
    setDirection(kVertical);
    // The table is its own scroll delegate, which leads scrolling to onScrolled and so to the cell
    // layout. Outside listeners use the table delegate instead.
    setDelegate(this);
    return true;
}

void KTTableView::setVerticalFillOrder(int order) {
    if (m_fillOrder == order) return;
    m_fillOrder = order;
    // With no cells shown there is nothing to lay out again, so the new order is just stored for
    // the next layout.
    if (m_cellsUsed->count() > 0) reloadData();
}

unsigned KTTableView::cellCount() { return m_dataSource ? m_dataSource->getCellCount(this) : 0; }

void KTTableView::reloadData() {
    // Matches no direction, so updateContentSize below also puts the offset back to its start.
    m_oldDirection = -1;
    while (m_cellsUsed->count() > 0) {
        auto* cell = static_cast<KTTableViewCell*>(m_cellsUsed->objectAtIndex(0));
        // The delegate is told before reset, while the cell still knows its row.
        if (m_tableDelegate) m_tableDelegate->onCellWillRecycle(this, cell);
        // The free array takes the cell before the container and the used array let go of it, so
        // it stays alive throughout.
        m_cellsFreed->addObject(cell);
        cell->reset();
        if (cell->getParent() == m_container) m_container->removeChildWithCleanup(cell, true);
        m_cellsUsed->removeObjectAtIndex(0);
    }
    m_indices.clear();
    m_cellsUsed->release();
    m_cellsUsed = KTArrayForObjectSorting::create();
    m_cellsUsed->retain();
    updateCellPositions();
    updateContentSize();
    // Fills the window from the emptied used list. Rows that have already come back are skipped by
    // layoutCells.
    if (cellCount() > 0) onScrolled(this);
}

KTTableViewCell* KTTableView::cellAtIndex(unsigned index) {
    // The set lookup spares the linear scan of the used array for rows that are not shown.
    if (m_indices.find(index) == m_indices.end()) return nullptr;
    return static_cast<KTTableViewCell*>(m_cellsUsed->objectWithObjectID(index));
}

void KTTableView::updateCellAtIndex(unsigned index) {
    if (index == kInvalidIndex) return;
    const unsigned count = cellCount();
    // The zero test must come first, because count - 1 would wrap around to the largest unsigned
    // value.
    if (count == 0 || index > count - 1) return;
    // The old cell is freed before the data source is asked, so that dequeueCell can hand it out
    // for this same row.
    if (KTTableViewCell* shown = cellAtIndex(index)) moveCellOutOfSight(shown);
    KTTableViewCell* cell = m_dataSource->getCellAtIndex(this, index);
    // The index stays out of m_indices, so the next layout that covers this row asks again.
    if (!cell) return;  // the data source has nothing for this row
    setIndexForCell(index, cell);
    addCellIfNecessary(cell);
}

KTTableViewCell* KTTableView::dequeueCell() {
    if (m_cellsFreed->count() == 0) return nullptr;
    auto* cell = static_cast<KTTableViewCell*>(m_cellsFreed->objectAtIndex(0));
    // The free array may hold the last reference, so the cell is retained across the removal and
    // the autorelease balances it.
    cell->retain();
    m_cellsFreed->removeObjectAtIndex(0);
    cell->autorelease();
    return cell;
}

void KTTableView::moveCellOutOfSight(KTTableViewCell* cell) {
    if (m_tableDelegate) m_tableDelegate->onCellWillRecycle(this, cell);
    m_cellsFreed->addObject(cell);
    // This and the erase below look the cell up by its index, so both must precede reset.
    m_cellsUsed->removeSortedObject(cell);
    m_indices.erase(cell->getIdx());
    cell->reset();
    if (cell->getParent() == m_container) m_container->removeChildWithCleanup(cell, true);
}

void KTTableView::setIndexForCell(unsigned index, KTTableViewCell* cell) {
    // With the anchor at the lower left corner, the position is that corner, which is what
    // offsetFromIndex computes.
    cell->setAnchorPoint(KTPoint(0, 0));
    cell->setPosition(offsetFromIndex(index));
    cell->setIdx(index);
}

// Needs setIndexForCell first: both the place in the sorted array and the entry in m_indices come
// from the cell's index.
void KTTableView::addCellIfNecessary(KTTableViewCell* cell) {
    if (cell->getParent() != m_container) m_container->addChild(cell);
    m_cellsUsed->insertSortedObject(cell);
    m_indices.insert(cell->getIdx());
}

// ---- layout arithmetic ----

void KTTableView::updateCellPositions() {
    const unsigned count = cellCount();
    // One entry more than there are rows: entry i is where row i starts and the last is the total.
    // Sizes 40, 60 and 50 give 0, 40, 100 and 150.
    m_cellPositions.resize(count + 1, 0.0f);
    if (count == 0) return;
    float current = 0.0f;
    for (unsigned i = 0; i < count; ++i) {
        m_cellPositions[i] = current;
        const KTSize size = m_dataSource->getCellSizeAtIndex(this, i);
        current += (m_direction == kHorizontal) ? size.width : size.height;
    }
    m_cellPositions[count] = current;
}

void KTTableView::updateContentSize() {
    KTSize size(0, 0);
    const unsigned count = cellCount();
    if (count > 0 && m_cellPositions.size() > count) {
        const float total = m_cellPositions[count];
        size = (m_direction == kHorizontal) ? KTSize(total, m_viewSize.height) : KTSize(m_viewSize.width, total);
    }
    setContentSize(size);
    // The offset is reset only when the direction changed or reloadData asked for it, so a plain
    // refresh does not itself move the list.
    if (m_direction != m_oldDirection) {
        if (m_direction == kHorizontal) {
            setContentOffset(KTPoint(0, 0), false);
        } else {
            setContentOffset(KTPoint(0, minContainerOffset().y), false);
        }
        m_oldDirection = m_direction;
    }
}

KTPoint KTTableView::offsetFromIndexRaw(unsigned index) {
    if (index >= m_cellPositions.size()) return KTPoint(0, 0);
    return (m_direction == kHorizontal) ? KTPoint(m_cellPositions[index], 0) : KTPoint(0, m_cellPositions[index]);
}

// Top-down order measures rows from the container's top, while y grows upwards. With a container
// height of 150, a row of height 60 that starts at 40 gets y = 150 - 40 - 60 = 50.
KTPoint KTTableView::offsetFromIndex(unsigned index) {
    KTPoint offset = offsetFromIndexRaw(index);
    if (m_fillOrder == kTopDown) {
        const KTSize cell = m_dataSource ? m_dataSource->getCellSizeAtIndex(this, index) : KTSize(0, 0);
        offset.y = m_container->getContentSize().height - offset.y - cell.height;
    }
    return offset;
}

// Binary search over the row starts. For positions 0, 40, 100 and 150, a search for 70 gives row
// 1. Both ends of a row count as inside, so on a shared edge the row probed first wins: 100 gives
// row 1.
int KTTableView::indexFromOffsetRaw(const KTPoint& offset) {
    const unsigned count = cellCount();
    if (count == 0 || m_cellPositions.size() <= count) return -1;
    const float search = (m_direction == kHorizontal) ? offset.x : offset.y;
    int low = 0;
    int high = static_cast<int>(count) - 1;
    while (high >= low) {
        const int middle = low + (high - low) / 2;
        const float start = m_cellPositions[middle];
        const float end = m_cellPositions[middle + 1];
        if (search >= start && search <= end) return middle;
        if (search < start) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    // A point before the first row leaves low at 0 and gives row 0; a point past the last row
    // gives -1.
    return low <= 0 ? 0 : -1;
}

int KTTableView::indexFromOffset(KTPoint offset) {
    const int maxIdx = static_cast<int>(cellCount()) - 1;
    if (m_fillOrder == kTopDown) offset.y = m_container->getContentSize().height - offset.y;
    int index = indexFromOffsetRaw(offset);
    if (index != -1) {
        if (index < 0) index = 0;
        if (index > maxIdx) index = -1;
    }
    return index;
}

// Null also when the point lies on a row that has no cell.
KTTableViewCell* KTTableView::cellUnder(const KTPoint& worldPoint) {
    const int index = indexFromOffset(m_container->convertToNodeSpace(worldPoint));
    return index < 0 ? nullptr : cellAtIndex(static_cast<unsigned>(index));
}

// ---- visible cells ----

void KTTableView::layoutCells(const KTPoint& contentOffset, bool recycle) {
    const unsigned count = cellCount();
    if (count == 0) return;
    if (m_tableDelegate) m_tableDelegate->onScrolled(this);
    const float scaleX = m_container->getScaleX();
    const float scaleY = m_container->getScaleY();
    // The window's lower left corner in container space. For top-down order the first row lies at
    // the window's upper edge, so the height is added for start and taken off again for end. With
    // rows 40, 60 and 50, a view height of 100, scale 1 and offset -50, the edges 150 and 50 give
    // rows 0 to 1.
    KTPoint offset = -contentOffset;
    if (m_fillOrder == kTopDown) offset.y += m_viewSize.height / scaleY;
    int start = indexFromOffset(offset);
    if (start == -1) start = static_cast<int>(count) - 1;
    if (m_fillOrder == kTopDown) {
        offset.y -= m_viewSize.height / scaleY;
    } else {
        offset.y += m_viewSize.height / scaleY;
    }
    offset.x += m_viewSize.width / scaleX;
    int end = indexFromOffset(offset);
    if (end == -1) end = static_cast<int>(count) - 1;

    // Recycling comes before the new rows are requested, so their cells can be reused at once. The
    // used array is sorted, so each loop stops at the first cell it may keep.
    if (recycle) {
        while (m_cellsUsed->count() > 0) {
            auto* cell = static_cast<KTTableViewCell*>(m_cellsUsed->objectAtIndex(0));
            if (static_cast<int>(cell->getIdx()) >= start) break;
            moveCellOutOfSight(cell);
        }
        while (m_cellsUsed->count() > 0) {
            auto* cell = static_cast<KTTableViewCell*>(m_cellsUsed->lastObject());
            const unsigned idx = cell->getIdx();
            if (!(idx <= count - 1 && static_cast<int>(idx) > end)) break;
            moveCellOutOfSight(cell);
        }
    }
    for (int i = start; i <= end; ++i) {
        if (m_indices.find(static_cast<unsigned>(i)) != m_indices.end()) continue;
        updateCellAtIndex(static_cast<unsigned>(i));
    }
}

void KTTableView::onScrolled(KTScrollView*) { layoutCells(getContentOffset(), true); }

// ---- touches ----

bool KTTableView::onTouchBegan(KTTouch* touch, KTEvent* event) {
    if (!isVisible()) return false;
    const bool touchResult = KTScrollView::onTouchBegan(touch, event);
    // Read after the base class has handled the touch. One tracked touch picks a cell; a second
    // finger drops it, so that a pinch does not end as a tap.
    if (m_touches->count() == 1) {
        m_touchedCell = cellUnder(touch->getLocation());
        if (m_touchedCell && m_tableDelegate) m_tableDelegate->onCellHighlighted(this, m_touchedCell);
    } else if (m_touchedCell) {
        if (m_tableDelegate) m_tableDelegate->onCellUnhighlighted(this, m_touchedCell);
        m_touchedCell = nullptr;
    }
    return touchResult;
}

void KTTableView::onTouchMoved(KTTouch* touch, KTEvent* event) {
    KTScrollView::onTouchMoved(touch, event);
    // Once the touch counts as moved it is a scroll, and without m_touchedCell its end reports no
    // tap.
    if (m_touchedCell && isTouchMoved()) {
        if (m_tableDelegate) m_tableDelegate->onCellUnhighlighted(this, m_touchedCell);
        m_touchedCell = nullptr;
    }
}

void KTTableView::onTouchEnded(KTTouch* touch, KTEvent* event) {
    if (!isVisible()) return;
    if (m_touchedCell) {
        KTRect bb = getBoundingBox();
        // The bounding box is in the parent's space and the touch location in world space, so the
        // origin is converted first.
        if (m_parent) bb.origin = m_parent->convertToWorldSpace(bb.origin);
        if (bb.containsPoint(touch->getLocation()) && m_tableDelegate) {
            m_tableDelegate->onCellUnhighlighted(this, m_touchedCell);
            m_tableDelegate->onCellTouched(this, m_touchedCell);
        }
        m_touchedCell = nullptr;
    }
    KTScrollView::onTouchEnded(touch, event);
}

void KTTableView::onTouchCancelled(KTTouch* touch, KTEvent* event) {
    KTScrollView::onTouchCancelled(touch, event);
    if (m_touchedCell) {
        if (m_tableDelegate) m_tableDelegate->onCellUnhighlighted(this, m_touchedCell);
        m_touchedCell = nullptr;
    }
}

}  // namespace kite::extension
