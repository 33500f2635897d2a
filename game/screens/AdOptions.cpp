/*
 * Shows a grid of cells in which a tap flips one mode family between two ad kinds, rewrites the
 * cell's text and stores the choice. A family's number ties the parts together: it is the cell's
 * tag, the index of its name and the key for the user data. showFrom() keeps the opener as the
 * user object, and onBack() takes it from there to let hide() reverse the slide. The developer
 * entry at the end waits for the home screen and then goes through the same showFrom() calls.
 */
#include "game/screens/AdOptions.h"

#include <cstdio>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "base/KTArray.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/MoreLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
// The position is the family's number, which also goes into the user data and the event names, so
// reordering the names would relabel stored choices.
const char* const kFamilyNames[AdOptions::kFamilyCount] = {"Classic", "Arcade", "Zen", "Rush", "Relay", "Arcade+"};
const KTColor3B kWhite{255, 255, 255};
const KTColor3B kBlack{0, 0, 0};

// The move is relative and new for each call, because a running action belongs to one node. Two
// nodes given the same distance stay side by side for the whole slide.
KTActionInterval* slide(float dy) {
    return KTEaseSineOut::create(KTMoveBy::create(AdOptions::kSlideSeconds, KTPoint(0, dy)));
}

UserData* userData() { return Sharer::sharedSharer()->getUserData(); }

// Cell i: 0 Back, then the families 0-5. Centre in the 2 x 4 grid, counted from the top left.
KTPoint cellCentre(int i, const KTSize& size) {
    // Skipping slot 1 moves the families on by one. Family 0 is i = 1, slot 2, so column 0 and row
    // 1, with its centre at (w / 4, 2.5 * h / 4). Family 5 is i = 6, slot 7, at (3w / 4, h / 8).
    const int slot = i == 0 ? 0 : i + 1;  // the top right slot holds the title
    const int column = slot % 2, row = slot / 2;
    return KTPoint(column == 0 ? size.width / 4 : 3 * size.width / 4, (3.5f - row) * size.height / 4);
}
}  // namespace

// The range check keeps a bad family number from reading outside the name table.
std::string AdOptions::familyLabel(int family, int kind) {
    const char* name = family >= 0 && family < kFamilyCount ? kFamilyNames[family] : "";
    return ScreenKit::localized(name) + ": " + ScreenKit::localized(kind == 0 ? "Banner" : "Popup");
}

AdOptions* AdOptions::create() {
    auto* screen = new AdOptions();
    if (!screen->init()) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    // A missing key counts as true, so the popup appears until onPopupButton() stores false. It is
    // an extra: if it cannot be created, the screen is returned all the same.
    if (KTUserDefault::sharedUserDefault()->getBoolForKey(kShowAboutKey, true)) {
        const std::string title = ScreenKit::localized("Ad Options");
        const std::string message = ScreenKit::localized("About Ad iOS");
        const std::string ok = ScreenKit::localized("OK");
        const std::string never = ScreenKit::localized("Never Show Again");
        if (PopupLayer* popup = PopupLayer::create(title.c_str(), message.c_str(), screen, ok.c_str(), never.c_str())) {
            // Button 0 is "OK", which onPopupButton() ignores, so leaving this way does not change
            // the stored flag.
            popup->setBackButton(0);
            popup->show(kAboutPopupTag);
        }
    }
    return screen;
}

bool AdOptions::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    if (!texture) return false;
    auto* items = KTArray::create();
    // Seven rounds: 0 is Back, and i from 1 to 6 is family i - 1.
    for (int i = 0; i <= kFamilyCount; ++i) {
        const bool left = cellCentre(i, size).x < size.width / 2;
        KTSprite* face = KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width / 2, size.height / 4));
        if (!face) return false;
        face->setColor(left ? kBlack : kWhite);
        const MenuSelector handler =
            i == 0 ? menu_selector(AdOptions::onBack) : menu_selector(AdOptions::onFamilyTapped);
        KTMenuItemSprite* cell = KTMenuItemSprite::create(face, nullptr, nullptr, this, handler);
        // The blank text is a placeholder. setLabel() below puts in the real one and fits it, the
        // same way as after a tap.
        KTLabelTTF* label = ScreenKit::label(" ", ScreenKit::kFont, 40, left ? kWhite : kBlack);
        if (!cell || !label) return false;
        // onFamilyTapped() reads the family from this tag, and getCell() relies on the cell being
        // stored at tag + 1 in m_cells.
        cell->setTag(i == 0 ? kBackTag : i - 1);
        cell->setPosition(cellCentre(i, size));
        // Relative to the cell, which is w / 2 by h / 4, so this is its middle.
        label->setPosition(KTPoint(size.width / 4, size.height / 8));
        cell->addChildAtZWithTag(label, 0, kLabelTag);
        setLabel(label, i == 0 ? ScreenKit::localized("Back") : familyLabel(i - 1, userData()->getAdKind(i - 1)));
        m_cells[i] = cell;
        items->addObject(cell);
    }
    // The top right cell completes the checkerboard and names the screen.
    KTSprite* titleCell = KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width / 2, size.height / 4));
    KTLabelTTF* title = ScreenKit::label(" ", ScreenKit::kFont, 40, kBlack);
    if (!titleCell || !title) return false;
    titleCell->setColor(kWhite);
    // With the top left corner as anchor, this sprite fills the slot that cellCentre() skips. It
    // stays out of the menu, so it takes no taps.
    titleCell->setAnchorPoint(KTPoint(0, 1));
    titleCell->setPosition(KTPoint(size.width / 2, size.height));
    title->setPosition(KTPoint(size.width / 4, size.height / 8));
    titleCell->addChildAtZWithTag(title, 0, kLabelTag);
    setLabel(title, ScreenKit::localized("Ad Options"));
    addChild(titleCell);
    m_menu = KTMenu::createWithArray(items);
    if (!m_menu) return false;
    // The cell centres are measured from the screen's lower left corner, so the menu's origin has
    // to be there too.
    m_menu->setPosition(KTPoint(0, 0));
    addChild(m_menu);
    return true;
}

