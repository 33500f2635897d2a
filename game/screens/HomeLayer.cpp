/*
 * Runs the home screen: a menu of eight tiles in two columns that open level lists, pick a random
 * level or lead to the More page. A chosen level ends in startGame, which puts a new game layer
 * into the running scene while this layer flies out and removes itself. returnFromGame goes the
 * other way, and the new home screen's entrance clears the finished round when it ends. The menu's
 * and lists' touch state, the tagged lock action and m_leaving are shared by these paths, so a
 * pending unlock has to be cancelled before a step that must keep the tiles off.
 */
#include "game/screens/HomeLayer.h"

#include <cstdio>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "audio/SimpleAudioEngine.h"
#include "base/KTLog.h"
#include "base/KTNotificationCenter.h"
#include "game/core/GameConfig.h"
#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/screens/AwardLayer.h"
#include "game/screens/GameSubList.h"
#include "game/screens/MoreLayer.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ScreenLayout.h"
#include "game/services/CloudConfig.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "game/screens/NewAdLayer.h"
#include "game/services/ServiceSettings.h"
#include "game/services/ZAds.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

// A negative mode means no automatic start is pending; autoStart puts it back to -1 once it has
// taken the request.
int HomeLayer::s_autoMode = -1;
int HomeLayer::s_autoLevel = 0;

const char* const HomeLayer::kTileKeys[kTileCount] = {"Classic", "Arcade", "Zen",     "Rush",
                                                      "Relay",   "Arcade+", "Shuffle", "More"};

namespace {
const char kLanguageChanged[] = "kNotificationLanguageChanged";
// Where the makers' pages live; the desktop build only records the addresses.
constexpr int kArcadeTile = 1;
constexpr int kShuffleRange = 38;  // 25 basic levels + Arcade+ 0-4, then 5-9 twice over the last 8

// White at 0, 3, 4 and 7 gives a checkerboard over the two columns: the rows read white-black,
// black-white, white-black, black-white. The captions take the inverse of this colour.
KTColor3B tileColour(int i) {
    const bool white = i == 0 || i == 3 || i == 4 || i == 7;
    return white ? KTColor3B{255, 255, 255} : KTColor3B{0, 0, 0};
}

// The screen's two pictures, in the textures folder (a search path of the app delegate's).
const char kTextures[] = "textures/";
const char kBlockPicture[] = "whiteBlock.png";
const char kNotesPicture[] = "yin1_white.png";

// Cuts a block of the asked size out of the white picture, so that setColor can tint it to exactly
// the colour wanted. Null when the picture cannot be loaded.
KTSprite* whiteBlock(float width, float height) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(kBlockPicture);
    return texture ? KTSprite::createWithTextureRect(texture, KTRect(0, 0, width, height)) : nullptr;
}

// Leaves 40 units free on either side of the text. The caption must already be a child of its
// tile, because the centre is worked out from the parent's size.
void fitCaption(KTLabelTTF* caption, float tileWidth) {
    ScreenKit::fitLabel(caption, tileWidth - 80);
    const KTSize tile = caption->getParent() ? caption->getParent()->getContentSize() : KTSize();
    caption->setPosition(KTPoint(tile.width / 2, tile.height / 2));
}

KTScene* runningScene() { return KTDirector::sharedDirector()->getRunningScene(); }
}  // namespace

// ---- construction ----

KTScene* HomeLayer::scene() {
    // When only the layer fails, the caller still gets a scene, but an empty one; null means the
    // scene itself could not be made.
    KTScene* scene = KTScene::create();
    HomeLayer* layer = HomeLayer::create();
    if (!scene || !layer) return scene;
    scene->addChildAtZWithTag(layer, kZOrder, kTag);
    return scene;
}

std::vector<std::string> HomeLayer::requiredResources() {
    return {std::string(kTextures) + kBlockPicture, std::string(kTextures) + kNotesPicture};
}

HomeLayer* HomeLayer::create() {
    auto* layer = new HomeLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    // Registered only after a successful init, since onLanguageChanged uses the tiles and captions
    // unchecked. The destructor takes the observer out again.
    KTNotificationCenter::sharedNotificationCenter()->addObserver(
        layer, callfuncO_selector(HomeLayer::onLanguageChanged), kLanguageChanged, nullptr);
    return layer;
}

