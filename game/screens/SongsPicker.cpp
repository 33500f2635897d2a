/*
 * Shows the songs and their states from SongSequencer as table rows, and turns taps into state
 * changes. Rows are recycled: a new cell gets its parts under fixed tags, and later uses find them
 * by tag and repaint them. A plain tap updates the state and the touched row, while a purchase
 * also spends notes, saves and reloads the table. The last purchase is kept in a variable shared
 * by the handler and the picker, reset by a new picker and handed to the play order once the
 * screen has slid out.
 */
#include "game/screens/SongsPicker.h"

#include <cstdio>

#include "extensions/KTButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenKit.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {
const KTColor3B kBlue{0, 0, 255};
const KTColor3B kMarkTint{21, 126, 252};
const KTColor3B kGreyBadge{146, 146, 146};
const KTColor3B kGreenBadge{81, 164, 1};
const KTColor3B kGreenInk{176, 255, 145};

// Kept outside the classes because the handler, which sets it, holds no pointer to the picker,
// which reads it. -1 stands for no purchase.
int s_lastSongBought = -1;

// Shows an image file on a sprite in full.
void showImage(KTSprite* sprite, const char* file) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(file);
    if (!sprite || !texture) return;
    sprite->setTexture(texture);
    // The rectangle is set along with the texture, so that an image of another size than the last
    // one is shown whole.
    sprite->setTextureRect(KTRect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

// Rows 7 up to the catalogue songs are the player's own songs.
bool isUserSong(int index) {
    // With 50 songs the player's own are rows 7 to 15, as 50 - 34 = 16 is the first catalogue
    // song. With 41 songs the range is empty.
    return index >= SongSequencer::kBuiltInSongCount &&
           index < SongSequencer::songCount() - SongSequencer::kCatalogueSongCount;
}

UserData* pickerUserData() { return Sharer::sharedSharer()->getUserData(); }
}  // namespace

// Before C++17 a constexpr static array that is indexed at run time, as in SongPrices::at, needs
// this definition outside the class.
constexpr int SongPrices::kPrices[7];

// ---- SongsHandler ----

unsigned SongsHandler::getCellCount(KTTableView*) { return static_cast<unsigned>(SongSequencer::songCount()); }

KTTableViewCell* SongsHandler::getCellAtIndex(KTTableView* table, unsigned index) {
    // A recycled cell still shows the song it last served, so fill has to set whatever depends on
    // the row.
    KTTableViewCell* cell = table ? table->dequeueCell() : nullptr;
    if (!cell) {
        cell = KTTableViewCell::create();
        if (!cell) return nullptr;
        const float w = m_cellSize.width, h = m_cellSize.height;
        cell->setContentSize(m_cellSize);
        KTSprite* background = SubScreen::block(m_cellSize, ktWHITE);
        KTSprite* separator = SubScreen::line(w);
        KTLabelTTF* title = ScreenKit::label(" ", 32, ktBLACK);
        KTSprite* check = KTSprite::createWithFile("check.png");
        KTScale9Sprite* badge = KTScale9Sprite::create("song_picks_bg.png");
        KTSprite* note = KTSprite::createWithFile("white_note.png");
        KTLabelTTF* price = ScreenKit::label(" ", ScreenKit::kFont, 28, ktWHITE);
        // When a part is missing the row stays an empty cell of the right size. fill and
        // onCellTouched leave such a cell alone, since they do not find its tagged children.
        if (!background || !separator || !title || !check || !badge || !note || !price) return cell;
        cell->addChildAtZWithTag(background, 0, kBackgroundTag);
        separator->setPosition(KTPoint(30, 0));
        cell->addChildAtZ(separator, 1);
        title->setAnchorPoint(KTPoint(0, 0.5f));
        title->setPosition(KTPoint(30, h / 2));
        cell->addChildAtZWithTag(title, 1, kTitleTag);
        check->setColor(kMarkTint);
        check->setScale(0.65f);
        check->setPosition(KTPoint(w - 50, h / 2));
        cell->addChildAtZWithTag(check, 1, kCheckTag);
        badge->setPreferredSize(KTSize(0.2f * w, 0.7f * h));
        // Anchored at its right edge, the badge ends 20 points before the end of the row whatever
        // its width.
        badge->setAnchorPoint(KTPoint(1, 0.5f));
        badge->setPosition(KTPoint(w - 20, h / 2));
        badge->setColor(kMarkTint);
        cell->addChildAtZWithTag(badge, 1, kBadgeTag);
        note->setScale(0.6f);
        note->setAnchorPoint(KTPoint(0, 0.5f));
        note->setPosition(KTPoint(0.02f * w, 0.35f * h));
        // Note and price are children of the badge, so hiding the badge hides them too, and their
        // positions count from its lower left corner.
        badge->addChildAtZWithTag(note, 1, kNoteTag);
        price->setAnchorPoint(KTPoint(0, 0.5f));
        // The price starts 10 points after the scaled note. In a row 640 wide with a note 40 wide
        // that is 12.8 + 10 + 24 = 46.8.
        price->setPosition(KTPoint(0.02f * w + 10 + 0.6f * note->getContentSize().width, 0.35f * h));
        badge->addChildAtZWithTag(price, 1, kPriceTag);
    }
    cell->setTag(static_cast<int>(index));
    fill(cell, index);
    return cell;
}

