/*
 * Extends the table with scrolling through m_feel, animated row changes, and touch handling that
 * tells taps, scrolls and sideways swipes apart. Row changes expect the data source to be changed
 * already: they renumber and place the shown cells, then ease them from their former places.
 * m_animatedCell marks a running row change and blocks new touches until finishCellAnimation
 * clears it. A touch first has to pass a drag threshold that decides its axis; only an undecided
 * one can end as a tap. m_swipedCell stays set after a swipe until the next touch resets it.
 */
#include "extensions/KTTableViewExt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actions/KTActionInterval.h"
#include "actions/KTActionManager.h"
#include "extensions/KTDelayedCall.h"
#include "extensions/KTEaseSinExp.h"
#include "extensions/KTMoveByExt.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::extension {

namespace {
constexpr uint8_t kFadeInOpacity = 128;
}

KTTableViewExt::KTTableViewExt() : m_feel(this, kFadeInOpacity, KTScrollFeel::Resistance::kVertical) {}

KTTableViewExt* KTTableViewExt::create(KTTableViewDataSource* dataSource, const KTSize& viewSize) {
    return createWithContainer(dataSource, viewSize, nullptr);
}

KTTableViewExt* KTTableViewExt::createWithContainer(KTTableViewDataSource* dataSource, const KTSize& viewSize,
                                                    KTNode* container) {
    auto* table = new KTTableViewExt();
    if (!table->initWithViewSize(viewSize, container)) {
        delete table;
        return nullptr;
    }
    // Comes after the init, which sets bottom-up order and creates the used array this call reads,
    // and before the first content size.
    table->setVerticalFillOrder(kTopDown);
    table->autorelease();
    table->setDataSource(dataSource);
    table->updateCellPositions();
    table->updateContentSize();
    return table;
}

bool KTTableViewExt::initWithViewSize(const KTSize& size, KTNode* container) {
    if (!KTTableView::initWithViewSize(size, container)) return false;
    updateInset();
    m_feel.createIndicators();
    return true;
}

void KTTableViewExt::updateCellAtIndex(unsigned index) { KTTableView::updateCellAtIndex(index); }

void KTTableViewExt::setContentOffset(const KTPoint& offset, bool animated) { m_feel.setContentOffset(offset, animated); }

void KTTableViewExt::setContentOffsetInDuration(const KTPoint& offset, float duration) {
    m_feel.setContentOffsetInDuration(offset, duration);
}

void KTTableViewExt::relocateContainer(bool animated) { m_feel.relocateContainer(animated); }

// Puts the row's top edge at the top of the view. It multiplies by the single getCellSize height,
// so it relies on rows of equal height. An index past the end means the last row. With 20 rows of
// 50 and a view of 300, row 4 gives y = 200 + 300 - 1000 = -500.
void KTTableViewExt::scrollToIndex(unsigned index, bool clamped) {
    const unsigned count = cellCount();
    if (count == 0) return;  // no row to scroll to
    const unsigned row = std::min(index, count - 1);
    const float contentHeight = getContentSize().height;
    float y = static_cast<float>(row) * m_dataSource->getCellSize(this).height + m_viewSize.height - contentHeight;
    if (clamped) {
        // Keeps the last rows from being pulled above the view's bottom: row 18 in that example
        // would give 200 and is held at 0. When the content is shorter than the view, the upper
        // limit is the difference of the heights.
        y = std::max(minContainerOffset().y, std::min(std::max(0.0f, m_viewSize.height - contentHeight), y));
    }
    scrollToOffset(KTPoint(getContentOffset().x, y));
}

// With m_recyclingCells off, cells that leave the window stay shown and the layout only adds rows.
void KTTableViewExt::onScrolled(KTScrollView*) { layoutCells(getContentOffset(), m_recyclingCells); }

// ---- animated rows ----

namespace {

// The shown rows in index order, retained so that the list may change while they are walked.
std::vector<KTTableViewCell*> shownCells(KTArray* used) {
    std::vector<KTTableViewCell*> cells;
    cells.reserve(used->count());
    for (uint32_t i = 0; i < used->count(); ++i) cells.push_back(static_cast<KTTableViewCell*>(used->objectAtIndex(i)));
    return cells;
}

void runRowAction(KTNode* node, KTActionInterval* move) {
    KTAction* action = KTEaseSinExpOut::create(move);
    // The tag goes on the eased action, since that is the one the node runs, and lets row
    // animations be stopped by tag later.
    action->setTag(KTTableViewExt::kRowAnimationTag);
    node->runAction(action);
}

}  // namespace

