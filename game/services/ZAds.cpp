/*
 * Asks the server for a promotional offer, checks its fields, fetches its picture and shows that
 * as a layer over the running scene. ZAds decides whether an ad is allowed today and waits with
 * m_showPending; ZAdsInterstitial goes from requestAd() through onAdReply(), loadAdImage(),
 * onAdPicture() and onPictureUploaded(), then reports onAdLoaded() back, which leads to show().
 * The layer and the interstitial point at each other without owning, so whichever goes first must
 * tell the other. The last offer's id and the no-ads mark are shared by all interstitials of the
 * process.
 */
#include "game/services/ZAds.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "extensions/KTHttpAddress.h"
#include "extensions/ZHttpLib.h"
#include "game/core/KTNumber.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/ValueUtils.h"
#include "game/services/FileGetter.h"
#include "game/services/Helper.h"
#include "game/services/HttpNetwork.h"
#include "game/services/MobClickCpp.h"
#include "game/ui/ScreenKit.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTImage.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "scene/KTPictureUpload.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"

using namespace kite;
using namespace kite::extension;

namespace {
// Sent as lastId with the next request. "0" is the start value and also the id by which a reply
// says there are no ads.
std::string g_lastId = "0";
// Once set, requestAd() fails at once without a network call until resetProcessState().
bool g_noAds = false;

KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }

int todayOfYear() {
    return breakDownTime(static_cast<std::time_t>(ServiceClock::wallSeconds()), true).tm_yday;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    return lower(text.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

std::string textOf(KTObject* value) {
    auto* text = dynamic_cast<KTString*>(value);
    return text ? text->getString() : "";
}

void event(const char* id, const std::string& label) { MobClickCpp::event(id, label.c_str()); }
}  // namespace

// ---- ZAds ----

ZAds::~ZAds() {
    // The interstitial may outlive this release if something else holds it, so its link back to
    // this object is cut first.
    if (m_interstitial) {
        m_interstitial->forgetDelegate();
        m_interstitial->release();
    }
}

// Frequency 0 turns ads off, 1 (the default) stops after the first showing of the day, and other
// values set no daily limit. The shown day is written by onAdShown().
bool ZAds::isAllowedToday() const {
    const int frequency = store()->getIntegerForKey(kFrequencyKey, 1);
    if (frequency == 0) return false;
    // A day never stored is no day: an ad shown on no day does not block the first of January.
    if (frequency == 1 && store()->getIntegerForKey(kShownDayKey, -1) == todayOfYear()) return false;
    return true;
}

void ZAds::requestInterstitial(bool create) {
    m_showPending = false;
    if (!isAllowedToday() || m_interstitial || !create) return;
    m_interstitial = ZAdsInterstitial::create(ServiceSettings::shared()->text("own_promotion_unit"),
                                              Sharer::sharedSharer()->getLocalizedString()->getLanguageCode(),
                                              KTSize(600, 900), "apl", "19", this);
    m_interstitial->requestAd(false);
}

void ZAds::startFromHome() {
    const bool existed = m_interstitial != nullptr;
    requestInterstitial(true);
    if (!isAllowedToday() || !m_interstitial) return;
    // Set after requestInterstitial(), which clears it.
    m_showPending = true;
    // A new interstitial has just asked; one made before shows or asks again now.
    if (existed) showIfReady();
}

// With no picture yet it asks again, and onAdLoaded() comes back here when the picture is in. The
// flag is cleared just when show() succeeds, so a failed show stays pending.
void ZAds::showIfReady() {
    if (!m_interstitial || !m_showPending) return;
    if (m_interstitial->hasImage()) {
        if (m_interstitial->show()) m_showPending = false;
    } else {
        m_interstitial->requestAd(false);
    }
}

void ZAds::onAdLoaded(ZAdsInterstitial*, bool success) {
    if (success) showIfReady();
}

void ZAds::onAdShown(ZAdsInterstitial* ad) {
    event("ZAD_SHOW", "show_" + std::to_string(ad->getAdId()));
    // Written and flushed at once so that isAllowedToday() still knows of the showing after a
    // restart.
    store()->setIntegerForKey(kShownDayKey, todayOfYear());
    store()->flush();
}

void ZAds::onAdAppInstalled(ZAdsInterstitial* ad) { event("ZAD_INSTALL", "install_" + std::to_string(ad->getAdId())); }

void ZAds::onAdClosed(ZAdsInterstitial*) {}

void ZAds::onAdClicked(ZAdsInterstitial* ad) { event("ZAD_CLICK", "click_" + std::to_string(ad->getAdId())); }

void ZAds::onAdImageFailed(ZAdsInterstitial*, const std::string& localName) {
    event("ZAD_IMG_DOWNLOAD", "failed_img_" + localName);
}

void ZAds::onAdRequestDone(bool got) { event("ZAD_REQUEST", got ? "AD_GOT" : "AD_FAILED"); }

// ---- ZAdsInterstitial: rules on reply fields ----

std::string ZAdsInterstitial::imageName(int id, const std::string& imageUrl) {
    const bool png = lower(imageUrl).find(".png") != std::string::npos;
    return "zad" + std::to_string(id) + (png ? ".png" : ".jpg");
}

std::string ZAdsInterstitial::checkedImageUrl(KTObject* value) {
    const std::string url = textOf(value);
    // An explicit scheme: a bare host is not an image address.
    if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "http://")) return "";
    return checkedHttpUrl(url).empty() ? "" : url;
}