HomeLayer::~HomeLayer() { KTNotificationCenter::removeObserversOfDyingTarget(this); }

void HomeLayer::setAutoStart(int mode, int level) {
    s_autoMode = mode;
    s_autoLevel = level;
}

// Centre of tile i, with odd tiles in the right column and tile 0 in the top row. For i = 5 the x
// is 1.5 * width / 2, three quarters across, and (7 - 5) >> 1 = 1 puts y at 1.5 quarters of the
// height, the third row from the top. The entrance and exit use it too, so tiles land where init
// put them.
KTPoint HomeLayer::tilePosition(int i) const {
    const KTSize size = getContentSize();
    return KTPoint((i % 2 == 1 ? 1.5f : 0.5f) * size.width / 2, (static_cast<float>((7 - i) >> 1) + 0.5f) * size.height / 4);
}

bool HomeLayer::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    const float tileWidth = size.width / 2, tileHeight = size.height / 4;

    auto* items = KTArray::create();
    for (int i = 0; i < kTileCount; ++i) {
        KTSprite* face = whiteBlock(tileWidth, tileHeight);
        if (!face) return false;
        const KTColor3B colour = tileColour(i);
        face->setColor(colour);
        MenuSelector handler = i == kMoreTile ? menu_selector(HomeLayer::onMoreTile) : menu_selector(HomeLayer::onModeTile);
        KTMenuItemSprite* tile = KTMenuItemSprite::create(face, nullptr, nullptr, this, handler);
        if (!tile) return false;
        // The tag is the tile's index and, for tiles 0-5, also the game mode: the level list is
        // created from it and onShuffleDone reads the mode back from it.
        tile->setTag(i);
        tile->setPosition(tilePosition(i));
        m_tiles[i] = tile;
        items->addObject(tile);
        KTLabelTTF* caption = ScreenKit::label(ScreenKit::localized(kTileKeys[i]), ScreenKit::kFont, 50, ScreenKit::inverse(colour));
        if (!caption) return false;
        tile->addChildAtZWithTag(caption, 0, ScreenTag::kCaption);
        fitCaption(caption, tileWidth);
        m_captions[i] = caption;
    }
    m_menu = KTMenu::createWithArray(items);
    if (!m_menu) return false;
    // With the menu at the origin, the tiles' positions are the layer's own coordinates, which is
    // what tilePosition returns.
    m_menu->setPosition(KTPoint(0, 0));
    m_menu->setAnchorPoint(KTPoint(0, 0));
    addChild(m_menu);

    m_background = whiteBlock(size.width, size.height);
    if (m_background) {
        m_background->setColor(KTColor3B{0, 0, 0});
        m_background->setOpacity(128);
        m_background->setAnchorPoint(KTPoint(0, 0));
        addChildAtZ(m_background, -1);
    }

    Sharer::sharedSharer()->getHelper()->showAd(false, false);
    // The question is asked only while the stored flag is set; an answer clears it in
    // onPopupButton, whichever button was pressed.
    if (KTUserDefault::sharedUserDefault()->getBoolForKey("popup_facebook", false)) {
        const std::string title = ScreenKit::localized("Like us on Facebook.");
        const std::string like = ScreenKit::localized("Like"), no = ScreenKit::localized("No");
        if (PopupLayer* popup = PopupLayer::create(title.c_str(), nullptr, this, like.c_str(), no.c_str())) {
            popup->setBackButton(1);
            popup->show(ScreenTag::kSocialPopup);
        }
    }

    // The notes counter in the Arcade tile's top right corner.
    m_notesCounter = KTNodeRGBA::create();
    m_notesLabel = ScreenKit::label("0", ScreenKit::kFont, 30, KTColor3B{255, 255, 255});
    KTSprite* icon = KTSprite::createWithFile(kNotesPicture);
    if (!m_notesCounter || !m_notesLabel || !icon) return false;
    // Opacity has to cascade so that the single setOpacity(128) below dims both number and icon;
    // colour does not, so the children keep their own.
    m_notesCounter->setCascadeOpacityEnabled(true);
    m_notesCounter->setCascadeColorEnabled(false);
    m_notesCounter->addChild(m_notesLabel);
    icon->setScale(0.6f);
    m_notesCounter->addChild(icon);
    m_notesCounter->setOpacity(128);
    // As a child of the tile the counter flies in and out with it, and its position is in the
    // tile's coordinates.
    m_tiles[kArcadeTile]->addChild(m_notesCounter);
    layOutNotes();

    scheduleOnce(schedule_selector(HomeLayer::promotionTick), 0.5f);
    return true;
}

