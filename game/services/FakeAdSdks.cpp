/*
 * Plays the ads of four ad kits with no real kit behind them. A load asks the active placeholder
 * network whether the id fails, waits on that network's clock, then updates the object's own state
 * before its delegate or listener hears the outcome. Presenting goes through one shared routine
 * that owns the full-window layer and reports its closing once. Queued work and layer callbacks
 * hold a raw pointer to their object, so the base destructor cancels the one and silences the
 * other. MobileCore differs in being a single process-wide object that answers through a listener
 * and a responder.
 */
#include "game/services/FakeAdSdks.h"

#include <memory>

#include "game/services/FakeAdNetwork.h"
#include "game/services/ServiceSettings.h"
#include "scene/KTDirector.h"
#include "scene/KTLayer.h"
#include "scene/KTScene.h"

using namespace kite;

namespace {
const KTColor4B kViewColour{128, 128, 128, 255};

// A setting that is present but empty counts as absent, so these texts cannot be configured blank.
std::string settingOr(const char* key, const char* fallback) {
    const std::string value = ServiceSettings::shared()->text(key);
    return value.empty() ? fallback : value;
}
}  // namespace

// ---- FakeSdkObject --------------------------------------------------------------------------

FakeSdkObject::FakeSdkObject(std::string kit, std::string id) : m_kit(std::move(kit)), m_id(std::move(id)) {}

// Cancelling comes first because the queued lambdas capture this. The clock matches owners by
// address, so a derived class that queues work under its own this relies on FakeSdkObject being
// its first base.
FakeSdkObject::~FakeSdkObject() {
    if (FakeAdNetwork* network = FakeAdNetwork::active()) network->clock()->cancel(this);
    if (m_layer) {
        // The layer's callback also captures this, so it is dropped before close(); the layer may
        // finish closing after this object has gone.
        m_layer->forgetClosed();
        m_layer->close();
        m_layer->release();
    }
}

void FakeSdkObject::record(const std::string& call) const {
    if (FakeAdNetwork* network = FakeAdNetwork::active()) network->record(m_kit + " " + call, m_id);
}

// The outcome is fixed when the load starts: changing the failing units during the wait affects
// only the next load. Without an active network, done is never called.
void FakeSdkObject::loadLater(std::function<void(bool failed)> done) {
    FakeAdNetwork* network = FakeAdNetwork::active();
    if (!network) return;
    record("load");
    const bool fails = network->unitFails(m_id);
    network->clock()->after(network->loadSeconds(), this, [this, fails, done = std::move(done)] {
        record(fails ? "failed" : "loaded");
        done(fails);
    });
}

// Refuses a second layer while one is held. With neither a root nor a running scene it returns
// before anything is recorded, so the log shows no "present" for that attempt.
bool FakeSdkObject::presentLayer(KTNode* root, const std::string& title, std::function<void()> closed) {
    if (m_layer) return false;
    if (!root && !(KTDirector::hasSharedDirector() && KTDirector::sharedDirector()->getRunningScene())) return false;
    record("present");
    m_layer = FakeAdLayer::create({title, m_id}, [this, closed = std::move(closed)] {
        record("close");
        // m_layer is cleared before closed() runs, so the callback already sees layer() as null.
        // The local pointer keeps the reference until the callback has returned, and the release
        // then needs nothing from this object.
        FakeAdLayer* layer = m_layer;
        m_layer = nullptr;
        closed();
        if (layer) layer->release();
    });
    if (!m_layer) return false;
    m_layer->retain();
    if (m_layer->show(root)) return true;
    // A layer that could not be shown must not report a closing: the caller learns of the failure
    // from the return value alone.
    m_layer->forgetClosed();
    m_layer->release();
    m_layer = nullptr;
    return false;
}

// ---- FakeSdkBanner --------------------------------------------------------------------------

FakeSdkBanner::FakeSdkBanner(std::string kit, std::string id, float width, float height)
    : FakeSdkObject(std::move(kit), std::move(id)), m_width(width), m_height(height) {}

// Whoever placed the view in a scene holds a reference too, so releasing ours alone would leave
// the strip on screen.
FakeSdkBanner::~FakeSdkBanner() {
    if (m_view) {
        m_view->removeFromParentWithCleanup(true);
        m_view->release();
    }
}

void FakeSdkBanner::loadView(std::function<void(bool failed)> done) {
    loadLater([this, done = std::move(done)](bool failed) {
        // Nothing to draw in without a window. The view is in points; the scene in design units
        // (two per point).
        const bool window = KTDirector::hasSharedDirector() && KTDirector::sharedDirector()->getRunningScene();
        // A repeated load keeps the first view, so a pointer taken from view() stays valid until
        // the object goes. Without a window the load still reports success and view() stays null.
        if (!failed && !m_view && window) {
            // A 320 by 50 point banner becomes a strip of 640 by 100 design units.
            m_view = KTLayerColor::createWithColorAndSize(kViewColour, m_width * 2, m_height * 2);
            if (m_view) m_view->retain();
        }
        done(failed);
    });
}

