/*
 * Shows the settings as a grid of twelve tiles and slides between the screen it came from, itself
 * and the screens it opens. A tile either opens a sub-screen through open, which switches the menu
 * off first, or acts in place by changing a stored setting or calling a service. Captions come
 * from refreshTexts, which runs at the start and again after a language change; badges follow
 * stored flags and the notice count. showFrom has to run before close, as it remembers the
 * previous screen to which close returns.
 */
#include "game/screens/MoreLayer.h"

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "base/KTArray.h"
#include "base/KTInteger.h"
#include "base/KTNotificationCenter.h"
#include "extensions/KTEaseSinExp.h"
#include "game/core/GameLayer.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/screens/AboutLayer.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/LanguageLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/SongsPicker.h"
#include "game/screens/ThemeLayer.h"
#include "game/screens/TileMovement.h"
#include "game/screens/AdOptions.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
const char kMessageUpdate[] = "kNotificationMessageUpdate";
// Has to equal the name LanguageLayer posts, or the captions keep the old language.
const char kRelabelOn[] = "kNotificationLanguageChanged";
// This is the key under which the setting is saved. Changing its spelling would lose the player's
// choice and fall back to on.
const char kTapAnimationKey[] = "notifycation_message";

// The localized key of the tiles whose text never changes (null for the others).
const char* const kFixedKeys[MoreLayer::kTileCount] = {
    "Back", nullptr, "Profile", "Leaderboard", "Songs", nullptr, nullptr, "Tiles Movement", "Theme",
    "Language", "More Game", "About"};

// First-use flags by tile (null: the tile has none).
const char* firstUseKey(int tile) {
    switch (tile) {
        case MoreLayer::kAdOptions: return "ad_option_badge";
        case MoreLayer::kProfile: return "profile_badge";
        case MoreLayer::kSound: return "sound_badge";
        case MoreLayer::kLanguage: return "language_badge";
        default: return nullptr;
    }
}

// Left column from the top: black, white, ...; the right column the other way round.
bool isBlack(int tile) { return (tile / 2 + tile % 2) % 2 == 0; }

// Moves by a distance, upwards when dy is positive. Both screens of a change use it, so they
// travel together at the same pace.
KTActionInterval* slide(float dy) {
    return KTEaseSinExpOut::create(KTMoveBy::create(MoreLayer::kSlideSeconds, KTPoint(0, dy)));
}

KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
UserData* moreUserData() { return Sharer::sharedSharer()->getUserData(); }

// The tiles stay off while the new screen is shown (a screen that cannot be built leaves them on).
template <class Screen>
void open(MoreLayer* more) {
    more->setMenuEnabled(false);
    if (Screen* screen = Screen::create()) {
        screen->showFrom(more);
    } else {
        more->setMenuEnabled(true);
    }
}
}  // namespace

// Returns keys for ScreenKit::localized, not finished captions. Mode 0 and any unknown mode read
// as off.
const char* MoreLayer::soundText(int mode) {
    switch (mode) {
        case 1: return "Sound: Piano";
        case 2: return "Sound: Default";
        case 3: return "Sound: Typewriter";
        case 4: return "Piano & no clap";
        default: return "Sound: OFF";
    }
}

// The same modes as labels for the statistics event, which are not translated. Keep its cases in
// step with soundText.
const char* MoreLayer::soundLabel(int mode) {
    switch (mode) {
        case 1: return "sound_piano";
        case 2: return "sound_default";
        case 3: return "sound_typewriter";
        case 4: return "Piano & no clap";
        default: return "sound_off";
    }
}

MoreLayer* MoreLayer::create() {
    auto* layer = new MoreLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    KTNotificationCenter* centre = KTNotificationCenter::sharedNotificationCenter();
    // Registered after init has succeeded, so a layer that failed to build leaves no observer
    // behind.
    centre->addObserver(layer, callfuncO_selector(MoreLayer::onNoticeCount), kMessageUpdate, nullptr);
    centre->addObserver(layer, callfuncO_selector(MoreLayer::refreshTexts), kRelabelOn, nullptr);
    // Sends the present count through the notification's own handler, so the Theme badge is right
    // before any notification arrives.
    layer->onNoticeCount(KTInteger::create(moreUserData()->getUnreadNoticeCount()));
    return layer;
}

// Without this, a later notification could be sent to a destroyed layer.
MoreLayer::~MoreLayer() { KTNotificationCenter::removeObserversOfDyingTarget(this); }

