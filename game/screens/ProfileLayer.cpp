/*
 * Shows the player's statistics in two steps: a screen with three rows and a reset button, then
 * the table that a tapped row opens. The row's number travels along as the kind of statistic:
 * onButtonClicked reads it from the button's tag, ProfileDetail hands it to a ProfileHandler, and
 * the handler picks the UserData getter by it. Table rows become mode indexes through
 * ProfileDetailRows, and the values are read from UserData whenever a cell is filled. Reset asks
 * through a popup, whose answer comes back in onPopupButton.
 */
#include "game/screens/ProfileLayer.h"

#include <cmath>
#include <cstdio>

#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenKit.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {
const KTColor3B kGrey{128, 128, 128};
const KTColor3B kValueBlue{21, 126, 251};

struct DetailRow {
    const char* key;
    int index;
};
// The -1 entries must sit exactly where kRowMask has a clear bit: rows 0, 6, 12, 18, 24, 30 and
// 43. Moving or adding a row means changing the mask and kCount too. Keys repeat ("5 x 5" stands
// under five modes), so only the index identifies a statistic.
const DetailRow kDetailRows[ProfileDetailRows::kCount] = {
    {"Classic", -1}, {"25", 0},          {"50", 1},        {"Plus", 2},       {"5 x 5", 3},     {"6 x 6", 4},
    {"Arcade", -1},  {"Normal", 5},      {"Faster", 6},    {"Reverse", 7},    {"5 x 5", 8},     {"6 x 6", 9},
    {"Zen", -1},     {"15\"", 10},       {"30\"", 11},     {"Plus", 12},      {"5 x 5", 13},    {"6 x 6", 14},
    {"Rush", -1},    {"Normal", 15},     {"Reverse", 16},  {"Plus", 17},      {"5 x 5", 18},    {"6 x 6", 19},
    {"Relay", -1},   {"8\"", 20},        {"10\"", 21},     {"12\"", 22},      {"5 x 5", 23},    {"6 x 6", 24},
    {"Arcade+", -1}, {"Bomb", 25},       {"Lightning", 26}, {"The Dress", 27}, {"Double", 28},  {"Bilayer", 29},
    {"Mist", 30},    {"Unstable", 31},   {"Rotatory", 32}, {"Shaky", 33},     {"Cloudy", 34},   {"Shift", 35},
    {"Change", 36},  {"Event", -1},      {"Event", 37}};

// The order is also the kind given to ProfileHandler: 0 best, 1 plays, 2 taps.
const char* const kRowKeys[ProfileLayer::kRowCount] = {"Best Score", "Games Played", "Tiles Collected"};

UserData* profileUserData() { return Sharer::sharedSharer()->getUserData(); }
}  // namespace

// ---- rows ----

const char* ProfileDetailRows::titleKey(int row) { return row >= 0 && row < kCount ? kDetailRows[row].key : ""; }

// The range test is needed beside isHeader, which reports rows 45 to 63 as headers (their mask
// bits are clear) and rows from 64 on as none. Row 7 gives 5, row 6 gives -1.
int ProfileDetailRows::modeIndex(int row) {
    return row >= 0 && row < kCount && !isHeader(row) ? kDetailRows[row].index : -1;
}

// ---- ProfileHandler ----

std::string ProfileHandler::valueText(int row) const {
    UserData* data = profileUserData();
    if (ProfileDetailRows::isHeader(row)) {
        if (m_kind == 0) return "";
        int sum = 0;
        // Adds the rows up to the next header: row 0 sums rows 1 to 5, which are mode indexes 0 to
        // 4. The kCount test ends the last group, where row 43 sums row 44 alone.
        for (int r = row + 1; r < ProfileDetailRows::kCount && !ProfileDetailRows::isHeader(r); ++r) {
            const int index = ProfileDetailRows::modeIndex(r);
            sum += m_kind == 1 ? data->getPlays(index) : data->getTaps(index);
        }
        return std::to_string(sum);
    }
    const int index = ProfileDetailRows::modeIndex(row);
    switch (m_kind) {
        case 0: return data->getBestText(index);
        case 1: return data->getPlaysText(index);
        default: return data->getTapsText(index);
    }
}