std::string ZAdsInterstitial::checkedLink(KTObject* value) {
    const std::string url = textOf(value);
    if (url.size() > static_cast<size_t>(kMaxLinkLength)) return "";
    if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "http://")) return "";
    for (char c : url) {
        // Compared as unsigned, so bytes of UTF-8 text above 0x7f pass instead of counting as
        // negative.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return "";
    }
    return httpUrlHost(url).empty() ? "" : url;
}

std::string ZAdsInterstitial::checkedStoreId(KTObject* value) {
    const std::string id = textOf(value);
    return StoreService::isValidStoreId(id) ? id : "";
}

bool ZAdsInterstitial::isGameScheme(const std::string& game) {
    size_t i = 0;
    if (game.empty() || !std::islower(static_cast<unsigned char>(game[0]))) return false;
    for (i = 1; i < game.size(); ++i) {
        const char c = game[i];
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '+' ||
              c == '.' || c == '-')) {
            break;
        }
    }
    if (i > 32) return false;
    if (i == game.size()) return true;
    if (game.compare(i, 3, "://") != 0) return false;
    const std::string path = game.substr(i + 3);
    if (path.size() > 64 || path.find("..") != std::string::npos) return false;
    for (char c : path) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '~' || c == '/' || c == '-')) {
            return false;
        }
    }
    // The result becomes part of a storage key in onAdReply(), so it must fit with the "in_"
    // prefix.
    return ("in_" + game).size() <= kMaxKeyLength;
}

// Reads the expiry from a number or a decimal text. Null, NaN, another type or text with no
// leading number gives 0, which onAdReply() takes as no expiry.
int64_t ZAdsInterstitial::expirySeconds(KTObject* value) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    if (auto* number = dynamic_cast<KTNumber*>(value)) {
        const double seconds = number->doubleValue();
        // NaN and out-of-range values must be dealt with before the cast, which is undefined for
        // them; 1e19 becomes kMax.
        if (std::isnan(seconds)) return 0;
        // 2^63 is exactly representable: anything from it up saturates.
        if (seconds >= 9223372036854775808.0) return kMax;
        if (seconds <= -9223372036854775808.0) return kMin;
        return static_cast<int64_t>(seconds);
    }
    if (auto* text = dynamic_cast<KTString*>(value)) {
        const long long seconds = std::strtoll(text->getString().c_str(), nullptr, 10);
        return seconds;  // strtoll saturates out-of-range values
    }
    return 0;
}

const std::string& ZAdsInterstitial::lastId() { return g_lastId; }
bool ZAdsInterstitial::serverHasNoAds() { return g_noAds; }

void ZAdsInterstitial::resetProcessState() {
    g_lastId = "0";
    g_noAds = false;
}

// ---- ZAdsInterstitial ----

ZAdsInterstitial* ZAdsInterstitial::create(const std::string& unit, const std::string& lang, const KTSize& size,
                                           const std::string& channel, const std::string& version,
                                           ZAdsInterstitialDelegate* delegate) {
    // Starts with one reference, which belongs to the caller; ZAds gives it up in its destructor.
    auto* ad = new ZAdsInterstitial();
    ad->m_delegate = delegate;
    ad->setRequestParams(unit, lang, size, channel, version);
    return ad;
}

