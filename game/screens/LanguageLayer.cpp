/*
 * Shows a list of languages and switches the interface language when the player confirms. A tap on
 * a row reaches LanguageHandler::onCellTouched, which moves the check mark and stores the row as
 * the screen's tag through LanguageTable::selectRow, then tells the screen that a row was touched.
 * onConfirm reads the tag back, turns the row into a language index, applies it and posts the
 * change. The table has to be a child of the screen before selectRow runs, because the row is
 * stored on the table's parent.
 */
#include "game/screens/LanguageLayer.h"

#include "base/KTInteger.h"
#include "base/KTNotificationCenter.h"
#include "extensions/KTButton.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/ui/ScreenKit.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {
// A row's place in the list and its language index are different numbers: Korean is row 3 but
// language 9. Convert with languageOfRow and rowOfLanguage, and never store one as the other.
struct Row {
    const char* text;
    int language;
};
// Each language in its own script ("Pусский" begins with the Latin capital P).
const Row kRows[LanguageHandler::kRowCount] = {
    {"English", 0},
    {"\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", 1},          // Simplified Chinese
    {"\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87", 2},          // Traditional Chinese
    {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", 9},                      // Korean
    {"Fran\xC3\xA7" "aise", 3},
    {"Nederlands", 7},
    {"P\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", 8},         // Russian
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 10},                     // Japanese
    {"Deutsch", 5},
    {"Espa\xC3\xB1ol", 6},
    {"Italiano", 4},
    {"\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", 15},  // Thai
    {"Portugu\xC3\xAAs", 12},
    {"T\xC3\xBCrk\xC3\xA7" "e", 17},
};
// MoreLayer.cpp observes the same text under its own constant; if the two differ, its captions
// stay in the old language.
const char kLanguageChosen[] = "kNotificationLanguageChanged";
}  // namespace

// ---- LanguageHandler ----

const char* LanguageHandler::rowText(int row) { return row >= 0 && row < kRowCount ? kRows[row].text : ""; }

// The -1 for a row outside the list is what onConfirm tests for before it touches the language.
int LanguageHandler::languageOfRow(int row) { return row >= 0 && row < kRowCount ? kRows[row].language : -1; }

// Searches the table in row order: language 9 gives row 3, while language 11, which has no row,
// gives 0, the English row.
int LanguageHandler::rowOfLanguage(int language) {
    for (int row = 0; row < kRowCount; ++row) {
        if (kRows[row].language == language) return row;
    }
    return 0;
}

KTTableViewCell* LanguageHandler::getCellAtIndex(KTTableView* table, unsigned index) {
    // A recycled cell already has its background, line and title, so the parts are built for a new
    // cell alone; what differs by row is set further down for both kinds.
    KTTableViewCell* cell = table ? table->dequeueCell() : nullptr;
    if (!cell) {
        cell = KTTableViewCell::create();
        if (!cell) return nullptr;
        cell->setContentSize(m_cellSize);
        KTSprite* background = SubScreen::block(m_cellSize, KTColor3B{255, 255, 255});
        KTSprite* separator = SubScreen::line(m_cellSize.width - 30);
        KTLabelTTF* title = ScreenKit::label(" ", nullptr, 32, KTColor3B{0, 0, 0});
        // Checked before anything is attached, so a cell has either all its parts or none. If a
        // bare cell is recycled later, the lookups by tag below find nothing and skip it.
        if (!background || !separator || !title) return cell;
        cell->addChildAtZWithTag(background, 0, kBackgroundTag);
        separator->setPosition(KTPoint(30, 0));
        cell->addChildAtZ(separator, 1);
        title->setAnchorPoint(KTPoint(0, 0.5f));
        title->setPosition(KTPoint(30, m_cellSize.height / 2));
        cell->addChildAtZWithTag(title, 1, kTitleTag);
    }
    cell->setTag(static_cast<int>(index));
    if (auto* background = dynamic_cast<KTSprite*>(cell->getChildByTag(kBackgroundTag))) {
        // The cell may come from a row that was pressed. Actions are stopped before the colour is
        // reset, or one still running could tint the new row.
        background->stopAllActions();
        background->setColor(KTColor3B{255, 255, 255});
    }
    if (auto* title = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kTitleTag))) {
        title->setString(rowText(static_cast<int>(index)));
    }
    return cell;
}

void LanguageHandler::onScrolled(KTScrollView* view) {
    auto* table = dynamic_cast<KTTableViewExt*>(view);
    if (!table) return;
    // The line belongs at the upper edge of the rows, whose height is the content height, as y
    // grows upwards. The lookup by tag copes with a table built without its lines.
    if (KTNode* top = table->getContainer()->getChildByTag(LanguageTable::kTopLineTag)) {
        top->setPositionY(table->getContentSize().height);
    }
}

void LanguageHandler::onCellTouched(KTTableView* table, KTTableViewCell* cell) {
    auto* screenTable = dynamic_cast<ScreenTable*>(table);
    if (!screenTable || !cell) return;
    // The index is passed on as the row, and selectRow stores it on the screen. The touched flag
    // is set separately, since the tag alone cannot tell a chosen row from the one the screen
    // opened on.
    LanguageTable::selectRow(screenTable, static_cast<int>(cell->getIdx()));
    if (auto* screen = dynamic_cast<LanguageLayer*>(screenTable->getParent())) screen->rowTouched();
}

