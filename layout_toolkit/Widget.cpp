/*
 * Implements the widget's child lists, sizing, touch handling and cloning on top of the scene
 * node. Widget children and plain nodes are scene children that are also recorded in a list of
 * their own, while renderers are scene children only, so each add or remove must keep both sides
 * in step. Size and position are kept both as absolute values and as fractions of the parent; the
 * size and position types decide which one drives the other when the widget enters or its parent
 * is resized. A touch runs through began, moved and ended or cancelled, changing the focus,
 * informing the widget ancestors and then calling the listener.
 */
#include "layout_toolkit/Widget.h"

#include <vector>

#include "base/KTLog.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/LayoutParameter.h"
#include "scene/KTRGBAProtocol.h"
#include "scene/KTTouch.h"

namespace kite::ui {

namespace {

// Fraction of `part` in `whole`; 0 when the whole is not above 0.
float fractionOf(float part, float whole) { return whole > 0.0f ? part / whole : 0.0f; }

}  // namespace

Widget::Widget() = default;

Widget::~Widget() {
    // The arrays exist only once init has got past the base init. They are emptied before release
    // so that the children are let go even if another owner holds the array.
    if (m_widgetChildren) {
        m_widgetChildren->removeAllObjects();
        m_widgetChildren->release();
    }
    for (LayoutParameter*& parameter : m_layoutParameters) KT_SAFE_RELEASE_NULL(parameter);
    if (m_nodes) {
        m_nodes->removeAllObjects();
        m_nodes->release();
    }
    KT_SAFE_RELEASE(m_attachedObject);
}

bool Widget::init() {
    if (!KTNodeRGBA::init()) return false;
    // Both lists must exist before initRenderer and setIgnoreSize, which may add nodes or walk the
    // children.
    if (!m_widgetChildren) m_widgetChildren = new KTArray(4);
    if (!m_nodes) m_nodes = new KTArray(4);
    initRenderer();
    m_bright = true;
    m_brightStyle = kBrightNormal;
    onPressStateNormal();
    // The flag starts false, so this call passes the equality guard and takes the size from the
    // content that initRenderer has just set up.
    setIgnoreSize(true);
    setAnchorPoint(KTPoint(0.5f, 0.5f));
    return true;
}

// ---- enabling and appearance ----

void Widget::setEnabled(bool enabled) {
    m_enabled = enabled;
    KTObject* object = nullptr;
    // The call is virtual and recursive, so the whole widget subtree takes the new state,
    // overwriting what single descendants had.
    KT_ARRAY_FOREACH(m_widgetChildren, object) { static_cast<Widget*>(object)->setEnabled(enabled); }
}

void Widget::setTouchEnabled(bool enabled) { m_touchEnabled = enabled; }

void Widget::setBright(bool bright) {
    m_bright = bright;
    if (bright) {
        m_brightStyle = kBrightNormal;
        onPressStateNormal();
    } else {
        // m_brightStyle is left as it was; only turning bright on again resets it to normal.
        onPressStateDisabled();
    }
}

void Widget::setFocused(bool focused) {
    // Repeated calls with the same value do nothing, so a finger moving inside the widget does not
    // apply the pressed look again on each move.
    if (focused == m_focus) return;
    m_focus = focused;
    // A widget that is not bright still records its focus, which decides between ended and
    // cancelled, but keeps the disabled look.
    if (!m_bright) {
        onPressStateDisabled();
    } else if (focused) {
        if (m_brightStyle != kBrightHighlight) {
            m_brightStyle = kBrightHighlight;
            onPressStatePressed();
        }
    } else if (m_brightStyle != kBrightNormal) {
        m_brightStyle = kBrightNormal;
        onPressStateNormal();
    }
}

void Widget::addTouchEventListener(KTObject* target, TouchEventSelector selector) {
    // The target is a bare pointer: it must outlive the widget or be cleared by passing null
    // before it goes.
    m_touchEventTarget = target;
    m_touchEventSelector = selector;
}

void Widget::sendTouchEvent(TouchEventType type) {
    if (m_touchEventTarget && m_touchEventSelector) (m_touchEventTarget->*m_touchEventSelector)(this, type);
}

// ---- children ----

void Widget::addChild(KTNode* child) {
    if (!child) return;
    addChildAtZWithTag(child, child->getZOrder(), child->getTag());
}

void Widget::addChildAtZ(KTNode* child, int z) {
    if (!child) return;
    addChildAtZWithTag(child, z, child->getTag());
}

void Widget::addChildAtZWithTag(KTNode* child, int z, int tag) {
    if (!child) return;
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) {
        engineLog("Widget: node %u is not a widget; add it to widget \"%s\" with addNode", child->objectId(),
                  m_name.c_str());
        return;
    }
    KTNodeRGBA::addChildAtZWithTag(child, z, tag);
    // The child is recorded only if the base call really made this its parent, and only once, so
    // the list never names a widget that belongs elsewhere.
    if (child->getParent() == this && !m_widgetChildren->containsObject(child)) m_widgetChildren->addObject(child);
}