// Writes the current number of notes and places the row again, since its width changes with the
// digits. Half the row plus 10 is taken off the tile's width to keep the right edge 10 units
// inside: on a 640-unit screen the tile is 320 wide, so a 60-unit row is centred at 280 and ends
// at 310.
void HomeLayer::layOutNotes() {
    char text[16];
    std::snprintf(text, sizeof text, "%d", Sharer::sharedSharer()->getUserData()->getNotes());
    m_notesLabel->setString(text);
    const KTSize size = getContentSize();
    const float total = alignChildrenHorizontally(m_notesCounter, 10);
    m_notesCounter->setPosition(KTPoint(size.width / 2 - total / 2 - 10, size.height / 4 - 15));
}

void HomeLayer::onEnter() {
    KTLayer::onEnter();
    scheduleOnce(schedule_selector(HomeLayer::awardCheck), 0.3f);
    scheduleOnce(schedule_selector(HomeLayer::lateStep), 1.0f);
    // A delay of 0 leaves the start to the scheduler instead of launching a game, and the exit
    // that goes with it, from inside onEnter.
    if (s_autoMode >= 0) scheduleOnce(schedule_selector(HomeLayer::autoStart), 0);
    // The makers' own promotion stays dormant unless the service settings start it here; a
    // round's ad check clears its pending show, so it never covers a round.
    if (ServiceSettings::shared()->flag("own_promotion")) Sharer::sharedSharer()->getAds()->startFromHome();
}

void HomeLayer::onExit() { KTLayer::onExit(); }

// The award card never covers a round (one started from the command line at launch, or by a
// quick player): a home screen that has left for a round checks nothing, and the new home
// screen the round returns to checks again.
void HomeLayer::awardCheck(float) {
    if (!m_leaving) AwardLayer::checkDailyAward(runningScene());
}

// Repeats the award check 0.7 seconds after the first one, under the same m_leaving test, and then
// brings the badges up to date.
void HomeLayer::lateStep(float) {
    awardCheck(0);
    refreshBadges();
}

void HomeLayer::autoStart(float) {
    const int mode = s_autoMode, level = s_autoLevel;
    // Cleared before the attempt, so a mode that has no game is not tried again and the home
    // screen after the round does not start it a second time.
    s_autoMode = -1;
    if (!startGame(mode, level)) engineLog("home: mode %d level %d has no game in this build", mode, level);
}

// Null until a tile's first tap, and again after a language change, which discards the lists;
// callers have to check.
GameSubList* HomeLayer::getLevelList(int i) const {
    KTMenuItemSprite* tile = getTile(i);
    return tile ? dynamic_cast<GameSubList*>(tile->getChildByTag(ScreenTag::kLevelList)) : nullptr;
}

// ---- tiles and lists ----

void HomeLayer::setButtonsEnabled(bool enabled) {
    if (m_menu) m_menu->setEnabled(enabled);
    for (int i = 0; i < kTileCount; ++i) {
        if (GameSubList* list = getLevelList(i)) list->setTouchEnabled(enabled);
    }
}

void HomeLayer::hideLevelLists() {
    for (int i = 0; i < kTileCount; ++i) {
        GameSubList* list = getLevelList(i);
        if (list && list->isVisible()) GameSubList::hide(list);
    }
}

