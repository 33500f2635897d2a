#pragma once
// KTScrollViewExt: a plain scroll view with the extended table view's feel: resistance past
// the ends, inertia that slows harder in the bounce zone, eased programmatic scrolls, extra top
// and bottom insets and two fading scroll indicators. It holds one touch at a time (a second
// finger cancels the first), so it never pinches.
//
// Ownership: as the scroll view; the indicators are children of the view.

#include "extensions/KTScrollFeel.h"
#include "extensions/KTScrollView.h"

namespace kite::extension {

class KTScrollViewExt : public KTScrollView {
public:
    KTScrollViewExt();

    // Autoreleased, or null when the init fails. A null container makes a new layer.
    static KTScrollViewExt* create(const KTSize& viewSize, KTNode* container);
    // The scroll view's default init: no indicators.
    bool init() override;
    bool initWithViewSize(const KTSize& size, KTNode* container) override;

    virtual bool isBusy() const { return m_feel.isBusy(); }

    KTPoint minContainerOffset() override { return m_feel.minOffset(); }
    KTPoint maxContainerOffset() override { return m_feel.maxOffset(); }
    // Animated: 0.5 s, eased.
    void setContentOffset(const KTPoint& offset, bool animated) override;
    // Stops an eased scroll still running, then eases to the offset.
    void setContentOffsetInDuration(const KTPoint& offset, float duration) override;
    void relocateContainer(bool animated) override { m_feel.relocateContainer(animated); }
    virtual void scrollToTop() { m_feel.scrollToTop(); }
    virtual void scrollToBottom() { m_feel.scrollToBottom(); }
    virtual void scrollToLeft() { m_feel.scrollToLeft(); }
    virtual void scrollToRight() { m_feel.scrollToRight(); }
    // Nothing while busy or when already there.
    virtual void scrollToOffset(const KTPoint& offset);

    const KTPoint& getTopInset() const { return m_feel.m_topInset; }
    void setTopInset(const KTPoint& inset) { m_feel.m_topInset = inset; }
    const KTPoint& getBottomInset() const { return m_feel.m_bottomInset; }
    void setBottomInset(const KTPoint& inset) { m_feel.m_bottomInset = inset; }
    // Kept for callers; no scrolling depends on it.
    const KTPoint& getDragThreshold() const { return m_feel.m_dragThreshold; }
    void setDragThreshold(const KTPoint& threshold) { m_feel.m_dragThreshold = threshold; }
    KTScale9Sprite* getHorizontalIndicator() const { return m_feel.m_horizontalIndicator; }
    KTScale9Sprite* getVerticalIndicator() const { return m_feel.m_verticalIndicator; }
    bool isDecelerating() const { return m_feel.m_decelerating; }
    bool isAnimating() const { return m_feel.m_animating; }

    void deaccelerateScrolling(float) override { m_feel.deaccelerateScrolling(); }
    void performedAnimatedScroll(float) override { m_feel.performedAnimatedScroll(); }
    void stoppedAnimatedScroll(KTNode*) override { m_feel.stoppedAnimatedScroll(); }
    virtual void updateIndicators() { m_feel.updateIndicators(); }
    virtual void showIndicators() { m_feel.showIndicators(); }
    virtual void hideIndicators() { m_feel.hideIndicators(); }

    // Priority 0, swallowing.
    void registerWithTouchDispatcher() override;
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;

protected:
    // The scissor box rounded outward to whole points.
    void beforeDraw() override { beginClipping(true); }

    KTScrollFeel m_feel;
};

}  // namespace kite::extension
