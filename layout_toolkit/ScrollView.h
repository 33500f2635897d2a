#pragma once
// ScrollView: a clipping panel showing a window onto a larger inner container. The content is
// dragged vertically, horizontally or both; released, it keeps moving and slows down (inertia),
// and with bouncing on, content dragged or flung past its ends springs back in 0.2 s. Drags that
// start on widgets inside it are taken over: such a widget loses its press once the finger has
// moved more than 5 units from where it started. Events go to one listener.
//
// The content operations (addChild, getChildren, removeChild, addNode...) act on the inner
// container, so a touch group reaches the content's widgets before the scroll view itself.
// The scrolling runs on the scheduler's per-frame update while the view is in the scene.

#include <string>

#include "layout_toolkit/Layout.h"
#include "scene/KTWheel.h"

namespace kite::ui {

// The dragging containers' interface: drags of their own and of their content.
class UIScrollInterface {
public:
    virtual ~UIScrollInterface() = default;

protected:
    virtual void onDragStart(const KTPoint& worldPoint) = 0;
    virtual void onDragMove(const KTPoint& worldPoint) = 0;
    virtual void onDragEnd(const KTPoint& worldPoint) = 0;
    virtual void onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) = 0;
};

// The panel holding a scroll view's content; its children lay out against the visible window.
class ScrollInnerContainer : public Layout {
public:
    KT_CREATE_FUNC(ScrollInnerContainer)
    const KTSize& getLayoutSize() override;
};

enum ScrollViewDir : int { kScrollDirNone = 0, kScrollDirVertical = 1, kScrollDirHorizontal = 2, kScrollDirBoth = 3 };

enum ScrollViewEventType : int {
    kScrollToTop = 0,
    kScrollToBottom = 1,
    kScrollToLeft = 2,
    kScrollToRight = 3,
    kScrolling = 4,
    kBounceTop = 5,
    kBounceBottom = 6,
    kBounceLeft = 7,
    kBounceRight = 8,
};

// The scroll view listener's member callback: (sender, event type).
typedef void (KTObject::*ScrollViewEventSelector)(KTObject*, ScrollViewEventType);

class ScrollView : public Layout, public UIScrollInterface, public KTWheelTarget {
public:
    KT_CREATE_FUNC(ScrollView)
    bool init() override;
    std::string getDescription() const override { return "ScrollView"; }

    virtual void setDirection(int direction);
    int getDirection() const { return m_direction; }
    // Never smaller than the view.
    void setInnerContainerSize(const KTSize& size);
    const KTSize& getInnerContainerSize() const { return m_innerContainer->getSize(); }
    Layout* getInnerContainer() const { return m_innerContainer; }
    void setBounceEnabled(bool enabled) { m_bounceEnabled = enabled; }
    bool isBounceEnabled() const { return m_bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { m_inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return m_inertiaScrollEnabled; }
    // Moves the content, clamped at its limits; false when an offset was clamped.
    virtual bool scrollContent(float dx, float dy);
    virtual void startInertiaScroll();
    // `target` (not retained) receives `selector` (sender, event); both must be set.
    void addEventListenerScrollView(KTObject* target, ScrollViewEventSelector selector);
    bool isInertiaRunning() const { return m_autoScroll; }
    bool isBouncing() const { return m_bouncing; }
    float getInertiaSpeed() const { return m_autoScrollOriginalSpeed; }

    // ---- the content ----
    void addChild(KTNode* child) override;
    void addChildAtZ(KTNode* child, int z) override;
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;
    KTNode* getChildByTag(int tag) const override;
    KTArray* getChildren() const override;
    uint32_t getChildrenCount() const override;
    Widget* getChildByName(const char* name) override;
    void removeChild(KTNode* child) override;
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void addNode(KTNode* node) override;
    void addNodeAtZ(KTNode* node, int z) override;
    void addNodeAtZWithTag(KTNode* node, int z, int tag) override;
    KTNode* getNodeByTag(int tag) override;
    KTArray* getNodes() override;
    void removeNode(KTNode* node) override;
    void removeNodeByTag(int tag) override;
    void removeAllNodes() override;
    void setLayoutType(int type) override;
    int getLayoutType() const override;
    void refreshLayout() override;

    // ---- touches and frames ----
    bool onTouchBegan(KTTouch* touch) override;
    void onTouchMoved(KTTouch* touch) override;
    void onTouchEnded(KTTouch* touch) override;
    void onTouchCancelled(KTTouch* touch) override;
    void interceptTouch(int eventKind, Widget* sender, const KTPoint& touchPoint) override;
    void update(float dt) override;
    void onEnter() override;
    // The wheel over the view moves the content along the view's direction, within its edges
    // (no bounce), stopping an inertia scroll (not when the view is disabled or takes no touches).
    bool scrollByWheel(const KTPoint& location, float notchesX, float notchesY) override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    void onDragStart(const KTPoint& worldPoint) override;
    void onDragMove(const KTPoint& worldPoint) override;
    void onDragEnd(const KTPoint& worldPoint) override;
    void onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) override;
    void sendScrollEvent(ScrollViewEventType type);

    ScrollInnerContainer* m_innerContainer = nullptr;  // a child (z 1, tag 1)
    int m_direction = kScrollDirVertical;

private:
    void moveChildren(float dx, float dy);
    void stopInertia();
    void stopBounce();
    void stepAutoScroll(float dt);
    bool startBounceIfNeeded();
    bool updateBounceFlags();
    void stepBounce(float dt);
    bool bounceScrollContent(float dx, float dy);

    KTPoint m_touchBeganPoint;
    KTPoint m_touchMovedPoint;
    KTPoint m_touchEndedPoint;
    KTPoint m_touchMovingPoint;
    KTPoint m_autoScrollDir;
    float m_topBoundary = 0.0f;
    float m_bottomBoundary = 0.0f;
    float m_leftBoundary = 0.0f;
    float m_rightBoundary = 0.0f;
    float m_bounceTopBoundary = 0.0f;
    float m_bounceBottomBoundary = 0.0f;
    float m_bounceLeftBoundary = 0.0f;
    float m_bounceRightBoundary = 0.0f;
    bool m_autoScroll = false;
    float m_autoScrollAddUpTime = 0.0f;
    float m_autoScrollOriginalSpeed = 0.0f;
    float m_autoScrollAcceleration = -1000.0f;
    bool m_bePressed = false;
    float m_slidTime = 0.0f;
    KTPoint m_moveChildPoint;
    float m_childFocusCancelOffset = 5.0f;
    bool m_leftBounceNeeded = false;
    bool m_topBounceNeeded = false;
    bool m_rightBounceNeeded = false;
    bool m_bottomBounceNeeded = false;
    bool m_bounceEnabled = false;
    bool m_bouncing = false;
    KTPoint m_bounceDir;
    float m_bounceOriginalSpeed = 0.0f;
    bool m_inertiaScrollEnabled = true;
    KTObject* m_scrollViewEventTarget = nullptr;  // not retained
    ScrollViewEventSelector m_scrollViewEventSelector = nullptr;
};

}  // namespace kite::ui

#define scrollvieweventselector(SELECTOR) static_cast<kite::ui::ScrollViewEventSelector>(&SELECTOR)
