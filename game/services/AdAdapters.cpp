/*
 * Turns a configured class name into an adapter and relays between one ad kit and the ad network.
 * A request builds the kit's ad object, stores the adapter in it as a bare delegate pointer and
 * only then loads, so the kit's events find their way back. The event methods translate those
 * events into custom-event calls and drop them while no delegate is set. Presenting relies on what
 * an earlier request left behind and does nothing without it. MobileCore differs: its kit is one
 * shared object, so that adapter registers with it and holds no ad of its own. The destructors cut
 * the links back to the adapter.
 */
#include "game/services/AdAdapters.h"

#include <cctype>
#include <functional>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/services/AdsGoogle.h"
#include "game/services/FbNativeInterstitial.h"
#include "game/services/InternalDelegate.h"
#include "game/services/PlatformServices.h"
#include "game/ui/ScreenIds.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"

using namespace kite;

// ---- registry -------------------------------------------------------------------------------

namespace {
// Returns the new adapter as its base type, so that one map can hold makers of different adapters.
// Deleting through that pointer is sound because both bases have virtual destructors.
template <typename Adapter, typename Base>
std::unique_ptr<Base> make() {
    return std::make_unique<Adapter>();
}

// Built on the first call, so it does not depend on the order in which static objects of other
// sources are set up. Lookup is by exact text, case included.
const std::map<std::string, std::function<std::unique_ptr<CustomEventBanner>()>>& bannerClasses() {
    static const std::map<std::string, std::function<std::unique_ptr<CustomEventBanner>()>> classes = {
        {"InmobiBanner", make<InmobiBanner, CustomEventBanner>},
        {"GdtBanner", make<GdtBanner, CustomEventBanner>},
    };
    return classes;
}

const std::map<std::string, std::function<std::unique_ptr<CustomEventInterstitial>()>>& interstitialClasses() {
    static const std::map<std::string, std::function<std::unique_ptr<CustomEventInterstitial>()>> classes = {
        {"InmobiInterstitial", make<InmobiInterstitial, CustomEventInterstitial>},
        {"GdtInterstitial", make<GdtInterstitial, CustomEventInterstitial>},
        {"FBInterstitial", make<FBInterstitial, CustomEventInterstitial>},
        {"MobileCoreInterstitial", make<MobileCoreInterstitial, CustomEventInterstitial>},
    };
    return classes;
}
}  // namespace

// Every successful call makes a new adapter that the caller owns. Its delegate is still null: set
// it before the request, or the answers are lost.
std::unique_ptr<CustomEventBanner> MediationRegistry::createBanner(const std::string& className) {
    auto found = bannerClasses().find(className);
    return found == bannerClasses().end() ? nullptr : found->second();
}

std::unique_ptr<CustomEventInterstitial> MediationRegistry::createInterstitial(const std::string& className) {
    auto found = interstitialClasses().find(className);
    return found == interstitialClasses().end() ? nullptr : found->second();
}

// ---- shared rules ---------------------------------------------------------------------------

namespace {
// InMobi starts once per run, for both adapters.
void startInmobi(const std::string& appId) {
    // The id of the first request is the one the kit starts with; a later request's id no longer
    // reaches initialize.
    if (FakeInmobi::initializations() == 0) FakeInmobi::initialize(appId);
}

// A whole number with an optional sign; beyond long long it saturates.
bool parseWholeNumber(const std::string& text, long long* value) {
    // "-5" gives -5 and "+7" gives 7, while an empty text, a lone sign, "12a" or " 5" fails and
    // leaves *value untouched.
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    if (i == text.size()) return false;
    long long result = 0;
    for (; i < text.size(); ++i) {
        // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can
        // be.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        // No digit is added once the result has reached 10^12, so it stays below 10^13 and neither
        // the product nor the later negation can overflow. Fourteen nines come out as thirteen;
        // the digits left over are still checked.
        if (result < 1000000000000LL) result = result * 10 + (text[i] - '0');
    }
    *value = negative ? -result : result;
    return true;
}
}  // namespace