KTNode* Widget::getChildByTag(int tag) const {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_widgetChildren, object) {
        auto* child = static_cast<Widget*>(object);
        if (child->getTag() == tag) return child;
    }
    return nullptr;
}

Widget* Widget::getChildByName(const char* name) {
    if (!name) return nullptr;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_widgetChildren, object) {
        auto* child = static_cast<Widget*>(object);
        // Compares text, not pointers, and returns the first match in list order; duplicate names
        // hide the later ones.
        if (child->m_name == name) return child;
    }
    return nullptr;
}

void Widget::removeFromParent() { removeFromParentWithCleanup(true); }

void Widget::removeFromParentWithCleanup(bool cleanup) { KTNodeRGBA::removeFromParentWithCleanup(cleanup); }

void Widget::removeChild(KTNode* child) { removeChildWithCleanup(child, true); }

void Widget::removeChildWithCleanup(KTNode* child, bool cleanup) {
    if (!child) return;
    // The scene list and the widget list may hold the last references; this one keeps the child
    // alive until both have dropped it.
    child->retain();
    KTNodeRGBA::removeChildWithCleanup(child, cleanup);
    if (m_widgetChildren->containsObject(child)) m_widgetChildren->removeObject(child);
    child->release();
}

void Widget::removeChildByTagWithCleanup(int tag, bool cleanup) {
    if (KTNode* child = getChildByTag(tag)) removeChildWithCleanup(child, cleanup);
}

void Widget::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Widget::removeAllChildrenWithCleanup(bool cleanup) {
    // A retained snapshot: an onExit may change the children.
    std::vector<KTNode*> snapshot;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_widgetChildren, object) {
        object->retain();
        snapshot.push_back(static_cast<KTNode*>(object));
    }
    for (KTNode* child : snapshot) {
        // An earlier child's exit may already have detached or moved this one, so only those still
        // under this widget are removed.
        if (child->getParent() == this) KTNodeRGBA::removeChildWithCleanup(child, cleanup);
    }
    m_widgetChildren->removeAllObjects();
    for (KTNode* child : snapshot) child->release();
}

void Widget::sortChildren() {
    // Read before the base sort, which may clear the flag; afterwards there would be no telling
    // that the widget list needs sorting too.
    const bool widgetsNeedSorting = m_reorderChildDirty;
    KTNodeRGBA::sortChildren();
    if (!widgetsNeedSorting || !m_widgetChildren) return;
    // Insertion sort on the array's own storage: pointers only change places, so no reference
    // counts change. With z orders 2, 0, 1 the first pass gives 0, 2, 1 and the second 0, 1, 2.
    // TouchGroup walks this list from its end, so the highest z order is offered a touch first.
    KTObject** items = m_widgetChildren->data->arr;
    const uint32_t count = m_widgetChildren->count();
    for (uint32_t i = 1; i < count; ++i) {
        auto* moving = static_cast<KTNode*>(items[i]);
        int j = static_cast<int>(i) - 1;
        while (j >= 0) {
            auto* before = static_cast<KTNode*>(items[j]);
            const bool goesFirst =
                moving->getZOrder() < before->getZOrder() ||
                (moving->getZOrder() == before->getZOrder() && moving->getArrivalOrder() < before->getArrivalOrder());
            if (!goesFirst) break;
            items[j + 1] = items[j];
            --j;
        }
        items[j + 1] = moving;
    }
}

// Null at the top of a widget tree, where the parent is a layer or other plain node, and for a
// detached widget.
Widget* Widget::getWidgetParent() const { return dynamic_cast<Widget*>(getParent()); }