void LanguageHandler::onCellHighlighted(KTTableView*, KTTableViewCell* cell) {
    if (cell) SubScreen::pressRow(cell->getChildByTag(kBackgroundTag));
}

void LanguageHandler::onCellUnhighlighted(KTTableView*, KTTableViewCell* cell) {
    if (cell) SubScreen::releaseRow(cell->getChildByTag(kBackgroundTag));
}

// ---- LanguageTable ----

ScreenTable* LanguageTable::create(const KTSize& viewSize) {
    const float width = viewSize.width;
    auto* handler = new LanguageHandler(KTSize(width, SubScreen::kRowHeight));
    ScreenTable* table = ScreenTable::create(handler, viewSize, KTTableView::kTopDown);
    if (!table) return nullptr;
    table->setTouchEnabled(true);
    table->setAnchorIgnoredForPosition(false);
    table->setAnchorPoint(KTPoint(0, 0));
    table->setPosition(KTPoint(0, 0));
    KTSprite* top = SubScreen::line(width);
    KTSprite* bottom = SubScreen::line(width);
    KTSprite* check = KTSprite::createWithFile("check.png");
    // The two lines and the mark are added together or not at all. A missing image does not stop
    // the table: selectRow still stores the row, just without a mark to move.
    if (top && bottom && check) {
        table->getContainer()->addChildAtZWithTag(top, 0, kTopLineTag);
        table->getContainer()->addChildAtZ(bottom, 1);
        check->setColor(SubScreen::kRowPressed);
        check->setScale(0.65f);
        check->setPositionX(width - 50);
        table->getContainer()->addChildAtZWithTag(check, 1, kCheckTag);
    }
    table->setClippingToBounds(false);
    table->setBottomInset(KTPoint(0, -30));
    // The content size is brought up to date before the container is placed, because the smallest
    // offset depends on it.
    table->updateContentSize();
    table->relocateContainer(false);
    table->setContentOffset(table->minContainerOffset(), false);
    // Called by hand so that the top line has its place before the player scrolls for the first
    // time.
    handler->onScrolled(table);
    return table;
}

void LanguageTable::selectRow(ScreenTable* table, int row) {
    if (!table) return;
    if (KTNode* check = table->getContainer()->getChildByTag(kCheckTag)) {
        // Rows count from the top but y from the bottom, and the half puts the mark in the middle
        // of the row: with 14 rows, row 0 gives 13.5 row heights and row 13 gives 0.5.
        check->setPositionY(SubScreen::kRowHeight * ((LanguageHandler::kRowCount - row) - 0.5f));
    }
    // LanguageLayer::getChosenRow reads this tag, so giving the screen another tag would change
    // the chosen row.
    if (KTNode* screen = table->getParent()) screen->setTag(row);
}

// ---- LanguageLayer ----

LanguageLayer* LanguageLayer::create() {
    auto* layer = new LanguageLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LanguageLayer::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    m_table = LanguageTable::create(KTSize(size.width, size.height - kTitleBarHeight));
    if (!m_table) return false;
    addChildAtZ(m_table, 0);
    const int current = Sharer::sharedSharer()->getLocalizedString()->getLanguage();
    // Needs the table to be added already. It bypasses onCellTouched, so the touched flag stays
    // false until the player taps.
    LanguageTable::selectRow(m_table, LanguageHandler::rowOfLanguage(current));
    if (!buildFrame("Language", menu_selector(LanguageLayer::onBack))) return false;
    m_confirm = textButton(ScreenKit::localized("Confirm"), this, menu_selector(LanguageLayer::onConfirm));
    // Placed relative to the title, hence after buildFrame.
    m_confirm->setPosition(KTPoint(size.width - 20, m_title->getPositionY() - 5));
    addChildAtZWithTag(m_confirm, 2, kConfirmTag);
    return true;
}

void LanguageLayer::onConfirm(KTObject*) {
    if (isSliding() || isClosing()) return;
    const int row = getChosenRow();
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    const int language = LanguageHandler::languageOfRow(row);
    // The language itself is compared, so a player on a language the list lacks can choose English;
    // untouched, the mark's start on English for such a language changes nothing.
    if (m_rowTouched && language >= 0 && language != strings->getLanguage()) {
        strings->setLanguage(language);
        // Only a language that really changed is announced (a missing table changes nothing).
        if (strings->getLanguage() == language) {
            // Posted after the switch, so that observers such as MoreLayer::refreshTexts fetch
            // their texts in the new language.
            KTNotificationCenter::sharedNotificationCenter()->postNotification(kLanguageChosen,
                                                                               KTInteger::create(language));
        }
    }
    // Reached with or without a change of language: Confirm closes the screen either way.
    SongSequencer::playTapSound(false);
    close();
}

void LanguageLayer::close() {
    if (isSliding() || isClosing()) return;
    // Turned off before the slide-out starts, so Back cannot be tapped again on the way out.
    if (m_back) m_back->setEnabled(false);
    SubScreen::close();
}
