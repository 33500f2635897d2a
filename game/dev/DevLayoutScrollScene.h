#pragma once
// Developer screen of the layout toolkit's scrolling and input widgets
// (`tonvale --scene layout-scroll`): a scroll view of 30 buttons (bouncing), a list view of
// labelled rows, a page view of three pages, a slider driving a loading bar, a text field
// with a length limit, and a button that plays an action timeline (read from a small
// "animation" section of the screen's own) on an image. Every widget event is logged (and the
// last few are shown).

#include <string>

#include "game/dev/DevLayoutKit.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"
#include "layout_toolkit/TouchGroup.h"
#include "scene/KTLayer.h"

namespace kite::ui {
class Label;
class ImageView;
class LoadingBar;
}  // namespace kite::ui

class DevLayoutScrollLayer : public kite::KTLayerColor {
public:
    KT_CREATE_FUNC(DevLayoutScrollLayer)
    bool init() override;
    static void openAtNextFrame();
    // The timeline is read on the stage and dropped when the screen's widgets leave it.
    void onEnter() override;
    void onExit() override;

    void onPlayTimeline(kite::KTObject* sender, kite::ui::TouchEventType type);

    // The name the timeline is stored under, and its action.
    static constexpr const char* kTimelineFile = "dev/layout-scroll.json";
    static constexpr const char* kTimelineAction = "show";

    kite::ui::TouchGroup* group() const { return m_group; }
    kite::ui::Slider* slider() const { return m_slider; }
    kite::ui::LoadingBar* bar() const { return m_bar; }
    kite::ui::TextField* field() const { return m_field; }
    kite::ui::ScrollView* scroll() const { return m_scroll; }
    kite::ui::PageView* pages() const { return m_pages; }
    kite::ui::Button* timelineButton() const { return m_timelineButton; }
    kite::ui::ImageView* timelineActor() const { return m_actor; }
    // Every event so far, one "name:event" entry each, space separated.
    const std::string& eventLog() const { return m_recorder->log().all(); }

private:
    ~DevLayoutScrollLayer() override;
    void addTimeline();

    kite::ui::TouchGroup* m_group = nullptr;
    kite::ui::Slider* m_slider = nullptr;
    kite::ui::LoadingBar* m_bar = nullptr;
    kite::ui::TextField* m_field = nullptr;
    kite::ui::ScrollView* m_scroll = nullptr;
    kite::ui::PageView* m_pages = nullptr;
    kite::ui::Button* m_timelineButton = nullptr;
    kite::ui::ImageView* m_actor = nullptr;
    devlayout::EventRecorder* m_recorder = nullptr;  // retained
};