// Closes the open level list. With none open it returns before the tap sound, so the key press has
// no effect here.
void HomeLayer::goBack() {
    // An open list takes Escape whenever it takes taps itself: from the tap that opened it on,
    // the tiles' lock notwithstanding. Not on the way out, nor while the shuffle holds the tiles
    // for the level it picked (that lock is not the list's and ends with the game's start).
    const bool listLock = getActionByTag(kListLockAction) != nullptr;
    if (m_leaving || !(m_menu->isEnabled() || listLock)) return;
    bool open = false;
    for (int i = 0; i < kTileCount; ++i) {
        GameSubList* list = getLevelList(i);
        open = open || (list && list->isVisible() && list->isTouchEnabled());
    }
    if (!open) return;
    SongSequencer::playTapSound(false);
    if (listLock) {
        // With the list closed the screen is idle: the tiles react at once, and the lock's end
        // cannot give the closing rows their touch back.
        stopActionByTag(kListLockAction);
        setButtonsEnabled(true);
    }
    hideLevelLists();
}

void HomeLayer::onModeTile(KTObject* sender) {
    auto* tile = dynamic_cast<KTMenuItemSprite*>(sender);
    if (!tile) return;
    SongSequencer::playTapSound(false);
    // Lists are closed first, so that a list left open on another tile does not stay beside the
    // new one.
    hideLevelLists();
    if (tile->getTag() == kShuffleTile) {
        shuffle();
    } else {
        openLevelList(tile, -1);
    }
}

// Locks the tiles, finds or builds the tile's list, and shows it with the given level in view. The
// lock is started before the list is checked, so the tiles come back after kListLockSeconds even
// when no list could be made and null is returned.
GameSubList* HomeLayer::openLevelList(KTMenuItemSprite* tile, int level) {
    setButtonsEnabled(false);
    auto* list = dynamic_cast<GameSubList*>(tile->getChildByTag(ScreenTag::kLevelList));
    if (!list) {
        list = GameSubList::create(tile->getContentSize(), tile->getTag());
        if (list) tile->addChildAtZWithTag(list, 0, ScreenTag::kLevelList);
    } else {
        // A kept list may hold outdated rows, so it is laid out again before each showing.
        list->reload();
    }
    KTAction* lock = KTSequence::create(KTDelayTime::create(kListLockSeconds),
                                        KTCallFunc::create(this, callfunc_selector(HomeLayer::enableButtons)), nullptr);
    if (lock) {
        // The tag lets goBack tell this lock from the shuffle's and stop it before its callback
        // runs.
        lock->setTag(kListLockAction);
        runAction(lock);
    }
    if (!list) return nullptr;
    // The menu's priority: the list registers later, so it is served first.
    list->setTouchPriority(TouchPriority::kMenu);
    GameSubList::showAt(list, level);
    return list;
}

void HomeLayer::shuffle() {
    const int r = static_cast<int>(ScreenRandom::next() % kShuffleRange);
    // Values below 30 cover modes 0-5 with levels 0-4, five values each: 17 gives mode 3, level 2.
    // The remaining eight, 30-37, go to mode 5 from level 5 up: 34 gives level 9, 35 wraps round
    // to level 5 and 37 gives level 7. Levels 5-7 are thus twice as likely as the others, and rows
    // 10 and 11 of that mode are not drawn.
    const int mode = r < 30 ? r / 5 : 5;
    const int level = r < 30 ? r % 5 : r % 5 + 5;
    m_tiles[kMoreTile]->setEnabled(false);
    GameSubList* list = openLevelList(m_tiles[mode], level);
    // The row can be fetched straight away, while it is still scrolling in, because the list
    // builds all its rows on creation and on reload.
    KTNode* cell = list ? list->cellAtIndex(static_cast<unsigned>(level)) : nullptr;
    auto* caption = cell ? dynamic_cast<KTLabelTTF*>(cell->getChildByTag(ScreenTag::kCaption)) : nullptr;
    if (!caption) {
        // Nothing to flash and start: the home screen stays usable (the list lock ends as usual).
        m_tiles[kMoreTile]->setEnabled(true);
        return;
    }
    const KTColor3B c = caption->getColor();
    const KTColor3B flash = ScreenKit::inverse(c);
    // One blink lasts 0.3 seconds, to the inverse colour and back, and four of them delay the
    // start by 1.2 seconds. Each ends on the original colour, so the caption is left as it was.
    auto* blink = KTSequence::create(KTEaseOut::create(KTTintTo::create(0.15f, flash.r, flash.g, flash.b), 2),
                                     KTEaseOut::create(KTTintTo::create(0.15f, c.r, c.g, c.b), 2), nullptr);
    // Nothing answers through the flash, so one tap starts one round: the tiles stay off (the
    // list lock's re-enable is cancelled) and so do the rows, until the picked game starts.
    stopAllActions();
    list->setTouchEnabled(false);
    caption->runAction(KTSequence::create(KTRepeat::create(blink, 4),
                                          KTCallFuncO::create(this, callfuncO_selector(HomeLayer::onShuffleDone), cell),
                                          nullptr));
    MobClickCpp::event("Shuffle");
}