KTPoint Widget::fitRenderer(KTNode* renderer, const KTSize& content, bool sizesWidget) {
    KTPoint scale(1.0f, 1.0f);
    // Both content sides must be above 0 as they are divisors. A 200 by 50 widget showing 100 by
    // 100 content gets the scale 2 by 0.5.
    if (!m_ignoreSize && content.width > 0.0f && content.height > 0.0f) {
        scale = KTPoint(m_size.width / content.width, m_size.height / content.height);
    }
    // Writes the field directly, so onSizeChanged does not run and the custom size is untouched;
    // the caller must lay the children out if they depend on it.
    if (m_ignoreSize && sizesWidget) m_size = content;
    if (renderer) {
        renderer->setScaleX(scale.x);
        renderer->setScaleY(scale.y);
    }
    return scale;
}

void Widget::switchIgnoreSizeForScale9(bool scale9, bool& previous) {
    if (scale9) {
        const bool ignoreBefore = m_ignoreSize;
        // setIgnoreSize(false) takes m_size from m_customSize, so copying the shown size there
        // first keeps the widget from jumping to an older custom size.
        if (ignoreBefore) m_customSize = m_size;
        Widget::setIgnoreSize(false);
        // A second call with true would find ignore size already off and store false here, so call
        // this only when the setting changes.
        previous = ignoreBefore;
    } else {
        Widget::setIgnoreSize(previous);
    }
}

void Widget::addRenderer(KTNode* renderer, int z) {
    // Calls the base version because the override refuses nodes that are not widgets. The renderer
    // is therefore drawn but absent from getChildren.
    if (renderer) KTNodeRGBA::addChildAtZWithTag(renderer, z, -1);
}

void Widget::removeRenderer(KTNode* renderer) {
    if (renderer) KTNodeRGBA::removeChildWithCleanup(renderer, true);
}

// ---- plain nodes ----

void Widget::addNode(KTNode* node) {
    if (node) addNodeAtZWithTag(node, node->getZOrder(), node->getTag());
}

void Widget::addNodeAtZ(KTNode* node, int z) {
    if (node) addNodeAtZWithTag(node, z, node->getTag());
}

void Widget::addNodeAtZWithTag(KTNode* node, int z, int tag) {
    if (!node) return;
    KTNodeRGBA::addChildAtZWithTag(node, z, tag);
    if (node->getParent() == this && !m_nodes->containsObject(node)) m_nodes->addObject(node);
}

KTNode* Widget::getNodeByTag(int tag) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_nodes, object) {
        auto* node = static_cast<KTNode*>(object);
        if (node->getTag() == tag) return node;
    }
    return nullptr;
}

void Widget::removeNode(KTNode* node) {
    // Only nodes added through addNode are accepted, so a renderer or a widget child passed here
    // stays in place.
    if (!node || !m_nodes->containsObject(node)) return;
    node->retain();
    KTNodeRGBA::removeChildWithCleanup(node, true);
    m_nodes->removeObject(node);
    node->release();
}

void Widget::removeNodeByTag(int tag) {
    if (KTNode* node = getNodeByTag(tag)) removeNode(node);
}

void Widget::removeAllNodes() {
    // Retained copies, as in removeAllChildrenWithCleanup, because an exit callback may change the
    // list during the walk.
    std::vector<KTNode*> snapshot;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_nodes, object) {
        object->retain();
        snapshot.push_back(static_cast<KTNode*>(object));
    }
    for (KTNode* node : snapshot) {
        if (node->getParent() == this) KTNodeRGBA::removeChildWithCleanup(node, true);
    }
    m_nodes->removeAllObjects();
    for (KTNode* node : snapshot) node->release();
}

// ---- size and position ----

KTSize Widget::parentSizeField() const {
    if (Widget* parent = getWidgetParent()) return parent->getSize();
    if (KTNode* parent = getParent()) return parent->getContentSize();
    return KTSize();
}

void Widget::setSize(const KTSize& size) {
    // The requested size is kept even while the content decides the shown one, so that turning
    // ignore size off later can apply it.
    m_customSize = size;
    m_size = m_ignoreSize ? getContentSize() : size;
    // The fraction is worked out only while running, when the parent's size can be relied on: a
    // width of 50 in a parent 200 wide gives 0.25. Before that, entering the scene computes it.
    if (isRunning()) {
        const KTSize parent = parentSizeField();
        m_sizePercent = KTPoint(fractionOf(m_customSize.width, parent.width),
                                fractionOf(m_customSize.height, parent.height));
    }
    onSizeChanged();
}

