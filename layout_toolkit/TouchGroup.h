#pragma once
// TouchGroup: the layer that shows widget trees and gives them touches. It owns one root
// widget (never touched itself); trees are added under it. While running it is a swallowing
// one-by-one touch delegate at its touch priority: a touch that begins on a widget is claimed
// and its moves and end go to every widget that took it; a touch no widget takes is not
// claimed and passes on to lower-priority delegates.
//
// Kept as it is meant: one selected list serves every finger, so with several fingers down
// every move reaches every selected widget and the end of any one touch ends them all.
//
// Ownership: the group retains its root and the selected widgets (until their touch ends).

#include "layout_toolkit/Widget.h"
#include "scene/KTLayer.h"

namespace kite::ui {

class Layout;

class TouchGroup : public KTLayer {
public:
    TouchGroup();
    ~TouchGroup() override;

    KT_CREATE_FUNC(TouchGroup)
    bool init() override;

    // Adds the widget under the root.
    void addWidget(Widget* widget);
    // Removes every widget under the root.
    virtual void clear();
    Widget* getRootWidget() const { return m_rootWidget; }
    // The widget under the root with that name (direct children of the root only).
    Widget* getWidgetByName(const char* name) const;
    KTArray* getSelectedWidgets() const { return m_selectedWidgets; }

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;

protected:
    // Offers the touch to the widget's children from the topmost down, then to the widget.
    bool findTouchedWidget(Widget* widget, KTTouch* touch);

private:
    Widget* m_rootWidget = nullptr;   // retained
    KTArray* m_selectedWidgets = nullptr;  // retained
};

// The first direct widget child of `panel` whose relative layout parameter carries `name` as
// its relative name; null when none (or for a null panel).
Widget* findChildByRelativeName(Widget* panel, const char* name);
// `root` when it carries the action tag, else the first match depth first; null when none.
Widget* findWidgetByActionTag(Widget* root, int tag);

}  // namespace kite::ui
