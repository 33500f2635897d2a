#pragma once
// KTTableViewExt: the table view every list of the game uses. It keeps the table's cells and
// data source but handles touches itself: a drag locks to one axis after a small threshold, a
// horizontal drag on a row becomes a swipe for the swipe listener, pulling past an end by a
// threshold is reported to the pull listener, a row highlights after the finger rests 0.15 s,
// the list resists being dragged past its ends, inertia slows harder in the bounce zone,
// programmatic scrolls are eased, and two nine-slice scroll indicators fade in while it moves.
//
// Ownership: as the table view; the listeners are not retained.

#include "extensions/KTScrollFeel.h"
#include "extensions/KTTableView.h"

namespace kite::extension {

class KTTableViewExt;

class KTTableViewPullListener {
public:
    // Released after pulling the top of the content down past the top threshold.
    virtual void onPulledTop(KTTableViewExt* table) = 0;
    // Released after pulling the bottom up past the bottom threshold.
    virtual void onPulledBottom(KTTableViewExt* table) = 0;

protected:
    ~KTTableViewPullListener() = default;
};

class KTTableViewSwipeListener {
public:
    virtual void onSwipedLeft(KTTableViewExt* table, KTTableViewCell* cell) = 0;
    virtual void onSwipedRight(KTTableViewExt* table, KTTableViewCell* cell) = 0;
    // The next touch on the table after a swipe: restore the swiped row.
    virtual void onSwipeReset(KTTableViewExt* table, KTTableViewCell* cell) = 0;

protected:
    ~KTTableViewSwipeListener() = default;
};

class KTTableViewExt : public KTTableView {
public:
    static constexpr float kHighlightDelay = 0.15f;

    KTTableViewExt();

    // Top-down, data source set, laid out. Autoreleased; null when the init fails.
    static KTTableViewExt* create(KTTableViewDataSource* dataSource, const KTSize& viewSize);
    static KTTableViewExt* createWithContainer(KTTableViewDataSource* dataSource, const KTSize& viewSize,
                                               KTNode* container);
    bool initWithViewSize(const KTSize& size, KTNode* container) override;

    // Null rows are skipped; otherwise the table view's work.
    void updateCellAtIndex(unsigned index) override;

    // Decelerating or running an eased offset change.
    virtual bool isBusy() const { return m_feel.isBusy(); }

    // ---- animated rows: the data source already reports the new row count ----
    // Action tag of the row animations.
    static constexpr int kRowAnimationTag = 78523986;
    static constexpr float kRowAnimationSeconds = 0.25f;
    // A row is inserted at `index`: the shown rows after it move down one (eased in 0.25 s when
    // animated). Refused (false) for a negative index, an index past the last row, an empty or
    // busy table, and while a row animation runs unless forced (which ends it first).
    virtual bool insertCellAtIndex(int index, bool animated, bool force);
    // The row at `index` is removed: the rows after it move up one, the removed row slides out
    // when animated. Refused for a negative index, an index past the new count, a busy table,
    // and while a row animation runs unless forced.
    virtual bool removeCellAtIndex(int index, bool animated, bool force);
    // Ends a running row animation at once: every shown row at its offset, a removed row
    // recycled.
    virtual void finishCellAnimation();
    KTTableViewCell* getAnimatedCell() const { return m_animatedCell; }

    // ---- offsets: the limits include the insets; the bounce zone does not ----
    KTPoint minContainerOffset() override { return m_feel.minOffset(); }
    KTPoint maxContainerOffset() override { return m_feel.maxOffset(); }
    // Animated: 0.5 s, eased.
    void setContentOffset(const KTPoint& offset, bool animated) override;
    void setContentOffsetInDuration(const KTPoint& offset, float duration) override;
    void relocateContainer(bool animated) override;
    virtual void scrollToTop() { m_feel.scrollToTop(); }
    virtual void scrollToBottom() { m_feel.scrollToBottom(); }
    virtual void scrollToLeft() { m_feel.scrollToLeft(); }
    virtual void scrollToRight() { m_feel.scrollToRight(); }
    virtual void scrollToOffset(const KTPoint& offset) { m_feel.scrollToOffset(offset); }
    // Puts row `index` at the top; nothing for an empty table.
    virtual void scrollToIndex(unsigned index, bool clamped);

