#pragma once
// Support for the widget tests: the GL fixture, a listener that writes every event it hears
// into one string, and small widget builders.

#include <string>

#include "extensions/ExtensionTestSupport.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/TouchGroup.h"
#include "layout_toolkit/Widget.h"

namespace kite::test {

using ui::Layout;
using ui::TouchGroup;
using ui::Widget;

// Records "<name>:<event>" (or only the event when `withNames` is off), space separated.
class EventLog : public KTObject {
public:
    explicit EventLog(bool withNames = false) : m_withNames(withNames) {}
    void onTouch(KTObject* sender, ui::TouchEventType type) { add(sender, static_cast<int>(type)); }
    void onEvent(KTObject* sender, int type) { add(sender, type); }
    void listenTo(Widget* widget) { widget->addTouchEventListener(this, toucheventselector(EventLog::onTouch)); }
    std::string text;

private:
    void add(KTObject* sender, int type) {
        if (!text.empty()) text += " ";
        if (m_withNames) text += std::string(static_cast<Widget*>(sender)->getName()) + ":";
        text += std::to_string(type);
    }
    bool m_withNames;
};

// A touch-enabled plain widget of the size, anchor (0.5, 0.5), at the position.
inline Widget* touchBox(const char* name, float x, float y, float w, float h) {
    Widget* widget = Widget::create();
    widget->setName(name);
    widget->setIgnoreSize(false);
    widget->setSize(KTSize(w, h));
    widget->setPosition(KTPoint(x, y));
    widget->setTouchEnabled(true);
    return widget;
}

// A panel of the size at the position (anchor (0, 0)), optionally with a solid colour.
inline Layout* panel(float x, float y, float w, float h) {
    Layout* layout = Layout::create();
    layout->setSize(KTSize(w, h));
    layout->setPosition(KTPoint(x, y));
    return layout;
}

inline Layout* colouredPanel(float x, float y, float w, float h, const KTColor3B& colour) {
    Layout* layout = panel(x, y, w, h);
    layout->setBackGroundColorType(ui::kLayoutColorSolid);
    layout->setBackGroundColor(colour);
    return layout;
}

class WidgetTest : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        KT_GL(ClearStencil(0));
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    }
    static void frame(KTNode* root) {
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
        root->visit();
    }
};

// With a running touch group registered at the director's touch dispatcher.
class GroupWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_group = TouchGroup::create();
        m_group->retain();
        m_group->onEnter();
    }
    void TearDown() override {
        m_group->onExit();
        m_group->release();
        WidgetTest::TearDown();
    }
    TouchGroup* m_group = nullptr;
};

}  // namespace kite::test
