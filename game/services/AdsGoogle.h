#pragma once
// The ad display wrapper: one banner view, made on the first show and loaded again on every
// show, and one interstitial, loaded ahead of time and presented when the bridge asks for it.
// Interstitials come from two publisher accounts: a share of the requests, the platform store's
// "myKey" percentage (absent or 0: 6 %), goes to the second account. It runs over the ad
// network's kit (AdNetwork.h) from the platform services registry. The glue creates it at
// launch (InternalDelegate::initAdsAdmob) and the bridge (Helper) configures and drives it.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "game/services/AdNetwork.h"

class AdsGoogle final : public AdBannerDelegate, public AdInterstitialDelegate {
public:
    static constexpr const char* kShareKey = "myKey";
    // The second account's share of the requests when "myKey" is absent or 0, in percent.
    static constexpr int kDefaultShare = 6;
    static constexpr float kPhoneBannerHeight = 50;
    static constexpr float kTabletBannerHeight = 90;

    AdsGoogle();
    ~AdsGoogle();
    AdsGoogle(const AdsGoogle&) = delete;
    AdsGoogle& operator=(const AdsGoogle&) = delete;

    // Stores the units, the position (0 the banner's bottom edge at the middle of the view,
    // 1 top, 2 bottom; other values keep the previous one) and the device kind; then loads an
    // interstitial of the second account's configuration unit.
    void configerBannerId(const std::string& bannerUnit, const std::string& fullUnit, int position, bool isIphone);
    // show: makes the banner view on the first call, then loads a new banner on every call.
    // The view is hidden exactly when show is false.
    void showAd(bool show);
    // Places the banner view: centred horizontally; vertically by the position.
    void adjustPosition();
    void refreshBanner();
    // Requests an interstitial unless a ready, unused one is kept; while a load is outstanding
    // only every third call after the first requests again.
    void prepareFullScreenAd();
    // show: presents a ready interstitial, else prepares one and presents it when it loads.
    // false: a pending show is cancelled.
    void showFullScreenAd(bool show);
    // Presents when a show is pending and a ready interstitial exists.
    bool presentFull();
    // Drops the current interstitial so that the next preparation requests anew.
    void init2();

    // The second account's share in percent, 0..100, from the platform store: a value outside
    // is clamped, one that is not a number counts as absent (kDefaultShare).
    static int secondAccountShare();
    // Stores a share in the platform store, clamped to 0..100.
    static void storeSecondAccountShare(long long percent);

    // The random source of the account choice: a whole number 0..99 (ServiceRandom unless set).
    void setRandomSource(std::function<int()> source);

    // AdBannerDelegate and AdInterstitialDelegate.
    void onBannerLoaded(AdBanner* banner) override;
    void onBannerFailed(AdBanner* banner, const std::string& reason) override;
    void onInterstitialLoaded(AdInterstitial* ad) override;
    void onInterstitialFailed(AdInterstitial* ad, const std::string& reason) override;
    void onInterstitialWillPresent(AdInterstitial* ad) override;
    void onInterstitialDidDismiss(AdInterstitial* ad) override;
    void onInterstitialWillLeaveApplication(AdInterstitial* ad) override;

    // State for inspection.
    AdBanner* banner() const { return m_banner.get(); }
    AdInterstitial* interstitial() const { return m_interstitial.get(); }
    int position() const { return m_position; }
    bool isIphone() const { return m_isIphone; }
    float bannerHeight() const { return m_preHeight; }
    const std::string& fullScreenUnit() const { return m_fullUnitRequested; }
    bool isShowPending() const { return m_needShowFullScreen; }
    int requestTimes() const { return m_requestTimes; }

private:
    AdNetwork* network() const;
    void loadInterstitial(const std::string& unit);
    std::string chooseUnit();

    std::unique_ptr<AdBanner> m_banner;
    float m_preHeight = 0;
    int m_position = 0;
    bool m_isIphone = false;
    std::string m_bannerUnit;
    std::string m_fullUnit;           // the first account's interstitial unit
    std::string m_fullUnitRequested;  // the unit last requested
    std::unique_ptr<AdInterstitial> m_interstitial;
    bool m_needShowFullScreen = false;
    int m_requestTimes = 0;
    std::function<int()> m_random;
};
