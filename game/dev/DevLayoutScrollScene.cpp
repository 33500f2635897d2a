/*
 * Builds a column of scrolling and input widgets in code, records their events, and plays a
 * keyframe timeline on an image when a button is pressed. init creates the widgets from top to
 * bottom and then lets the recorder walk the finished tree; the timeline button and its image are
 * added after that walk. onEnter parses the timeline text and registers it with the shared action
 * manager under kTimelineFile, onPlayTimeline starts it by that name, and onExit removes it again.
 * The registration is thus renewed on each entry and does not outlast the screen's time on stage.
 */
#include "game/dev/DevLayoutScrollScene.h"

#include <string>

#include "armature/JsonDictHelper.h"
#include "base/KTLog.h"
#include "game/dev/DevLayoutKit.h"
#include "game/dev/DevScreen.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/ActionObject.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/LoadingBar.h"
#include "scene/KTDirector.h"

using namespace kite;
using namespace kite::ui;

namespace {

using devlayout::colouredPanel;
using devlayout::label;

// The action tag of the image the timeline moves.
constexpr int kActorTag = 4101;

// The timeline, as a layout file's "animation" section holds it: on a grid of 0.1 s, the image
// slides right while it grows, turns half a circle and warms its colour (sine out), comes back
// with a bounce while it turns on and fades, then settles white and opaque.
constexpr const char* kTimelineJson = R"({"actionlist":[{"name":"show","loop":false,"unittime":0.1,
  "actionnodelist":[{"ActionTag":4101,"actionframelist":[
    {"frameid":0,"tweenType":0,"positionx":300,"positiony":70,"scalex":1,"scaley":1,"rotation":0,
     "opacity":255,"colorr":255,"colorg":255,"colorb":255},
    {"frameid":10,"tweenType":2,"positionx":580,"positiony":70,"scalex":1.6,"scaley":1.6,"rotation":180,
     "colorr":255,"colorg":160,"colorb":60},
    {"frameid":20,"tweenType":29,"positionx":300,"positiony":70,"rotation":360,"opacity":90,
     "colorr":90,"colorg":160,"colorb":255},
    {"frameid":25,"scalex":1,"scaley":1,"opacity":255,"colorr":255,"colorg":255,"colorb":255}]}]}]})";

}  // namespace

void DevLayoutScrollLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

DevLayoutScrollLayer::~DevLayoutScrollLayer() { KT_SAFE_RELEASE(m_recorder); }

