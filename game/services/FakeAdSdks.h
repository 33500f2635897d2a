#pragma once
// Scripted stand-ins of the ad networks' kits that the mediation adapters (AdAdapters.h) drive on
// Linux: InMobi, GDT, Facebook's native ads and MobileCore, with the operations the adapters use.
// Their script is the placeholder network's (FakeAdNetwork::active()): a load ends after
// "ad_load_seconds" and fails for an identifier listed in "ad_failing_units" (or an empty one);
// every call and outcome goes to "ads.log". Views are grey strips of their frame; a presented
// interstitial is the placeholder network's dimmed full-window layer. Tests reach each object
// through its adapter and fire the kit's events themselves. Without an active placeholder network
// nothing is recorded and no load ends. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kite {
class KTNode;
}

class FakeAdLayer;

// One scripted object: its loads and presentations, cancelled with it.
class FakeSdkObject {
public:
    FakeSdkObject(std::string kit, std::string id);
    virtual ~FakeSdkObject();
    FakeSdkObject(const FakeSdkObject&) = delete;
    FakeSdkObject& operator=(const FakeSdkObject&) = delete;
    const std::string& id() const { return m_id; }
    // The full-window layer while presented (null otherwise).
    FakeAdLayer* layer() const { return m_layer; }

protected:
    void setId(const std::string& id) { m_id = id; }
    // "<kit> <call> <id>" in the placeholder network's record.
    void record(const std::string& call) const;
    // "<kit> load <id>", then after the load time "<kit> loaded|failed <id>" and done(failed).
    void loadLater(std::function<void(bool failed)> done);
    // Shows the placeholder layer (title and the id) over root or the running scene; closed
    // runs when the player closes it. False without a scene.
    bool presentLayer(kite::KTNode* root, const std::string& title, std::function<void()> closed);

private:
    std::string m_kit;
    std::string m_id;
    FakeAdLayer* m_layer = nullptr;  // retained while shown
};

// A banner kit's object: its view, a grey strip of its frame, is made when an ad has loaded (not
// without a running scene) and goes with the object.
class FakeSdkBanner : public FakeSdkObject {
public:
    FakeSdkBanner(std::string kit, std::string id, float width, float height);
    ~FakeSdkBanner() override;
    kite::KTNode* view() const { return m_view; }
    float width() const { return m_width; }
    float height() const { return m_height; }

protected:
    // A load whose success makes the view first.
    void loadView(std::function<void(bool failed)> done);

private:
    kite::KTNode* m_view = nullptr;  // retained
    float m_width, m_height;
};

// ---- InMobi ----

class FakeInmobi {
public:
    // The kit's start with the app identifier; counted for tests.
    static void initialize(const std::string& appId);
    static int initializations();
    // The kit forgets everything (the placeholder network goes).
    static void reset();
};

class FakeInmobiBannerDelegate {
public:
    virtual void inmobiBannerLoaded() = 0;
    virtual void inmobiBannerFailed(const std::string& reason) = 0;
    virtual void inmobiBannerWillPresent() = 0;
    virtual void inmobiBannerWillDismiss() = 0;
    virtual void inmobiBannerDidDismiss() = 0;
    virtual void inmobiBannerWillLeaveApplication() = 0;
    virtual void inmobiBannerInteraction() = 0;

protected:
    ~FakeInmobiBannerDelegate() = default;
};

class FakeInmobiBanner : public FakeSdkBanner {
public:
    FakeInmobiBanner(const std::string& appId, float width, float height, int sizeCode);
    FakeInmobiBannerDelegate* delegate = nullptr;
    int refreshInterval = 0;
    std::map<std::string, std::string> additionalParameters;
    void load();
    int sizeCode() const { return m_sizeCode; }

private:
    int m_sizeCode;
};

class FakeInmobiInterstitialDelegate {
public:
    virtual void inmobiInterstitialLoaded() = 0;
    virtual void inmobiInterstitialFailedToLoad(const std::string& reason) = 0;
    virtual void inmobiInterstitialFailedToPresent(const std::string& reason) = 0;
    virtual void inmobiInterstitialWillPresent() = 0;
    virtual void inmobiInterstitialWillDismiss() = 0;
    virtual void inmobiInterstitialDidDismiss() = 0;
    virtual void inmobiInterstitialWillLeaveApplication() = 0;
    virtual void inmobiInterstitialTapped() = 0;

protected:
    ~FakeInmobiInterstitialDelegate() = default;
};

class FakeInmobiInterstitial : public FakeSdkObject {
public:
    explicit FakeInmobiInterstitial(const std::string& appId);
    FakeInmobiInterstitialDelegate* delegate = nullptr;
    std::map<std::string, std::string> additionalParameters;
    void load();
    bool isReady() const { return m_ready; }
    // Shows a loaded ad (animated or not); else it fails to present.
    void present(bool animated);

private:
    bool m_ready = false;
};

// ---- GDT ----

class FakeGdtBannerDelegate {
public:
    virtual void gdtBannerReceived() = 0;
    virtual void gdtBannerFailed() = 0;
    virtual void gdtBannerDidPresent() = 0;
    virtual void gdtBannerDidDismiss() = 0;
    virtual void gdtBannerWillLeaveApplication() = 0;
    virtual void gdtBannerMemoryWarning() = 0;

protected:
    ~FakeGdtBannerDelegate() = default;
};

