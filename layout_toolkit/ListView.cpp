/*
 * Keeps the list's items in an array of their own and turns the list-wide gravity and gap into a
 * linear parameter on each item. Adding an item, changing the gravity or gap, or resizing the list
 * only sets a dirty flag; sortChildren later runs refreshView once for all of these. Touches are
 * traced from the touched widget up to its item, whose index is stored before the listener is
 * called. init must succeed first, because it creates the array the other methods use.
 */
#include "layout_toolkit/ListView.h"

namespace kite::ui {

ListView::ListView() = default;

ListView::~ListView() {
    // The array is still null when init never ran or failed in the base class.
    if (m_items) {
        m_items->removeAllObjects();
        m_items->release();
    }
    KT_SAFE_RELEASE(m_model);
}

bool ListView::init() {
    if (!ScrollView::init()) return false;
    m_items = new KTArray(4);
    setLayoutType(kLayoutLinearVertical);
    return true;
}

void ListView::pushBackCustomItem(Widget* item) {
    if (!item) return;
    // The item joins the array before its parameter is set, because the first-item test reads
    // index 0; in the other order, the first item would get a leading gap.
    m_items->addObject(item);
    applyItemLayoutParameter(item);
    addChild(item);
    m_refreshViewDirty = true;
}

void ListView::setGravity(int gravity) {
    if (gravity == m_gravity) return;
    m_gravity = gravity;
    m_refreshViewDirty = true;
}

void ListView::setItemsMargin(float margin) {
    if (margin == m_itemsMargin) return;
    m_itemsMargin = margin;
    m_refreshViewDirty = true;
}

void ListView::setItemModel(Widget* model) {
    if (!model) return;
    // Retaining before releasing keeps the model alive when the same one is set again.
    model->retain();
    KT_SAFE_RELEASE(m_model);
    m_model = model;
}

void ListView::setDirection(int direction) {
    if (direction == kScrollDirVertical) {
        setLayoutType(kLayoutLinearVertical);
    } else if (direction == kScrollDirHorizontal) {
        setLayoutType(kLayoutLinearHorizontal);
    } else {
        // Leaving here keeps the layout type and the scroll direction in step when the value is
        // unknown.
        return;
    }
    ScrollView::setDirection(direction);
}

void ListView::addEventListenerListView(KTObject* target, ListViewEventSelector selector) {
    m_listViewEventTarget = target;
    m_listViewEventSelector = selector;
}

void ListView::applyItemLayoutParameter(Widget* item) {
    if (!item) return;
    const bool vertical = m_direction == kScrollDirVertical;
    if (!vertical && m_direction != kScrollDirHorizontal) return;
    const bool first = m_items->count() > 0 && m_items->objectAtIndex(0) == item;
    LayoutMargin margin;
    // The gap is a leading margin, top or left, on every item but the first, so none appears
    // before the first or after the last.
    if (!first) margin = vertical ? LayoutMargin(0, m_itemsMargin, 0, 0) : LayoutMargin(m_itemsMargin, 0, 0, 0);
    // Stays -1 when the list's gravity belongs to the other axis, such as top in a vertical list;
    // the parameter then keeps the gravity it had.
    int gravity = -1;
    if (vertical) {
        if (m_gravity == kListViewGravityLeft) gravity = kLinearGravityLeft;
        if (m_gravity == kListViewGravityRight) gravity = kLinearGravityRight;
        if (m_gravity == kListViewGravityCenterHorizontal) gravity = kLinearGravityCenterHorizontal;
    } else {
        if (m_gravity == kListViewGravityTop) gravity = kLinearGravityTop;
        if (m_gravity == kListViewGravityBottom) gravity = kLinearGravityBottom;
        if (m_gravity == kListViewGravityCenterVertical) gravity = kLinearGravityCenterVertical;
    }
    // An existing linear parameter is reused, but its whole margin is overwritten, including one
    // set by the caller.
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(item->getLayoutParameter(kLayoutParameterLinear));
    if (!parameter) {
        parameter = LinearLayoutParameter::create();
        item->setLayoutParameter(parameter);
    }
    parameter->setMargin(margin);
    if (gravity >= 0) parameter->setGravity(gravity);
}

void ListView::refreshView() {
    const uint32_t count = m_items->count();
    float total = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        auto* item = static_cast<Widget*>(m_items->objectAtIndex(i));
        item->setZOrder(static_cast<int>(i));
        applyItemLayoutParameter(item);
        total += m_direction == kScrollDirVertical ? item->getSize().height : item->getSize().width;
    }
    // Three items 50 high with a margin of 10 give 150 + 20 = 170. The zero check matters because
    // count is unsigned and count - 1 would wrap to a huge number.
    const float gaps = count > 0 ? m_itemsMargin * static_cast<float>(count - 1) : 0.0f;
    if (m_direction == kScrollDirVertical) {
        setInnerContainerSize(KTSize(m_size.width, total + gaps));
    } else if (m_direction == kScrollDirHorizontal) {
        setInnerContainerSize(KTSize(total + gaps, m_size.height));
    }
}

void ListView::sortChildren() {
    ScrollView::sortChildren();
    if (!m_refreshViewDirty) return;
    refreshView();
    // Cleared only after refreshView, so a request raised during it does not cause a second pass.
    m_refreshViewDirty = false;
}

void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    // The inner container takes its size across the list from m_size, so a resize makes it stale.
    m_refreshViewDirty = true;
}

void ListView::onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) {
    ScrollView::onChildTouch(eventKind, sender, worldPoint);
    if (eventKind == 1) return;
    // Climbs from a nested widget to the ancestor directly inside the inner container; a sender
    // outside it ends at null and leaves the selection alone.
    Widget* item = sender;
    while (item && item->getParent() != m_innerContainer) item = item->getWidgetParent();
    if (!item) return;
    // A widget of the content that is not one of the items is no selection.
    const uint32_t index = m_items->indexOfObject(item);
    m_curSelectedIndex = index < m_items->count() ? static_cast<int>(index) : -1;
    // The index is already updated here, with or without a listener, so a callback can read it and
    // must expect -1.
    if (!m_listViewEventTarget || !m_listViewEventSelector) return;
    if (eventKind == 0) {
        (m_listViewEventTarget->*m_listViewEventSelector)(this, kListViewOnSelectedItemStart);
    } else if (eventKind == 2 || eventKind == 3) {
        (m_listViewEventTarget->*m_listViewEventSelector)(this, kListViewOnSelectedItemEnd);
    }
}

Widget* ListView::createCloneInstance() { return ListView::create(); }

void ListView::copySpecialProperties(Widget* model) {
    auto* view = dynamic_cast<ListView*>(model);
    if (!view) return;
    ScrollView::copySpecialProperties(model);
    // The clone shares the item model and holds its own reference to it.
    setItemModel(view->m_model);
    setItemsMargin(view->m_itemsMargin);
    setGravity(view->m_gravity);
}

void ListView::copyClonedWidgetChildren(Widget* model) {
    auto* view = dynamic_cast<ListView*>(model);
    if (!view) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(view->m_items, object) {
        // Going through pushBackCustomItem fills the clone's item array as well as its children,
        // so indexes match the source list as long as each item clones.
        if (Widget* copy = static_cast<Widget*>(object)->clone()) pushBackCustomItem(copy);
    }
}

}  // namespace kite::ui