bool MoreLayer::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    const float w = size.width, h = size.height;
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    if (!texture) return false;
    // Listed in tile order, like kFixedKeys and the tile constants. A tile that is added or moved
    // has to change in all of them, or a caption runs another tile's action.
    static const MenuSelector handlers[kTileCount] = {
        menu_selector(MoreLayer::onBack),          menu_selector(MoreLayer::onAdOptions),
        menu_selector(MoreLayer::onProfile),       menu_selector(MoreLayer::onLeaderboard),
        menu_selector(MoreLayer::onSongs),         menu_selector(MoreLayer::onTapAnimation),
        menu_selector(MoreLayer::onSound),         menu_selector(MoreLayer::onTilesMovement),
        menu_selector(MoreLayer::onTheme),         menu_selector(MoreLayer::onLanguage),
        menu_selector(MoreLayer::onMoreGames),     menu_selector(MoreLayer::onAbout)};
    auto* items = KTArray::create();
    for (int i = 0; i < kTileCount; ++i) {
        KTSprite* face = KTSprite::createWithTextureRect(texture, KTRect(0, 0, w / 2, h / 6));
        if (!face) return false;
        // Black and white alternate along rows and columns: tiles 0 and 3 are black, 1 and 2 are
        // white.
        const KTColor3B colour = isBlack(i) ? ktBLACK : ktWHITE;
        face->setColor(colour);
        KTMenuItemSprite* tile = KTMenuItemSprite::create(face, nullptr, nullptr, this, handlers[i]);
        if (!tile) return false;
        tile->setTag(i);
        // The whole-number division gives both tiles of a row the same height: 0 and 1 give 6, so
        // their centre is at 5.5 rows from the bottom, while 10 and 11 give 1 and sit at 0.5. Even
        // tiles go left, odd ones right.
        tile->setPosition(KTPoint(i % 2 == 0 ? w / 4 : 3 * w / 4, (static_cast<float>((13 - i) / 2) - 0.5f) * h / 6));
        // The text is a placeholder until refreshTexts runs; the colour is the opposite of the
        // tile's.
        KTLabelTTF* label = ScreenKit::label(" ", ScreenKit::kFont, 35, isBlack(i) ? ktWHITE : ktBLACK);
        if (!label) return false;
        label->setPosition(KTPoint(w / 4, h / 12));
        tile->addChildAtZWithTag(label, 0, ScreenTag::kCaption);
        m_tiles[i] = tile;
        m_labels[i] = label;
        items->addObject(tile);
    }
    m_menu = KTMenu::createWithArray(items);
    if (!m_menu) return false;
    m_menu->setPosition(KTPoint(0, 0));
    m_menu->setAnchorPoint(KTPoint(0, 0));
    addChild(m_menu);
    // Has to follow the loop, since it uses the stored tiles and labels.
    refreshTexts();
    showVersionBadge();
    return true;
}

void MoreLayer::fitText(int tile, const std::string& text) {
    KTLabelTTF* label = getLabel(tile);
    if (!label) return;
    label->setString(text.c_str());
    // The limit is the tile's width less 50: in a window 640 wide, 320 - 50 = 270. The badge is
    // moved afterwards because its corner depends on the new text's size.
    ScreenKit::fitLabel(label, getContentSize().width / 2 - 50);
    // A badge stays at the top-right corner of the new text.
    if (KTNode* badge = label->getChildByTag(ScreenTag::kBadge)) {
        badge->setPosition(KTPoint(label->getContentSize().width, label->getContentSize().height));
    }
}

// Serves both as the first fill and as the handler of the language change, and ignores the object
// it is given. Tiles with a null key show a state, so their captions are worked out from the
// settings below.
void MoreLayer::refreshTexts(KTObject*) {
    for (int i = 0; i < kTileCount; ++i) {
        if (kFixedKeys[i]) fitText(i, ScreenKit::localized(kFixedKeys[i]));
    }
    const bool adsOn = moreUserData()->isAdEnabled();
    fitText(kAdOptions, ScreenKit::localized(adsOn ? "Ad Options" : "Ad Removed"));
    // With ads removed the tile still shows its caption but no longer reacts.
    m_tiles[kAdOptions]->setEnabled(adsOn);
    fitText(kSound, ScreenKit::localized(soundText(Sharer::sharedSharer()->getSoundMode())));
    const bool tapAnimation = store()->getBoolForKey(kTapAnimationKey, true);
    fitText(kTapAnimation, ScreenKit::localized(tapAnimation ? "Tap Animation: ON" : "Tap Animation: OFF"));
}

