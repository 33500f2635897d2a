/*
 * Routes touches from the layer into a widget tree and offers two searches over such trees. A
 * beginning touch goes down the tree from the root, and widgets that report a hit enter a shared
 * selected list. Later moves and ends are delivered from that list without testing the tree again.
 * init must succeed before the other methods run, since they use the root and the list unchecked.
 */
#include "layout_toolkit/TouchGroup.h"

#include <cstring>

#include "layout_toolkit/LayoutParameter.h"

namespace kite::ui {

TouchGroup::TouchGroup() = default;

TouchGroup::~TouchGroup() {
    // Null when init has not run or failed early. Emptying the list first releases the widgets
    // even if someone else still retains the array.
    if (m_selectedWidgets) {
        m_selectedWidgets->removeAllObjects();
        m_selectedWidgets->release();
    }
    KT_SAFE_RELEASE(m_rootWidget);
}

bool TouchGroup::init() {
    if (!KTLayer::init()) return false;
    m_selectedWidgets = new KTArray(4);
    m_rootWidget = Widget::create();
    if (!m_rootWidget) return false;
    // create returns an autoreleased widget; this reference keeps m_rootWidget valid independently
    // of the layer's child list.
    m_rootWidget->retain();
    addChild(m_rootWidget);
    return true;
}

void TouchGroup::addWidget(Widget* widget) { m_rootWidget->addChild(widget); }

void TouchGroup::clear() { m_rootWidget->removeAllChildren(); }

Widget* TouchGroup::getWidgetByName(const char* name) const { return m_rootWidget->getChildByName(name); }

void TouchGroup::onEnter() {
    setTouchMode(kTouchesOneByOne);
    setTouchEnabled(true);
    KTLayer::onEnter();
}

void TouchGroup::onExit() {
    setTouchEnabled(false);
    KTLayer::onExit();
}

bool TouchGroup::findTouchedWidget(Widget* widget, KTTouch* touch) {
    KTArray* children = widget->getChildren();
    if (children) {
        for (int i = static_cast<int>(children->count()) - 1; i >= 0; --i) {
            // A callback may change the tree: the index is checked again on every step.
            if (static_cast<uint32_t>(i) >= children->count()) continue;
            if (findTouchedWidget(static_cast<Widget*>(children->objectAtIndex(static_cast<uint32_t>(i))), touch)) {
                return true;
            }
        }
    }
    // Children had their chance first, so a parent is asked only when no child stopped the search.
    const bool began = widget->onTouchBegan(touch);
    // Selection follows the hit flag, not the return value: a widget may answer true to stop the
    // search without being selected.
    if (widget->isHit()) {
        m_selectedWidgets->addObject(widget);
        return true;
    }
    return began;
}

bool TouchGroup::onTouchBegan(KTTouch* touch, KTEvent* event) {
    (void)event;
    findTouchedWidget(m_rootWidget, touch);
    return m_selectedWidgets->count() > 0;
}

void TouchGroup::onTouchMoved(KTTouch* touch, KTEvent* event) {
    (void)event;
    // A retained copy: a listener may add or end touches while it runs.
    KTArray* selected = KTArray::create();
    selected->addObjectsFromArray(m_selectedWidgets);
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(selected, object) { static_cast<Widget*>(object)->onTouchMoved(touch); }
}

void TouchGroup::onTouchEnded(KTTouch* touch, KTEvent* event) {
    (void)event;
    // n is the count at the start, so widgets selected by a callback are not ended in this pass.
    // The second test covers a callback that empties the list.
    for (uint32_t n = m_selectedWidgets->count(); n > 0 && m_selectedWidgets->count() > 0; --n) {
        auto* widget = static_cast<Widget*>(m_selectedWidgets->objectAtIndex(0));
        // The list may hold the last reference, and the widget leaves it before its callback so
        // that a nested end cannot deliver to it twice.
        widget->retain();
        m_selectedWidgets->removeObjectAtIndex(0);
        widget->onTouchEnded(touch);
        widget->release();
    }
}

void TouchGroup::onTouchCancelled(KTTouch* touch, KTEvent* event) {
    (void)event;
    for (uint32_t n = m_selectedWidgets->count(); n > 0 && m_selectedWidgets->count() > 0; --n) {
        auto* widget = static_cast<Widget*>(m_selectedWidgets->objectAtIndex(0));
        widget->retain();
        m_selectedWidgets->removeObjectAtIndex(0);
        widget->onTouchCancelled(touch);
        widget->release();
    }
}

Widget* findChildByRelativeName(Widget* panel, const char* name) {
    if (!panel || !name) return nullptr;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(panel->getChildren(), object) {
        auto* child = static_cast<Widget*>(object);
        auto* parameter =
            dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter(kLayoutParameterRelative));
        if (parameter && std::strcmp(parameter->getRelativeName(), name) == 0) return child;
    }
    return nullptr;
}

Widget* findWidgetByActionTag(Widget* root, int tag) {
    if (!root) return nullptr;
    // Widgets start with action tag 0, so a search for 0 stops at the first untagged one, often
    // the root itself.
    if (root->getActionTag() == tag) return root;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(root->getChildren(), object) {
        if (Widget* found = findWidgetByActionTag(static_cast<Widget*>(object), tag)) return found;
    }
    return nullptr;
}

}  // namespace kite::ui