// Fills a recycled cell or builds a new one. Everything that depends on the row is set again below
// the building block, since a recycled cell still carries the look of its former row, header or
// not.
KTTableViewCell* ProfileHandler::getCellAtIndex(KTTableView* table, unsigned index) {
    if (index >= static_cast<unsigned>(ProfileDetailRows::kCount)) return nullptr;
    KTTableViewCell* cell = table ? table->dequeueCell() : nullptr;
    const float w = m_cellSize.width, h = m_cellSize.height;
    if (!cell) {
        cell = KTTableViewCell::create();
        if (!cell) return nullptr;
        cell->setContentSize(m_cellSize);
        KTSprite* background = SubScreen::block(m_cellSize, ktWHITE);
        KTSprite* separator = SubScreen::line(w);
        KTLabelTTF* title = ScreenKit::label(" ", nullptr, 32, ktBLACK);
        KTLabelTTF* value = ScreenKit::label(" ", nullptr, 32, kValueBlue);
        // A cell missing a part goes out without children. If it is recycled later, the tag
        // lookups below find no labels and it is returned blank again.
        if (!background || !separator || !title || !value) return cell;
        cell->addChildAtZWithTag(background, 0, kBackgroundTag);
        cell->addChildAtZ(separator, 1);
        title->setAnchorPoint(KTPoint(0, 0.5f));
        cell->addChildAtZWithTag(title, 1, kTitleTag);
        value->setAnchorPoint(KTPoint(1, 0.5f));
        cell->addChildAtZWithTag(value, 1, kValueTag);
    }
    cell->setTag(static_cast<int>(index));
    const int row = static_cast<int>(index);
    const bool header = ProfileDetailRows::isHeader(row);
    const float s = 1 / ScreenKit::displayScale();
    // Headers lose the white block but keep the separator, which has no tag and is the same for
    // every row.
    if (KTNode* background = cell->getChildByTag(kBackgroundTag)) background->setVisible(!header);
    auto* title = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kTitleTag));
    auto* value = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kValueTag));
    if (!title || !value) return cell;
    title->setString(ScreenKit::localized(ProfileDetailRows::titleKey(row)).c_str());
    title->setPosition(KTPoint(30, (header ? 0.35f : 0.5f) * h));
    // The labels are scaled back by the display scale: at a scale of 2 a plain row gets 0.5, a
    // header title 0.45 and a header value 0.4.
    title->setScale(header ? 0.9f * s : s);
    // The mode headers are grey; the "Event" header is black like the rows.
    title->setColor(header && row <= 35 && row % 6 == 0 ? kGrey : ktBLACK);
    const std::string text = valueText(row);
    value->setString(text.empty() ? " " : text.c_str());
    value->setPosition(KTPoint(w - 20, (header ? 0.3f : 0.5f) * h));
    value->setVisible(!(header && m_kind == 0));
    value->setScale(header ? 0.8f * s : s);
    value->setColor(header ? kGrey : kValueBlue);
    return cell;
}

// ---- ProfileDetail ----