// Works out what to start from the node tree alone: the row's parent is the table's container, the
// container's parent is the list, and the list's parent is the tile. The tile's tag gives the mode
// and the row's tag the level. Both are checked against the mode's row count before startGame,
// which does no range check itself.
void HomeLayer::onShuffleDone(KTObject* object) {
    auto* cell = dynamic_cast<KTNode*>(object);
    KTNode* container = cell ? cell->getParent() : nullptr;
    auto* list = container ? dynamic_cast<GameSubList*>(container->getParent()) : nullptr;
    KTNode* tile = list ? list->getParent() : nullptr;
    if (!tile) return;
    const int mode = tile->getTag(), level = cell->getTag();
    if (mode >= 0 && mode <= 5 && level >= 0 && level < GameSubHandler::levelCount(mode)) startGame(mode, level);
}

// Closes the lists, locks the tiles and opens the More page over this layer. The first tap also
// retires the tile's badge for good; since the key defaults to true, later taps find false and
// skip the write and the flush.
void HomeLayer::onMoreTile(KTObject*) {
    hideLevelLists();
    setButtonsEnabled(false);
    if (MoreLayer* more = MoreLayer::create()) more->showFrom(this);
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    if (store->getBoolForKey("more_badge_5", true)) {
        store->setBoolForKey("more_badge_5", false);
        store->flush();
    }
    m_captions[kMoreTile]->removeChildByTagWithCleanup(ScreenTag::kBadge, true);
    SongSequencer::playTapSound(false);
}

void HomeLayer::refreshBadges() {
    // Every badge goes first, so a call after the conditions have changed leaves no old dot
    // behind.
    for (KTLabelTTF* caption : m_captions) caption->removeChildByTagWithCleanup(ScreenTag::kBadge, true);
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    // The dot needs is_new_user stored as true, while new_red_dot_show counts as true until
    // something stores false.
    if (!store->getBoolForKey("is_new_user", false) || !store->getBoolForKey("new_red_dot_show", true)) return;
    store->setBoolForKey("new_red_dot_show", true);
    KTLabelTTF* caption = m_captions[kArcadeTile];
    if (caption->getChildByTag(ScreenTag::kBadge)) return;
    if (KTSprite* dot = ScreenKit::badgeDot()) {
        const KTSize size = caption->getContentSize();
        // The dot is a child of the caption, so this is the text's top right corner and holds only
        // for the current text size.
        dot->setPosition(KTPoint(size.width, size.height));
        caption->addChildAtZWithTag(dot, 0, ScreenTag::kBadge);
    }
}

// Captions are refitted because the new words differ in width. The lists are thrown away and built
// afresh on the next tap of their tile.
void HomeLayer::onLanguageChanged(KTObject*) {
    const float tileWidth = getContentSize().width / 2;
    for (int i = 0; i < kTileCount; ++i) {
        m_captions[i]->setString(ScreenKit::localized(kTileKeys[i]).c_str());
        fitCaption(m_captions[i], tileWidth);
        m_tiles[i]->removeChildByTagWithCleanup(ScreenTag::kLevelList, true);
    }
    // Has to follow the new texts, as the dot is placed by the caption's size.
    refreshBadges();
}

// ---- games ----

