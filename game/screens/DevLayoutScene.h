#pragma once
// Developer screen of the layout toolkit's widgets (`tonvale --scene layout`): a widget tree
// built in code inside a touch group. A stencil-clipped panel places its children relative to
// itself and to each other (one of them sticks out and is cut); a column of buttons (plain,
// nine-slice, disabled); labels in a system font, a character map and a bitmap font; check
// boxes in a scissor-clipped row. Every widget event is logged (and the last few are shown).

#include <string>

#include "game/screens/DevLayoutKit.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/TouchGroup.h"
#include "scene/KTLayer.h"

namespace kite::ui {
class Label;
class LabelAtlas;
}  // namespace kite::ui

class DevLayoutLayer : public kite::KTLayerColor {
public:
    KT_CREATE_FUNC(DevLayoutLayer)
    bool init() override;
    static void openAtNextFrame();

    void onTouch(kite::KTObject* sender, kite::ui::TouchEventType type);
    void onCheck(kite::KTObject* sender, kite::ui::CheckBoxEventType type);

    kite::ui::TouchGroup* group() const { return m_group; }
    // The widget of that name anywhere in the tree; null when none.
    kite::ui::Widget* widget(const char* name) const;
    // Every event so far, one "name:event" entry each, space separated.
    const std::string& eventLog() const { return m_log.all(); }

private:
    void record(const std::string& entry);

    kite::ui::TouchGroup* m_group = nullptr;
    kite::ui::LabelAtlas* m_counter = nullptr;
    devlayout::EventLog m_log;
    int m_eventCount = 0;
};