ProfileDetail* ProfileDetail::create(int kind, const std::string& title) {
    auto* screen = new ProfileDetail();
    if (!screen->initWithKind(kind, title)) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool ProfileDetail::initWithKind(int kind, const std::string& title) {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    // The table takes over the handler, so nothing here deletes it. Its height leaves the title
    // bar free.
    m_table = ScreenTable::create(new ProfileHandler(kind, KTSize(size.width, kRowHeight)),
                                  KTSize(size.width, size.height - kTitleBarHeight), KTTableView::kTopDown);
    if (!m_table) return false;
    addChildAtZ(m_table, 0);
    if (!buildFrame("", menu_selector(ProfileDetail::onBack))) return false;
    // m_title is there only after buildFrame, which is therefore called first with an empty text.
    // The title comes already localized from onButtonClicked.
    m_title->setString(title.c_str());
    ScreenKit::fitLabel(m_title, size.width - 200);
    return true;
}

// A second call during the slide or the closing does nothing, and the back button is switched off
// before the closing starts.
void ProfileDetail::close() {
    if (isSliding() || isClosing()) return;
    if (m_back) m_back->setEnabled(false);
    SubScreen::close();
}

// ---- ProfileLayer ----

ProfileLayer* ProfileLayer::create() {
    auto* layer = new ProfileLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The popup does not retain its delegate, so one still open must forget this layer before the
// layer is gone.
ProfileLayer::~ProfileLayer() { PopupLayer::detachDelegate(this); }

bool ProfileLayer::init() {
    if (!KTLayer::init() || !buildFrame("Profile", menu_selector(ProfileLayer::onBack))) return false;
    const KTSize size = getContentSize();
    const float w = size.width, top = size.height - 130;
    KTSprite* topLine = line(w);
    if (!topLine) return false;
    topLine->setPosition(KTPoint(0, top));
    addChildAtZ(topLine, 1);
    for (int i = 0; i < kRowCount; ++i) {
        // Rows stack downwards without gaps, row i starting i row heights below the top line,
        // which lies 130 under the upper edge.
        const float rowTop = top - kRowHeight * i;
        KTButton* row = rowButton(w, rowTop, i);
        row->setDelegate(this);
        addChildAtZ(row, 0);
        // The separator is a child of the button, so it sits at the button's own origin and
        // follows it.
        if (KTSprite* bottom = line(w)) row->addChild(bottom);
        m_rows[i] = row;
        // Rounded down so that the label's centre falls on a whole unit: 961.5 becomes 961. The
        // arrow keeps the exact centre.
        const float centre = std::floor(rowTop - kRowHeight / 2);
        KTLabelTTF* label = ScreenKit::label(ScreenKit::localized(kRowKeys[i]), nullptr, 32, ktBLACK);
        KTSprite* arrow = KTSprite::createWithFile("details.png");
        if (!label || !arrow) return false;
        label->setAnchorPoint(KTPoint(0, 0.5f));
        label->setPosition(KTPoint(32, centre));
        addChildAtZ(label, 1);
        arrow->setAnchorPoint(KTPoint(1, 0.5f));
        arrow->setPosition(KTPoint(w - 30, rowTop - kRowHeight / 2));
        addChildAtZ(arrow, 1);
    }
    m_reset = textButton(ScreenKit::localized("Reset"), this, menu_selector(ProfileLayer::onReset));
    // Placed relative to the title, so buildFrame must have run.
    m_reset->setPosition(KTPoint(w - 20, m_title->getPositionY() - 5));
    addChildAtZWithTag(m_reset, 2, kResetTag);
    return true;
}

// The tag is checked against kRowCount before it indexes kRowKeys and serves as the kind. Taps are
// dropped while this screen slides or closes.
void ProfileLayer::onButtonClicked(KTButton* button) {
    if (!button || button->getTag() < 0 || button->getTag() >= kRowCount || isSliding() || isClosing()) return;
    if (ProfileDetail* detail = ProfileDetail::create(button->getTag(), ScreenKit::localized(kRowKeys[button->getTag()]))) {
        detail->showFrom(this);
    }
    SongSequencer::playTapSound(false);
}

void ProfileLayer::onReset(KTObject*) {
    if (isSliding() || isClosing()) return;
    const std::string title = ScreenKit::localized("Are you sure to erase all saved data?");
    const std::string ok = ScreenKit::localized("OK");
    const std::string cancel = ScreenKit::localized("Cancel");
    if (PopupLayer* popup = PopupLayer::create(title.c_str(), nullptr, this, ok.c_str(), cancel.c_str())) {
        // Escape answers Cancel here; by default a popup with two buttons lets Escape choose
        // neither.
        popup->setBackButton(1);
        popup->show(kResetTag);
    }
}

// Only button 0 erases. The data is reset first, then the screen leaves by the same path as its
// back button, with no sender.
void ProfileLayer::onPopupButton(PopupLayer*, int buttonTag) {
    if (buttonTag != 0) return;
    profileUserData()->resetAll();
    onBack(nullptr);
}

void ProfileLayer::onBack(KTObject* sender) { leaveBy(sender); }