std::map<std::string, std::string> inmobiAdditionalParameters(const CustomEventRequest& request) {
    return {{"tp", "c_admob_ce"}, {"tp-ver", request.sdkVersion}};
}

bool splitGdtParameter(const std::string& parameter, std::string* appKey, std::string* placement) {
    // "abc,12" gives "abc" and "12"; "a,b,c" gives "a" and "b,c". Nothing is trimmed, and an empty
    // part still counts as a success. Without a comma both outputs stay as they were.
    const size_t comma = parameter.find(',');
    if (comma == std::string::npos) {
        engineLog("ads: the GDT server parameter is unusable (no comma)");
        return false;
    }
    *appKey = parameter.substr(0, comma);
    *placement = parameter.substr(comma + 1);
    return true;
}

// ---- InmobiBanner ---------------------------------------------------------------------------

int InmobiBanner::sizeCode(float width, float height) {
    // Exact float comparison works here because whole numbers this small have exact float values.
    // The order counts too: 320x50 gives 15, but 50x320 gives 0.
    static const struct {
        float width, height;
        int code;
    } kCodes[] = {{320, 50, 15}, {300, 250, 10}, {728, 90, 11}, {468, 60, 12}, {120, 600, 13}};
    for (const auto& size : kCodes) {
        if (width == size.width && height == size.height) return size.code;
    }
    return 0;
}

InmobiBanner::~InmobiBanner() {
    // The kit's banner points back at this adapter. The link is cut before the member is
    // destroyed, so no event of its teardown can reach a half-destroyed adapter.
    if (m_banner) m_banner->delegate = nullptr;
}

void InmobiBanner::requestBanner(float width, float height, const std::string& parameter, const std::string&,
                                 const CustomEventRequest& request) {
    // Comes before the size check, so the kit is started even by a request whose size has no code.
    startInmobi(parameter);
    const int code = sizeCode(width, height);
    if (code == 0) {
        engineLog("ads: InMobi has no banner of %gx%g", width, height);
        return;
    }
    m_banner = std::make_unique<FakeInmobiBanner>(parameter, width, height, code);
    // Set before load(), so that no outcome can arrive while nobody listens.
    m_banner->delegate = this;
    m_banner->refreshInterval = -1;
    m_banner->additionalParameters = inmobiAdditionalParameters(request);
    m_banner->load();
}

void InmobiBanner::inmobiBannerLoaded() {
    // The delegate is a weak reference that may have been cleared, so each event method tests it
    // anew and lets the event go when it is null.
    if (delegate()) delegate()->customBannerReceived(this, m_banner ? m_banner->view() : nullptr);
}
void InmobiBanner::inmobiBannerFailed(const std::string& reason) {
    if (delegate()) delegate()->customBannerFailed(this, reason);
}
void InmobiBanner::inmobiBannerWillPresent() {
    if (delegate()) delegate()->customBannerWillPresent(this);
}
void InmobiBanner::inmobiBannerWillDismiss() {
    if (delegate()) delegate()->customBannerWillDismiss(this);
}
void InmobiBanner::inmobiBannerDidDismiss() {
    if (delegate()) delegate()->customBannerDidDismiss(this);
}
void InmobiBanner::inmobiBannerWillLeaveApplication() {
    if (delegate()) delegate()->customBannerWillLeaveApplication(this);
}
void InmobiBanner::inmobiBannerInteraction() {
    if (delegate()) delegate()->customBannerClicked(this);
}

// ---- InmobiInterstitial ---------------------------------------------------------------------

InmobiInterstitial::~InmobiInterstitial() {
    if (m_interstitial) m_interstitial->delegate = nullptr;
}

void InmobiInterstitial::requestInterstitial(const std::string& parameter, const std::string&,
                                             const CustomEventRequest& request) {
    startInmobi(parameter);
    m_interstitial = std::make_unique<FakeInmobiInterstitial>(parameter);
    m_interstitial->delegate = this;
    m_interstitial->additionalParameters = inmobiAdditionalParameters(request);
    m_interstitial->load();
}

