#include "game/screens/GameSubList.h"

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/screens/HomeLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;
using namespace kite::extension;

namespace {
constexpr int kArcade = 1;
constexpr int kArcadePlus = 5;

// A region of the white tile texture in one colour.
KTSprite* block(const KTSize& size, const KTColor3B& colour) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    KTSprite* sprite = texture ? KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width, size.height)) : nullptr;
    if (!sprite) return nullptr;
    sprite->setColor(colour);
    sprite->setAnchorPoint(KTPoint(0, 0));
    return sprite;
}

// Builds every row: from the top row in view, the offset climbs one row at a time until the
// rows are parked above the view.
void parkRows(GameSubList* list) {
    const float rowHeight = list->getHandler()->getSize().height;
    const float viewHeight = list->getViewSize().height;
    if (!(rowHeight > 0)) return;
    list->setContentOffset(KTPoint(0, list->minContainerOffset().y), false);
    while (list->getContentOffset().y < viewHeight) {
        list->setContentOffset(list->getContentOffset() + KTPoint(0, rowHeight), false);
    }
}
}  // namespace

// ---- GameSubHandler ----

int GameSubHandler::levelCount(int mode) { return mode == kArcadePlus ? 12 : 5; }

KTColor3B GameSubHandler::tileColor(int mode) { return mode == 0 || mode == 3 || mode == 4 ? ktWHITE : ktBLACK; }

KTSize GameSubHandler::getCellSize(KTTableView*) { return m_cellSize; }

unsigned GameSubHandler::getCellCount(KTTableView*) { return static_cast<unsigned>(levelCount(m_mode)); }

KTTableViewCell* GameSubHandler::getCellAtIndex(KTTableView*, unsigned index) {
    KTTableViewCell* cell = KTTableViewCell::create();
    if (!cell) return nullptr;
    cell->setContentSize(m_cellSize);
    cell->setTag(static_cast<int>(index));
    KTColor3B fill = index % 2 == 0 ? ktBLACK : ktWHITE;
    if (m_inverted) fill = ScreenKit::inverse(fill);
    if (KTSprite* background = block(m_cellSize, fill)) cell->addChildAtZWithTag(background, 0, ScreenTag::kListBackground);

    // Row i of mode m is entry m x 5 + i of the level names (Arcade+ continues at 25).
    const char* key = ModeKeys::levelName(m_mode * 5 + static_cast<int>(index));
    KTLabelTTF* caption = ScreenKit::label(ScreenKit::localized(key), ScreenKit::kFont, 32, ScreenKit::inverse(fill));
    if (!caption) return cell;
    ScreenKit::fitLabel(caption, m_cellSize.width - 60);
    caption->setPosition(KTPoint(m_cellSize.width / 2, m_cellSize.height / 2));
    cell->addChildAtZWithTag(caption, 1, ScreenTag::kCaption);

    // Arcade Normal carries the new player's red dot until it is played.
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    if (m_mode == kArcade && index == 0 && store->getBoolForKey("new_red_dot_show", false)) {
        if (KTSprite* dot = ScreenKit::badgeDot()) {
            const KTSize size = caption->getContentSize();
            dot->setPosition(KTPoint(size.width * 1.1f, size.height));
            caption->addChildAtZWithTag(dot, 0, ScreenTag::kBadge);
        }
    }
    return cell;
}

void GameSubHandler::onCellTouched(KTTableView* table, KTTableViewCell* cell) {
    if (!table || !cell) return;
    table->setTouchEnabled(false);
    // list -> its tile (a menu item) -> the tile menu -> the home screen, each step checked.
    auto* tile = dynamic_cast<KTMenuItem*>(table->getParent());
    auto* menu = tile ? dynamic_cast<KTMenu*>(tile->getParent()) : nullptr;
    auto* home = menu ? dynamic_cast<HomeLayer*>(menu->getParent()) : nullptr;
    if (home) home->startGame(m_mode, static_cast<int>(cell->getIdx()));
    SongSequencer::playTapSound(false);
}

// ---- GameSubList ----

GameSubList::~GameSubList() {
    // The table may still talk to its data source while it goes: detach first.
    setDataSource(nullptr);
    setTableDelegate(nullptr);
    delete m_handler;
}

GameSubList* GameSubList::create(const KTSize& size, int mode) {
    auto* list = new GameSubList();
    list->setTouchPriority(TouchPriority::kMenu);
    list->m_handler = new GameSubHandler();
    list->m_handler->setMode(mode);
    const KTColor3B colour = GameSubHandler::tileColor(mode);
    list->m_handler->setInverted(colour.r == 255 && colour.g == 255 && colour.b == 255);
    list->m_handler->setSize(KTSize(size.width, size.height / 3));
    list->setDataSource(list->m_handler);
    list->setTableDelegate(list->m_handler);
    if (!list->initWithViewSize(size, nullptr)) {
        list->KTObject::release();
        return nullptr;
    }
    list->autorelease();
    // The list's own background stays in place while the rows scroll (not in the container).
    if (KTSprite* background = block(size, colour)) {
        list->KTLayer::addChildAtZWithTag(background, -1, ScreenTag::kListBackground);
    }
    list->setVerticalFillOrder(KTTableView::kTopDown);
    list->updateCellPositions();
    list->updateContentSize();
    list->relocateContainer(false);
    list->setRecyclingCells(false);
    list->setVisible(false);
    parkRows(list);
    return list;
}

void GameSubList::reload() {
    reloadData();
    parkRows(this);
}

void GameSubList::showAt(GameSubList* list, int level) {
    if (!list) return;
    const float viewHeight = list->getViewSize().height;
    if (level < 0 || !list->isVisible()) list->setContentOffset(KTPoint(0, viewHeight), false);
    // Ends a running scroll and a pending hide.
    list->getContainer()->stopAllActions();
    list->stoppedAnimatedScroll(list->getContainer());
    list->stopAllActions();
    list->scrollToIndex(static_cast<unsigned>(level < 1 ? 0 : level - 1), true);
    if (KTNode* background = list->getChildByTag(ScreenTag::kListBackground)) background->setVisible(true);
    list->setTouchEnabled(true);
    list->setVisible(true);
}

void GameSubList::hide(GameSubList* list) {
    if (!list) return;
    list->setTouchEnabled(false);
    if (KTNode* background = list->getChildByTag(ScreenTag::kListBackground)) background->setVisible(false);
    list->runAction(KTSequence::create(KTDelayTime::create(0.5f), KTHide::create(), nullptr));
    list->setContentOffset(KTPoint(0, list->getViewSize().height), true);
}