bool DevLayoutScrollLayer::init() {
    if (!initWithColor(KTColor4B{24, 26, 34, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    m_group = TouchGroup::create();
    if (!m_group) return false;
    addChild(m_group);
    // The upper edge of the free space, lowered after each block. In a window 960 high the title
    // is at 920, the scroll and list views span 510 to 890, the pages 320 to 480, the slider is at
    // 280, the bar at 220, the field at 160, and the log starts at 120.
    float top = win.height - 40;
    Label* title = label("title", "scroll, list and page views; slider, bar, text field", 26);
    title->setPosition(KTPoint(win.width / 2, top));
    m_group->addWidget(title);
    top -= 30;

    // A bouncing scroll view of 30 buttons in a column.
    m_scroll = ScrollView::create();
    m_scroll->setName("scroll view");
    m_scroll->setSize(KTSize(270, 380));
    m_scroll->setPosition(KTPoint(30, top - 380));
    m_scroll->setBackGroundColorType(kLayoutColorSolid);
    m_scroll->setBackGroundColor(KTColor3B{40, 50, 75});
    m_scroll->setBounceEnabled(true);
    // Thirty cells of 60 make the content 1800 high in a view of 380, which leaves 1420 to scroll.
    m_scroll->setInnerContainerSize(KTSize(270, 30 * 60));
    for (int i = 0; i < 30; ++i) {
        Button* button = devlayout::button("scroll button " + std::to_string(i + 1), "Button " + std::to_string(i + 1), 22);
        // Heights count upwards from the container's bottom, so button 1 is centred at 1770 and
        // button 30 at 30. Changing the count or the cell height means changing the container size
        // as well.
        button->setPosition(KTPoint(135, 30 * 60 - 30 - 60 * i));
        m_scroll->addChild(button);
    }
    m_group->addWidget(m_scroll);

    // A list view of twelve rows.
    ListView* list = ListView::create();
    list->setName("list view");
    list->setSize(KTSize(270, 380));
    list->setPosition(KTPoint(340, top - 380));
    list->setBackGroundColorType(kLayoutColorSolid);
    list->setBackGroundColor(KTColor3B{55, 45, 70});
    // Twelve rows of 50 with eleven gaps of 6 take 666, more than the view's 380, so the list has
    // something to scroll.
    list->setItemsMargin(6);
    for (int i = 0; i < 12; ++i) {
        Layout* row = colouredPanel(KTSize(250, 50), i % 2 ? KTColor3B{90, 80, 120} : KTColor3B{110, 95, 140});
        row->setName(("row " + std::to_string(i)).c_str());
        row->setTouchEnabled(true);
        Label* text = label("row label", ("row " + std::to_string(i)).c_str(), 24);
        text->setPosition(KTPoint(125, 25));
        row->addChild(text);
        // Rows get no position here: the list arranges its items in the order they are pushed.
        list->pushBackCustomItem(row);
    }
    m_group->addWidget(list);
    top -= 410;

    // A page view of three pages.
    m_pages = PageView::create();
    m_pages->setName("page view");
    m_pages->setSize(KTSize(580, 160));
    m_pages->setPosition(KTPoint(30, top - 160));
    const KTColor3B colours[3] = {{150, 70, 60}, {60, 130, 80}, {60, 90, 160}};
    for (int i = 0; i < 3; ++i) {
        // Each page has the size of the view, so one page fills it.
        Layout* page = colouredPanel(KTSize(580, 160), colours[i]);
        page->setName(("page " + std::to_string(i + 1)).c_str());
        Label* text = label("page label", ("page " + std::to_string(i + 1) + ": drag sideways").c_str(), 30);
        text->setPosition(KTPoint(290, 80));
        page->addChild(text);
        m_pages->addPage(page);
    }
    m_group->addWidget(m_pages);
    top -= 200;

    // A slider driving a loading bar (both nine-slice from the button face).
    m_slider = Slider::create();
    m_slider->setName("slider");
    m_slider->loadBarTexture("ui_button_disabled.png");
    m_slider->loadProgressBarTexture("ui_button.png");
    m_slider->loadBallTextures("ui_check_box.png", "ui_check_box_pressed.png", "ui_check_box_disabled.png");
    m_slider->setScale9Enabled(true);
    // The middle piece, from x 16 to 104 and y 16 to 32, stretches; the borders around it keep
    // their thickness when the face is drawn 400 wide.
    m_slider->setCapInsetsBar(KTRect(16, 16, 88, 16));
    m_slider->setCapInsetsProgressBar(KTRect(16, 16, 88, 16));
    m_slider->setSize(KTSize(400, 32));
    m_slider->setPosition(KTPoint(win.width / 2, top));
    m_slider->setPercent(40);
    m_group->addWidget(m_slider);
    top -= 60;
    m_bar = LoadingBar::create();
    m_bar->setName("loading bar");
    m_bar->loadTexture("ui_button.png");
    m_bar->setScale9Enabled(true);
    m_bar->setCapInsets(KTRect(16, 16, 88, 16));
    m_bar->setSize(KTSize(400, 32));
    m_bar->setPosition(KTPoint(win.width / 2, top));
    // Matches the slider's starting 40 by hand, since the recorder that makes the bar follow the
    // slider is attached further down.
    m_bar->setPercent(40);
    m_group->addWidget(m_bar);
    top -= 60;

    // A text field of at most 12 characters.
    m_field = TextField::create();
    m_field->setName("text field");
    m_field->setFontName(devlayout::kFont);
    m_field->setFontSize(30);
    m_field->setPlaceHolder("click and type (12 characters)");
    m_field->setMaxLengthEnabled(true);
    m_field->setMaxLength(12);
    m_field->setPosition(KTPoint(win.width / 2, top));
    m_group->addWidget(m_field);
    top -= 40;

    Label* logLabel = label("event log", "events appear here", 22, KTColor3B{200, 200, 210});
    // Anchored at its upper left corner, so the label grows downwards as lines are added and its
    // first line stays below the text field.
    logLabel->setAnchorPoint(KTPoint(0, 1));
    logLabel->setPosition(KTPoint(30, top));
    m_group->addWidget(logLabel);
    // The reference from new belongs to this layer and is released in the destructor.
    m_recorder = new devlayout::EventRecorder();
    m_recorder->log().showOn(logLabel, 5);
    // Has to come after the widgets above are in the group, because the recorder listens to the
    // tree it finds now. This screen has no event counter, hence the null.
    m_recorder->listenTo(m_group->getRootWidget(), nullptr, m_bar);

    // After the recorder: the timeline button's touches come here (and go on to the recorder).
    addTimeline();
    return true;
}

// Adds the button and the image after the recorder's walk, so onPlayTimeline has to hand the
// button's touches to the recorder itself.
void DevLayoutScrollLayer::addTimeline() {
    m_timelineButton = devlayout::button("timeline button", "Play timeline", 22);
    m_timelineButton->setPosition(KTPoint(130, 70));
    m_timelineButton->addTouchEventListener(this, toucheventselector(DevLayoutScrollLayer::onPlayTimeline));
    m_group->addWidget(m_timelineButton);

    m_actor = ImageView::create();
    m_actor->setName("timeline actor");
    m_actor->loadTexture("ui_check_box.png");
    // Links the image to the timeline, whose node carries the same number as "ActionTag". Change
    // one and the other must follow.
    m_actor->setActionTag(kActorTag);
    // The same point as frame 0 of the timeline, so the image does not jump when playing starts.
    m_actor->setPosition(KTPoint(300, 70));
    m_group->addWidget(m_actor);
}

// The tree must be complete by now, as its root is passed along for the timeline to find its
// image. A parse failure is logged and leaves the screen up without a timeline.
void DevLayoutScrollLayer::onEnter() {
    KTLayerColor::onEnter();
    rapidjson::Document animation;
    if (!extension::JsonDictHelper::parse(animation, kTimelineJson, std::char_traits<char>::length(kTimelineJson))) {
        engineLog("layout-scroll screen: the timeline does not parse");
        return;
    }
    extension::ActionManager::getInstance()->initWithDictionary(kTimelineFile, animation, m_group->getRootWidget());
}

// The timeline is dropped before the base class takes the widgets off the stage.
void DevLayoutScrollLayer::onExit() {
    extension::ActionManager::getInstance()->removeActions(kTimelineFile);
    KTLayerColor::onExit();
}

// Each touch phase is recorded, but just the end of a touch plays the timeline, so holding or
// dragging does not start it.
void DevLayoutScrollLayer::onPlayTimeline(KTObject* sender, TouchEventType type) {
    m_recorder->onTouch(sender, type);
    if (type != kTouchEventEnded) return;
    extension::ActionObject* action =
        extension::ActionManager::getInstance()->playActionByName(kTimelineFile, kTimelineAction);
    // The timeline ends at frame 25 of 0.1 s, that is 2.5 s; to_string gives "2.500000" and the
    // first three characters "2.5". The cut suits times below ten seconds.
    if (action) m_recorder->record(sender, "playing \"" + std::string(action->getName()) + "\" (" +
                                   std::to_string(action->getTotalTime()).substr(0, 3) + " s)");
}