class FakeGdtBannerView : public FakeSdkBanner {
public:
    FakeGdtBannerView(float width, float height, const std::string& appKey, const std::string& placement);
    FakeGdtBannerDelegate* delegate = nullptr;
    kite::KTNode* currentController = nullptr;
    int refreshInterval = 0;
    bool locationEnabled = true;
    bool showsCloseButton = true;
    void loadAndShow();
    const std::string& appKey() const { return m_appKey; }
    const std::string& placement() const { return m_placement; }

private:
    std::string m_appKey, m_placement;
};

class FakeGdtInterstitialDelegate {
public:
    virtual void gdtInterstitialLoaded() = 0;
    virtual void gdtInterstitialFailed() = 0;
    virtual void gdtInterstitialWillPresent() = 0;
    virtual void gdtInterstitialDidPresent() = 0;
    virtual void gdtInterstitialDidDismiss() = 0;
    virtual void gdtInterstitialApplicationWillEnterBackground() = 0;

protected:
    ~FakeGdtInterstitialDelegate() = default;
};

class FakeGdtInterstitial : public FakeSdkObject {
public:
    FakeGdtInterstitial(const std::string& appKey, const std::string& placement);
    FakeGdtInterstitialDelegate* delegate = nullptr;
    bool locationEnabled = true;
    void load();
    void presentFrom(kite::KTNode* controller);
    const std::string& appKey() const { return m_appKey; }
    const std::string& placement() const { return m_placement; }

private:
    std::string m_appKey, m_placement;
    bool m_ready = false;
};

// ---- Facebook native ads ----

class FakeFbNativeAd;

class FakeFbNativeAdDelegate {
public:
    virtual void fbNativeAdLoaded(FakeFbNativeAd* ad) = 0;
    virtual void fbNativeAdFailed(FakeFbNativeAd* ad, const std::string& error) = 0;
    virtual void fbNativeAdClicked(FakeFbNativeAd* ad) = 0;
    virtual void fbNativeAdDidFinishHandlingClick(FakeFbNativeAd* ad) = 0;
    virtual void fbNativeAdImpression(FakeFbNativeAd* ad) = 0;

protected:
    ~FakeFbNativeAdDelegate() = default;
};

// A loaded ad's parts come from the settings "ad_native_title", "ad_native_social_context",
// "ad_native_body", "ad_native_call_to_action", "ad_native_icon_url", "ad_native_cover_url"
// (placeholder texts, no images when absent).
class FakeFbNativeAd : public FakeSdkObject {
public:
    explicit FakeFbNativeAd(const std::string& placement);
    ~FakeFbNativeAd() override;
    FakeFbNativeAdDelegate* delegate = nullptr;
    void load();
    bool isLoaded() const { return m_loaded; }
    std::string title, socialContext, body, callToAction, iconUrl, coverUrl;
    // Taps on the view (the action button) become clicks; one view at a time.
    void registerViewForInteraction(kite::KTNode* view, kite::KTNode* controller);
    void unregisterView();
    kite::KTNode* registeredView() const { return m_view; }
    // The registered view was tapped: clicked, then (on the next frame) finished handling.
    void handleTap();

private:
    kite::KTNode* m_view = nullptr;  // weak: the view unregisters itself
    bool m_loaded = false;
};

// ---- MobileCore ----

class FakeMobileCoreAdUnitListener {
public:
    // unit 1 is the interstitial; event 0 ready, 1 failed.
    virtual void mobileCoreAdUnitEvent(int unit, int event) = 0;

protected:
    ~FakeMobileCoreAdUnitListener() = default;
};

class FakeMobileCoreResponder {
public:
    // 0 failed, 3 dismissed, 5 not shown; the kit sends others that mean nothing here.
    virtual void mobileCoreResponse(int code) = 0;

protected:
    ~FakeMobileCoreResponder() = default;
};

// The kit is one object for the whole run.
class FakeMobileCore : public FakeSdkObject {
public:
    static FakeMobileCore* shared();
    // Null until shared() made it (or after reset()).
    static FakeMobileCore* existing();
    // The kit forgets everything (the placeholder network goes).
    static void reset();

    // Starts the kit and loads the ad units (1: interstitial); each load ends in an ad-unit event.
    void init(const std::string& token, int logLevel, const std::vector<int>& adUnits);
    void setAdUnitEventListener(FakeMobileCoreAdUnitListener* listener);
    // Removes it when it is the current one.
    void removeAdUnitEventListener(FakeMobileCoreAdUnitListener* listener);
    FakeMobileCoreAdUnitListener* listener() const { return m_listener; }
    bool isInterstitialReady() const { return m_ready; }
    void setDelegate(const void* delegate) { m_delegate = delegate; }
    const void* delegateObject() const { return m_delegate; }
    // The responder goes: it hears nothing more.
    void clearResponder(FakeMobileCoreResponder* responder);
    // Shows the ready interstitial; the responder hears 3 when it closes (a call without a ready
    // one: 5 at once).
    void showInterstitial(kite::KTNode* controller, FakeMobileCoreResponder* responder);
    // Tests: an ad-unit event or a response as the kit sends them.
    void fireAdUnitEvent(int unit, int event);
    void respond(int code);
    const std::string& token() const { return m_token; }
    int logLevel() const { return m_logLevel; }
    const std::vector<int>& adUnits() const { return m_adUnits; }

private:
    FakeMobileCore();
    std::string m_token;
    int m_logLevel = -1;
    std::vector<int> m_adUnits;
    FakeMobileCoreAdUnitListener* m_listener = nullptr;
    FakeMobileCoreResponder* m_responder = nullptr;
    const void* m_delegate = nullptr;
    bool m_ready = false;
    bool m_loading = false;
};
