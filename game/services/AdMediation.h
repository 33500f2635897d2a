#pragma once
// Mediation: the ad network hands a request to another network's adapter (a custom event), named
// by its class name in the mediation configuration of an ad unit, with the configured server
// parameter and label. The adapter answers through the custom-event delegate of its kind; a
// request it never answers is ended by the ad network's own time-out. Adapters are created by
// class name from one registry (MediationRegistry). Main thread only.

#include <memory>
#include <string>

namespace kite {
class KTNode;
}

class CustomEventBanner;
class CustomEventInterstitial;

// What the ad network passes with every request.
struct CustomEventRequest {
    std::string sdkVersion;  // the ad network kit's version text
};

class CustomEventBannerDelegate {
public:
    // view: the ad's view, held by the adapter.
    virtual void customBannerReceived(CustomEventBanner* adapter, kite::KTNode* view) = 0;
    virtual void customBannerFailed(CustomEventBanner* adapter, const std::string& reason) = 0;
    // A modal screen of the ad is about to appear.
    virtual void customBannerWillPresent(CustomEventBanner* adapter) = 0;
    virtual void customBannerWillDismiss(CustomEventBanner* adapter) = 0;
    virtual void customBannerDidDismiss(CustomEventBanner* adapter) = 0;
    virtual void customBannerWillLeaveApplication(CustomEventBanner* adapter) = 0;
    virtual void customBannerClicked(CustomEventBanner* adapter) = 0;

protected:
    ~CustomEventBannerDelegate() = default;
};

class CustomEventInterstitialDelegate {
public:
    virtual void customInterstitialReceived(CustomEventInterstitial* adapter) = 0;
    virtual void customInterstitialFailed(CustomEventInterstitial* adapter, const std::string& reason) = 0;
    virtual void customInterstitialWillPresent(CustomEventInterstitial* adapter) = 0;
    virtual void customInterstitialWillDismiss(CustomEventInterstitial* adapter) = 0;
    virtual void customInterstitialDidDismiss(CustomEventInterstitial* adapter) = 0;
    virtual void customInterstitialWillLeaveApplication(CustomEventInterstitial* adapter) = 0;

protected:
    ~CustomEventInterstitialDelegate() = default;
};

// The delegate is a weak reference: its owner outlives the adapter or clears it first.
class CustomEventBanner {
public:
    virtual ~CustomEventBanner() = default;
    void setDelegate(CustomEventBannerDelegate* delegate) { m_delegate = delegate; }
    CustomEventBannerDelegate* delegate() const { return m_delegate; }
    // Requests an ad of width x height points.
    virtual void requestBanner(float width, float height, const std::string& parameter, const std::string& label,
                               const CustomEventRequest& request) = 0;

private:
    CustomEventBannerDelegate* m_delegate = nullptr;
};

class CustomEventInterstitial {
public:
    virtual ~CustomEventInterstitial() = default;
    void setDelegate(CustomEventInterstitialDelegate* delegate) { m_delegate = delegate; }
    CustomEventInterstitialDelegate* delegate() const { return m_delegate; }
    virtual void requestInterstitial(const std::string& parameter, const std::string& label,
                                     const CustomEventRequest& request) = 0;
    // Shows the received ad over root (the running scene).
    virtual void presentFromRoot(kite::KTNode* root) = 0;

private:
    CustomEventInterstitialDelegate* m_delegate = nullptr;
};

// The adapters by class name: InmobiBanner, GdtBanner; InmobiInterstitial, GdtInterstitial,
// FBInterstitial, MobileCoreInterstitial. Null for any other name (or a name of the other kind).
class MediationRegistry {
public:
    static std::unique_ptr<CustomEventBanner> createBanner(const std::string& className);
    static std::unique_ptr<CustomEventInterstitial> createInterstitial(const std::string& className);
};
