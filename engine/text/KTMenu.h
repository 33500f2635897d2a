#pragma once
// KTMenu: a full-screen layer whose children are menu items. It claims a touch that begins
// on an enabled, visible item, shows the item under the finger selected, and activates the
// item the finger is lifted over. It registers at priority -128, one touch at a time,
// swallowing, so it is served before layers at the default priority.

#include "scene/KTLayer.h"

namespace kite {

class KTArray;
class KTMenuItem;

class KTMenu : public KTLayerRGBA {
public:
    enum State : int { kStateWaiting = 0, kStateTrackingTouch = 1 };

    KTMenu();
    // An empty menu.
    static KTMenu* create();
    // Items ended by nullptr.
    static KTMenu* createWithItems(KTMenuItem* first, ...);
    // A KTArray of items, or null for none.
    static KTMenu* createWithArray(KTArray* items);

    bool init() override;
    bool initWithArray(KTArray* items);

    virtual bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }

    // Children centred as a row on the menu's origin, `padding` apart.
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5.0f); }
    // The first enabled, visible item under the touch, or null.
    KTMenuItem* getItemForTouch(KTTouch* touch);
    int getState() const { return m_state; }
    KTMenuItem* getSelectedItem() const { return m_selectedItem; }

    void registerWithTouchDispatcher() override;
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;

    void onExit() override;
    // Removing the selected item forgets it.
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

private:
    bool m_enabled = false;
    int m_state = kStateWaiting;
    KTMenuItem* m_selectedItem = nullptr;  // a child, not retained
};

}  // namespace kite
