/*
 * Carries the game's requests to the ad wrapper, the leaderboards, the sharing services and the
 * system's links. Most calls go straight through, since the glue objects and the settings are
 * fetched afresh on each call. The state kept here is about the banner: whether it is shown, held
 * per object, and the time of its last accepted show, held for the whole process. Showing and
 * hiding the banner must go through showAd, which keeps those two and the reload timer in step.
 * Links the player opens end in a notice when the system refuses them.
 */
#include "game/services/Helper.h"

#include "base/KTLog.h"
#include "base/KTNotificationCenter.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/core/ValueUtils.h"
#include "game/core/ScreensDelegate.h"
#include "game/services/AdSetting.h"
#include "game/services/AdsGoogle.h"
#include "game/services/InternalDelegate.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "game/services/WechatActivity.h"
#include "platform/KTImage.h"
#include "scene/KTDirector.h"

using namespace kite;

namespace {
// Steady seconds of the last accepted banner show; 0: none since the last hide.
double g_lastBannerShowTime = 0;

// The position in this table is the mode index that submitScore receives, so entries must keep
// their order: index 0 is the classics_15 board and index 5 the arcade board. The last two modes,
// 36 and 37, share one board, so their scores land together.
const char* const kLeaderboardIds[] = {
    "com.tavik.tile_classics_15",   "com.tavik.tile_classics",         "com.tavik.tile_classics_plus",
    "com.tavik.tile_classics_55",   "com.tavik.tile_classics_66",      "com.tavik.tile_arcade",
    "com.tavik.tile_arcade_faster", "com.tavik.tile_arcade_reverse",   "com.tavik.tile_arcade_55",
    "com.tavik.tile_arcade_66",     "com.tavik.tile_zen_15",           "com.tavik.tile_zen",
    "com.tavik.tile_zen_plus",      "com.tavik.tile_zen_55",           "com.tavik.tile_zen_66",
    "com.tavik.tile_rush",          "com.tavik.tile_rush_reverse",     "com.tavik.tile_rush_pro",
    "com.tavik.tile_rush_55",       "com.tavik.tile_rush_66",          "com.tavik.tile_relay_8",
    "com.tavik.tile_relay",         "com.tavik.tile_relay_12",         "com.tavik.tile_relay_55",
    "com.tavik.tile_relay_66",      "com.tavik.tile_arcade_lightning", "com.tavik.tile_arcade_red",
    "com.tavik.tile_arcade_yellow", "com.tavik.tile_arcade_frozen",    "com.tavik.tile_arcade_undetermined",
    "com.tavik.tile_unstable",      "com.tavik.tile_rotatory",         "com.tavik.tile_shaky",
    "com.tavik.tile_cloudy",        "com.tavik.tile_shift",            "com.tavik.tile_change",
    "com.tavik.tile_cloud",         "com.tavik.tile_cloud",
};
constexpr int kLeaderboardCount = static_cast<int>(sizeof kLeaderboardIds / sizeof kLeaderboardIds[0]);
static_assert(kLeaderboardCount == 38, "one board per mode index");

// The banner at the bottom of the view.
constexpr int kBannerAtBottom = 2;

std::string setting(const char* key) { return ServiceSettings::shared()->text(key); }

std::string localized(const char* key) { return Sharer::sharedSharer()->getLocalizedString()->getString(key); }

bool adsEnabled() { return Sharer::sharedSharer()->getUserData()->isAdEnabled(); }

// Can be null, so each caller checks it before use.
AdsGoogle* adWrapper() { return InternalDelegate::sharedDelegate()->adsGoogle(); }
}  // namespace

Helper::Helper() {
    configureAds(kBannerAtBottom);
    registerWechatApp(setting("wechat_app_id"));
    m_bannerShown = false;
}

// shareTo registers this object with the notification center and nothing else here takes it off
// again. Without this removal the center would be left holding a destroyed observer.
Helper::~Helper() {
    KTNotificationCenter::removeObserversOfDyingTarget(this);
}