void Widget::setSizePercent(const KTPoint& percent) {
    // Set before entering, the fraction lasts only with the size type kSizePercent; with
    // kSizeAbsolute, onEnter recomputes it from the custom size.
    m_sizePercent = percent;
    KTSize custom = m_customSize;
    if (isRunning()) {
        const KTSize parent = parentSizeField();
        custom = KTSize(parent.width * percent.x, parent.height * percent.y);
    }
    m_size = m_ignoreSize ? getContentSize() : custom;
    m_customSize = custom;
    onSizeChanged();
}

void Widget::setIgnoreSize(bool ignore) {
    if (ignore == m_ignoreSize) return;
    m_ignoreSize = ignore;
    // Switches between content size and the remembered custom size; m_customSize is not changed,
    // so switching back restores it.
    m_size = ignore ? getContentSize() : m_customSize;
    onSizeChanged();
}

void Widget::updateSizeAndPosition() {
    KTSize parentSize;
    if (Widget* parent = getWidgetParent()) {
        // Children measure against the layout size, which a subclass may make different from the
        // parent's own size. With no parent the size stays empty, and all fractions and percent
        // sizes come out 0.
        parentSize = parent->getLayoutSize();
    } else if (KTNode* parent = getParent()) {
        parentSize = parent->getContentSize();
    }
    updateSizeAndPositionForParentSize(parentSize);
}

void Widget::updateSizeAndPositionForParentSize(const KTSize& parentSize) {
    switch (m_sizeType) {
        case kSizeAbsolute:
            m_size = m_ignoreSize ? getContentSize() : m_customSize;
            m_sizePercent = KTPoint(fractionOf(m_customSize.width, parentSize.width),
                                    fractionOf(m_customSize.height, parentSize.height));
            break;
        case kSizePercent:
            // A fraction of 0.5 by 0.25 in a 400 by 200 parent gives a custom size of 200 by 50.
            // It is stored even when the content size wins.
            m_customSize = KTSize(parentSize.width * m_sizePercent.x, parentSize.height * m_sizePercent.y);
            m_size = m_ignoreSize ? getContentSize() : m_customSize;
            break;
        default:
            break;
    }
    // The size is final here, so the children can follow it. The position comes afterwards because
    // it does not affect them.
    onSizeChanged();
    KTPoint position = getPosition();
    switch (m_positionType) {
        case kPositionAbsolute:
            // Without a usable parent size the fraction becomes 0 instead of a division by zero;
            // the absolute position is kept.
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
                m_positionPercent = KTPoint();
            } else {
                m_positionPercent = KTPoint(position.x / parentSize.width, position.y / parentSize.height);
            }
            break;
        case kPositionPercent:
            position = KTPoint(parentSize.width * m_positionPercent.x, parentSize.height * m_positionPercent.y);
            break;
        default:
            break;
    }
    setPosition(position);
}

void Widget::onSizeChanged() {
    KTObject* object = nullptr;
    // Each child's update ends in its own onSizeChanged, so one resize travels down the entire
    // widget subtree.
    KT_ARRAY_FOREACH(m_widgetChildren, object) { static_cast<Widget*>(object)->updateSizeAndPosition(); }
}

void Widget::setPosition(const KTPoint& position) {
    // The fraction is refreshed only while running under a widget parent; otherwise a stored
    // fraction survives until entry, which is how percent positions set beforehand take effect.
    if (isRunning()) {
        if (Widget* parent = getWidgetParent()) {
            const KTSize parentSize = parent->getSize();
            if (parentSize.width > 0.0f && parentSize.height > 0.0f) {
                m_positionPercent = KTPoint(position.x / parentSize.width, position.y / parentSize.height);
            } else {
                m_positionPercent = KTPoint();
            }
        }
    }
    KTNodeRGBA::setPosition(position);
}

void Widget::setPositionPercent(const KTPoint& percent) {
    m_positionPercent = percent;
    // Not running, the value is only stored; onEnter applies it if the position type is
    // kPositionPercent, and otherwise replaces it with one derived from the position.
    if (!isRunning()) return;
    if (Widget* parent = getWidgetParent()) {
        const KTSize parentSize = parent->getSize();
        setPosition(KTPoint(parentSize.width * percent.x, parentSize.height * percent.y));
    }
}