bool HomeLayer::startGame(int mode, int level) {
    KTScene* scene = runningScene();
    if (!scene) return false;
    if (KTNode* promotion = getChildByTag(ScreenTag::kPromotionMenu)) {
        promotion->stopAllActions();
        removeChildWithCleanup(promotion, true);
    }
    // The old layers go before the new game is added under the same tag, so a lookup or removal by
    // kGameLayer cannot hit the wrong one.
    scene->removeChildByTagWithCleanup(ScreenTag::kResult, true);
    scene->removeChildByTagWithCleanup(ScreenTag::kGameLayer, true);
    scene->setTag(mode);
    // A game started before the late start-up (from the command line) still has its songs.
    if (SongSequencer::songCount() == 0) SongSequencer::buildSongCatalogue();
    SongSequencer::advanceSong(mode == kModeMusic);
    GameLayer* game = createGameLayer(mode, level);
    if (!game) {
        // The tiles may be locked here by an opened list or the shuffle, and the shuffle has
        // switched the More tile off by itself as well, so both are undone to keep the home screen
        // usable.
        setButtonsEnabled(true);
        m_tiles[kMoreTile]->setEnabled(true);
        return false;
    }
    scene->addChildAtZWithTag(game, ScreenZ::kGameLayer, ScreenTag::kGameLayer);
    playExit(0.4f);
    return true;
}

// Sends the tiles out sideways row by row and removes the layer after duration + 0.8 seconds. With
// startGame's 0.4 that is 1.2 seconds: the last row waits 3 * 0.2 = 0.6 and moves for 0.25, so it
// is gone by 0.85.
void HomeLayer::playExit(float duration) {
    m_leaving = true;
    // A list's pending unlock would give the tiles back while they fly out.
    stopAllActions();
    setButtonsEnabled(false);
    const float width = getContentSize().width;
    for (int i = 0; i < kTileCount; ++i) {
        const KTPoint home = tilePosition(i);
        const KTPoint away(i % 2 == 1 ? 1.5f * width : -0.5f * width, home.y);
        // A tile may still be flying in; two moves running at once would pull it both ways.
        m_tiles[i]->stopAllActions();
        m_tiles[i]->runAction(KTSequence::create(KTDelayTime::create(static_cast<float>(i / 2) * 0.2f),
                                                 KTEaseSineIn::create(KTMoveTo::create(0.25f, away)), nullptr));
    }
    if (m_background) {
        // An entrance still running ends here, so its end never removes the new game.
        m_background->stopAllActions();
        m_background->runAction(KTEaseSineOut::create(KTFadeTo::create(duration + 0.8f, 0)));
    }
    // Must come after the stopAllActions above, which would otherwise cancel the removal too.
    runAction(KTSequence::create(KTDelayTime::create(duration + 0.8f), KTRemoveSelf::create(true), nullptr));
}

// Places the tiles outside the screen, brings them in row by row and returns the seconds until
// entranceDone. With a duration of 0.4 the last row waits 0.75 and arrives at 1.15, while the
// background fade runs until 1.5, so the tiles are in place before taps count.
float HomeLayer::playEntrance(float duration) {
    if (m_menu) m_menu->setEnabled(false);
    const float width = getContentSize().width;
    for (int i = 0; i < kTileCount; ++i) {
        const KTPoint home = tilePosition(i);
        m_tiles[i]->setPosition(KTPoint(i % 2 == 1 ? 1.5f * width : -0.5f * width, home.y));
        m_tiles[i]->runAction(KTSequence::create(KTDelayTime::create(static_cast<float>(i / 2) * 0.25f),
                                                 KTEaseExponentialOut::create(KTMoveTo::create(duration, home)),
                                                 nullptr));
    }
    if (m_background) {
        m_background->setOpacity(0);
        // The fade ends at 128, the opacity init gives the background, and its end is what
        // triggers entranceDone.
        m_background->runAction(KTSequence::create(KTEaseSineOut::create(KTFadeTo::create(duration + 1.1f, 128)),
                                                   KTCallFunc::create(this, callfunc_selector(HomeLayer::entranceDone)),
                                                   nullptr));
    }
    return duration + 1.1f;
}

// The finished round stays in the scene behind the arriving tiles and is removed only now,
// together with its result and any sounds still playing.
void HomeLayer::entranceDone() {
    setButtonsEnabled(true);
    Sharer::sharedSharer()->getHelper()->showAd(false, false);
    if (KTScene* scene = runningScene()) {
        scene->removeChildByTagWithCleanup(ScreenTag::kResult, true);
        scene->removeChildByTagWithCleanup(ScreenTag::kGameLayer, true);
    }
    audio::SimpleAudioEngine::sharedEngine()->stopAllEffects();
}

