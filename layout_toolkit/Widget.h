#pragma once
// Widget: the base of every widget of a layout tree (panels, buttons, check boxes, labels...).
// A scene-graph node with its own colour and opacity that adds a name and action tag, a size
// that may follow its parent as a fraction, a position that may follow its parent as a
// fraction, layout parameters read by the parent panel, an enabled flag, an appearance
// (normal, pressed, disabled), a touch protocol with a hit test that respects clipping panels,
// touch events for one listener, flips and cloning.
//
// Widgets never register with the touch dispatcher: a TouchGroup finds the widget a touch
// starts on and passes it the rest of that touch.
//
// Children: addChild takes widgets only (anything else is refused and logged); plain nodes go
// through addNode. getChildren answers the widget children, not the renderers or plain nodes.
//
// Kept as they are meant: an invisible widget still takes touches (visibility is not consulted
// in the touch path); a disabled widget is neither drawn nor touched.
//
// Ownership: the widget retains its widget children, plain nodes (as every node its children),
// its layout parameters and its attached object. The listener target is not retained.

#include <string>

#include "base/KTArray.h"
#include "base/KTGeometry.h"
#include "scene/KTNodeRGBA.h"

namespace kite {
class KTTouch;
}

namespace kite::ui {

class LayoutParameter;
class Widget;

enum BrightStyle : int { kBrightNone = -1, kBrightNormal = 0, kBrightHighlight = 1 };
enum WidgetType : int { kWidgetTypeWidget = 0, kWidgetTypeContainer = 1 };
enum SizeType : int { kSizeAbsolute = 0, kSizePercent = 1 };
enum PositionType : int { kPositionAbsolute = 0, kPositionPercent = 1 };
// The resource type beside every image name: an image file or a frame name of the shared
// sprite-frame cache; any other value loads nothing.
enum TextureResType : int { kTextureResLocal = 0, kTextureResPlist = 1 };
enum TouchEventType : int { kTouchEventBegan = 0, kTouchEventMoved = 1, kTouchEventEnded = 2, kTouchEventCanceled = 3 };

// The listener's member callback: (sender widget, event type).
typedef void (KTObject::*TouchEventSelector)(KTObject*, TouchEventType);

class Widget : public KTNodeRGBA {
public:
    Widget();
    ~Widget() override;

    // Autoreleased widget; null when init fails.
    KT_CREATE_FUNC(Widget)
    bool init() override;

    // ---- enabling, touch, appearance ----
    // Also enables or disables every widget child. A disabled widget is not drawn or touched.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    // True: normal look (always applied); false: disabled look.
    void setBright(bool bright);
    bool isBright() const { return m_bright; }
    // Pressed look while focused (only when bright).
    void setFocused(bool focused);
    bool isFocused() const { return m_focus; }
    BrightStyle getBrightStyle() const { return m_brightStyle; }
    void setBrightStyle(BrightStyle style) { m_brightStyle = style; }

    // ---- listener ----
    // `target` (not retained) receives `selector` (sender, event) for each touch event; both
    // must be set for anything to be sent.
    void addTouchEventListener(KTObject* target, TouchEventSelector selector);

    // ---- names ----
    void setName(const char* name) { m_name = name ? name : ""; }
    const char* getName() const { return m_name.c_str(); }
    void setActionTag(int tag) { m_actionTag = tag; }
    int getActionTag() const { return m_actionTag; }
    WidgetType getWidgetType() const { return m_widgetType; }
    virtual std::string getDescription() const { return "Widget"; }

    // ---- children ----
    // Widgets only: a node that is not a widget is refused (logged).
    void addChild(KTNode* child) override;
    void addChildAtZ(KTNode* child, int z) override;
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;
    // Widget children only.
    KTNode* getChildByTag(int tag) const override;
    KTArray* getChildren() const override { return m_widgetChildren; }
    uint32_t getChildrenCount() const override { return m_widgetChildren ? m_widgetChildren->count() : 0; }
    virtual Widget* getChildByName(const char* name);
    void removeFromParent() override;
    void removeFromParentWithCleanup(bool cleanup) override;
    void removeChild(KTNode* child) override;
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeChildByTagWithCleanup(int tag, bool cleanup) override;
    // Widget children only; renderers and plain nodes stay.
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // The node's sort, and the widget children by z order (ties by arrival) when it sorted.
    void sortChildren() override;
    Widget* getWidgetParent() const;

    // ---- plain nodes ----
    virtual void addNode(KTNode* node);
    virtual void addNodeAtZ(KTNode* node, int z);
    virtual void addNodeAtZWithTag(KTNode* node, int z, int tag);
    virtual KTNode* getNodeByTag(int tag);
    virtual KTArray* getNodes() { return m_nodes; }
    virtual void removeNode(KTNode* node);
    virtual void removeNodeByTag(int tag);
    virtual void removeAllNodes();

    // ---- size and position ----
    virtual void setSize(const KTSize& size);
    virtual void setSizePercent(const KTPoint& percent);
    void setSizeType(SizeType type) { m_sizeType = type; }
    SizeType getSizeType() const { return m_sizeType; }
    const KTPoint& getSizePercent() const { return m_sizePercent; }
    const KTSize& getSize() const { return m_size; }
    const KTSize& getCustomSize() const { return m_customSize; }
    // The size the children lay out against.
    virtual const KTSize& getLayoutSize() { return m_size; }
    // The widget size; subclasses with renderers answer their content's size.
    const KTSize& getContentSize() const override { return m_size; }
    virtual void setIgnoreSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return m_ignoreSize; }
    void setPosition(const KTPoint& position) override;
    void setPositionPercent(const KTPoint& percent);
    const KTPoint& getPositionPercent() const { return m_positionPercent; }
    void setPositionType(PositionType type) { m_positionType = type; }
    PositionType getPositionType() const { return m_positionType; }
    // Size and position from the parent's layout size (widget parent) or content size.
    void updateSizeAndPosition();
    void updateSizeAndPositionForParentSize(const KTSize& parentSize);
    float getLeftInParent();
    float getBottomInParent();
    float getRightInParent();
    float getTopInParent();
    // Sets the anchor point again, so that renderers made since take it.
    void reapplyAnchorPoint() { setAnchorPoint(getAnchorPoint()); }