// Allows one row change at a time. Without force a running one makes the new one fail; with force
// it is finished at once. Positions and content size are then read again, because the later steps
// place cells by them.
bool KTTableViewExt::beginRowChange(bool force) {
    if (m_animatedCell) {
        if (!force) return false;
        finishCellAnimation();
    }
    updateCellPositions();
    updateContentSize();
    return true;
}

// Shifting all indices from one point on by the same amount keeps the used array sorted. Inserting
// at 2 turns shown rows 1, 2, 3 into 1, 3, 4 and leaves 2 free. m_indices is rebuilt afterwards,
// since changing it during the shift could mix old and new numbers.
void KTTableViewExt::renumberShownRows(unsigned from, int delta) {
    for (KTTableViewCell* cell : shownCells(m_cellsUsed)) {
        if (cell->getIdx() >= from) cell->setIdx(static_cast<unsigned>(static_cast<int>(cell->getIdx()) + delta));
    }
    m_indices.clear();
    for (KTTableViewCell* cell : shownCells(m_cellsUsed)) m_indices.insert(cell->getIdx());
}

// Needed even for rows whose index did not change: top-down positions depend on the container
// height, so one more row of 50 raises every row before it by 50.
void KTTableViewExt::placeShownRows() {
    for (KTTableViewCell* cell : shownCells(m_cellsUsed)) setIndexForCell(cell->getIdx(), cell);
}

// The node jumps by delta and eases back to where it was, so the action ends at the laid-out
// position.
void KTTableViewExt::easeBack(KTNode* node, const KTPoint& delta) {
    const KTPoint target = node->getPosition();
    node->setPosition(target + delta);
    runRowAction(node, KTMoveTo::create(kRowAnimationSeconds, target));
}

// For a cell that has already left m_cellsUsed; unlike moveCellOutOfSight, it leaves the used
// array and m_indices alone. The free array takes hold of the cell before its parent releases it.
void KTTableViewExt::recycleDetachedCell(KTTableViewCell* cell) {
    if (m_tableDelegate) m_tableDelegate->onCellWillRecycle(this, cell);
    m_cellsFreed->addObject(cell);
    if (cell->getParent()) cell->removeFromParentWithCleanup(true);
    cell->reset();
}

bool KTTableViewExt::insertCellAtIndex(int index, bool animated, bool force) {
    const unsigned count = cellCount();
    // The count already includes the new row, so appending to 5 rows means index 5 with a count of
    // 6.
    if (index < 0 || isBusy() || count == 0 || static_cast<unsigned>(index) > count - 1) return false;
    if (!beginRowChange(force)) return false;
    const auto row = static_cast<unsigned>(index);

    // Every shown row at or after the new one moves down one, also when the new row lies
    // above the shown ones (they would show their neighbours' data otherwise).
    renumberShownRows(row, +1);
    placeShownRows();
    KTTableViewCell* cell = m_dataSource->getCellAtIndex(this, row);
    // The row change itself still stands when the data source has no cell; the row just stays
    // empty.
    if (!cell) {
        relocateContainer(false);
        return true;
    }
    setIndexForCell(row, cell);
    addCellIfNecessary(cell);
    if (!animated) {
        relocateContainer(false);
        return true;
    }

    m_animatedCell = cell;
    cell->setContentSize(m_dataSource->getCellSizeAtIndex(this, row));
    const float h = cell->getContentSize().height;
    // The content grew by h, which raised the rows before the new one. If the new row lies less
    // than h above the view's bottom, those rows start h lower, where they were seen, and rise.
    if (cell->getPositionY() + m_container->getPositionY() - h < 0) {
        for (KTTableViewCell* shown : shownCells(m_cellsUsed)) {
            if (shown->getIdx() < row) easeBack(shown, KTPoint(0, -h));
        }
    } else {
        // Otherwise the container drops by h, which keeps the earlier rows still on screen. The
        // new row and those after it start h higher and slide down. With h = 50, a row at y 900
        // and the container at -700, the test gives 150 and this branch runs.
        m_container->setPositionY(m_container->getPositionY() - h);
        for (KTTableViewCell* shown : shownCells(m_cellsUsed)) {
            if (shown->getIdx() >= row) easeBack(shown, KTPoint(0, h));
        }
    }
    // Lasts as long as the row actions, so the final placing and recycling follow when they are
    // done.
    runDelayedCall(this, callfunc_selector(KTTableViewExt::finishCellAnimation), kRowAnimationSeconds);
    return true;
}

