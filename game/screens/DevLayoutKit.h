#pragma once
// What the layout toolkit's developer screens share: widget builders in the screens' font and
// the on-screen event log.

#include <deque>
#include <string>

#include "base/KTTypes.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/Layout.h"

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

}  // namespace devlayout
