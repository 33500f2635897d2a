/*
 * Turns calls to show or hide ads into work on one banner and one interstitial from the platform's
 * ad network, and takes the network's answers as their delegate. Configuration comes first,
 * because later requests use the units stored there. A full-screen show either presents the ad in
 * hand or leaves m_needShowFullScreen set, and the load answer then tries presentFull() again.
 * m_requestTimes holds back repeated requests while an answer is awaited; a loaded or failed
 * answer sets it to 0.
 */
#include "game/services/AdsGoogle.h"

#include <algorithm>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/core/Sharer.h"
#include "game/services/Helper.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceRandom.h"
#include "game/services/ServiceSettings.h"

using namespace kite;

namespace {
std::string setting(const char* key) { return ServiceSettings::shared()->text(key); }
}  // namespace

AdsGoogle::AdsGoogle() : m_random([] { return static_cast<int>(ServiceRandom::between(0, 99)); }) {}

AdsGoogle::~AdsGoogle() = default;

AdNetwork* AdsGoogle::network() const { return PlatformServices::shared()->adNetwork(); }

void AdsGoogle::setRandomSource(std::function<int()> source) {
    // An empty function is ignored, since chooseUnit() calls m_random without a check.
    if (source) m_random = std::move(source);
}

void AdsGoogle::configerBannerId(const std::string& bannerUnit, const std::string& fullUnit, int position,
                                 bool isIphone) {
    m_bannerUnit = bannerUnit;
    m_fullUnit = fullUnit;
    if (position >= 0 && position <= 2) m_position = position;
    m_isIphone = isIphone;
    loadInterstitial(setting("ad_second_interstitial_configure"));
}

void AdsGoogle::showAd(bool show) {
    if (show) {
        // If the network returns no banner, m_banner stays null and the next show tries again.
        if (!m_banner) {
            // A 320 x 50 banner in a frame of its size on phones; a 728 x 90 one in a 768-wide
            // frame on tablets.
            m_preHeight = m_isIphone ? kPhoneBannerHeight : kTabletBannerHeight;
            m_banner = network()->createBanner(m_bannerUnit, m_isIphone ? 320 : 728, m_isIphone ? 320 : 768, m_preHeight,
                                               this);
            if (m_banner) adjustPosition();
        }
        refreshBanner();
    }
    if (m_banner) m_banner->setHidden(!show);
}

void AdsGoogle::adjustPosition() {
    if (!m_banner) return;
    AdNetwork* ads = network();
    const float width = ads->viewWidth();
    const float height = ads->viewHeight();
    // y is the banner's centre in points from the top. With a 568-point view and a 50-point banner
    // the three positions give 259, 25 and 543.
    float y = height / 2 - m_preHeight / 2;
    if (m_position == 1) y = m_preHeight / 2;
    if (m_position == 2) y = height - m_preHeight / 2;
    m_banner->setCenter(width / 2, y);
}

void AdsGoogle::refreshBanner() {
    if (m_banner) m_banner->load();
}

void AdsGoogle::loadInterstitial(const std::string& unit) {
    m_interstitial.reset();  // its delegate hears nothing more
    // Stored before load() is called, so that an answer given inside load() finds the new ad in
    // m_interstitial.
    m_interstitial = network()->createInterstitial(unit, this);
    m_fullUnitRequested = unit;
    if (m_interstitial) m_interstitial->load();
}

std::string AdsGoogle::chooseUnit() {
    const int p = secondAccountShare();
    const int r = m_random();
    // With p 30, draws 0 to 29 pick the second account; with p 0, draws 0 to 5 do.
    const bool second = (p == 0 && r < kDefaultShare) || r < p;
    if (second) return setting("ad_second_interstitial");
    return m_fullUnit;
}

void AdsGoogle::prepareFullScreenAd() {
    if (m_interstitial && !m_interstitial->hasBeenUsed() && m_interstitial->isReady()) return;
    // A used ad clears the count, so its replacement is requested at once. Otherwise, without an
    // answer, the calls count 1, 2, 3 and only the first loads; the fourth finds 3, starts at 1
    // again and loads.
    if ((m_interstitial && m_interstitial->hasBeenUsed()) || m_requestTimes > 2) m_requestTimes = 0;
    m_requestTimes += 1;
    if (m_requestTimes < 2) loadInterstitial(chooseUnit());
}

void AdsGoogle::showFullScreenAd(bool show) {
    m_needShowFullScreen = show;
    if (show && !presentFull()) prepareFullScreenAd();
}

bool AdsGoogle::presentFull() {
    if (!m_needShowFullScreen || !m_interstitial || !m_interstitial->isReady() || m_interstitial->hasBeenUsed()) {
        return false;
    }
    m_interstitial->present();
    m_needShowFullScreen = false;
    return true;
}

void AdsGoogle::init2() { m_interstitial.reset(); }

int AdsGoogle::secondAccountShare() {
    long long value = 0;
    if (!PlatformServices::shared()->defaults()->integer(kShareKey, &value)) return 0;
    return static_cast<int>(std::clamp<long long>(value, 0, 100));
}

void AdsGoogle::storeSecondAccountShare(long long percent) {
    PlatformServices::shared()->defaults()->setInteger(kShareKey, std::clamp<long long>(percent, 0, 100));
}

void AdsGoogle::onBannerLoaded(AdBanner*) { engineLog("ads: banner loaded"); }

void AdsGoogle::onBannerFailed(AdBanner*, const std::string& reason) {
    engineLog("ads: banner failed: %s", loggableText(reason).c_str());
}

void AdsGoogle::onInterstitialLoaded(AdInterstitial*) {
    // A show asked for while the ad was loading is carried out here; without one, presentFull()
    // changes nothing and the ad is kept.
    presentFull();
    m_requestTimes = 0;
}

void AdsGoogle::onInterstitialFailed(AdInterstitial*, const std::string& reason) {
    engineLog("ads: interstitial failed: %s", loggableText(reason).c_str());
    m_requestTimes = 0;
}

void AdsGoogle::onInterstitialWillPresent(AdInterstitial*) {
    Sharer::sharedSharer()->getHelper()->onInterstitialShown(4, true, 1);
}

void AdsGoogle::onInterstitialDidDismiss(AdInterstitial*) { engineLog("ads: interstitial dismissed"); }

void AdsGoogle::onInterstitialWillLeaveApplication(AdInterstitial*) {
    engineLog("ads: interstitial leaves the application");
}
