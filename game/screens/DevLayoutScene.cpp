/*
 * Lays out a tree of toolkit widgets from top to bottom in init and wires their events to one log.
 * Touches come in through onTouch and check box changes through onCheck; both turn into
 * "name:event" text that record passes to the event log and counts on the digit label. Widget
 * names therefore serve as the log's identifiers and as the keys for widget(). The counter and the
 * log label are created before any event can be delivered, and record relies on the counter being
 * there.
 */
#include "game/screens/DevLayoutScene.h"

#include <functional>
#include <string>

#include "base/KTLog.h"
#include "game/screens/DevLayoutKit.h"
#include "game/screens/DevScreen.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/LayoutParameter.h"
#include "scene/KTDirector.h"

using namespace kite;
using namespace kite::ui;

namespace {

// Indexed by the numeric value of TouchEventType, so the order must follow that enumeration.
constexpr const char* kTouchNames[4] = {"began", "moved", "ended", "canceled"};

using devlayout::colouredPanel;
using devlayout::label;

Button* button(const char* name, const char* title, bool scale9) {
    Button* button = devlayout::button(name, title, 26);
    if (scale9) {
        button->setScale9Enabled(true);
        // The stretchable middle runs from 16 to 104 across and from 16 to 32 along the other
        // axis. The borders around it keep their size when the face is drawn at 240 by 64.
        button->setCapInsets(KTRect(16, 16, 88, 16));
        button->setSize(KTSize(240, 64));
    }
    return button;
}

CheckBox* checkBox(const char* name) {
    CheckBox* box = CheckBox::create();
    box->setName(name);
    box->loadTextures("ui_check_box.png", "ui_check_box_pressed.png", "ui_check_cross.png",
                      "ui_check_box_disabled.png", "ui_check_cross_disabled.png");
    return box;
}

// `name` is the widget's name within the layout and is separate from its widget name: the button
// called "centre button" is "centre" here. An empty `to` places the widget against the panel
// itself, otherwise against the sibling registered under that layout name.
void placeRelative(Widget* widget, int align, const char* name, const char* to, const LayoutMargin& margin = {}) {
    RelativeLayoutParameter* parameter = RelativeLayoutParameter::create();
    parameter->setAlign(align);
    parameter->setRelativeName(name);
    parameter->setRelativeToWidgetName(to);
    parameter->setMargin(margin);
    widget->setLayoutParameter(parameter);
}

}  // namespace

void DevLayoutLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevLayoutLayer::init() {
    if (!initWithColor(KTColor4B{24, 26, 34, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    m_group = TouchGroup::create();
    if (!m_group) return false;
    addChild(m_group);
    // A cursor that moves down the screen; each block subtracts its height and a gap. At a window
    // height of 960 it takes the values 920, 880, 590, 330 and 230, and the log label hangs from
    // the last one.
    float top = win.height - 40;

    Label* title = label("title", "layout toolkit widgets: click, drag off, toggle", 28);
    title->setPosition(KTPoint(win.width / 2, top));
    m_group->addWidget(title);
    top -= 40;

    // A stencil-clipped panel with a relative layout: a heading at the top, a button at the
    // centre, a label right of it, one below it, and a striped block in the bottom right
    // corner that reaches out of the panel (cut by the clip).
    Layout* relative = colouredPanel(KTSize(560, 260), KTColor3B{45, 60, 90});
    relative->setName("relative panel");
    // Panels are placed by their lower left corner, hence the height of 260 taken off top. In a
    // window 640 wide, x is 40.
    relative->setPosition(KTPoint((win.width - 560) / 2, top - 260));
    relative->setClippingEnabled(true);
    relative->setLayoutType(kLayoutRelative);
    Label* heading = label("heading", "relative layout, clipped by stencil", 24);
    placeRelative(heading, 2, "heading", "", LayoutMargin(0, 10, 0, 0));
    relative->addChild(heading);
    Button* centre = button("centre button", "Centre", false);
    placeRelative(centre, 5, "centre", "");
    relative->addChild(centre);
    Label* right = label("right label", "right of it", 22, KTColor3B{255, 220, 120});
    placeRelative(right, 17, "right", "centre", LayoutMargin(14, 0, 0, 0));
    relative->addChild(right);
    Label* below = label("below label", "below it (touch scale)", 22, KTColor3B{150, 230, 160});
    // The label is made touchable explicitly, so it reports events and shows the touch scale its
    // text announces.
    below->setTouchEnabled(true);
    below->setTouchScaleEnabled(true);
    placeRelative(below, 20, "below", "centre", LayoutMargin(0, 12, 0, 0));
    relative->addChild(below);
    Layout* corner = colouredPanel(KTSize(160, 120), KTColor3B{200, 90, 60});
    corner->setName("corner block");
    corner->setTouchEnabled(true);
    // The negative right and bottom margins push the block outwards: of its 160 by 120 units, 60
    // in width and 50 in height lie beyond the panel, leaving 100 by 70 visible.
    placeRelative(corner, 9, "corner", "", LayoutMargin(0, 0, -60, -50));
    relative->addChild(corner);
    m_group->addWidget(relative);
    top -= 290;

    // A column of buttons: plain, nine-slice stretched, and disabled.
    Layout* column = Layout::create();
    column->setName("button column");
    column->setSize(KTSize(260, 230));
    column->setPosition(KTPoint(40, top - 230));
    column->setLayoutType(kLayoutLinearVertical);
    const struct {
        const char* name;
        const char* title;
        bool scale9;
    } buttons[] = {{"button one", "One", false}, {"nine-slice button", "Nine-slice", true}, {"disabled button", "Disabled", false}};
    for (const auto& b : buttons) {
        Button* item = button(b.name, b.title, b.scale9);
        auto* parameter = LinearLayoutParameter::create();
        parameter->setGravity(kLinearGravityCenterHorizontal);
        parameter->setMargin(LayoutMargin(0, 8, 0, 8));
        item->setLayoutParameter(parameter);
        column->addChild(item);
    }
    if (Widget* disabled = column->getChildByName("disabled button")) {
        // Two independent switches: the first selects the disabled face, the second stops the
        // input. Either one alone would leave a button that looks or acts enabled.
        disabled->setBright(false);
        disabled->setTouchEnabled(false);
    }
    m_group->addWidget(column);

    // Labels in the three fonts.
    Label* system = label("system label", "system font", 30);
    system->setPosition(KTPoint(460, top - 30));
    m_group->addWidget(system);
    m_counter = LabelAtlas::create();
    m_counter->setName("event counter");
    // The picture is a strip of cells, 24 by 32 each, that starts with the character "0". The
    // digit 7 is thus cut out at x = 7 * 24 = 168.
    m_counter->setProperties("0", "ui_digits.png", 24, 32, "0");
    m_counter->setPosition(KTPoint(460, top - 90));
    m_group->addWidget(m_counter);
    LabelBMFont* bitmap = LabelBMFont::create();
    bitmap->setName("bitmap label");
    bitmap->setText("123");
    bitmap->setFntFile("score_font.fnt");
    bitmap->setScale(0.6f);
    bitmap->setPosition(KTPoint(460, top - 170));
    m_group->addWidget(bitmap);
    top -= 260;

    // Check boxes in a row panel clipped by scissor: the last one is half cut off.
    Layout* row = colouredPanel(KTSize(300, 70), KTColor3B{60, 45, 80});
    row->setName("check box row");
    row->setPosition(KTPoint(40, top - 70));
    // Chosen before clipping is switched on, so this row uses a scissor rectangle where the
    // relative panel uses the stencil.
    row->setClippingType(kLayoutClippingScissor);
    row->setClippingEnabled(true);
    row->setLayoutType(kLayoutLinearHorizontal);
    for (const char* name : {"check one", "check two", "check disabled", "check cut"}) {
        CheckBox* box = checkBox(name);
        auto* parameter = LinearLayoutParameter::create();
        parameter->setGravity(kLinearGravityCenterVertical);
        parameter->setMargin(LayoutMargin(20, 0, 28, 0));
        box->setLayoutParameter(parameter);
        // A check box has two listeners, so one tap can log its touch phases as well as "selected"
        // or "unselected".
        box->addTouchEventListener(this, toucheventselector(DevLayoutLayer::onTouch));
        box->addEventListenerCheckBox(this, checkboxselectedeventselector(DevLayoutLayer::onCheck));
        row->addChild(box);
    }
    if (auto* disabled = static_cast<CheckBox*>(row->getChildByName("check disabled"))) {
        disabled->setSelectedState(true);
        disabled->setBright(false);
        disabled->setTouchEnabled(false);
    }
    // Starts selected, so its first tap exercises the change to unselected.
    static_cast<CheckBox*>(row->getChildByName("check two"))->setSelectedState(true);
    m_group->addWidget(row);
    top -= 100;

    Label* logLabel = label("event log", "events appear here", 22, KTColor3B{200, 200, 210});
    logLabel->setAnchorPoint(KTPoint(0, 1));
    logLabel->setPosition(KTPoint(40, top));
    m_group->addWidget(logLabel);
    m_log.showOn(logLabel, 6);

    // Every other widget reports its touches too.
    std::function<void(Widget*)> listen = [&](Widget* widget) {
        // The check boxes got their touch listener in the row loop above and are left out here.
        // The function captures itself by reference in order to recurse, which works because it is
        // called only while init is running.
        if (!dynamic_cast<CheckBox*>(widget)) widget->addTouchEventListener(this, toucheventselector(DevLayoutLayer::onTouch));
        KTArray* children = widget->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) listen(static_cast<Widget*>(children->objectAtIndex(i)));
    };
    // Must come after the last addWidget: a widget added later would not be reached and would
    // report no touches.
    listen(m_group->getRootWidget());
    return true;
}

Widget* DevLayoutLayer::widget(const char* name) const {
    std::function<Widget*(Widget*)> find = [&](Widget* widget) -> Widget* {
        // The search goes depth first, parent before children, and the first match wins. With
        // duplicate names the later widget can't be reached this way. Comparing as std::string
        // compares the text and not the pointers.
        if (std::string(widget->getName()) == name) return widget;
        KTArray* children = widget->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (Widget* found = find(static_cast<Widget*>(children->objectAtIndex(i)))) return found;
        }
        return nullptr;
    };
    return find(m_group->getRootWidget());
}

void DevLayoutLayer::onTouch(KTObject* sender, TouchEventType type) {
    auto* widget = static_cast<Widget*>(sender);
    const int index = static_cast<int>(type);
    // A value outside the table is logged as "?" and does not read past its four entries.
    record(std::string(widget->getName()) + ":" + (index >= 0 && index < 4 ? kTouchNames[index] : "?"));
}

void DevLayoutLayer::onCheck(KTObject* sender, CheckBoxEventType type) {
    auto* widget = static_cast<Widget*>(sender);
    record(std::string(widget->getName()) + ":" + (type == kCheckBoxSelected ? "selected" : "unselected"));
}

void DevLayoutLayer::record(const std::string& entry) {
    // Splits at the first colon, and the log joins the halves again. A widget name must therefore
    // contain no colon, or its tail would be counted as part of the event.
    const size_t colon = entry.find(':');
    // replaceLast stays false, so each "moved" of a drag takes a line of its own and soon pushes
    // older entries off the label.
    m_log.add(entry.substr(0, colon), entry.substr(colon + 1));
    ++m_eventCount;
    m_counter->setStringValue(std::to_string(m_eventCount).c_str());
}