// ---- InMobi ---------------------------------------------------------------------------------

namespace {
// Counts calls for the whole process, including those made without an active network.
int g_inmobiStarts = 0;
}

void FakeInmobi::initialize(const std::string& appId) {
    ++g_inmobiStarts;
    if (FakeAdNetwork* network = FakeAdNetwork::active()) network->record("inmobi initialize", appId);
}

int FakeInmobi::initializations() { return g_inmobiStarts; }

void FakeInmobi::reset() { g_inmobiStarts = 0; }

FakeInmobiBanner::FakeInmobiBanner(const std::string& appId, float width, float height, int sizeCode)
    : FakeSdkBanner("inmobi banner", appId, width, height), m_sizeCode(sizeCode) {}

void FakeInmobiBanner::load() {
    loadView([this](bool failed) {
        // The delegate is read when the load ends, not when it starts; clearing it in between
        // silences the outcome.
        if (!delegate) return;
        if (failed) {
            delegate->inmobiBannerFailed("no fill");
        } else {
            delegate->inmobiBannerLoaded();
        }
    });
}

FakeInmobiInterstitial::FakeInmobiInterstitial(const std::string& appId)
    : FakeSdkObject("inmobi interstitial", appId) {}

void FakeInmobiInterstitial::load() {
    loadLater([this](bool failed) {
        // Set before the delegate is told, so it can present from inside the loaded callback. A
        // failed reload also withdraws an ad that was ready.
        m_ready = !failed;
        if (!delegate) return;
        if (failed) {
            delegate->inmobiInterstitialFailedToLoad("no fill");
        } else {
            delegate->inmobiInterstitialLoaded();
        }
    });
}

// Each load allows one presentation. A call while the layer is still up gets the same "not ready"
// answer as a call without an ad.
void FakeInmobiInterstitial::present(bool animated) {
    if (!m_ready || layer()) {
        if (delegate) delegate->inmobiInterstitialFailedToPresent("not ready");
        return;
    }
    record(animated ? "animated" : "not animated");
    // Spent before the attempt: if there is no window, the delegate hears will-present and then
    // the failure, and a new load is needed.
    m_ready = false;
    if (delegate) delegate->inmobiInterstitialWillPresent();
    if (!presentLayer(nullptr, "InMobi", [this] {
            if (!delegate) return;
            delegate->inmobiInterstitialWillDismiss();
            delegate->inmobiInterstitialDidDismiss();
        })) {
        if (delegate) delegate->inmobiInterstitialFailedToPresent("no window");
    }
}

// ---- GDT ------------------------------------------------------------------------------------

FakeGdtBannerView::FakeGdtBannerView(float width, float height, const std::string& appKey,
                                     const std::string& placement)
    : FakeSdkBanner("gdt banner", placement, width, height), m_appKey(appKey), m_placement(placement) {}

// Only makes the view; nothing here adds it to a parent.
void FakeGdtBannerView::loadAndShow() {
    loadView([this](bool failed) {
        if (!delegate) return;
        if (failed) {
            delegate->gdtBannerFailed();
        } else {
            delegate->gdtBannerReceived();
        }
    });
}

FakeGdtInterstitial::FakeGdtInterstitial(const std::string& appKey, const std::string& placement)
    : FakeSdkObject("gdt interstitial", placement), m_appKey(appKey), m_placement(placement) {}

void FakeGdtInterstitial::load() {
    loadLater([this](bool failed) {
        m_ready = !failed;
        if (!delegate) return;
        if (failed) {
            delegate->gdtInterstitialFailed();
        } else {
            delegate->gdtInterstitialLoaded();
        }
    });
}

// Unlike the InMobi interstitial, a call without a ready ad, or during a presentation, returns
// without telling the delegate. A null controller means the running scene.
void FakeGdtInterstitial::presentFrom(KTNode* controller) {
    if (!m_ready || layer()) return;
    m_ready = false;
    if (delegate) delegate->gdtInterstitialWillPresent();
    if (presentLayer(controller, "GDT", [this] {
            if (delegate) delegate->gdtInterstitialDidDismiss();
        })) {
        if (delegate) delegate->gdtInterstitialDidPresent();
    }
}

// ---- Facebook native ads --------------------------------------------------------------------

FakeFbNativeAd::FakeFbNativeAd(const std::string& placement) : FakeSdkObject("facebook native", placement) {}

FakeFbNativeAd::~FakeFbNativeAd() { unregisterView(); }