bool KTTableViewExt::removeCellAtIndex(int index, bool animated, bool force) {
    const unsigned count = cellCount();
    // The count no longer includes the removed row, so an index equal to it is valid: removing the
    // last of 5 rows means index 4 with a count of 4.
    if (index < 0 || static_cast<unsigned>(index) > count || isBusy()) return false;
    if (!beginRowChange(force)) return false;
    const auto row = static_cast<unsigned>(index);

    KTTableViewCell* removed = cellAtIndex(row);
    if (!removed) {
        // Rows after the removed one take their new indices, wherever it was.
        renumberShownRows(row + 1, -1);
        placeShownRows();
        relocateContainer(false);
        return true;
    }
    // Holds the cell while it is in neither the used nor the free array; both ways out below
    // release it.
    removed->retain();
    const unsigned highest = static_cast<KTTableViewCell*>(m_cellsUsed->lastObject())->getIdx();
    // The removed row leaves the shown rows before anything can lay them out (or recycle it).
    m_cellsUsed->removeSortedObject(removed);
    // Must follow the removal above, or the next row would take the same index as the removed one.
    renumberShownRows(row + 1, -1);
    // The shift leaves the highest shown index vacant, so the row that moves up into it is built
    // here. With rows 3 to 8 shown and 5 removed, 6 to 8 become 5 to 7 and row 8 is requested, if
    // there still is one.
    if (highest < count) updateCellAtIndex(highest);
    placeShownRows();

    const KTPoint previous = getContentOffset();
    // No cell at the highest index means that no row came up from below, so the list is set to
    // rest at offset 0.
    if (previous.y < 0 && !cellAtIndex(highest)) {
        setContentOffset(KTPoint(0, 0), false);
    } else {
        relocateContainer(false);
    }
    // With an unchanged offset the layout is run directly instead of being left to a scroll.
    if (getContentOffset().equals(previous)) onScrolled(this);

    if (!animated) {
        recycleDetachedCell(removed);
        removed->release();
        return true;
    }

    m_animatedCell = removed;
    removed->setContentSize(m_dataSource->getCellSizeAtIndex(this, row));
    const float h = removed->getContentSize().height;
    runRowAction(removed, KTMoveByExt::create(kRowAnimationSeconds, KTPoint(0, h)));
    for (KTTableViewCell* shown : shownCells(m_cellsUsed)) {
        // After the renumbering, the rows behind the removed one start at its index. They begin h
        // lower and rise into the gap.
        if (shown->getIdx() >= row) easeBack(shown, KTPoint(0, -h));
    }
    runDelayedCall(this, callfunc_selector(KTTableViewExt::finishCellAnimation), kRowAnimationSeconds);
    relocateContainer(false);
    if (previous.y <= 0 && !cellAtIndex(highest)) {
        // The container moves too when no row filled the bottom. It starts h above its previous
        // offset, which makes up for the lost content height, and eases to the settled one. From
        // offset 0 with h = 50 it runs from 50 down to 0.
        m_container->stopActionByTag(kRowAnimationTag);
        const KTPoint target = getContentOffset();
        m_container->setPosition(KTPoint(previous.x, previous.y + h));
        runRowAction(m_container, KTMoveTo::create(kRowAnimationSeconds, target));
    }
    removed->release();
    return true;
}

void KTTableViewExt::finishCellAnimation() {
    // Both the delayed call and a forced row change lead here, so a call with nothing animated
    // must do nothing.
    if (!m_animatedCell) return;
    for (KTTableViewCell* shown : shownCells(m_cellsUsed)) {
        shown->stopActionByTag(kRowAnimationTag);
        setIndexForCell(shown->getIdx(), shown);
    }
    // An inserted cell is in the used array and stays; a removed one is not and goes to the free
    // list now that its slide is over.
    if (!m_cellsUsed->containsObject(m_animatedCell)) recycleDetachedCell(m_animatedCell);
    relocateContainer(false);
    relocateContainer(false);
    hideIndicators();
    m_container->stopActionByTag(kRowAnimationTag);
    m_animatedCell = nullptr;
}

// ---- highlights ----

void KTTableViewExt::highlightTouchedCell() {
    if (m_touches->count() == 0) return;
    auto* touch = static_cast<KTTouch*>(m_touches->objectAtIndex(0));
    // Looks the row up where the touch is now, which replaces the cell recorded when it began.
    m_touchedCell = cellUnder(touch->getLocation());
    // Nothing to report without a row or a listener.
    if (m_touchedCell && m_tableDelegate) m_tableDelegate->onCellHighlighted(this, m_touchedCell);
}

