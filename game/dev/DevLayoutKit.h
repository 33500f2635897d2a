#pragma once
// What the layout toolkit's developer screens share: widget builders in the screens' font and
// the on-screen event log.

#include <deque>
#include <string>

#include "base/KTTypes.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"

namespace kite::ui {
class LabelAtlas;
class LoadingBar;
}  // namespace kite::ui

namespace devlayout {

// The screens' font.
constexpr const char* kFont = "SourceSansPro-Bold.ttf";

// A label in the screens' font.
kite::ui::Label* label(const char* name, const char* text, int size, const kite::KTColor3B& colour = kite::ktWHITE);
// A panel filled with one colour.
kite::ui::Layout* colouredPanel(const kite::KTSize& size, const kite::KTColor3B& colour);
// A button of the generated button faces with a title.
kite::ui::Button* button(const std::string& name, const std::string& title, float titleSize);

// Every event of a screen: kept whole, logged, and the last few shown on a label.
class EventLog {
public:
    // The label that shows the last `lines` entries (not retained: a widget of the screen).
    void showOn(kite::ui::Label* label, size_t lines) {
        m_label = label;
        m_lines = lines;
    }
    // Adds "name:event"; with `replaceLast`, an entry of the same name as the last shown one
    // takes its line (for events that come on every step of a drag).
    void add(const std::string& name, const std::string& event, bool replaceLast = false);
    const std::string& all() const { return m_all; }

private:
    kite::ui::Label* m_label = nullptr;
    size_t m_lines = 6;
    std::deque<std::string> m_recent;
    std::string m_all;
};

// Listens to every widget of a tree by its class (touches, check boxes, scrolling, list
// selection, page turns, slider steps, text input) and writes each event into its log.
class EventRecorder : public kite::KTObject {
public:
    // counter: shows the number of events; bar: follows the slider (neither retained: widgets
    // of the tree, each may be null).
    void listenTo(kite::ui::Widget* root, kite::ui::LabelAtlas* counter, kite::ui::LoadingBar* bar);
    EventLog& log() { return m_log; }
    const EventLog& log() const { return m_log; }

    void onTouch(kite::KTObject* sender, kite::ui::TouchEventType type);
    void onCheck(kite::KTObject* sender, kite::ui::CheckBoxEventType type);
    void onScroll(kite::KTObject* sender, kite::ui::ScrollViewEventType type);
    void onList(kite::KTObject* sender, kite::ui::ListViewEventType type);
    void onPage(kite::KTObject* sender, kite::ui::PageViewEventType type);
    void onSlider(kite::KTObject* sender, kite::ui::SliderEventType type);
    void onText(kite::KTObject* sender, kite::ui::TextFieldEventType type);
    // Logs "<sender's name>:<event>" and counts it.
    void record(kite::KTObject* sender, const std::string& event);

private:
    void listenToWidget(kite::ui::Widget* widget);

    EventLog m_log;
    kite::ui::LabelAtlas* m_counter = nullptr;  // not retained
    kite::ui::LoadingBar* m_bar = nullptr;      // not retained
    int m_events = 0;
};

// The widget of that name anywhere under the root (the root included); null when none.
kite::ui::Widget* findWidget(kite::ui::Widget* root, const char* name);

}  // namespace devlayout