// Leads back from a round and returns how long the entrance takes. If a post-game panel waits in
// the scene, it is shown and given its touches again instead of a home screen, and the result is
// 0, as it is for a null scene or a failed build.
float HomeLayer::returnFromGame(KTScene* scene) {
    if (!scene) return 0;
    if (KTNode* panel = scene->getChildByTag(ScreenTag::kPostGamePanel)) {
        panel->setVisible(true);
        if (auto* layer = dynamic_cast<KTLayer*>(panel)) layer->setTouchEnabled(true);
        showAbTestTable(panel);
        return 0;
    }
    // Built before the old one is removed, so a failure leaves the scene as it was.
    HomeLayer* home = HomeLayer::create();
    if (!home) return 0;
    // A home screen still flying out goes at once.
    scene->removeChildByTagWithCleanup(kTag, true);
    scene->addChildAtZWithTag(home, kZOrder, kTag);
    return home->playEntrance(0.4f);
}

// ---- promotion, popups, overlays ----

void HomeLayer::showPromotionIcon() {
    if (KTNode* old = getChildByTag(ScreenTag::kPromotionMenu)) removeChildWithCleanup(old, true);
    const std::string image = NewAdLayer::homeIconImage();
    if (!image.empty()) {
        KTMenuItemImage* item = KTMenuItemImage::createWithNormalSelected(
            image.c_str(), image.c_str(), this, menu_selector(HomeLayer::onPromotionIcon));
        KTMenu* menu = item ? KTMenu::createWithItems(item, nullptr) : nullptr;
        // The width check also guards the division below, in case the item has no size.
        if (menu && item->getContentSize().width > 0) {
            const KTSize size = getContentSize();
            item->setPosition(KTPoint(size.width / 2, size.height / 2));
            item->setAnchorPoint(KTPoint(0.5f, 0.5f));
            menu->setPosition(KTPoint(0, 0));
            addChildAtZWithTag(menu, 1, ScreenTag::kPromotionMenu);
            // Scales the icon to 30 percent of the screen's width: on a 640-unit screen a 384-unit
            // picture gets 192 / 384 = 0.5. It goes to 0.45 first and then settles at 0.5.
            const float s = 0.3f * size.width / item->getContentSize().width;
            menu->runAction(KTSequence::create(KTEaseSineOut::create(KTScaleTo::create(0.35f, 0.9f * s)),
                                               KTEaseSineIn::create(KTScaleTo::create(0.35f, s)),
                                               KTDelayTime::create(0.1f), nullptr));
            MobClickCpp::event("AD_homeicon_show_ios");
        }
    }
    // Requested even when there is no icon to show.
    CloudConfig::sharedConfig()->requestSwitch();
}

void HomeLayer::onPromotionIcon(KTObject*) {
    Sharer::sharedSharer()->getHelper()->openUrl(NewAdLayer::homeLink());
    MobClickCpp::event("AD_homeicon_click_ios");
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    // Counts the taps in the store; the new value is not flushed here.
    store->setIntegerForKey("kx2_click_ios", store->getIntegerForKey("kx2_click_ios", 0) + 1);
}

// Both answers clear the flag and flush it at once, so the question does not return at the next
// start; only button 0 opens the page. Popups with another tag are ignored.
void HomeLayer::onPopupButton(PopupLayer* popup, int buttonTag) {
    if (!popup || popup->getTag() != ScreenTag::kSocialPopup) return;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setBoolForKey("popup_facebook", false);
    store->flush();
    if (buttonTag == 0) Sharer::sharedSharer()->getHelper()->openUrl(GameConfig::kSocialPageUrl);
}

// Reads the notes again, as the total may have changed, and lays the row out before the short
// pulse to 1.2 and back draws the eye to it.
void HomeLayer::onDismiss() {
    layOutNotes();
    m_notesCounter->runAction(KTSequence::create(KTEaseSineIn::create(KTScaleTo::create(0.1f, 1.2f)),
                                                 KTEaseSineOut::create(KTScaleTo::create(0.1f, 1.0f)), nullptr));
}