    // ---- accessors ----
    float getPullThresholdTop() const { return m_pullThresholdTop; }
    void setPullThresholdTop(float value) { m_pullThresholdTop = value; }
    float getPullThresholdBottom() const { return m_pullThresholdBottom; }
    void setPullThresholdBottom(float value) { m_pullThresholdBottom = value; }
    KTTableViewPullListener* getPullListener() const { return m_pullListener; }
    void setPullListener(KTTableViewPullListener* listener) { m_pullListener = listener; }
    float getSwipeThresholdLeft() const { return m_swipeThresholdLeft; }
    void setSwipeThresholdLeft(float value) { m_swipeThresholdLeft = value; }
    float getSwipeThresholdRight() const { return m_swipeThresholdRight; }
    void setSwipeThresholdRight(float value) { m_swipeThresholdRight = value; }
    KTTableViewSwipeListener* getSwipeListener() const { return m_swipeListener; }
    void setSwipeListener(KTTableViewSwipeListener* listener) { m_swipeListener = listener; }
    const KTPoint& getTopInset() const { return m_feel.m_topInset; }
    void setTopInset(const KTPoint& inset) { m_feel.m_topInset = inset; }
    const KTPoint& getBottomInset() const { return m_feel.m_bottomInset; }
    void setBottomInset(const KTPoint& inset) { m_feel.m_bottomInset = inset; }
    const KTPoint& getDragThreshold() const { return m_feel.m_dragThreshold; }
    void setDragThreshold(const KTPoint& threshold) { m_feel.m_dragThreshold = threshold; }
    // Takes effect at the next registration.
    void setTouchPriority(int priority) override { m_touchPriority = priority; }
    bool isRecyclingCells() const { return m_recyclingCells; }
    void setRecyclingCells(bool recycling) { m_recyclingCells = recycling; }
    float getDecelerationRate() const { return m_feel.m_decelerationRate; }
    void setDecelerationRate(float rate) { m_feel.m_decelerationRate = rate; }
    KTScale9Sprite* getHorizontalIndicator() const { return m_feel.m_horizontalIndicator; }
    KTScale9Sprite* getVerticalIndicator() const { return m_feel.m_verticalIndicator; }
    bool isDecelerating() const { return m_feel.m_decelerating; }
    bool isOutOfBounds() const { return m_feel.m_outOfBounds; }
    bool isAnimating() const { return m_feel.m_animating; }
    KTTableViewCell* getTouchedCell() const { return m_touchedCell; }

    // ---- steps ----
    void deaccelerateScrolling(float) override { m_feel.deaccelerateScrolling(); }
    void performedAnimatedScroll(float) override { m_feel.performedAnimatedScroll(); }
    void stoppedAnimatedScroll(KTNode*) override { m_feel.stoppedAnimatedScroll(); }
    // The row under the first touch becomes the touched cell and is reported highlighted.
    virtual void highlightTouchedCell();
    virtual void unhighlightTouchedCell();
    virtual void updateIndicators() { m_feel.updateIndicators(); }
    virtual void showIndicators() { m_feel.showIndicators(); }
    virtual void hideIndicators() { m_feel.hideIndicators(); }

    // The cell layout; cells outside the visible range go back only while recycling.
    void onScrolled(KTScrollView* view) override;

    // Swallowing, at the touch priority.
    void registerWithTouchDispatcher() override;
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;

protected:
    // The scissor box rounded outward to whole points.
    void beforeDraw() override { beginClipping(true); }

    void highlightTick(float dt);
    // Shared start of inserts and removals: refuses, or ends a running animation when forced,
    // then lays out the positions and content size for the new row count.
    bool beginRowChange(bool force);
    // Renumbers the shown rows at or after `from` by `delta` and rebuilds the used-index set.
    void renumberShownRows(unsigned from, int delta);
    // Every shown row at its offset.
    void placeShownRows();
    // Moves `cell` by `delta` now and eases it back to where it was.
    void easeBack(KTNode* node, const KTPoint& delta);
    // A cell that is no longer among the shown rows goes to the free list.
    void recycleDetachedCell(KTTableViewCell* cell);
    void unhighlightTick(float dt);

    float m_pullThresholdTop = 150.0f;
    float m_pullThresholdBottom = 150.0f;
    KTTableViewPullListener* m_pullListener = nullptr;
    float m_swipeThresholdLeft = 100.0f;
    float m_swipeThresholdRight = 100.0f;
    KTTableViewSwipeListener* m_swipeListener = nullptr;
    bool m_recyclingCells = true;
    KTPoint m_dragAccumulator;
    KTPoint m_swipeAccumulator;
    bool m_axisDecided = false;
    bool m_horizontal = false;
    KTTableViewCell* m_animatedCell = nullptr;
    KTTableViewCell* m_swipedCell = nullptr;
    KTScrollFeel m_feel;
};

}  // namespace kite::extension