void MoreLayer::setMenuEnabled(bool enabled) {
    if (m_menu) m_menu->setEnabled(enabled);
}

// ---- badges ----

void MoreLayer::addBadge(int tile) {
    KTLabelTTF* label = getLabel(tile);
    // An existing badge is kept, so repeated notices do not pile up badges on one tile.
    if (!label || label->getChildByTag(ScreenTag::kBadge)) return;
    KTSprite* badge = KTSprite::createWithFile("white_circle.png");
    KTSprite* dot = KTSprite::createWithFile("white_circle.png");
    if (!badge || !dot) return;
    // The outer circle takes the caption's colour, which stands out against the tile. The dot at
    // 0.8 of its size leaves a ring a tenth of the circle's width around it.
    badge->setColor(label->getColor());
    dot->setColor(TileColors[3]);
    dot->setScale(0.8f);
    const KTSize size = badge->getContentSize();
    dot->setPosition(KTPoint(size.width / 2, size.height / 2));
    badge->addChild(dot);
    // The label shows at the inverse display scale: the badge keeps 0.6 of its image size.
    badge->setScale(0.6f * ScreenKit::displayScale());
    badge->setAnchorPoint(KTPoint(0.5f, 1));
    badge->setPosition(KTPoint(label->getContentSize().width, label->getContentSize().height));
    label->addChildAtZWithTag(badge, 0, ScreenTag::kBadge);
}

void MoreLayer::removeBadge(int tile) {
    if (KTLabelTTF* label = getLabel(tile)) label->removeChildByTagWithCleanup(ScreenTag::kBadge, true);
}

void MoreLayer::onNoticeCount(KTObject* count) {
    // An object that is not a KTInteger leaves the badge as it is; a count of zero or less removes
    // it.
    auto* value = dynamic_cast<KTInteger*>(count);
    if (!value) return;
    if (value->getValue() > 0) {
        addBadge(kTheme);
    } else {
        removeBadge(kTheme);
    }
}

void MoreLayer::showVersionBadge() {
    if (!moreUserData()->isNewVersionNoticeSeen()) addBadge(kAbout);
}

void MoreLayer::firstUse(int tile) {
    const char* key = firstUseKey(tile);
    // A key that was never stored counts as true, meaning not used yet. After the first use this
    // returns early, so the store is written once per tile.
    if (!key || !store()->getBoolForKey(key, true)) return;
    store()->setBoolForKey(key, false);
    store()->flush();
    removeBadge(tile);
}

void MoreLayer::event(const char* id, const char* label) { MobClickCpp::event(id, label); }

// ---- slides ----

void MoreLayer::showFrom(KTNode* previous) {
    // A screen without a parent gives this layer nowhere to go, so nothing happens.
    if (!previous || !previous->getParent()) return;
    const float h = getContentSize().height;
    // The old screen moves up by one height and is hidden after the slide. This layer starts one
    // height below and moves up by the same amount: with h = 1136, from -1136 to 0.
    previous->runAction(KTSequence::create(slide(h), KTHide::create(), nullptr));
    setPosition(KTPoint(0, -h));
    previous->getParent()->addChildAtZWithTag(this, ScreenZ::kMore, ScreenTag::kMore);
    runAction(slide(h));
    // Kept for close, which needs it to bring the previous screen back.
    setUserObject(previous);
}

void MoreLayer::close() {
    auto* previous = dynamic_cast<KTNode*>(getUserObject());
    if (!previous) return;
    const float h = getContentSize().height;
    // Removed when the slide ends and not at once, so the layer is still there when onBack goes on
    // after close.
    runAction(KTSequence::create(slide(-h), KTRemoveSelf::create(true), nullptr));
    // showFrom hid it, so it has to be made visible before it slides down from one height above.
    previous->setVisible(true);
    previous->runAction(slide(-h));
    // The home screen gets its buttons back here, and its badges are refreshed as settings may
    // have changed; another kind of previous screen just slides in.
    if (auto* home = dynamic_cast<HomeLayer*>(previous)) {
        home->setButtonsEnabled(true);
        home->refreshBadges();
        home->showPromotionIcon();
    }
    // Makes a second close do nothing, as it finds no previous screen.
    setUserObject(nullptr);
}

// ---- tiles ----

