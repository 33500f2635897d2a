/*
 * Builds preconfigured toolkit widgets and formats a screen's events into a bounded, on-screen
 * list beside an unbounded full log.
 */
#include "game/screens/DevLayoutKit.h"

#include "base/KTLog.h"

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
    // rfind from position 0 is a "starts with" test. With replaceLast, "slider:13" replaces
    // "slider:12" on the label, while m_all keeps both. The colon in the test stops "button" from
    // matching an entry of "button two".
    if (replaceLast && !m_recent.empty() && m_recent.back().rfind(name + ":", 0) == 0) {
        m_recent.back() = entry;
    } else {
        m_recent.push_back(entry);
    }
    while (m_recent.size() > m_lines) m_recent.pop_front();
    // Without a label the entries are still collected, and those kept in m_recent appear at the
    // first add after showOn.
    if (!m_label) return;
    std::string text;
    for (const std::string& line : m_recent) text += (text.empty() ? "" : "\n") + line;
    m_label->setText(text.c_str());
}

}  // namespace devlayout
