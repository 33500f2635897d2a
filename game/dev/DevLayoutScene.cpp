/*
 * Loads a widget tree from one of two layout files into a touch group, fits it to the window and
 * connects its widgets to an event recorder. showForm does this work, for init as well as for each
 * later switch. A switch arrives by two routes: the Menu key calls showForm at once, while a
 * finished touch on the title just sets a flag that visit acts on. Reloading keeps a fixed order:
 * timelines go first, because they point into the tree, then the old tree and its recorder, and
 * then the new file is read.
 */
#include "game/dev/DevLayoutScene.h"

#include <algorithm>
#include <string>

#include "base/KTLog.h"
#include "game/dev/DevLayoutKit.h"
#include "game/dev/DevScreen.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LoadingBar.h"
#include "scene/KTDirector.h"

using namespace kite;
using namespace kite::ui;

void DevLayoutLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

DevLayoutLayer::~DevLayoutLayer() {
    dropTimelines();
    KT_SAFE_RELEASE(m_recorder);
}

// Both names are removed without asking which form is loaded. The destructor calls this too, while
// the group still holds the widgets.
void DevLayoutLayer::dropTimelines() {
    // The timelines point at the tree's widgets without keeping them.
    extension::ActionManager::getInstance()->removeActions(kJsonFile);
    extension::ActionManager::getInstance()->removeActions(kBinaryFile);
}

bool DevLayoutLayer::init() {
    if (!initWithColor(KTColor4B{12, 13, 18, 255})) return false;
    m_group = TouchGroup::create();
    if (!m_group) return false;
    addChild(m_group);
    setKeypadEnabled(true);
    // An unreadable JSON file makes init fail as well.
    return showForm(false);
}

bool DevLayoutLayer::showForm(bool binary) {
    // Set before the file is read, so after a failed read the next switch still goes to the other
    // form.
    m_binary = binary;
    dropTimelines();
    m_group->clear();
    KT_SAFE_RELEASE(m_recorder);
    const char* file = binary ? kBinaryFile : kJsonFile;
    extension::GUIReader* reader = extension::GUIReader::getInstance();
    Widget* root = binary ? reader->widgetFromBinaryFile(file) : reader->widgetFromJsonFile(file);
    if (!root) {
        engineLog("developer screen: the layout file %s was not read", file);
        Label* error = devlayout::label("error", (std::string("cannot read ") + file).c_str(), 24);
        const KTSize win = KTDirector::sharedDirector()->getWinSize();
        error->setPosition(KTPoint(win.width / 2, win.height / 2));
        m_group->addWidget(error);
        return false;
    }

    // Fitted to the window by the design size, centred.
    const KTSize design = reader->getFileDesignSize(file);
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    // The smaller ratio keeps the whole design visible. A 960 x 640 design in a 640 x 960 window
    // gets min(0.667, 1.5) = 0.667 and sits at (0, 266.7). A zero side gives scale 1 instead of a
    // division by zero.
    const float scale = design.width > 0 && design.height > 0
                            ? std::min(win.width / design.width, win.height / design.height)
                            : 1.0f;
    // The position computed below is the tree's lower left corner, which holds just for this
    // anchor.
    root->setAnchorPoint(KTPoint(0, 0));
    root->setScale(scale);
    root->setPosition(KTPoint((win.width - design.width * scale) / 2, (win.height - design.height * scale) / 2));
    m_group->addWidget(root);

    if (auto* title = dynamic_cast<Label*>(devlayout::findWidget(root, "title"))) {
        title->setText((std::string("layout file (") + (binary ? ".klb" : "JSON") + "): click here or press Menu to switch").c_str());
    }
    m_recorder = new devlayout::EventRecorder();
    if (auto* log = dynamic_cast<Label*>(devlayout::findWidget(root, "event log"))) m_recorder->log().showOn(log, 6);
    m_recorder->listenTo(root, dynamic_cast<LabelAtlas*>(devlayout::findWidget(root, "event counter")),
                         dynamic_cast<LoadingBar*>(devlayout::findWidget(root, "bar")));
    if (Widget* title = devlayout::findWidget(root, "title")) {
        title->addTouchEventListener(this, toucheventselector(DevLayoutLayer::onTitle));
    }
    // The file's timeline: the picture pulses once.
    extension::ActionManager::getInstance()->playActionByName(file, "pulse");
    engineLog("developer screen: %s read, design size %.0f x %.0f, shown at scale %.3f", file,
              static_cast<double>(design.width), static_cast<double>(design.height), static_cast<double>(scale));
    return true;
}

void DevLayoutLayer::onTitle(KTObject* sender, TouchEventType type) {
    (void)sender;
    // Switched once the touch group is done with this touch: the tree it holds goes away.
    if (type == kTouchEventEnded) m_switchPending = true;
}

void DevLayoutLayer::onMenuKey() { showForm(!m_binary); }

// The flag is cleared before the switch, so one touch reloads once, and the new tree is in place
// before this frame is drawn.
void DevLayoutLayer::visit() {
    if (m_switchPending) {
        m_switchPending = false;
        showForm(!m_binary);
    }
    KTLayerColor::visit();
}

Widget* DevLayoutLayer::widget(const char* name) const { return devlayout::findWidget(m_group->getRootWidget(), name); }