void MoreLayer::goBack() { BackKeyRouter::press(m_tiles[kBack]); }

void MoreLayer::onBack(KTObject*) {
    SongSequencer::playTapSound(false);
    close();
    // Stops taps on the tiles while the layer slides out.
    setMenuEnabled(false);
}

void MoreLayer::onAdOptions(KTObject*) {
    open<AdOptions>(this);
    firstUse(kAdOptions);
    SongSequencer::playTapSound(false);
}

void MoreLayer::onProfile(KTObject*) {
    open<ProfileLayer>(this);
    firstUse(kProfile);
    event("setting", "profile");
    SongSequencer::playTapSound(false);
}

void MoreLayer::onLeaderboard(KTObject*) {
    // Opens no sub-screen of this layer, so the menu stays on.
    Sharer::sharedSharer()->getHelper()->showLeaderboard();
    SongSequencer::playTapSound(false);
}

void MoreLayer::onSongs(KTObject*) {
    open<SongsPicker>(this);
    event("setting", "songs");
    SongSequencer::playTapSound(false);
}

void MoreLayer::onTapAnimation(KTObject*) {
    // The state is read from the caption, not from the store: if it shows the ON text, the tap
    // turns the setting off. The caption therefore has to be set from the same localized keys, as
    // refreshTexts and the next line do.
    const bool on = getLabel(kTapAnimation)->getString() != ScreenKit::localized("Tap Animation: ON");
    fitText(kTapAnimation, ScreenKit::localized(on ? "Tap Animation: ON" : "Tap Animation: OFF"));
    // The game reads "tap_animation": the tile drives the game's tap animation too.
    store()->setBoolForKey(kTapAnimationKey, on);
    store()->setBoolForKey("tap_animation", on);
    store()->flush();
    event("setting", on ? "notifycation_message_on" : "notifycation_message_off");
    if (on) {
        MobClickCpp::event("notification_msg_on", {{"notification_on", "On"}}, 0);
    } else {
        MobClickCpp::event("notification_msg_off", {{"notification_off", "Off"}}, 0);
    }
    SongSequencer::playTapSound(false);
}

void MoreLayer::onSound(KTObject*) {
    Sharer* sharer = Sharer::sharedSharer();
    // Steps through the five modes and round again: 0, 1, 2, 3, 4, then 5 % 5 = 0.
    const int mode = (sharer->getSoundMode() + 1) % 5;
    fitText(kSound, ScreenKit::localized(soundText(mode)));
    event("effect_sound", soundLabel(mode));
    // The first use is marked on reaching mode 3, not on the first tap.
    if (mode == 3) firstUse(kSound);
    // Stored first, so the click sounds like the new mode.
    sharer->setSoundMode(mode);
    SongSequencer::playTapSound(false);
}

void MoreLayer::onTilesMovement(KTObject*) {
    open<TileMovement>(this);
    SongSequencer::playTapSound(false);
}

void MoreLayer::onTheme(KTObject*) {
    // Off like every tile that opens a screen, so a second tap cannot open a second one.
    open<ThemeLayer>(this);
    // This key is not in firstUseKey, so it is cleared here. The tile's badge is left alone, since
    // it follows the unread notices through onNoticeCount.
    if (store()->getBoolForKey("theme_badge_8", true)) {
        store()->setBoolForKey("theme_badge_8", false);
        store()->flush();
    }
    SongSequencer::playTapSound(false);
}

void MoreLayer::onLanguage(KTObject*) {
    // If the player confirms another language there, the notification leads back to refreshTexts,
    // so this layer is relabelled while it is still in the scene.
    open<LanguageLayer>(this);
    firstUse(kLanguage);
    event("setting", "lang");
    SongSequencer::playTapSound(false);
}

void MoreLayer::onMoreGames(KTObject*) {
    Sharer::sharedSharer()->getHelper()->openMakerPage();
    event("setting", "more");
    SongSequencer::playTapSound(false);
}

void MoreLayer::onAbout(KTObject*) {
    open<AboutLayer>(this);
    event("setting", "about");
    SongSequencer::playTapSound(false);
    UserData* data = moreUserData();
    // Opening About once counts as having seen the notice. The flag is stored as well as the badge
    // removed, because showVersionBadge reads it when the next MoreLayer is built.
    if (!data->isNewVersionNoticeSeen()) {
        data->setNewVersionNoticeSeen(true);
        removeBadge(kAbout);
    }
}
