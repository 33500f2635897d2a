/*
 * Decides when the sequel is promoted and runs its full-screen popup. currentFacts() gathers the
 * stored counters, the switch, the platform's answer and the clock, and isPromoted() and
 * isPopupDue() judge those facts alone. shouldShowPopup() also records the showing, while create()
 * checks nothing about the promotion and slides the picture in; touches count once slideDone() has
 * set m_ready. A tap on the picture leads to follow(), which raises the click count that ends the
 * promotion. Following, the close button and Escape all finish in closeSoon().
 */
#include "game/screens/NewAdLayer.h"

#include <algorithm>
#include <cstdint>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "extensions/ZHttpLib.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/ui/ScreenKit.h"
#include "game/services/CloudConfig.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"

using namespace kite;

namespace {
KTUserDefault* adStore() { return KTUserDefault::sharedUserDefault(); }
}  // namespace

// ---- decisions ----

bool NewAdLayer::isPromoted(const PromotionFacts& facts) {
    // Stored clicks of 0, 1 and 2 pass, so a follow at 2 is still possible; it stores 3, which
    // ends the icon, the result image and the popup alike.
    return !facts.sequelInstalled && CloudConfig::isSwitchOn(facts.switchText) && facts.clicks <= kMaxClicks;
}

// The gap is strict: after a show at second 1000000, second 1086400 is not yet due and 1086401 is.
// With no show stored, lastShow is 0 and the gap has long passed.
bool NewAdLayer::isPopupDue(const PromotionFacts& facts) {
    // A clock set back before the last show only delays the next one.
    return isPromoted(facts) && facts.now - facts.lastShow > kShowGap && facts.shows < kMaxShows;
}

const char* NewAdLayer::languageSuffix(int languageIndex) {
    switch (languageIndex) {
        case 1: return "cn";
        case 2: return "tw";
        case 3: return "fr";
        case 6: return "es";
        case 8: return "ru";
        case 9: return "ko";
        case 10: return "jp";
        case 12: return "pt";
        case 13: return "ar";
        default: return "en";
    }
}

std::string NewAdLayer::imageName(int kind, int languageIndex) {
    static const char* const prefixes[] = {"kx2_ad_", "kx2_home_", "kx2_result_"};
    // The check keeps the index inside the prefixes, whose order must match Kind: kind 1 with
    // language 3 gives "kx2_home_fr.png".
    if (kind < kPopupImage || kind > kResultImage) return "";
    return std::string(prefixes[kind]) + languageSuffix(languageIndex) + ".png";
}

std::string NewAdLayer::imageName(int kind) {
    return imageName(kind, Sharer::sharedSharer()->getLocalizedString()->getLanguage());
}

float NewAdLayer::fittedWidth(const KTSize& image, const KTSize& window) { return ScreenKit::fittedWidth(image, window); }

// ---- the game's calls ----

PromotionFacts NewAdLayer::currentFacts() {
    PromotionFacts facts;
    facts.sequelInstalled = Sharer::sharedSharer()->getHelper()->canOpenUrl(kSequelScheme);
    facts.switchText = adStore()->getStringForKey(extension::ZHttpFileLib::kSwitchKey, "");
    facts.clicks = adStore()->getIntegerForKey(kClicksKey, 0);
    facts.shows = adStore()->getIntegerForKey(kShowsKey, 0);
    // A time past the int range is stored negative; the cast restores it, so -2147483648 reads as
    // 2147483648. Without it the gap would always seem over.
    facts.lastShow = static_cast<uint32_t>(adStore()->getIntegerForKey(kShowTimeKey, 0));
    facts.now = static_cast<long long>(ServiceClock::wallSeconds());
    return facts;
}

std::string NewAdLayer::homeIconImage() {
    if (!isPromoted(currentFacts())) return "";
    MobClickCpp::event("AD_home_show_ios");
    return imageName(kHomeImage);
}

std::string NewAdLayer::resultImage() {
    if (!isPromoted(currentFacts())) return "";
    MobClickCpp::event("AD_result_show_ios");
    return imageName(kResultImage);
}

// Asking has an effect: a true answer uses up one show and restarts the wait, so call it only when
// the popup is to open.
bool NewAdLayer::shouldShowPopup() {
    const PromotionFacts facts = currentFacts();
    if (!isPopupDue(facts)) return false;
    adStore()->setIntegerForKey(kShowsKey, facts.shows + 1);
    // The store keeps ints: the seconds are kept as their unsigned 32 bits (good until 2106).
    adStore()->setIntegerForKey(kShowTimeKey, static_cast<int>(static_cast<uint32_t>(facts.now)));
    adStore()->flush();
    MobClickCpp::event("AD_pop_show_ios");
    return true;
}

std::string NewAdLayer::popupLink() { return ServiceSettings::shared()->text("sequel_popup_url"); }
std::string NewAdLayer::homeLink() { return ServiceSettings::shared()->text("sequel_home_url"); }
std::string NewAdLayer::resultLink() { return ServiceSettings::shared()->text("sequel_result_url"); }