void KTTableViewExt::unhighlightTouchedCell() {
    if (!m_touchedCell) return;
    if (m_tableDelegate) m_tableDelegate->onCellUnhighlighted(this, m_touchedCell);
    // Cleared after the notice, so a second call does not report the same cell again.
    m_touchedCell = nullptr;
}

void KTTableViewExt::highlightTick(float) { highlightTouchedCell(); }

void KTTableViewExt::unhighlightTick(float) { unhighlightTouchedCell(); }

// ---- touches ----

void KTTableViewExt::registerWithTouchDispatcher() {
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_touchPriority, true);
}

bool KTTableViewExt::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (!isVisibleInTree()) return false;
    // One touch at a time, and none while a row change is animating.
    if (m_touches->count() > 0 || m_animatedCell) return false;
    // The first touch after a swipe only resets the swiped row. It is not claimed, so it neither
    // scrolls nor taps.
    if (m_swipedCell) {
        if (m_swipeListener) m_swipeListener->onSwipeReset(this, m_swipedCell);
        m_swipedCell = nullptr;
        return false;
    }
    if (!isPointInView(touch->getLocation())) return false;

    m_touchPoint = convertToNodeSpace(touch->getLocation());
    m_touchMoved = false;
    m_dragging = true;
    m_scrollDistance = KTPoint(0, 0);
    m_touchLength = 0.0f;
    m_touches->addObject(touch);

    // A touch during an animated scroll holds the container still and picks no row. onTouchEnded
    // resumes the scroll, while a drag stops it for good.
    if (m_feel.m_animating) {
        getActionManager()->pauseTarget(m_container);
    } else {
        const int row = indexFromOffset(m_container->convertToNodeSpace(touch->getLocation()));
        if (row != -1) {
            // The highlight waits so that a starting drag can cancel it. The cell is recorded at
            // once, so a tap shorter than the delay still finds its row.
            scheduleOnce(schedule_selector(KTTableViewExt::highlightTick), kHighlightDelay);
            m_touchedCell = cellAtIndex(static_cast<unsigned>(row));
        }
    }
    return true;
}

void KTTableViewExt::onTouchMoved(KTTouch* touch, KTEvent*) {
    if (m_swipedCell) return;
    if (m_feel.m_animating) {
        stoppedAnimatedScroll(m_container);
        // The target was paused in onTouchBegan and is resumed before its actions are dropped, so
        // that it is not left paused for later ones.
        getActionManager()->resumeTarget(m_container);
        m_container->stopAllActions();
    }
    const KTPoint delta = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
    // The drag sum restarts with each axis decision; the swipe sum keeps running through them.
    m_dragAccumulator = m_dragAccumulator + delta;
    m_swipeAccumulator = m_swipeAccumulator + delta;

    const KTPoint& threshold = m_feel.m_dragThreshold;
    // A vertical decision holds until the touch ends, but a horizontal drag is measured again and
    // can still turn vertical.
    const bool vertical = m_axisDecided && !m_horizontal;
    if (!vertical) {
        const bool wasDecided = m_axisDecided;
        const float ax = std::fabs(m_dragAccumulator.x);
        const float ay = std::fabs(m_dragAccumulator.y);
        bool decided = false;
        // The larger sum must also pass its own threshold. With both thresholds at 10, a drag of
        // (12, 4) is horizontal, (8, 12) is vertical and (6, 8) stays undecided.
        if (ax > ay && ax > threshold.x) {
            m_axisDecided = true;
            m_horizontal = true;
            decided = true;
        } else if (ax <= ay && ay > threshold.y) {
            m_axisDecided = true;
            m_horizontal = false;
            decided = true;
        }
        if (decided) m_dragAccumulator = KTPoint(0, 0);
        if (decided && !wasDecided) {
            unschedule(schedule_selector(KTTableViewExt::highlightTick));
            if (m_touchedCell && m_tableDelegate) m_tableDelegate->onCellUnhighlighted(this, m_touchedCell);
            // A horizontal drag keeps the cell because a swipe needs to know its row.
            if (!m_horizontal) m_touchedCell = nullptr;
        } else if (m_axisDecided && m_horizontal && m_swipeListener) {
            if (!m_touchedCell) return;
            KTTableViewCell* swiped = nullptr;
            // Measured over the whole touch: with a left threshold of 60, a sum of -61 is a swipe
            // and -60 is not.
            if (m_swipeAccumulator.x < -m_swipeThresholdLeft) {
                swiped = m_swipedCell = m_touchedCell;
                m_swipeListener->onSwipedLeft(this, swiped);
            } else if (m_swipeAccumulator.x > m_swipeThresholdRight) {
                swiped = m_swipedCell = m_touchedCell;
                m_swipeListener->onSwipedRight(this, swiped);
            }
            if (swiped) {
                // The table lets go of the touch, so its end neither settles nor slows the scroll.
                m_touches->removeObject(touch);
                m_swipeAccumulator = KTPoint(0, 0);
            }
            return;
        }
    }

    if (!holdsTouch(touch) || !m_dragging) return;
    const KTPoint newPoint = convertToNodeSpace(static_cast<KTTouch*>(m_touches->objectAtIndex(0))->getLocation());
    // The first step only records the point and moves nothing, so the list does not jump by the
    // distance since the touch began.
    KTPoint move = m_touchMoved ? newPoint - m_touchPoint : KTPoint(0, 0);
    m_touchPoint = newPoint;
    m_touchMoved = true;
    if (m_direction == kHorizontal) move.y = 0;
    if (m_direction == kVertical) move.x = 0;
    move = m_feel.resist(move);
    m_scrollDistance = move;
    setContentOffset(m_container->getPosition() + move, false);
}