ZAdsInterstitial::~ZAdsInterstitial() {
    if (m_layer) m_layer->forgetInterstitial();
    if (m_reply) m_reply->release();
    dropPicture();
}

void ZAdsInterstitial::setRequestParams(const std::string& unit, const std::string& lang, const KTSize& size,
                                        const std::string& channel, const std::string& version) {
    // Eight entries; requestAd() adds lastId as the ninth just before sending, because replies
    // change it, and sends nothing unless there are nine.
    m_params["pv"] = "1";
    m_params["unit"] = unit;
    m_params["lang"] = lang;
    m_params["channel"] = channel;
    m_params["ver"] = version;
    m_params["w"] = std::to_string(static_cast<int>(size.width));
    m_params["h"] = std::to_string(static_cast<int>(size.height));
    m_params["r"] = "api/zads";
}

void ZAdsInterstitial::failed() {
    if (m_delegate) m_delegate->onAdLoaded(this, false);
}

// Without force, an offer already held is used again and just its picture is loaded. The delegate
// hears of a failure through onAdLoaded() with false.
void ZAdsInterstitial::requestAd(bool force) {
    if (g_noAds) {
        failed();
        return;
    }
    if (!force && m_reply) {
        loadAdImage();
        return;
    }
    m_params["lastId"] = g_lastId;
    if (m_params.size() != 9) return;
    Sharer::sharedSharer()->getHttpNetwork()->sendRequest("getzads", m_params, this,
                                                          http_reply_selector(ZAdsInterstitial::onAdReply));
}

// A missing reply or a missing error field counts as -1, a failure. In that case an offer held
// from before is kept.
void ZAdsInterstitial::onAdReply(ZHttpExtraInfo*, KTDictionary* reply) {
    const int error = reply ? intFromObject(reply->objectForKey("error"), -1) : -1;
    if (m_delegate) m_delegate->onAdRequestDone(error == 0);
    if (error != 0) {
        failed();
        return;
    }
    // The offer is held while it is checked, so that its events carry its id.
    reply->retain();
    if (m_reply) m_reply->release();
    m_reply = reply;
    g_lastId = stringFromObject(reply->objectForKey("id"), "");
    bool show = true;
    if (g_lastId == "0") {
        g_noAds = true;
        show = false;
    }
    KTObject* gameValue = reply->objectForKey("game");
    KTString* game = ktStringFromObject(gameValue);
    if (show && gameValue) {
        if (!game || !isGameScheme(game->getString())) {
            // Present but not a usable scheme (or empty): no ad.
            if (game && !game->getString().empty()) engineLog("zads: refused an app scheme (%zu bytes)", game->getString().size());
            show = false;
        } else {
            const std::string scheme = game->getString();
            const std::string key = "in_" + scheme;
            const bool installed = Sharer::sharedSharer()->getHelper()->canOpenUrl(
                scheme.find("://") == std::string::npos ? scheme + "://" : scheme);
            // The key records that the app was once seen here. If it is installed now, no ad is
            // shown; if it was seen before but is gone, the offer's recall field decides.
            if (installed) {
                store()->setBoolForKey(key.c_str(), true);
                store()->flush();
                if (m_delegate) m_delegate->onAdAppInstalled(this);
                show = false;
            } else if (store()->getBoolForKey(key.c_str(), false)) {
                if (m_delegate) m_delegate->onAdAppInstalled(this);
                show = boolFromObject(reply->objectForKey("recall"), false);
            }
        }
    }
    const int64_t expire = expirySeconds(reply->objectForKey("expire"));
    const double now = ServiceClock::wallSeconds();
    // The expiry second itself is already too late: with expire 1000, a time of 999.5 still shows
    // and 1000 does not.
    if (show && (expire <= 0 || now < static_cast<double>(expire))) {
        loadAdImage();
    } else {
        // With the offer gone, the next requestAd() asks the server again instead of reloading
        // this picture.
        m_reply->release();
        m_reply = nullptr;
        failed();
    }
}

// One load at a time: m_loading is set here and cleared by onAdPicture() on failure or by
// onPictureUploaded(), so a call in between is ignored and the running load reports for it.
void ZAdsInterstitial::loadAdImage() {
    if (m_loading) return;
    const std::string url = m_reply ? checkedImageUrl(m_reply->objectForKey("imageUrl")) : "";
    if (url.empty()) {
        if (m_reply && m_reply->objectForKey("imageUrl")) engineLog("zads: refused an image address");
        failed();
        return;
    }
    m_loading = true;
    Sharer::sharedSharer()->getFileGetter()->getPicture(url, imageName(getAdId(), url), this,
                                                        http_picture_selector(ZAdsInterstitial::onAdPicture));
}