// The four edges use the anchor and the unscaled size: at x 100 with anchor 0.5 and width 40, left
// is 80 and right is 120. Scale and rotation are not counted.
float Widget::getLeftInParent() { return getPosition().x - getAnchorPoint().x * m_size.width; }
float Widget::getBottomInParent() { return getPosition().y - getAnchorPoint().y * m_size.height; }
float Widget::getRightInParent() { return getLeftInParent() + m_size.width; }
float Widget::getTopInParent() { return getBottomInParent() + m_size.height; }

// ---- layout parameters ----

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    if (!parameter) return;
    const int type = parameter->getLayoutType();
    // The type is the index into the three slots, so a parameter of any other type is dropped
    // without a message.
    if (type < 0 || type > 2) return;
    // Retained before the old one is released, so setting the same parameter again cannot destroy
    // it.
    parameter->retain();
    KT_SAFE_RELEASE(m_layoutParameters[type]);
    m_layoutParameters[type] = parameter;
}

LayoutParameter* Widget::getLayoutParameter(int type) const {
    return type >= 0 && type <= 2 ? m_layoutParameters[type] : nullptr;
}

// ---- touch ----

bool Widget::hitTest(const KTPoint& worldPoint) {
    const KTPoint local = convertToNodeSpace(worldPoint);
    const KTPoint anchor = getAnchorPoint();
    // Node space here has its origin at the anchor point, so a 100 by 40 widget with a centred
    // anchor covers -50 to 50 and -20 to 20. Points on the edges count as inside.
    const float left = -m_size.width * anchor.x;
    const float bottom = -m_size.height * anchor.y;
    return local.x >= left && local.x <= left + m_size.width && local.y >= bottom &&
           local.y <= bottom + m_size.height;
}

bool Widget::isInsideClippingAncestors(const KTPoint& worldPoint) {
    // The walk covers all widget ancestors, since an outer panel can clip what an inner one shows,
    // and ends at the first parent that is not a widget.
    for (Widget* parent = getWidgetParent(); parent; parent = parent->getWidgetParent()) {
        auto* layout = dynamic_cast<Layout*>(parent);
        if (layout && layout->isClippingEnabled() && !layout->hitTest(worldPoint)) return false;
    }
    return true;
}

bool Widget::onTouchBegan(KTTouch* touch) {
    // Cleared before any early return: TouchGroup reads isHit after this call, and a hit left from
    // an earlier touch would select the widget again.
    m_hit = false;
    if (!m_enabled) return false;
    if (m_touchEnabled && touch) {
        m_touchStartPos = touch->getLocation();
        m_hit = hitTest(m_touchStartPos) && isInsideClippingAncestors(m_touchStartPos);
    }
    if (!m_hit) return false;
    // Focus is set and the ancestors informed before the listener runs, so the listener sees the
    // pressed state and any change a panel made.
    setFocused(true);
    if (Widget* parent = getWidgetParent()) parent->interceptTouch(0, this, m_touchStartPos);
    sendTouchEvent(kTouchEventBegan);
    return true;
}

void Widget::onTouchMoved(KTTouch* touch) {
    m_touchMovePos = touch->getLocation();
    // Focus follows the finger: it is lost when the finger slides off and returns when it slides
    // back, while m_hit keeps the result from the start of the touch.
    setFocused(hitTest(m_touchMovePos));
    if (Widget* parent = getWidgetParent()) parent->interceptTouch(1, this, m_touchMovePos);
    sendTouchEvent(kTouchEventMoved);
}

void Widget::onTouchEnded(KTTouch* touch) {
    m_touchEndPos = touch->getLocation();
    // Read before the next line clears it. The focus left by the last move, or by whoever changed
    // it since, decides the event; the end point itself is not tested. A finger lifted after
    // sliding off therefore reports cancelled.
    const bool hadFocus = m_focus;
    setFocused(false);
    if (Widget* parent = getWidgetParent()) parent->interceptTouch(2, this, m_touchEndPos);
    sendTouchEvent(hadFocus ? kTouchEventEnded : kTouchEventCanceled);
}

void Widget::onTouchCancelled(KTTouch* touch) {
    (void)touch;
    setFocused(false);
    sendTouchEvent(kTouchEventCanceled);
}