void KTTableViewExt::onTouchEnded(KTTouch* touch, KTEvent*) {
    // Read before the touch is let go, while the list is still where the finger pulled it. With a
    // minimum of -700 and a threshold of 60, -765 counts as a pull at the top and -750 does not.
    const KTPoint offset = getContentOffset();
    if (!m_feel.m_animating && m_pullListener) {
        if (offset.y < minContainerOffset().y - m_pullThresholdTop) {
            m_pullListener->onPulledTop(this);
        } else if (getContentSize().height > m_viewSize.height &&
                   offset.y > maxContainerOffset().y + m_pullThresholdBottom) {
            m_pullListener->onPulledBottom(this);
        }
    }

    if (isBusy() || m_axisDecided) {
        unhighlightTouchedCell();
    } else if (m_touchedCell) {
        KTRect box = getBoundingBox();
        const KTPoint inParent = m_parent ? m_parent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
        if (box.containsPoint(inParent) && m_tableDelegate) {
            // A short tap can end before the delayed highlight, so it is reported here. The
            // removal is left to a scheduled call, which needs m_touchedCell to stay set until
            // then.
            m_tableDelegate->onCellHighlighted(this, m_touchedCell);
            scheduleOnce(schedule_selector(KTTableViewExt::unhighlightTick), 0.0f);
            m_tableDelegate->onCellTouched(this, m_touchedCell);
        }
    } else {
        // No cell was recorded, so the row is looked up now. This reads m_touches and must come
        // before the touch is removed below.
        highlightTouchedCell();
        if (m_touchedCell && m_tableDelegate) {
            m_tableDelegate->onCellHighlighted(this, m_touchedCell);
            scheduleOnce(schedule_selector(KTTableViewExt::unhighlightTick), 0.0f);
            m_tableDelegate->onCellTouched(this, m_touchedCell);
        }
    }

    if (holdsTouch(touch)) {
        // A paused scroll goes on, a drag passes into slowing down, and a touch that never moved
        // settles the container.
        if (m_feel.m_animating) {
            getActionManager()->resumeTarget(m_container);
        } else if (m_touchMoved) {
            schedule(schedule_selector(KTScrollView::deaccelerateScrolling));
        } else {
            relocateContainer(true);
        }
        m_touches->removeObject(touch);
    }

    // onTouchBegan does not reset the axis or the sums, so leftovers would decide the next touch's
    // direction.
    m_axisDecided = false;
    m_horizontal = false;
    m_dragAccumulator = KTPoint(0, 0);
    m_swipeAccumulator = KTPoint(0, 0);
    unschedule(schedule_selector(KTTableViewExt::highlightTick));
    m_dragging = false;
    m_touchMoved = false;
    m_touchPoint = KTPoint(0, 0);
}

void KTTableViewExt::onTouchCancelled(KTTouch* touch, KTEvent*) {
    // Checked before the touch is removed. A cancelled touch settles the list but reports neither
    // a pull nor a tap.
    if (holdsTouch(touch)) relocateContainer(true);
    m_axisDecided = false;
    m_horizontal = false;
    m_dragAccumulator = KTPoint(0, 0);
    m_swipeAccumulator = KTPoint(0, 0);
    m_touches->removeObject(touch);
    if (m_touches->count() == 0) {
        m_dragging = false;
        m_touchMoved = false;
        unschedule(schedule_selector(KTTableViewExt::highlightTick));
        // The pending call is not needed, since the cell is unhighlighted right away below.
        unschedule(schedule_selector(KTTableViewExt::unhighlightTick));
    }
    unhighlightTouchedCell();
}

}  // namespace kite::extension