void ZAdsInterstitial::onAdPicture(const std::string& localName, KTImage* image) {
    dropPicture();
    KTPictureUpload* upload = KTPictureUpload::create(image);
    if (!upload) {
        // Cleared before the delegate is told, so that a new request made from the callback is not
        // ignored.
        m_loading = false;
        if (m_delegate) m_delegate->onAdImageFailed(this, localName);
        failed();
        return;
    }
    // Still loading: the ad counts as loaded once the last strip is in.
    upload->retain();
    m_picture = upload;
    m_pictureName = localName;
    upload->start(this, callfuncO_selector(ZAdsInterstitial::onPictureUploaded));
}

void ZAdsInterstitial::onPictureUploaded(KTObject*) {
    m_loading = false;
    if (hasImage()) {
        if (m_delegate) m_delegate->onAdLoaded(this, true);
        return;
    }
    // Copied because dropPicture() clears the name.
    const std::string name = m_pictureName;
    dropPicture();
    if (m_delegate) m_delegate->onAdImageFailed(this, name);
    failed();
}

bool ZAdsInterstitial::hasImage() const { return m_picture && m_picture->isComplete(); }

void ZAdsInterstitial::dropPicture() {
    if (!m_picture) return;
    m_picture->cancel();
    m_picture->release();
    m_picture = nullptr;
    m_pictureName.clear();
}

// Refuses while a layer is up or the picture is incomplete. onAdShown() is sent after the layer
// exists, so a failed attempt does not use up the day.
bool ZAdsInterstitial::show() {
    if (m_layer || !hasImage()) return false;
    m_layer = ZAdsInterstitialLayer::create(this, m_picture);
    if (!m_layer) return false;
    m_layer->slideIn(true);
    if (m_delegate) m_delegate->onAdShown(this);
    return true;
}

int ZAdsInterstitial::getAdId() const { return m_reply ? intFromObject(m_reply->objectForKey("id"), 0) : 0; }

// A valid store id wins over a link. With neither, nothing opens and no click is reported.
void ZAdsInterstitial::onAdTapped() {
    if (!m_reply) return;
    const std::string appId = checkedStoreId(m_reply->objectForKey("appid"));
    const std::string url = checkedLink(m_reply->objectForKey("url"));
    if (!appId.empty()) {
        if (m_delegate) m_delegate->onAdClicked(this);
        Sharer::sharedSharer()->getHelper()->openStorePage(appId);
    } else if (!url.empty()) {
        if (m_delegate) m_delegate->onAdClicked(this);
        Sharer::sharedSharer()->getHelper()->openUrl(url);
    }
}

void ZAdsInterstitial::onLayerClosing() {
    if (m_delegate) m_delegate->onAdClosed(this);
}

// The picture goes but the offer stays, so a later requestAd(false) can load the picture again
// without asking the server.
void ZAdsInterstitial::onLayerGone() {
    m_layer = nullptr;
    dropPicture();
}

// ---- ZAdsInterstitialLayer ----

ZAdsInterstitialLayer* ZAdsInterstitialLayer::create(ZAdsInterstitial* interstitial, KTPictureUpload* picture) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene || !picture || !picture->isComplete()) return nullptr;
    auto* layer = new ZAdsInterstitialLayer();
    layer->m_interstitial = interstitial;
    // Not yet autoreleased here, so a failure releases the layer directly; on success the scene
    // holds it.
    if (!layer->initWithPicture(picture)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    scene->addChildAtZWithTag(layer, ScreenZ::kOwnPromotion, kTag);
    return layer;
}

ZAdsInterstitialLayer::~ZAdsInterstitialLayer() {
    // Needed when the scene goes away before finish() has run, since finish() clears the pointer.
    if (m_interstitial) m_interstitial->forgetLayer(this);
}

