/*
 * Builds styled widgets for developer screens and records what happens to them. EventRecorder
 * walks a widget tree once and registers itself on every widget it meets; each callback turns its
 * event into short text and passes it to record(), which hands it to EventLog and counts it.
 * EventLog keeps two views of the same entries: the full history as one string, and a short list
 * of recent lines that it shows in a label if it has one.
 */
#include "game/dev/DevLayoutKit.h"

#include "base/KTLog.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LoadingBar.h"

using namespace kite;
using namespace kite::ui;

namespace devlayout {

Label* label(const char* name, const char* text, int size, const KTColor3B& colour) {
    Label* label = Label::create();
    label->setName(name);
    label->setFontName(kFont);
    label->setFontSize(size);
    label->setText(text);
    label->setColor(colour);
    return label;
}

Layout* colouredPanel(const KTSize& size, const KTColor3B& colour) {
    Layout* panel = Layout::create();
    panel->setSize(size);
    panel->setBackGroundColorType(kLayoutColorSolid);
    panel->setBackGroundColor(colour);
    return panel;
}

Button* button(const std::string& name, const std::string& title, float titleSize) {
    Button* button = Button::create();
    button->setName(name.c_str());
    button->loadTextures("ui_button.png", "ui_button_pressed.png", "ui_button_disabled.png");
    button->setTitleFontName(kFont);
    button->setTitleFontSize(titleSize);
    button->setTitleText(title.c_str());
    return button;
}

void EventLog::add(const std::string& name, const std::string& event, bool replaceLast) {
    const std::string entry = name + ":" + event;
    engineLog("developer screen: %s", entry.c_str());
    if (!m_all.empty()) m_all += " ";
    m_all += entry;
    // The prefix test includes the colon, so "bar" does not match "bar2:...". With "slider:40%" as
    // the last line, "slider:41%" overwrites it; had another widget reported in between, a new
    // line would start. The full history keeps both entries.
    if (replaceLast && !m_recent.empty() && m_recent.back().rfind(name + ":", 0) == 0) {
        m_recent.back() = entry;
    } else {
        m_recent.push_back(entry);
    }
    while (m_recent.size() > m_lines) m_recent.pop_front();
    // Without a label the entries are still collected; only the display is skipped.
    if (!m_label) return;
    std::string text;
    for (const std::string& line : m_recent) text += (text.empty() ? "" : "\n") + line;
    m_label->setText(text.c_str());
}

// Searches depth first and tests a widget before its children, so the first match in that order
// wins when names repeat. The name must not be null, and null is returned when nothing matches.
Widget* findWidget(Widget* root, const char* name) {
    if (!root) return nullptr;
    if (std::string(root->getName()) == name) return root;
    KTArray* children = root->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        if (Widget* found = findWidget(static_cast<Widget*>(children->objectAtIndex(i)), name)) return found;
    }
    return nullptr;
}

// Counter and bar may be null, since each use checks first. They are stored before the walk so
// that they are in place for the first event. Widgets added to the tree afterwards are not heard.
void EventRecorder::listenTo(Widget* root, LabelAtlas* counter, LoadingBar* bar) {
    m_counter = counter;
    m_bar = bar;
    listenToWidget(root);
}

void EventRecorder::listenToWidget(Widget* widget) {
    // The first matching type wins, so a widget gets at most one specialised listener. ListView
    // and PageView are tested before ScrollView so that they report selections and pages even if
    // they also count as scroll views.
    if (auto* box = dynamic_cast<CheckBox*>(widget)) {
        box->addEventListenerCheckBox(this, checkboxselectedeventselector(EventRecorder::onCheck));
    } else if (auto* list = dynamic_cast<ListView*>(widget)) {
        list->addEventListenerListView(this, listvieweventselector(EventRecorder::onList));
    } else if (auto* pages = dynamic_cast<PageView*>(widget)) {
        pages->addEventListenerPageView(this, pagevieweventselector(EventRecorder::onPage));
    } else if (auto* scroll = dynamic_cast<ScrollView*>(widget)) {
        scroll->addEventListenerScrollView(this, scrollvieweventselector(EventRecorder::onScroll));
    } else if (auto* slider = dynamic_cast<Slider*>(widget)) {
        slider->addEventListenerSlider(this, sliderpercentchangedselector(EventRecorder::onSlider));
    } else if (auto* field = dynamic_cast<TextField*>(widget)) {
        field->addEventListenerTextField(this, textfieldeventselector(EventRecorder::onText));
    }
    // Comes on top of the specialised listener, so one click on a check box can log touch entries
    // as well as its new state.
    widget->addTouchEventListener(this, toucheventselector(EventRecorder::onTouch));
    KTArray* children = widget->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) listenToWidget(static_cast<Widget*>(children->objectAtIndex(i)));
}

void EventRecorder::onTouch(KTObject* sender, TouchEventType type) {
    static const char* const names[4] = {"began", "moved", "ended", "canceled"};
    const int index = static_cast<int>(type);
    record(sender, index >= 0 && index < 4 ? names[index] : "?");
}

void EventRecorder::onCheck(KTObject* sender, CheckBoxEventType type) {
    record(sender, type == kCheckBoxSelected ? "selected" : "unselected");
}

void EventRecorder::onScroll(KTObject* sender, ScrollViewEventType type) {
    static const char* const names[9] = {"top",         "bottom",        "left",        "right",       "scrolling",
                                         "bounced top", "bounced bottom", "bounced left", "bounced right"};
    // Plain scrolling steps are dropped, as they would push the other entries out of the recent
    // lines; the range check guards the name table.
    if (type != kScrolling && type >= 0 && type < 9) record(sender, names[type]);
}

void EventRecorder::onList(KTObject* sender, ListViewEventType type) {
    // The cast relies on listenToWidget() registering this callback on ListView objects only.
    auto* list = static_cast<ListView*>(sender);
    record(sender, std::string(type == kListViewOnSelectedItemStart ? "selecting " : "selected ") +
                       std::to_string(list->getCurSelectedIndex()));
}

void EventRecorder::onPage(KTObject* sender, PageViewEventType type) {
    (void)type;
    // The page index counts from 0, so the first page is logged as "page 1".
    record(sender, "page " + std::to_string(static_cast<PageView*>(sender)->getCurPageIndex() + 1));
}

void EventRecorder::onSlider(KTObject* sender, SliderEventType type) {
    (void)type;
    const int percent = static_cast<Slider*>(sender)->getPercent();
    if (m_bar) m_bar->setPercent(percent);
    // The trailing percent sign is what makes record() treat this as a step of a drag.
    record(sender, std::to_string(percent) + "%");
}

void EventRecorder::onText(KTObject* sender, TextFieldEventType type) {
    static const char* const names[4] = {"attached", "detached", "inserted", "deleted"};
    const int index = static_cast<int>(type);
    // The closing quote ends the entry, so typed text such as 50% is not mistaken for a slider
    // step.
    record(sender, std::string(index >= 0 && index < 4 ? names[index] : "?") + " \"" +
                       static_cast<TextField*>(sender)->getStringValue() + "\"");
}

void EventRecorder::record(KTObject* sender, const std::string& event) {
    // A drag reports every step: those entries take one line per widget.
    const bool stepwise = event == "moved" || (!event.empty() && event.back() == '%');
    m_log.add(static_cast<Widget*>(sender)->getName(), event, stepwise);
    // Counts every event, including those that only overwrote a recent line, so the counter can
    // run ahead of the lines shown.
    ++m_events;
    if (m_counter) m_counter->setStringValue(std::to_string(m_events).c_str());
}

}  // namespace devlayout