void SongsHandler::fill(KTTableViewCell* cell, unsigned row) {
    const int index = static_cast<int>(row);
    auto* title = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kTitleTag));
    auto* check = dynamic_cast<KTSprite*>(cell->getChildByTag(kCheckTag));
    auto* badge = dynamic_cast<KTScale9Sprite*>(cell->getChildByTag(kBadgeTag));
    if (!title || !check || !badge) return;
    if (auto* background = dynamic_cast<KTSprite*>(cell->getChildByTag(kBackgroundTag))) {
        // A release fade still running from the cell's former row would go on changing the colour,
        // so it is stopped before white is set.
        background->stopAllActions();
        background->setColor(ktWHITE);
    }
    title->setString(SongSequencer::songNameAt(index).c_str());
    title->setColor(isUserSong(index) ? kBlue : ktBLACK);
    ScreenKit::fitLabel(title, m_cellSize.width - 140);

    const int state = SongSequencer::songStateAt(index);
    // Songs after the built-in ones have no price, so their badge stays hidden and the mark alone
    // tells their state.
    if (index >= SongSequencer::kBuiltInSongCount) {
        badge->setVisible(false);
        showImage(check, "check.png");
        check->setVisible(state == SongSequencer::kSongOn || state == SongSequencer::kSongBoughtOn);
        return;
    }
    if (state == SongSequencer::kSongLocked) {
        check->setVisible(false);
        badge->setVisible(true);
        const int price = SongPrices::at(index);
        char text[16];
        std::snprintf(text, sizeof text, "%d", price);
        auto* priceLabel = dynamic_cast<KTLabelTTF*>(badge->getChildByTag(kPriceTag));
        auto* note = dynamic_cast<KTSprite*>(badge->getChildByTag(kNoteTag));
        if (priceLabel) priceLabel->setString(text);
        // The colours depend on the balance at the time of filling, which is why a purchase has to
        // reload the table. A balance equal to the price counts as enough.
        const bool affordable = pickerUserData()->getNotes() >= price;
        badge->setColor(affordable ? kGreenBadge : kGreyBadge);
        if (priceLabel) priceLabel->setColor(affordable ? kGreenInk : ktWHITE);
        if (note) note->setColor(affordable ? kGreenInk : ktWHITE);
        return;
    }
    badge->setVisible(false);
    showImage(check, "unlock_song.png");
    // Among unlocked built-in songs only kSongBoughtOn gets the mark; onCellTouched treats the
    // other unlocked states as switched off in the same way.
    check->setVisible(state == SongSequencer::kSongBoughtOn);
}

void SongsHandler::onScrolled(KTScrollView* view) {
    auto* table = dynamic_cast<KTTableViewExt*>(view);
    if (!table) return;
    if (KTNode* top = table->getContainer()->getChildByTag(SongsTable::kTopLineTag)) {
        // Heights count from the bottom of the container, so its top edge lies at the content
        // height. The bottom line needs no such step, as it stays at 0.
        top->setPositionY(table->getContentSize().height);
    }
}

void SongsHandler::onCellTouched(KTTableView* table, KTTableViewCell* cell) {
    if (!table || !cell) return;
    const int index = static_cast<int>(cell->getIdx());
    auto* check = dynamic_cast<KTSprite*>(cell->getChildByTag(kCheckTag));
    auto* badge = cell->getChildByTag(kBadgeTag);
    if (!check || !badge) return;
    const int state = SongSequencer::songStateAt(index);
    // These songs cost nothing and are set to kSongOn or kSongOff, never to the bought states.
    if (index >= SongSequencer::kBuiltInSongCount) {
        const int next = state == SongSequencer::kSongOn ? SongSequencer::kSongOff : SongSequencer::kSongOn;
        check->setVisible(next == SongSequencer::kSongOn);
        SongSequencer::setSongState(index, next);
        return;
    }
    if (state == SongSequencer::kSongBoughtOn) {
        check->setVisible(false);
        SongSequencer::setSongState(index, SongSequencer::kSongBoughtOff);
        return;
    }
    // An unlocked song that is off comes back on without payment; what is left after this branch
    // is a locked song.
    if (state != SongSequencer::kSongLocked) {
        showImage(check, "unlock_song.png");
        check->setVisible(true);
        SongSequencer::setSongState(index, SongSequencer::kSongBoughtOn);
        return;
    }
    // A purchase: nothing when the balance is short.
    if (pickerUserData()->getNotes() < SongPrices::at(index)) return;
    // The song is unlocked only after the notes have been taken; if spending is refused, it stays
    // locked.
    if (!pickerUserData()->spendNotes(SongPrices::at(index), false)) return;
    SongSequencer::setSongState(index, SongSequencer::kSongBoughtOn);
    // The notes spent and the song bought reach the file in one save, before anything is shown:
    // a game ended from now on keeps both, and one ended before keeps neither.
    KTUserDefault::sharedUserDefault()->flush();
    // fill does not touch the mark's image on a locked row, so a recycled cell may still hold
    // check.png here.
    showImage(check, "unlock_song.png");
    check->setVisible(true);
    badge->setVisible(false);
    // Every row shows the new balance against its price.
    table->reloadData();
    // A further purchase replaces this index, so the play order learns of the latest one only.
    SongsPicker::setLastSongBought(index);
}

