#pragma once
// The mediation adapters the ad server's configuration names by class name (MediationRegistry):
// InMobi banner and interstitial, GDT banner and interstitial, a Facebook native ad shown as a
// full-screen view (FbNativeInterstitial), and MobileCore's interstitial. Each passes the
// request to its network's kit and that kit's events to the ad network's custom-event delegate.
// Requests they cannot make (an InMobi banner size without a code, a GDT parameter without a
// comma) and the second-account setting (GdtInterstitial with label "677121") get no answer, so
// the ad network's own time-out ends them. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "game/services/AdMediation.h"
#include "game/services/FakeAdSdks.h"

class FbNativeInterstitial;

// The extra parameters of every InMobi request.
std::map<std::string, std::string> inmobiAdditionalParameters(const CustomEventRequest& request);
// "key,placement" split at the first comma; false without one.
bool splitGdtParameter(const std::string& parameter, std::string* appKey, std::string* placement);

class InmobiBanner : public CustomEventBanner, public FakeInmobiBannerDelegate {
public:
    // The kit's size code of a banner size: 320x50 15, 300x250 10, 728x90 11, 468x60 12, 120x600 13;
    // 0 for any other.
    static int sizeCode(float width, float height);

    ~InmobiBanner() override;
    void requestBanner(float width, float height, const std::string& parameter, const std::string& label,
                       const CustomEventRequest& request) override;
    FakeInmobiBanner* sdkBanner() const { return m_banner.get(); }

    void inmobiBannerLoaded() override;
    void inmobiBannerFailed(const std::string& reason) override;
    void inmobiBannerWillPresent() override;
    void inmobiBannerWillDismiss() override;
    void inmobiBannerDidDismiss() override;
    void inmobiBannerWillLeaveApplication() override;
    void inmobiBannerInteraction() override;

private:
    std::unique_ptr<FakeInmobiBanner> m_banner;
};

class InmobiInterstitial : public CustomEventInterstitial, public FakeInmobiInterstitialDelegate {
public:
    ~InmobiInterstitial() override;
    void requestInterstitial(const std::string& parameter, const std::string& label,
                             const CustomEventRequest& request) override;
    void presentFromRoot(kite::KTNode* root) override;
    FakeInmobiInterstitial* sdkInterstitial() const { return m_interstitial.get(); }

    void inmobiInterstitialLoaded() override;
    void inmobiInterstitialFailedToLoad(const std::string& reason) override;
    void inmobiInterstitialFailedToPresent(const std::string& reason) override;
    void inmobiInterstitialWillPresent() override;
    void inmobiInterstitialWillDismiss() override;
    void inmobiInterstitialDidDismiss() override;
    void inmobiInterstitialWillLeaveApplication() override;
    void inmobiInterstitialTapped() override;

private:
    std::unique_ptr<FakeInmobiInterstitial> m_interstitial;
};

class GdtBanner : public CustomEventBanner, public FakeGdtBannerDelegate {
public:
    ~GdtBanner() override;
    void requestBanner(float width, float height, const std::string& parameter, const std::string& label,
                       const CustomEventRequest& request) override;
    FakeGdtBannerView* sdkBanner() const { return m_banner.get(); }

    void gdtBannerReceived() override;
    void gdtBannerFailed() override;
    void gdtBannerDidPresent() override;
    void gdtBannerDidDismiss() override;
    void gdtBannerWillLeaveApplication() override;
    void gdtBannerMemoryWarning() override {}

private:
    std::unique_ptr<FakeGdtBannerView> m_banner;
};

class GdtInterstitial : public CustomEventInterstitial, public FakeGdtInterstitialDelegate {
public:
    // The label whose parameter is the second ad account's share in percent, not an ad request.
    static constexpr const char* kShareLabel = "677121";

    ~GdtInterstitial() override;
    void requestInterstitial(const std::string& parameter, const std::string& label,
                             const CustomEventRequest& request) override;
    void presentFromRoot(kite::KTNode* root) override;
    FakeGdtInterstitial* sdkInterstitial() const { return m_interstitial.get(); }

    void gdtInterstitialLoaded() override;
    void gdtInterstitialFailed() override;
    void gdtInterstitialWillPresent() override;
    void gdtInterstitialDidPresent() override {}
    void gdtInterstitialDidDismiss() override;
    void gdtInterstitialApplicationWillEnterBackground() override;

private:
    std::unique_ptr<FakeGdtInterstitial> m_interstitial;
};

class FBInterstitial : public CustomEventInterstitial, public FakeFbNativeAdDelegate {
public:
    ~FBInterstitial() override;
    void requestInterstitial(const std::string& parameter, const std::string& label,
                             const CustomEventRequest& request) override;
    void presentFromRoot(kite::KTNode* root) override;
    FakeFbNativeAd* nativeAd() const { return m_nativeAd.get(); }
    // The shown view (null before the show and after it has closed).
    FbNativeInterstitial* view() const { return m_view; }
    // The view closes: it tells the delegate and lets go of itself.
    void viewClosed(FbNativeInterstitial* view);

    void fbNativeAdLoaded(FakeFbNativeAd* ad) override;
    void fbNativeAdFailed(FakeFbNativeAd* ad, const std::string& error) override;
    void fbNativeAdClicked(FakeFbNativeAd* ad) override;
    void fbNativeAdDidFinishHandlingClick(FakeFbNativeAd* ad) override;
    void fbNativeAdImpression(FakeFbNativeAd* ad) override;

private:
    // The request's ad while it loads, then the loaded one.
    std::unique_ptr<FakeFbNativeAd> m_request;
    std::unique_ptr<FakeFbNativeAd> m_nativeAd;
    FbNativeInterstitial* m_view = nullptr;  // retained while shown
};

class MobileCoreInterstitial : public CustomEventInterstitial,
                               public FakeMobileCoreAdUnitListener,
                               public FakeMobileCoreResponder {
public:
    ~MobileCoreInterstitial() override;
    void requestInterstitial(const std::string& parameter, const std::string& label,
                             const CustomEventRequest& request) override;
    void presentFromRoot(kite::KTNode* root) override;

    void mobileCoreAdUnitEvent(int unit, int event) override;
    void mobileCoreResponse(int code) override;
};