void Widget::interceptTouch(int eventKind, Widget* sender, const KTPoint& touchPoint) {
    // Only passes the call up, unchanged, so it climbs until an override handles it or no widget
    // parent is left.
    if (Widget* parent = getWidgetParent()) parent->interceptTouch(eventKind, sender, touchPoint);
}

// ---- colour and flips ----

void Widget::setColor(const KTColor3B& color) {
    // Stored first because the renderer hooks run last and the apply helpers read this field.
    m_color = color;
    KTNodeRGBA::setColor(color);
    updateRenderersColor();
}

void Widget::setOpacity(uint8_t opacity) {
    m_opacity = opacity;
    KTNodeRGBA::setOpacity(opacity);
    updateRenderersOpacity();
}

void Widget::applyColorToRenderer(KTNode* renderer) {
    // The cast gives null for a null renderer or one without colour, and both are then skipped.
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(renderer)) rgba->setColor(m_color);
}

void Widget::applyOpacityToRenderer(KTNode* renderer) {
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(renderer)) rgba->setOpacity(m_opacity);
}

void Widget::applyColorAndOpacityToRenderer(KTNode* renderer) {
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(renderer)) {
        rgba->setColor(m_color);
        rgba->setOpacity(m_opacity);
    }
}

void Widget::setFlipX(bool flip) {
    m_flipX = flip;
    updateFlippedX();
}

void Widget::setFlipY(bool flip) {
    m_flipY = flip;
    updateFlippedY();
}

void Widget::setAttachedObject(KTObject* object) {
    // Retaining first keeps the object alive when the one already attached is passed again.
    KT_SAFE_RETAIN(object);
    KT_SAFE_RELEASE(m_attachedObject);
    m_attachedObject = object;
}

// ---- clone ----

Widget* Widget::createCloneInstance() { return Widget::create(); }

Widget* Widget::clone() {
    // Virtual, so a subclass supplies an instance of its own class; one that does not override it
    // is cloned as a plain Widget.
    Widget* copy = createCloneInstance();
    if (!copy) return nullptr;
    // Properties come before children, so the copy already has its size when they are added.
    copy->copyProperties(this);
    copy->copyClonedWidgetChildren(this);
    return copy;
}

void Widget::copyClonedWidgetChildren(Widget* model) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(model->getChildren(), object) {
        // Recursive through clone. Plain nodes are not in getChildren and so are not copied;
        // addChild reuses the z order and tag the child's copy has taken from its model.
        if (Widget* child = static_cast<Widget*>(object)->clone()) addChild(child);
    }
}

void Widget::copyProperties(Widget* model) {
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    storeZOrder(model->getZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    // The size fields are written directly, since the setters would recompute them from content
    // the copy does not have yet. They precede copySpecialProperties so that a subclass can rely
    // on them.
    m_ignoreSize = model->m_ignoreSize;
    m_size = model->m_size;
    m_customSize = model->m_customSize;
    copySpecialProperties(model);
    m_sizeType = model->getSizeType();
    m_sizePercent = model->m_sizePercent;
    m_positionType = model->m_positionType;
    m_positionPercent = model->m_positionPercent;
    // The copied fraction survives this call because a fresh copy is not running, and setPosition
    // derives fractions only while running.
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationX(model->getRotationX());
    setRotationY(model->getRotationY());
    setFlipX(model->isFlipX());
    setFlipY(model->isFlipY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    for (LayoutParameter* parameter : model->m_layoutParameters) {
        // Each parameter is cloned, so changing the copy's layout later leaves the model's alone.
        // The listener and the attached object are not carried over by this method.
        if (parameter) setLayoutParameter(parameter->clone());
    }
    onSizeChanged();
}

// ---- node overrides ----

void Widget::onEnter() {
    // Resolves the fractions against the parent before the base call, so that children entering
    // after it find this widget at its proper size.
    updateSizeAndPosition();
    KTNodeRGBA::onEnter();
}

void Widget::onExit() {
    // Stops any per-frame update a subclass has scheduled, so none runs on a widget that has left
    // the scene; a subclass must schedule it again on entry.
    unscheduleUpdate();
    KTNodeRGBA::onExit();
}

void Widget::visit() {
    // Skipping the base visit leaves out the whole branch, including renderers and plain nodes,
    // not just the widget itself.
    if (m_enabled) KTNodeRGBA::visit();
}

}  // namespace kite::ui
