#pragma once
// Developer screen of the layout toolkit (`tonvale --scene layout`): a widget tree read from the
// layout file res/dev/layout/widgets.json, or its binary twin widgets.klb, shown in a touch group
// and fitted to the window by the file's design size. The Menu key, or a click on the title,
// reads the tree again from the other form.
//
// The file holds a stencil-clipped panel with a relative layout (one child sticks out and is
// cut), a column of buttons (plain, nine-slice, tinted), labels in a system font, a character
// map and a bitmap font, an image, a bouncing scroll view of buttons, a list view, a page view
// of three pages, a slider driving a loading bar, check boxes and a text field. Every widget
// event is logged (and the last few are shown); the character map counts them.

#include <string>

#include "game/dev/DevLayoutKit.h"
#include "layout_toolkit/TouchGroup.h"
#include "scene/KTLayer.h"

namespace kite::ui {
class LabelAtlas;
}  // namespace kite::ui

class DevLayoutLayer : public kite::KTLayerColor {
public:
    static constexpr const char* kJsonFile = "dev/layout/widgets.json";
    static constexpr const char* kBinaryFile = "dev/layout/widgets.klb";

    KT_CREATE_FUNC(DevLayoutLayer)
    bool init() override;
    static void openAtNextFrame();

    // Reads the tree again from the JSON file or its binary twin; false (shown) when it fails.
    bool showForm(bool binary);
    bool isBinary() const { return m_binary; }
    void onMenuKey() override;
    void onTitle(kite::KTObject* sender, kite::ui::TouchEventType type);
    void visit() override;

    kite::ui::TouchGroup* group() const { return m_group; }
    // The widget of that name anywhere in the tree; null when none.
    kite::ui::Widget* widget(const char* name) const;
    // Every event so far, one "name:event" entry each, space separated.
    const std::string& eventLog() const { return m_recorder ? m_recorder->log().all() : m_noEvents; }

private:
    ~DevLayoutLayer() override;
    void dropTimelines();

    kite::ui::TouchGroup* m_group = nullptr;
    devlayout::EventRecorder* m_recorder = nullptr;  // retained
    bool m_binary = false;
    bool m_switchPending = false;
    std::string m_noEvents;
};