const char* Helper::leaderboardId(int index) {
    return index >= 0 && index < kLeaderboardCount ? kLeaderboardIds[index] : nullptr;
}

double Helper::lastBannerShowTime() { return g_lastBannerShowTime; }

void Helper::resetBannerTime() { g_lastBannerShowTime = 0; }

// Tablet and phone have their own pairs of unit ids in the settings, and the last argument tells
// the wrapper which kind it got: false for a tablet, true for a phone. Without a wrapper nothing
// is configured.
void Helper::configureAds(int position) {
    AdsGoogle* ads = adWrapper();
    if (!ads) return;
    if (PlatformServices::shared()->system()->isTablet()) {
        ads->configerBannerId(setting("ad_banner_tablet"), setting("ad_interstitial_tablet"), position, false);
    } else {
        ads->configerBannerId(setting("ad_banner_phone"), setting("ad_interstitial_phone"), position, true);
    }
}

void Helper::showAd(bool show, bool fullScreen) {
    // Only shows are stopped when ads are off. A hide must still get through, or a banner already
    // on screen would stay there after the player turned ads off.
    if (show && !adsEnabled()) return;
    AdsGoogle* ads = adWrapper();
    // Full-screen requests leave here, before the banner's time and state are touched, so they
    // neither count as a banner show nor delay the next one.
    if (fullScreen) {
        if (ads) ads->showFullScreenAd(show);
        return;
    }
    // Stays 0 for a hide, and storing that 0 below lets the next show through at once. For
    // example, after a show at 100 s another at 105 s is ignored and one at 110 s is accepted; but
    // with a hide at 103 s, a show at 104 s is accepted too.
    double now = 0;
    if (show) {
        // Steady time: a wall clock set back would otherwise refuse every show until it caught up.
        now = ServiceClock::steadySeconds();
        if (g_lastBannerShowTime != 0 && now - g_lastBannerShowTime < kBannerRepeatSeconds) return;
    }
    g_lastBannerShowTime = now;
    // The reload timer is switched only when the state changes, so an accepted repeat of a show
    // does not start it again. The wrapper below is told each time.
    if (show != m_bannerShown) {
        m_bannerShown = show;
        Sharer::sharedSharer()->getAdSetting()->setBannerTimer(show, kBannerReloadSeconds);
    }
    if (ads) ads->showAd(show);
}

void Helper::prepareFullScreenAd(bool preload) {
    if (!adsEnabled()) return;
    AdsGoogle* ads = adWrapper();
    if (!ads) return;
    if (preload) {
        ads->prepareFullScreenAd();
    } else {
        // Goes past showAd on purpose of scope: m_bannerShown, the last show time and the reload
        // timer keep their values, so a banner show within the 10 seconds is still ignored.
        ads->showAd(false);
    }
}

void Helper::onInterstitialShown(int, bool fullScreen, int event) {
    if (event == 1 && fullScreen) Sharer::sharedSharer()->getAdSetting()->resetCounters();
}

void Helper::initGameCenter() { InternalDelegate::sharedDelegate()->initGameCenter(); }

bool Helper::submitScore(int index, int score, uint64_t round) {
    const char* board = leaderboardId(index);
    // An index without a board counts as handled, as does a missing leaderboard delegate below.
    // False is left for a score that the delegate itself turned down.
    if (!board) return true;
    GCDelegate* gc = InternalDelegate::sharedDelegate()->gcDelegate();
    return !gc || gc->submitHighScore(score, board, round);
}

void Helper::showLeaderboard() {
    if (GCDelegate* gc = InternalDelegate::sharedDelegate()->gcDelegate()) gc->showLeaderboardforCategory("");
}