// ---- the popup ----

NewAdLayer* NewAdLayer::create(int kind) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return nullptr;
    auto* layer = new NewAdLayer();
    if (!layer->initWithKind(kind)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    scene->addChildAtZWithTag(layer, ScreenZ::kSequelPromotion, kTag);
    const float height = KTDirector::sharedDirector()->getWinSize().height;
    // Only the container starts a window height lower and slides up; the dark layer itself covers
    // the screen at once.
    layer->m_container->setPosition(KTPoint(0, -height));
    layer->m_container->runAction(
        KTSequence::create(KTEaseSineOut::create(KTMoveTo::create(kSlideSeconds, KTPoint(0, 0))),
                           KTCallFunc::create(layer, callfunc_selector(NewAdLayer::slideDone)), nullptr));
    return layer;
}

bool NewAdLayer::initWithKind(int kind) {
    if (!KTLayerColor::initWithColor(KTColor4B{0, 0, 0, 120})) return false;
    m_kind = kind;
    const KTSize size = getContentSize();
    const std::string imageFile = imageName(kPopupImage);
    m_image = KTSprite::createWithFile(imageFile.c_str());
    m_close = KTSprite::createWithFile(kCloseImage);
    if (!m_image || !m_close) return false;
    const float s = ScreenKit::displayScale();
    const KTSize content = m_image->getContentSize();
    if (content.width <= 0 || content.height <= 0) return false;
    // fittedWidth() takes design units, so the content size is divided by s first, but the node
    // scale is taken against the undivided width. With s 2, a content 1000 wide is judged as 500;
    // if 600 comes back, the scale is 0.6.
    const float width = fittedWidth(KTSize(content.width / s, content.height / s), size);
    const float scale = width / content.width;
    const float height = content.height * scale;
    m_image->setScale(scale);
    m_image->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_image->setPosition(KTPoint(size.width / 2, size.height / 2));
    m_close->setScale(scale);
    m_close->setAnchorPoint(KTPoint(0.5f, 0.5f));
    // The button's centre lies 20 units inside the picture's top right corner: for 600 by 800 in a
    // 640 by 960 window, at (600, 860).
    m_close->setPosition(KTPoint(size.width / 2 + width / 2 - 20, size.height / 2 + height / 2 - 20));
    m_container = KTNode::create();
    m_container->addChild(m_image);
    m_container->addChild(m_close);
    addChildAtZWithTag(m_container, 1, kContainerTag);
    setTouchMode(kTouchesOneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
    return true;
}

void NewAdLayer::slideDone() { m_ready = true; }

bool NewAdLayer::inside(KTSprite* sprite, KTTouch* touch) {
    if (!sprite || !sprite->getParent()) return false;
    // The bounding box is in the parent's coordinates, so the touch is converted to the parent's
    // space, not the sprite's.
    return sprite->getBoundingBox().containsPoint(sprite->getParent()->convertTouchToNodeSpace(touch));
}

bool NewAdLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    // During the slide-in the touch goes to what lies below.
    if (!m_ready) return false;
    if (m_closing) return true;
    // The button lies over the picture, so it is tested first; otherwise a tap on it would start a
    // follow.
    if (inside(m_close, touch)) {
        m_close->setOpacity(255);
    } else if (inside(m_image, touch)) {
        // Another tap within kFollowDelay drops the waiting follow and starts the delay afresh, so
        // quick taps open the link and count once.
        stopAllActions();
        runAction(KTSequence::create(KTDelayTime::create(kFollowDelay),
                                     KTCallFunc::create(this, callfunc_selector(NewAdLayer::follow)), nullptr));
    }
    return true;
}

void NewAdLayer::onTouchEnded(KTTouch* touch, KTEvent*) {
    if (m_closing) return;
    m_close->setOpacity(200);
    // Only the place of release matters: a finger that began on the picture and lifts here within
    // the delay closes the popup, and the waiting follow is dropped.
    if (inside(m_close, touch)) closeSoon();
}

void NewAdLayer::onTouchCancelled(KTTouch*, KTEvent*) {
    if (!m_closing) m_close->setOpacity(200);
}

void NewAdLayer::follow() {
    Sharer::sharedSharer()->getHelper()->openUrl(popupLink());
    MobClickCpp::event("AD_popup_click_ios");
    adStore()->setIntegerForKey(kClicksKey, adStore()->getIntegerForKey(kClicksKey, 0) + 1);
    adStore()->flush();
    closeSoon();
}

void NewAdLayer::closeSoon() {
    if (m_closing) return;
    m_closing = true;
    // Has to come before the removal is started, or it would stop that as well.
    stopAllActions();
    setTouchEnabled(false);
    // Removed by the action manager on the next frame, not inside the handler that asked for it
    // (the touch dispatcher or the action may still be using this layer).
    runAction(KTRemoveSelf::create(true));
}
