#pragma once
// PageView: a clipping panel showing one of several pages side by side, each a panel as large
// as the view. Pages are dragged horizontally; on release the view turns to the next or
// previous page when the current one has moved by half a page or more, else back to it, in
// 0.2 s, and then reports a turned page (event 0). Drags that start on widgets inside a page are
// taken over as in the scroll view. The animation runs on the scheduler's per-frame update.
//
// Removing pages keeps the current index on a page that exists (the last one when it was past
// the end, 0 without pages).

#include <string>

#include "layout_toolkit/ScrollView.h"

namespace kite::ui {

enum PageViewEventType : int { kPageViewEventTurning = 0 };

// The page view listener's member callback: (sender, event type).
typedef void (KTObject::*PageViewEventSelector)(KTObject*, PageViewEventType);

class PageView : public Layout, public UIScrollInterface {
public:
    PageView();
    ~PageView() override;
    KT_CREATE_FUNC(PageView)
    bool init() override;
    std::string getDescription() const override { return "PageView"; }

    // A panel not yet among the pages; placed right of the pages before it.
    void addPage(Layout* page);
    void scrollToPage(int index);
    int getCurPageIndex() const { return m_curPageIdx; }
    KTArray* getPages() const { return m_pages; }
    // Moves every page horizontally, never past the first page's left edge at the view's left
    // or the last page's right edge at the view's right; false when it stopped there.
    virtual bool scrollPages(float offset);
    // `target` (not retained) receives `selector` (sender, event); both must be set.
    void addEventListenerPageView(KTObject* target, PageViewEventSelector selector);
    bool isAutoScrolling() const { return m_isAutoScrolling; }

    void removeChild(KTNode* child) override;
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setLayoutType(int type) override { (void)type; }
    int getLayoutType() const override { return kLayoutAbsolute; }
    void refreshLayout() override { m_doLayoutDirty = false; }

    bool onTouchBegan(KTTouch* touch) override;
    void onTouchMoved(KTTouch* touch) override;
    void onTouchEnded(KTTouch* touch) override;
    void onTouchCancelled(KTTouch* touch) override;
    void interceptTouch(int eventKind, Widget* sender, const KTPoint& touchPoint) override;
    void update(float dt) override;
    void onEnter() override;

protected:
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    void onDragStart(const KTPoint& worldPoint) override;
    void onDragMove(const KTPoint& worldPoint) override;
    void onDragEnd(const KTPoint& worldPoint) override;
    void onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) override;

private:
    void movePages(float offset);
    void updateBoundaryPages();
    void placePages();

    int m_curPageIdx = 0;
    KTArray* m_pages = nullptr;  // retained
    int m_touchMoveDir = 0;      // 0 leftwards, 1 rightwards
    float m_touchStartLocation = 0.0f;
    float m_touchMoveStartLocation = 0.0f;
    KTPoint m_movePagePoint;
    Layout* m_leftChild = nullptr;   // the first page, not retained
    Layout* m_rightChild = nullptr;  // the last page, not retained
    float m_leftBoundary = 0.0f;
    float m_rightBoundary = 0.0f;
    bool m_isAutoScrolling = false;
    float m_autoScrollDistance = 0.0f;
    float m_autoScrollSpeed = 0.0f;
    int m_autoScrollDir = 0;
    float m_childFocusCancelOffset = 5.0f;
    KTObject* m_pageViewEventTarget = nullptr;  // not retained
    PageViewEventSelector m_pageViewEventSelector = nullptr;
};

}  // namespace kite::ui

#define pagevieweventselector(SELECTOR) static_cast<kite::ui::PageViewEventSelector>(&SELECTOR)