namespace {
void sayLinkNotAvailable() {
    engineLog("links: the link is not available");
    // The log line is written in any case, but the popup needs a running scene. The director's
    // existence is asked first, so that sharedDirector is not called when there is none.
    if (!KTDirector::hasSharedDirector() || !KTDirector::sharedDirector()->getRunningScene()) return;
    const std::string message = localized("This link is not available.");
    const std::string ok = localized("OK");
    ScreensDelegate::shared()->showNotice("", message, ok, Helper::kLinkPopupTag);
}
}  // namespace

void Helper::rateGame() {
    if (!PlatformServices::shared()->store()->openRatingPage(setting("store_app_id"))) sayLinkNotAvailable();
}

void Helper::openMakerPage() { openLink(setting("maker_page_url")); }

// The variant for links the player taps: it adds the notice to openUrl, which only reports the
// result to its caller.
void Helper::openLink(const std::string& url) {
    if (!openUrl(url)) sayLinkNotAvailable();
}

void Helper::openStorePage(const std::string& appId) { PlatformServices::shared()->store()->openProductPage(appId); }

bool Helper::openUrl(const std::string& url) { return PlatformServices::shared()->urls()->open(url); }

bool Helper::canOpenUrl(const std::string& url) { return PlatformServices::shared()->urls()->canOpen(url); }

void Helper::share(const std::string& text, const std::string& imagePath) {
    if (InternalDelegate::isHigherThanSystemSix()) {
        InternalDelegate::socialShareActivity(text, imagePath);
        return;
    }
    ScreensDelegate::shared()->showSharePanel(text, imagePath);
}

bool Helper::shareTo(int type, const std::string& text, const std::string& imagePath) {
    switch (type) {
        case kShareTwitter: {
            std::string errorText = localized("Cannot send a Facebook at the moment.");
            // The Twitter message is made from the Facebook sentence by swapping the translated
            // service names, so no sentence of its own is needed in the string tables. In English
            // it becomes "Cannot send a Twitter at the moment."
            replaceAll(errorText, localized("Facebook"), localized("Twitter"));
            if (InternalDelegate::isHigherThanSystemSix()) {
                InternalDelegate::socialShare(InternalDelegate::kTwitterService, text, imagePath, errorText);
            } else {
                InternalDelegate::twitterShareText(text, imagePath, errorText);
            }
            return true;
        }
        case kShareWechat: {
            MessagingService* messaging = PlatformServices::shared()->messaging();
            // Without the messaging app the player gets an alert in place of the share. The result
            // is true either way, so it does not tell whether anything was sent.
            if (messaging->isInstalled()) {
                WechatActivity::sendImageContent(imagePath, text, false, false);
            } else {
                PlatformServices::shared()->alerts()->show(
                    localized("Oops"), localized("This cannot be done before you install Wechat."), localized("Dismiss"));
            }
            return true;
        }
        case kShareSave: {
            // The observer is added before the save starts, so that a notification sent during the
            // save already finds it.
            KTNotificationCenter::sharedNotificationCenter()->addObserver(
                this, callfuncO_selector(Helper::onImageSaved), "kNotificationSaveImageToLibrary", nullptr);
            KTImage* image = new KTImage();
            const bool loaded = !imagePath.empty() && image->initWithImageFile(imagePath.c_str());
            // A picture that is missing or fails to load is passed on as null, and the save call's
            // answer is returned as it is. The release afterwards gives up the reference that new
            // created here.
            const bool started = InternalDelegate::saveImageToLibrary(loaded ? image : nullptr);
            image->release();
            return started;
        }
        default:
            return true;
    }
}

// Nothing to do: the save's result is for whoever shows it.
void Helper::onImageSaved(KTObject*) {}

void Helper::registerWechatApp(const std::string& appId) {
    MessagingService* messaging = PlatformServices::shared()->messaging();
    if (messaging->isApiSupported()) messaging->registerApp(appId);
}

void Helper::setPushChannel(const std::string& channel) { PlatformServices::shared()->push()->setChannel(channel); }

void Helper::onPushMessage(const std::string&) {}