// The parts are read from the settings when the load ends and filled in before the delegate hears.
// The two image addresses have no fallback and may stay empty. A failed reload leaves the earlier
// parts and m_loaded as they were.
void FakeFbNativeAd::load() {
    loadLater([this](bool failed) {
        if (!failed) {
            m_loaded = true;
            title = settingOr("ad_native_title", "Placeholder ad");
            socialContext = settingOr("ad_native_social_context", "Sponsored");
            body = settingOr("ad_native_body", "A native ad of the placeholder network.");
            callToAction = settingOr("ad_native_call_to_action", "Install");
            iconUrl = ServiceSettings::shared()->text("ad_native_icon_url");
            coverUrl = ServiceSettings::shared()->text("ad_native_cover_url");
        }
        if (!delegate) return;
        if (failed) {
            delegate->fbNativeAdFailed(this, "no fill");
        } else {
            delegate->fbNativeAdLoaded(this);
        }
    });
}

void FakeFbNativeAd::registerViewForInteraction(KTNode* view, KTNode*) {
    record("register");
    m_view = view;
    // The registered view is on screen: an impression, a frame later.
    if (FakeAdNetwork* network = FakeAdNetwork::active()) {
        // Queued even with no delay, so the delegate hears the impression after this call has
        // returned, not from inside it.
        network->clock()->after(0, this, [this] {
            record("impression");
            if (delegate) delegate->fbNativeAdImpression(this);
        });
    }
}

// Does nothing without a registered view, so the view and the destructor can both call it and only
// one "unregister" is recorded.
void FakeFbNativeAd::unregisterView() {
    if (!m_view) return;
    record("unregister");
    m_view = nullptr;
}

void FakeFbNativeAd::handleTap() {
    if (!m_view) return;
    record("click");
    if (delegate) delegate->fbNativeAdClicked(this);
    if (FakeAdNetwork* network = FakeAdNetwork::active()) {
        network->clock()->after(0, this, [this] {
            if (delegate) delegate->fbNativeAdDidFinishHandlingClick(this);
        });
    }
}

// ---- MobileCore -----------------------------------------------------------------------------

namespace {
std::unique_ptr<FakeMobileCore> g_mobileCore;
}

FakeMobileCore::FakeMobileCore() : FakeSdkObject("mobilecore", "") {}

FakeMobileCore* FakeMobileCore::shared() {
    if (!g_mobileCore) g_mobileCore.reset(new FakeMobileCore());
    return g_mobileCore.get();
}

FakeMobileCore* FakeMobileCore::existing() { return g_mobileCore.get(); }

// Destroys the object, which cancels its loads and closes its layer; pointers obtained from
// shared() are invalid afterwards.
void FakeMobileCore::reset() { g_mobileCore.reset(); }

void FakeMobileCore::init(const std::string& token, int logLevel, const std::vector<int>& adUnits) {
    // The token must become the id before anything is recorded or loaded, since the log lines and
    // the failure check both use it.
    setId(token);
    m_token = token;
    m_logLevel = logLevel;
    m_adUnits = adUnits;
    record("init");
    for (int unit : adUnits) {
        // Only unit 1 loads, and not while an ad is ready or on its way: a list of 1, 1, 2 starts
        // one load. Showing the ad does not start another; that takes a further init.
        if (unit != 1 || m_ready || m_loading) continue;
        m_loading = true;
        loadLater([this](bool failed) {
            m_loading = false;
            m_ready = !failed;
            fireAdUnitEvent(1, failed ? 1 : 0);
        });
    }
}

void FakeMobileCore::setAdUnitEventListener(FakeMobileCoreAdUnitListener* listener) { m_listener = listener; }

void FakeMobileCore::removeAdUnitEventListener(FakeMobileCoreAdUnitListener* listener) {
    // Compared first, so a listener that goes late cannot remove the one that replaced it.
    if (m_listener == listener) m_listener = nullptr;
}

void FakeMobileCore::clearResponder(FakeMobileCoreResponder* responder) {
    if (m_responder == responder) m_responder = nullptr;
}

void FakeMobileCore::showInterstitial(KTNode* controller, FakeMobileCoreResponder* responder) {
    // Stored before the check because a refusal is also sent through it; the latest caller
    // replaces any earlier responder.
    m_responder = responder;
    if (!m_ready || !presentLayer(controller, "MobileCore", [this] { respond(3); })) {
        respond(5);
        return;
    }
    // Spent only once the layer is up, so a call refused for want of a scene leaves the ad ready.
    m_ready = false;
}

void FakeMobileCore::fireAdUnitEvent(int unit, int event) {
    record("event " + std::to_string(unit) + " " + std::to_string(event));
    // Readiness follows the event, not a load: firing unit 1 with event 0 makes the interstitial
    // showable at once, any other event for unit 1 withdraws it, and other units leave it alone.
    if (unit == 1) m_ready = event == 0;
    if (m_listener) m_listener->mobileCoreAdUnitEvent(unit, event);
}

// The responder stays set after a response, so later codes reach it too until it is cleared or
// replaced.
void FakeMobileCore::respond(int code) {
    record("response " + std::to_string(code));
    if (m_responder) m_responder->mobileCoreResponse(code);
}
