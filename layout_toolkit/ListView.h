#pragma once
// ListView: a scroll view whose items are placed one after another by a linear layout of the
// inner container, vertically or horizontally, with a gap between them and a gravity across
// the list; the inner container grows to fit them. Touches on an item (or on a widget inside
// one) report 0 when they start and 1 when they end or are cancelled, with the item's index as
// the current selected index. The items are placed at the next drawn frame.

#include <string>

#include "layout_toolkit/ScrollView.h"

namespace kite::ui {

enum ListViewGravity : int {
    kListViewGravityLeft = 0,
    kListViewGravityRight = 1,
    kListViewGravityCenterHorizontal = 2,
    kListViewGravityTop = 3,
    kListViewGravityBottom = 4,
    kListViewGravityCenterVertical = 5,
};

enum ListViewEventType : int { kListViewOnSelectedItemStart = 0, kListViewOnSelectedItemEnd = 1 };

// The list view listener's member callback: (sender, event type).
typedef void (KTObject::*ListViewEventSelector)(KTObject*, ListViewEventType);

class ListView : public ScrollView {
public:
    ListView();
    ~ListView() override;
    KT_CREATE_FUNC(ListView)
    bool init() override;
    std::string getDescription() const override { return "ListView"; }

    // Appends the item (null is ignored) and places it at the next frame.
    void pushBackCustomItem(Widget* item);
    KTArray* getItems() const { return m_items; }
    void setGravity(int gravity);
    int getGravity() const { return m_gravity; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return m_itemsMargin; }
    // Retained; null is ignored. Kept for the list's users.
    void setItemModel(Widget* model);
    Widget* getItemModel() const { return m_model; }
    // 1 vertical, 2 horizontal; other values change nothing.
    void setDirection(int direction) override;
    // `target` (not retained) receives `selector` (sender, event); both must be set.
    void addEventListenerListView(KTObject* target, ListViewEventSelector selector);
    int getCurSelectedIndex() const { return m_curSelectedIndex; }
    // Sizes the inner container to the items and gives each its parameter.
    void refreshView();

    void sortChildren() override;

protected:
    void onSizeChanged() override;
    void onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

private:
    void applyItemLayoutParameter(Widget* item);

    Widget* m_model = nullptr;  // retained
    int m_gravity = kListViewGravityCenterHorizontal;
    float m_itemsMargin = 0.0f;
    KTObject* m_listViewEventTarget = nullptr;  // not retained
    ListViewEventSelector m_listViewEventSelector = nullptr;
    int m_curSelectedIndex = 0;
    bool m_refreshViewDirty = true;
    KTArray* m_items = nullptr;  // retained
};

}  // namespace kite::ui

#define listvieweventselector(SELECTOR) static_cast<kite::ui::ListViewEventSelector>(&SELECTOR)