    // ---- layout parameters ----
    // Stored under its own type, replacing the one before; null is ignored.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter(int type) const;

    // ---- touch ----
    virtual bool hitTest(const KTPoint& worldPoint);
    // False when a clipping panel above does not contain the point.
    bool isInsideClippingAncestors(const KTPoint& worldPoint);
    virtual bool onTouchBegan(KTTouch* touch);
    virtual void onTouchMoved(KTTouch* touch);
    virtual void onTouchEnded(KTTouch* touch);
    virtual void onTouchCancelled(KTTouch* touch);
    // A descendant's touch event (0 began, 1 moved, 2 ended); passed on to the widget parent.
    virtual void interceptTouch(int eventKind, Widget* sender, const KTPoint& touchPoint);
    const KTPoint& getTouchStartPosition() const { return m_touchStartPos; }
    const KTPoint& getTouchMovePosition() const { return m_touchMovePos; }
    const KTPoint& getTouchEndPosition() const { return m_touchEndPos; }
    bool isHit() const { return m_hit; }

    // ---- colour and flips ----
    void setColor(const KTColor3B& color) override;
    const KTColor3B& getColor() const override { return m_color; }
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override { return m_opacity; }
    virtual void setFlipX(bool flip);
    bool isFlipX() const { return m_flipX; }
    virtual void setFlipY(bool flip);
    bool isFlipY() const { return m_flipY; }

    // The node that draws the widget (the widget itself here).
    virtual KTNode* getRenderer() { return this; }
    KTObject* getAttachedObject() const { return m_attachedObject; }
    // Retains the new object, releases the old one.
    void setAttachedObject(KTObject* object);

    // ---- clone ----
    // A new autoreleased widget of the same class with this one's properties and a clone of
    // each widget child.
    Widget* clone();

    // ---- node overrides ----
    void onEnter() override;
    void onExit() override;
    // Nothing is drawn while disabled.
    void visit() override;

protected:
    // Lays the widget children out again (they follow the new size).
    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void onPressStateNormal() {}
    virtual void onPressStatePressed() {}
    virtual void onPressStateDisabled() {}
    virtual void updateRenderersColor() {}
    virtual void updateRenderersOpacity() {}
    virtual void updateRenderersRGBA() {}
    virtual void updateFlippedX() {}
    virtual void updateFlippedY() {}
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* model) { (void)model; }
    virtual void copyClonedWidgetChildren(Widget* model);
    void copyProperties(Widget* model);
    // Sends the event to the listener when it has both a target and a callback.
    void sendTouchEvent(TouchEventType type);
    // The widget's colour, opacity or both on a node that has colour; nothing for others.
    void applyColorToRenderer(KTNode* renderer);
    void applyOpacityToRenderer(KTNode* renderer);
    void applyColorAndOpacityToRenderer(KTNode* renderer);
    // The parent's size field (a widget parent) or content size; for setSize and setSizePercent.
    KTSize parentSizeField() const;
    // The fit step of a renderer showing `content`: while the size is ignored it is shown at
    // scale 1 (and, with `sizesWidget`, the widget takes `content` as its size); otherwise it is
    // stretched to the widget's size, or left at scale 1 when `content` is empty. Answers the
    // scale applied.
    KTPoint fitRenderer(KTNode* renderer, const KTSize& content, bool sizesWidget);
    // The ignore-size step of switching nine-slice: turning it on remembers the setting in
    // `previous` and turns ignore size off, keeping the size shown now; turning it off restores
    // `previous`.
    void switchIgnoreSizeForScale9(bool scale9, bool& previous);
    // Renderers are scene-graph children that are not widget children.
    void addRenderer(KTNode* renderer, int z);
    void removeRenderer(KTNode* renderer);

    bool m_enabled = true;
    bool m_bright = true;
    bool m_touchEnabled = false;
    bool m_focus = false;
    BrightStyle m_brightStyle = kBrightNone;
    KTPoint m_touchStartPos;
    KTPoint m_touchMovePos;
    KTPoint m_touchEndPos;
    KTObject* m_touchEventTarget = nullptr;  // not retained
    TouchEventSelector m_touchEventSelector = nullptr;
    std::string m_name = "default";
    WidgetType m_widgetType = kWidgetTypeWidget;
    int m_actionTag = 0;
    KTSize m_size;
    KTSize m_customSize;
    bool m_ignoreSize = false;
    SizeType m_sizeType = kSizeAbsolute;
    KTPoint m_sizePercent;
    PositionType m_positionType = kPositionAbsolute;
    KTPoint m_positionPercent;
    bool m_hit = false;
    KTArray* m_widgetChildren = nullptr;             // retained
    LayoutParameter* m_layoutParameters[3] = {};  // retained, by parameter type
    KTArray* m_nodes = nullptr;                      // retained
    KTColor3B m_color = ktWHITE;
    uint8_t m_opacity = 255;
    bool m_flipX = false;
    bool m_flipY = false;
    KTObject* m_attachedObject = nullptr;  // retained
};

}  // namespace kite::ui

#define toucheventselector(SELECTOR) static_cast<kite::ui::TouchEventSelector>(&SELECTOR)