void SongsHandler::onCellHighlighted(KTTableView*, KTTableViewCell* cell) {
    // For a cell without its parts the background is null, which pressRow and releaseRow ignore.
    if (cell) SubScreen::pressRow(cell->getChildByTag(kBackgroundTag));
}

void SongsHandler::onCellUnhighlighted(KTTableView*, KTTableViewCell* cell) {
    if (cell) SubScreen::releaseRow(cell->getChildByTag(kBackgroundTag));
}

// ---- SongsTable ----

ScreenTable* SongsTable::create(const KTSize& viewSize) {
    const float width = KTDirector::sharedDirector()->getWinSize().width;
    auto* handler = new SongsHandler(KTSize(width, SubScreen::kRowHeight));
    // From here on the table owns the handler. When create fails the handler is already deleted,
    // so returning null leaks nothing and it must not be used again.
    ScreenTable* table = ScreenTable::create(handler, viewSize, KTTableView::kTopDown);
    if (!table) return nullptr;
    table->setBottomInset(KTPoint(0, -30));
    table->setTouchEnabled(true);
    table->setAnchorIgnoredForPosition(false);
    table->setAnchorPoint(KTPoint(0, 0));
    table->setPosition(KTPoint(0, 0));
    // Grey lines at the top and the bottom of the content.
    KTSprite* top = SubScreen::line(viewSize.width);
    KTSprite* bottom = SubScreen::line(viewSize.width);
    if (top && bottom) {
        table->getContainer()->addChildAtZWithTag(top, 0, kTopLineTag);
        table->getContainer()->addChildAtZWithTag(bottom, 1, kBottomLineTag);
    }
    // create laid the table out before the inset was set, so content size, container and offset
    // are worked out once more.
    table->updateContentSize();
    table->relocateContainer(false);
    table->setContentOffset(table->minContainerOffset(), false);
    // Rows scrolled past the upper edge are still drawn, but the title bar lies at z 1 above the
    // table's 0 and covers them.
    table->setClippingToBounds(false);
    // Called by hand to put the top line in place before the player scrolls.
    handler->onScrolled(table);
    return table;
}

// ---- SongsPicker ----

int SongsPicker::lastSongBought() { return s_lastSongBought; }
void SongsPicker::setLastSongBought(int index) { s_lastSongBought = index; }

SongsPicker* SongsPicker::create() {
    auto* picker = new SongsPicker();
    if (!picker->init()) {
        picker->KTObject::release();
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool SongsPicker::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    m_table = SongsTable::create(KTSize(size.width, size.height - kTitleBarHeight));
    if (!m_table) return false;
    addChildAtZ(m_table, 0);
    // The frame has to be built before the order button, which takes its height from m_back.
    if (!buildFrame("Songs", menu_selector(SongsPicker::onBack))) return false;
    const bool random = SongSequencer::getSongSequenceMode() == 1;
    m_orderButton = KTButton::create(random ? "shuffle.png" : "repeat.png", nullptr, nullptr);
    m_orderButton->setColor(KTColor3B{0, 0, 0});
    m_orderButton->setHitRadius(60);
    m_orderButton->setTag(kOrderButtonTag);
    m_orderButton->setTarget(this, menu_selector(SongsPicker::onOrderButton));
    m_orderButton->setPosition(KTPoint(size.width - 50, m_back->getPositionY() - 5));
    addChildAtZ(m_orderButton, 2);
    // A purchase made in an earlier picker went into the play order when that one slid out, so it
    // must not count again.
    s_lastSongBought = -1;
    return true;
}

void SongsPicker::onOrderButton(KTObject*) {
    // The picture is chosen for the mode about to be set: from 1, random with shuffle.png, a tap
    // leads to 0 and repeat.png.
    const int mode = SongSequencer::getSongSequenceMode();
    // The button always shows the order in force.
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(mode == 1 ? "repeat.png" : "shuffle.png");
    if (texture) {
        m_orderButton->setNormalFrame(KTSpriteFrame::create(texture, KTRect(0, 0, texture->getContentSize().width, texture->getContentSize().height)));
    }
    SongSequencer::setSongSequenceMode(mode == 1 ? 0 : 1);
}

void SongsPicker::onBack(KTObject* sender) { leaveBy(sender); }

// Runs from SubScreen::slideOutDone, after the last possible tap. onCellTouched flushes only after
// a purchase, so this flush covers plain switches and the order mode.
void SongsPicker::onSlidOut() {
    KTUserDefault::sharedUserDefault()->flush();
    SongSequencer::buildPlayOrder(s_lastSongBought);
}