void AdOptions::setLabel(KTLabelTTF* label, const std::string& text) {
    label->setString(text.c_str());
    // A long text keeps 25 units from both edges of its cell; rather than becoming too small to
    // read it takes two lines.
    const KTSize size = getContentSize();
    // Fitted anew for each text, as "Banner" and "Popup" differ in length. On a 640 by 1136 screen
    // the limits are 320 - 50 = 270 wide and 284 - 20 = 264 high.
    ScreenKit::fitLabelWrapping(label, size.width / 2 - 50, size.height / 4 - 20);
}

KTMenuItemSprite* AdOptions::getCell(int tag) const {
    if (tag == kBackTag) return m_cells[0];
    return tag >= 0 && tag < kFamilyCount ? m_cells[tag + 1] : nullptr;
}

KTLabelTTF* AdOptions::getLabel(int tag) const {
    KTMenuItemSprite* cell = getCell(tag);
    return cell ? dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kLabelTag)) : nullptr;
}

KTNode* AdOptions::getOpener() const { return dynamic_cast<KTNode*>(getUserObject()); }

// Both nodes move up by the window height together: at 720, the opener goes from 0 to 720 and this
// screen from -720 to 0. The opener is hidden at the end of its move, so it stays visible while it
// leaves. A second call is refused because the screen then has a parent.
void AdOptions::showFrom(KTNode* opener) {
    if (!opener || !opener->getParent() || getParent()) return;
    const float h = KTDirector::sharedDirector()->getWinSize().height;
    opener->runAction(KTSequence::create(slide(h), KTHide::create(), nullptr));
    setPosition(KTPoint(0, -h));
    opener->getParent()->addChildAtZ(this, opener->getZOrder() + 1);
    runAction(slide(h));
    setUserObject(opener);
}

// The opener is made visible before it moves, since showFrom() left it hidden; otherwise it would
// slide back unseen. Without an opener this screen just leaves. The settings menu takes taps from
// the start of the slide.
void AdOptions::hide(KTNode* opener) {
    const float h = KTDirector::sharedDirector()->getWinSize().height;
    runAction(KTSequence::create(slide(-h), KTRemoveSelf::create(true), nullptr));
    if (!opener) return;
    opener->setVisible(true);
    opener->runAction(slide(-h));
    if (auto* more = dynamic_cast<MoreLayer*>(opener)) more->setMenuEnabled(true);
}

// The flush writes the choice out at once, so it does not depend on a later save.
void AdOptions::onPopupButton(PopupLayer*, int buttonTag) {
    if (buttonTag != 1) return;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setBoolForKey(kShowAboutKey, false);
    store->flush();
}

void AdOptions::onFamilyTapped(KTObject* sender) {
    SongSequencer::playTapSound(false);
    auto* cell = dynamic_cast<KTNode*>(sender);
    if (!cell) return;
    const int family = cell->getTag();
    auto* label = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kLabelTag));
    if (!label || family < 0 || family >= kFamilyCount) return;
    // Any kind other than 0 goes back to 0, so an unexpected stored value is put right by one tap.
    const int kind = userData()->getAdKind(family) == 0 ? 1 : 0;
    setLabel(label, familyLabel(family, kind));
    userData()->setAdKind(family, kind);
    char event[32];
    // Family 2 switched to kind 1 is reported as "ad_2_1".
    std::snprintf(event, sizeof event, "ad_%d_%d", family, kind);
    MobClickCpp::event("setting", event);
}

void AdOptions::goBack() { BackKeyRouter::press(m_cells[0]); }

void AdOptions::onBack(KTObject*) {
    SongSequencer::playTapSound(false);
    // This only starts the slide. The screen is removed when its action ends, so m_menu still
    // exists on the lines below.
    hide(getOpener());
    // No further tap during the slide.
    m_menu->setEnabled(false);
}

// ---- developer entry ----

namespace {
// Waits for the home screen, then opens the settings screen and the ad options over it.
class AdOptionsOpener : public KTObject {
public:
    // Runs once per frame until the running scene has a home screen, and then unschedules itself
    // first, so the screens are opened a single time.
    void attach(float) {
        KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
        auto* home = scene ? dynamic_cast<HomeLayer*>(scene->getChildByTag(ScreenTag::kHome)) : nullptr;
        if (!home) return;
        KTDirector::sharedDirector()->getScheduler()->unscheduleSelector(schedule_selector(AdOptionsOpener::attach),
                                                                         this);
        home->setButtonsEnabled(false);
        if (MoreLayer* more = MoreLayer::create()) {
            more->showFrom(home);
            more->setMenuEnabled(false);
            if (AdOptions* options = AdOptions::create()) {
                options->showFrom(more);
            } else {
                // Normally hide() switches the settings menu on again. With no ad options to
                // close, that has to happen here or the menu would stay dead.
                more->setMenuEnabled(true);
            }
        }
        autorelease();  // not while the scheduler is still in this call
    }
};
}  // namespace

void AdOptions::openFromSettingsAtNextFrame() {
    auto* opener = new AdOptionsOpener();  // lets itself go once the screens are open
    // Interval 0 asks for a call on each frame, which lets attach() keep looking while other
    // scenes are still running.
    KTDirector::sharedDirector()->getScheduler()->scheduleSelector(schedule_selector(AdOptionsOpener::attach), opener,
                                                                   0.0f, false);
}