void InmobiInterstitial::presentFromRoot(KTNode*) {
    // The root is not used: this kit is not told which node to appear over. Before a request there
    // is nothing to show, and the delegate hears nothing.
    if (m_interstitial) m_interstitial->present(true);
}

void InmobiInterstitial::inmobiInterstitialLoaded() {
    if (delegate()) delegate()->customInterstitialReceived(this);
}
void InmobiInterstitial::inmobiInterstitialFailedToLoad(const std::string& reason) {
    if (delegate()) delegate()->customInterstitialFailed(this, reason);
}
void InmobiInterstitial::inmobiInterstitialFailedToPresent(const std::string& reason) {
    // The delegate has one failure call for both cases, so only the reason text can tell a failed
    // show from a failed load.
    if (delegate()) delegate()->customInterstitialFailed(this, reason);
}
void InmobiInterstitial::inmobiInterstitialWillPresent() {
    if (delegate()) delegate()->customInterstitialWillPresent(this);
}
void InmobiInterstitial::inmobiInterstitialWillDismiss() {
    if (delegate()) delegate()->customInterstitialWillDismiss(this);
}
void InmobiInterstitial::inmobiInterstitialDidDismiss() {
    if (delegate()) delegate()->customInterstitialDidDismiss(this);
}
void InmobiInterstitial::inmobiInterstitialWillLeaveApplication() {
    if (delegate()) delegate()->customInterstitialWillLeaveApplication(this);
}
// Only logged, since the interstitial delegate has no call for a click, unlike the banner one.
void InmobiInterstitial::inmobiInterstitialTapped() { engineLog("ads: InMobi interstitial tapped"); }

// ---- GdtBanner ------------------------------------------------------------------------------

GdtBanner::~GdtBanner() {
    if (m_banner) m_banner->delegate = nullptr;
}

void GdtBanner::requestBanner(float, float, const std::string& parameter, const std::string&,
                              const CustomEventRequest&) {
    std::string appKey, placement;
    // Leaves before anything is replaced, so a banner from an earlier request stays in place.
    if (!splitGdtParameter(parameter, &appKey, &placement)) return;
    // One size whatever was asked for.
    m_banner = std::make_unique<FakeGdtBannerView>(320, 50, appKey, placement);
    m_banner->delegate = this;
    // Without a director there is no running scene, and the kit gets null.
    m_banner->currentController = KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getRunningScene() : nullptr;
    m_banner->refreshInterval = 120;
    m_banner->locationEnabled = false;
    m_banner->showsCloseButton = false;
    m_banner->loadAndShow();
}

void GdtBanner::gdtBannerReceived() {
    if (delegate()) delegate()->customBannerReceived(this, m_banner ? m_banner->view() : nullptr);
}
void GdtBanner::gdtBannerFailed() {
    // The kit's event carries no reason, so there is none to pass on.
    if (delegate()) delegate()->customBannerFailed(this, "");
}
void GdtBanner::gdtBannerDidPresent() {
    // The custom-event delegate has no did-present call, so this is reported as will-present.
    if (delegate()) delegate()->customBannerWillPresent(this);
}
void GdtBanner::gdtBannerDidDismiss() {
    if (delegate()) delegate()->customBannerDidDismiss(this);
}
void GdtBanner::gdtBannerWillLeaveApplication() {
    if (delegate()) delegate()->customBannerWillLeaveApplication(this);
}

// ---- GdtInterstitial ------------------------------------------------------------------------

GdtInterstitial::~GdtInterstitial() {
    if (m_interstitial) m_interstitial->delegate = nullptr;
}