bool ZAdsInterstitialLayer::initWithPicture(KTPictureUpload* picture) {
    if (!KTLayerColor::initWithColor(KTColor4B{0, 0, 0, 220})) return false;
    const KTSize size = getContentSize();
    m_image = picture->createSprite();
    m_validate = KTSprite::createWithFile("ad_validate.png");
    m_close = KTSprite::createWithFile("ad_close.png");
    if (!m_image || !m_validate || !m_close) return false;
    const KTSize content = m_image->getContentSize();
    if (content.width <= 0 || content.height <= 0) return false;
    const float scaleX = ScreenKit::displayScale();
    const float width = ScreenKit::fittedWidth(KTSize(content.width / scaleX, content.height / scaleX), size);
    // For a 600 by 900 picture fitted to a width of 300, scale is 0.5 and height 450. In a 400 by
    // 800 layer the two lower corner marks then sit at x 340 and 60, both at y 185, which is 10
    // inside the picture's edges.
    const float scale = width / content.width;
    const float height = content.height * scale;
    m_image->setScale(scale);
    m_image->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_image->setPosition(KTPoint(size.width / 2, size.height / 2));
    addChild(m_image);

    m_validate->setAnchorPoint(KTPoint(1, 0));
    m_validate->setPosition(KTPoint(size.width / 2 + width / 2 - 10, size.height / 2 - height / 2 + 10));
    m_validate->setOpacity(200);
    m_validate->setScale(scale);
    m_validate->runAction(KTRepeatForever::create(
        KTSequence::create(KTEaseSineInOut::create(KTScaleTo::create(0.5f, 1.1f * scale)),
                           KTEaseSineInOut::create(KTScaleTo::create(0.5f, scale)), nullptr)));
    addChild(m_validate);

    m_close->setAnchorPoint(KTPoint(0, 0));
    m_close->setPosition(KTPoint(size.width / 2 - width / 2 + 10, size.height / 2 - height / 2 + 10));
    m_close->setOpacity(200);
    m_close->setScale(scale);
    addChild(m_close);

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
    return true;
}

void ZAdsInterstitialLayer::slideIn(bool animated) {
    stopAllActions();
    if (!animated) {
        setPosition(KTPoint(0, 0));
        return;
    }
    setPosition(KTPoint(0, -KTDirector::sharedDirector()->getWinSize().height));
    runAction(KTEaseSineOut::create(KTMoveTo::create(0.3f, KTPoint(0, 0))));
}

namespace {
bool inside(KTSprite* sprite, KTTouch* touch) {
    // The bounding box is in the parent's coordinates, so the touch is converted to the parent's
    // space, not the sprite's own.
    return sprite && sprite->getParent() &&
           sprite->getBoundingBox().containsPoint(sprite->getParent()->convertTouchToNodeSpace(touch));
}
}  // namespace

bool ZAdsInterstitialLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    // Every touch is claimed: nothing under the ad receives one.
    if (m_closing) return true;
    // Tested first because the button lies on top of the picture. It just lights up here and acts
    // on release, while the picture acts at once.
    if (inside(m_close, touch)) {
        m_close->setOpacity(255);
    } else if (inside(m_image, touch)) {
        if (m_interstitial) m_interstitial->onAdTapped();
        close(false);
    }
    return true;
}

void ZAdsInterstitialLayer::onTouchEnded(KTTouch* touch, KTEvent*) {
    if (m_closing) return;
    m_close->setOpacity(200);
    if (inside(m_close, touch)) close(true);
}

void ZAdsInterstitialLayer::close(bool animated) {
    if (m_closing) return;
    // Set first, so a second touch or a call from the delegate cannot start another close.
    m_closing = true;
    if (m_interstitial) m_interstitial->onLayerClosing();
    stopAllActions();
    setTouchEnabled(false);
    // Finished by the action manager on a later frame, not inside the touch handler.
    KTFiniteTimeAction* out = nullptr;
    if (animated) {
        out = KTEaseSineIn::create(KTMoveTo::create(0.2f, KTPoint(0, -KTDirector::sharedDirector()->getWinSize().height)));
    }
    // A sequence needs a first action, so the plain close uses a zero delay. finish() runs before
    // the removal, while the layer is still in the scene.
    runAction(KTSequence::create(out ? out : static_cast<KTFiniteTimeAction*>(KTDelayTime::create(0)),
                                 KTCallFunc::create(this, callfunc_selector(ZAdsInterstitialLayer::finish)),
                                 KTRemoveSelf::create(true), nullptr));
}

void ZAdsInterstitialLayer::finish() {
    if (m_interstitial) m_interstitial->onLayerGone();
    // Cleared so that the destructor does not report to the interstitial again.
    m_interstitial = nullptr;
}
