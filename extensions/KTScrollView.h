#pragma once
// KTScrollView: a layer that shows a window (the view size) onto a larger content node (the
// container). One finger drags the container, a release flings it (inertia), dragging past
// the ends bounces back, two fingers zoom between the zoom limits. Drawing is clipped to the
// view rectangle with the GL scissor test (intersected with an enclosing clipped view).
//
// Ownership: the container is a child; the held touches are retained by an owned array; the
// delegate is not retained.
//
// The operations the extended views redefine are virtual, so the base's own code (touch
// handling, inertia, relocation) reaches the redefinitions.

#include "actions/KTActionTween.h"
#include "base/KTGeometry.h"
#include "scene/KTLayer.h"
#include "scene/KTWheel.h"

namespace kite {
class KTArray;
}

namespace kite::extension {

class KTScrollView;
class KTScrollFeel;

class KTScrollViewDelegate {
public:
    virtual ~KTScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void onScrolled(KTScrollView* view) = 0;
    // After every change of the zoom scale.
    virtual void onZoomed(KTScrollView* view) = 0;
};

class KTScrollView : public KTLayer, public KTActionTweenDelegate, public KTWheelTarget {
public:
    enum Direction { kHorizontal = 0, kVertical = 1, kBoth = 2 };

    KTScrollView();
    ~KTScrollView() override;

    // Autoreleased, or null when the init fails. A null container makes a new layer.
    static KTScrollView* create(const KTSize& size, KTNode* container);
    KT_CREATE_FUNC(KTScrollView)

    // View size (200, 200) without a container.
    bool init() override;
    virtual bool initWithViewSize(const KTSize& size, KTNode* container);

    // ---- offsets ----
    KTNode* getContainer() const { return m_container; }
    virtual KTPoint getContentOffset();
    // Animated: 0.15 s. Otherwise clamped to the limits unless bounceable; the delegate hears it.
    virtual void setContentOffset(const KTPoint& offset, bool animated);
    virtual void setContentOffsetInDuration(const KTPoint& offset, float duration);
    // Lowest offset: the view size minus the scaled content size. Highest: (0, 0).
    virtual KTPoint minContainerOffset();
    virtual KTPoint maxContainerOffset();
    // The bounce zone: the limits widened by a fifth of the view on each side.
    void updateInset();
    // Moves the content back inside [minContainerOffset, 0] on the direction's axes.
    virtual void relocateContainer(bool animated);

    // ---- zoom ----
    virtual float getZoomScale();
    // Keeps the view centre (or the pinch midpoint) fixed; clamped to the zoom limits.
    virtual void setZoomScale(float scale);
    virtual void setZoomScaleAnimated(float scale, bool animated);
    virtual void setZoomScaleInDuration(float scale, float duration);
    float getMinScale() const { return m_minScale; }
    void setMinScale(float scale) { m_minScale = scale; }
    float getMaxScale() const { return m_maxScale; }
    void setMaxScale(float scale) { m_maxScale = scale; }
    // The "zoomScale" tween of setZoomScaleInDuration.
    void updateTweenValue(float value, const char* key) override;

    // True when the node's box intersects the visible part of the content.
    virtual bool isNodeVisible(KTNode* node);
    // Pause or resume the scheduler and actions of the container and its children.
    virtual void pause(KTObject* sender);
    virtual void resume(KTObject* sender);
    // The view's rectangle in world space, scales of every ancestor included (not turns: the
    // box the scissor clips to).
    virtual KTRect getViewRect();
    // True when the world point lies inside the view (its edges excluded), through the view's
    // whole transform: a turned view answers where it is drawn.
    bool isPointInView(const KTPoint& world);

    // ---- content size: the container's ----
    void setContentSize(const KTSize& size) override;
    const KTSize& getContentSize() const override;

    // ---- plain accessors ----
    KTScrollViewDelegate* getDelegate() const { return m_delegate; }
    void setDelegate(KTScrollViewDelegate* delegate) { m_delegate = delegate; }
    const KTSize& getViewSize() const { return m_viewSize; }
    void setViewSize(const KTSize& size);
    bool isBounceable() const { return m_bounceable; }
    void setBounceable(bool bounceable) { m_bounceable = bounceable; }
    bool isClippingToBounds() const { return m_clippingToBounds; }
    void setClippingToBounds(bool clipping) { m_clippingToBounds = clipping; }
    int getDirection() const { return m_direction; }
    virtual void setDirection(int direction) { m_direction = direction; }
    bool isDragging() const { return m_dragging; }
    bool isTouchMoved() const { return m_touchMoved; }
    uint32_t getTouchCount() const;
    // The last drag step: the inertia's speed per frame.
    const KTPoint& getScrollDistance() const { return m_scrollDistance; }

    // ---- children: anchor (0, 0); everything but the container goes into the container ----
    void addChild(KTNode* child) override;
    void addChildAtZ(KTNode* child, int z) override;
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;

    // ---- touches ----
    // Targeted at the layer's priority, not swallowing.
    void registerWithTouchDispatcher() override;
    // Disabling also forgets the held touches.
    void setTouchEnabled(bool enabled) override;
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;
    // Leaving the scene forgets the held touches (the dispatcher will not end them).
    void onExit() override;
    // The wheel over the view moves the content along the view's directions, within its limits
    // (not while a finger holds it, nor when the view takes no touches). The turn is read as the
    // screen shows the view: a list turned a quarter scrolls as a list across the screen does.
    bool scrollByWheel(const KTPoint& location, float notchesX, float notchesY) override;

    void visit() override;

    // ---- per-frame steps (scheduled by the view itself) ----
    // Inertia after a flick.
    virtual void deaccelerateScrolling(float dt);
    // Delegate notices while an animated offset change runs.
    virtual void performedAnimatedScroll(float dt);
    // End of an animated offset change.
    virtual void stoppedAnimatedScroll(KTNode* node);

protected:
    friend class KTScrollFeel;

    // Scissor to the view rectangle, intersected with an enclosing box. `roundOutward` floors
    // the origin and rounds the size up.
    virtual void beforeDraw();
    virtual void afterDraw();
    void beginClipping(bool roundOutward);
    void endClipping();
    // Forgets every held touch and the drag.
    void clearTouches();
    bool holdsTouch(KTTouch* touch) const;
    // Distance of the first two touches in the container's space.
    float pinchLength();
    // True when every ancestor and the view are visible.
    bool isVisibleInTree() const;
    // Visits children below z 0, draws, then the others (the visit minus matrix and grid).
    void visitChildren();

    KTScrollViewDelegate* m_delegate = nullptr;
    int m_direction = kBoth;
    bool m_dragging = false;
    KTNode* m_container = nullptr;
    bool m_touchMoved = false;
    KTPoint m_maxInset;
    KTPoint m_minInset;
    bool m_bounceable = true;
    bool m_clippingToBounds = true;
    KTPoint m_scrollDistance;
    KTPoint m_touchPoint;
    float m_touchLength = 0.0f;
    KTArray* m_touches = nullptr;  // owned
    KTSize m_viewSize;
    float m_minScale = 1.0f;
    float m_maxScale = 1.0f;
    KTRect m_parentScissorRect;
    bool m_scissorRestored = false;
};

}  // namespace kite::extension