void GdtInterstitial::requestInterstitial(const std::string& parameter, const std::string& label,
                                          const CustomEventRequest&) {
    // The label decides which of two jobs the request is: storing a setting or loading an ad. The
    // setting branch returns before any kit object is made.
    if (label == kShareLabel) {
        // The second account's share, clamped to 0..100; anything but a whole number removes it
        // (the default share).
        long long percent = 0;
        // "50" is stored as 50, while "50%" or an empty text fails the parse and removes the
        // stored share.
        if (parseWholeNumber(parameter, &percent)) {
            AdsGoogle::storeSecondAccountShare(percent);
        } else {
            engineLog("ads: the second account's share is not a whole number; the default share holds");
            PlatformServices::shared()->defaults()->remove(AdsGoogle::kShareKey);
        }
        // May drop the very interstitial this request serves: nothing of it is touched after.
        if (AdsGoogle* ads = InternalDelegate::sharedDelegate()->adsGoogle()) ads->init2();
        return;
    }
    std::string appKey, placement;
    if (!splitGdtParameter(parameter, &appKey, &placement)) return;
    m_interstitial = std::make_unique<FakeGdtInterstitial>(appKey, placement);
    // From here the kit can call back, which is why the destructor clears this pointer again.
    m_interstitial->delegate = this;
    m_interstitial->locationEnabled = false;
    m_interstitial->load();
}

void GdtInterstitial::presentFromRoot(KTNode* root) {
    if (m_interstitial) m_interstitial->presentFrom(root);
}

void GdtInterstitial::gdtInterstitialLoaded() {
    if (delegate()) delegate()->customInterstitialReceived(this);
}
void GdtInterstitial::gdtInterstitialFailed() {
    if (delegate()) delegate()->customInterstitialFailed(this, "");
}
void GdtInterstitial::gdtInterstitialWillPresent() {
    if (delegate()) delegate()->customInterstitialWillPresent(this);
}
void GdtInterstitial::gdtInterstitialDidDismiss() {
    if (delegate()) delegate()->customInterstitialDidDismiss(this);
}
void GdtInterstitial::gdtInterstitialApplicationWillEnterBackground() {
    // Going to the background is the nearest thing this kit reports to leaving the application.
    if (delegate()) delegate()->customInterstitialWillLeaveApplication(this);
}

// ---- FBInterstitial -------------------------------------------------------------------------

FBInterstitial::~FBInterstitial() {
    // Both ads may exist at once, one loading and one loaded, and each may still point here.
    if (m_request) m_request->delegate = nullptr;
    if (m_nativeAd) m_nativeAd->delegate = nullptr;
    if (m_view) {
        // The view was given this adapter at its creation and may live on if something else
        // retains it, so it must drop that pointer before it is removed and released.
        m_view->forgetOwner();
        m_view->removeFromParentWithCleanup(true);
        m_view->release();
    }
}

void FBInterstitial::requestInterstitial(const std::string& parameter, const std::string&,
                                         const CustomEventRequest&) {
    // Replaces an ad that is still loading. One that has already loaded stays in m_nativeAd and
    // can be shown until the new one arrives.
    m_request = std::make_unique<FakeFbNativeAd>(parameter);
    m_request->delegate = this;
    m_request->load();
}

void FBInterstitial::presentFromRoot(KTNode* root) {
    // Nothing loaded, a view already up or no root: the call ends silently, without an event to
    // the delegate.
    if (!m_nativeAd || m_view || !root) return;
    m_view = FbNativeInterstitial::createWithSize(root->getContentSize(), this);
    if (!m_view) return;
    // The adapter's own reference, balanced by one release: in viewClosed, or in the destructor if
    // the view is still up.
    m_view->retain();
    m_nativeAd->registerViewForInteraction(m_view->getActionButton(), root);
    root->addChildAtZWithTag(m_view, ScreenZ::kPopup, FbNativeInterstitial::kTag);
    if (delegate()) delegate()->customInterstitialWillPresent(this);
}

void FBInterstitial::viewClosed(FbNativeInterstitial* view) {
    // A repeated close finds m_view already null and stops here, so the reference is not released
    // twice.
    if (view != m_view) return;
    if (m_nativeAd) m_nativeAd->unregisterView();
    // Cleared before the delegate is told, so that the destructor does not release the view as
    // well if the delegate destroys the adapter in that call. The last line uses only the
    // parameter for the same reason.
    m_view = nullptr;
    if (delegate()) delegate()->customInterstitialDidDismiss(this);
    view->release();
}

void FBInterstitial::fbNativeAdLoaded(FakeFbNativeAd* ad) {
    // Accepts only the ad now being loaded; a second loaded event of the same ad fails this test,
    // as the swap has moved it out of m_request.
    if (ad != m_request.get()) return;
    // On the first load m_nativeAd is null, and the swap leaves m_request null. On a later one the
    // earlier ad is silenced here and then parked in m_request, until the next request or the
    // destructor frees it.
    if (m_nativeAd) {
        m_nativeAd->unregisterView();
        m_nativeAd->delegate = nullptr;
    }
    // The earlier ad may be inside a call of its own: it goes with this adapter.
    std::swap(m_nativeAd, m_request);
    // Told last, when m_nativeAd is in place, so the delegate may present from within this call.
    if (delegate()) delegate()->customInterstitialReceived(this);
}

void FBInterstitial::fbNativeAdFailed(FakeFbNativeAd*, const std::string& error) {
    // Only the log gets the text passed through loggableText; the delegate receives the error as
    // it came.
    engineLog("ads: facebook native ad failed: %s", loggableText(error).c_str());
    if (delegate()) delegate()->customInterstitialFailed(this, error);
}

void FBInterstitial::fbNativeAdClicked(FakeFbNativeAd*) { engineLog("ads: facebook native ad clicked"); }

void FBInterstitial::fbNativeAdDidFinishHandlingClick(FakeFbNativeAd*) {
    // Closing goes through the view itself; the adapter lets go of it in viewClosed. Without a
    // shown view there is nothing to close.
    if (m_view) m_view->adClose();
}

void FBInterstitial::fbNativeAdImpression(FakeFbNativeAd*) { engineLog("ads: facebook native ad impression"); }

// ---- MobileCoreInterstitial -----------------------------------------------------------------

MobileCoreInterstitial::~MobileCoreInterstitial() {
    // Asks for a kit that already exists, and has nothing to undo when there is none.
    FakeMobileCore* kit = FakeMobileCore::existing();
    if (!kit) return;
    kit->removeAdUnitEventListener(this);
    kit->clearResponder(this);
    // The kit has a single delegate slot, which another adapter may have taken since, so it is
    // cleared only if it still holds this one.
    if (kit->delegateObject() == this) kit->setDelegate(nullptr);
}

void MobileCoreInterstitial::requestInterstitial(const std::string& parameter, const std::string&,
                                                 const CustomEventRequest&) {
    FakeMobileCore* kit = FakeMobileCore::shared();
    kit->init(parameter, 0, {1});
    kit->setAdUnitEventListener(this);
    // An interstitial that is already there is reported at once, inside the request; otherwise the
    // answer comes through mobileCoreAdUnitEvent.
    if (kit->isInterstitialReady() && delegate()) delegate()->customInterstitialReceived(this);
}

void MobileCoreInterstitial::presentFromRoot(KTNode* root) {
    FakeMobileCore* kit = FakeMobileCore::shared();
    if (!kit->isInterstitialReady()) return;
    // Registered before the show starts, so the kit already knows its delegate by then. The show
    // call also takes this adapter as its responder, which brings the outcome to
    // mobileCoreResponse.
    kit->setDelegate(this);
    if (delegate()) delegate()->customInterstitialWillPresent(this);
    kit->showInterstitial(root, this);
}

void MobileCoreInterstitial::mobileCoreAdUnitEvent(int unit, int event) {
    // Events of units other than 1 are ignored. Of unit 1, event 0 means received and event 1
    // failed; others pass without a call.
    if (unit != 1 || !delegate()) return;
    if (event == 0) delegate()->customInterstitialReceived(this);
    if (event == 1) delegate()->customInterstitialFailed(this, "MobileCore has no interstitial");
}

void MobileCoreInterstitial::mobileCoreResponse(int code) {
    if (!delegate()) return;
    // Codes 0 and 5 count as failures, with the code in the reason, as in "MobileCore response 5".
    // Code 3 ends the show as a dismissal, and any other code is dropped.
    if (code == 0 || code == 5) delegate()->customInterstitialFailed(this, "MobileCore response " + std::to_string(code));
    if (code == 3) delegate()->customInterstitialDidDismiss(this);
}
