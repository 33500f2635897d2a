/*
 * Walks a unit's list of adapters until one delivers an ad, and passes the result on through the
 * callbacks in Outcome. start() enters next(), which creates one adapter, arms a time-out on the
 * network's clock and sends the request; a failure or the time-out enters next() again. The
 * adapters report through the delegate methods at the end, which drop reports that are not from
 * the current adapter. A run uses its network even in its destructor, so the network must outlive
 * it.
 */
#include "game/services/FakeAdMediation.h"

#include "game/services/FakeAdNetwork.h"
#include "game/services/ServiceSettings.h"

using namespace kite;

std::vector<MediationEntry> FakeMediationRun::entriesFor(const std::string& unit) {
    std::vector<MediationEntry> entries;
    // Without this, records lacking a unit would match, since a missing field reads as empty text.
    if (unit.empty()) return entries;
    for (const auto& record : ServiceSettings::shared()->records("ad_mediation")) {
        auto field = [&record](const char* name) {
            auto found = record.find(name);
            return found == record.end() ? std::string() : found->second;
        };
        if (field("unit") != unit) continue;
        entries.push_back(MediationEntry{field("class"), field("parameter"), field("label")});
    }
    return entries;
}

double FakeMediationRun::timeoutSeconds() {
    const double seconds = ServiceSettings::shared()->number("ad_mediation_timeout", kDefaultTimeout);
    // 0, a negative number or more than 3600 gives the default; 3600 itself is accepted.
    return seconds > 0 && seconds <= 3600 ? seconds : kDefaultTimeout;
}

FakeMediationRun::FakeMediationRun(FakeAdNetwork* network, std::string unit, std::vector<MediationEntry> entries,
                                   bool banner, float width, float height, Outcome outcome)
    : m_network(network),
      m_unit(std::move(unit)),
      m_entries(std::move(entries)),
      m_isBanner(banner),
      m_width(width),
      m_height(height),
      m_outcome(std::move(outcome)) {}

FakeMediationRun::~FakeMediationRun() {
    m_network->clock()->cancel(this);
    // Cleared before the members go, so an adapter that reports during its own destruction does
    // not reach a half-destroyed run.
    if (m_banner) m_banner->setDelegate(nullptr);
    if (m_interstitial) m_interstitial->setDelegate(nullptr);
}

void FakeMediationRun::start() { next(); }

void FakeMediationRun::abandon() {
    m_abandoned = true;
    // The callbacks hold pointers to the owner, so they are dropped here; the run may exist for a
    // while after its owner.
    m_outcome = Outcome();
    m_network->clock()->cancel(this);
}

bool FakeMediationRun::isCurrent(const void* adapter) const {
    // The null test matters because one member or both are null, and a null argument would
    // otherwise match them.
    return !m_abandoned && adapter && (adapter == m_banner.get() || adapter == m_interstitial.get());
}

void FakeMediationRun::retireAdapter() {
    m_network->clock()->cancel(this);
    if (m_banner) {
        m_banner->setDelegate(nullptr);
        // Set aside, not deleted, because next() can be running inside a call from this very
        // adapter, as when it reports a failure.
        m_retiredBanners.push_back(std::move(m_banner));
    }
    if (m_interstitial) {
        m_interstitial->setDelegate(nullptr);
        m_retiredInterstitials.push_back(std::move(m_interstitial));
    }
}

void FakeMediationRun::next() {
    retireAdapter();
    while (!m_abandoned && m_next < m_entries.size()) {
        // The index moves on before the request, since an adapter that fails at once enters next()
        // again from inside this call. With entries A, of an unknown class, and B, the loop skips
        // A and asks B; if B fails, the index is 2 and the run reports failure.
        const MediationEntry& entry = m_entries[m_next++];
        if (m_isBanner) {
            m_banner = MediationRegistry::createBanner(entry.className);
        } else {
            m_interstitial = MediationRegistry::createInterstitial(entry.className);
        }
        if (!m_banner && !m_interstitial) {
            m_network->record("unknown class " + entry.className, m_unit);
            continue;
        }
        m_network->record("mediate " + entry.className, m_unit);
        const std::string className = entry.className;
        // Armed before the request, so that an answer given inside it finds the time-out and
        // cancels it. Armed afterwards, it would later move on from an ad already received.
        m_network->clock()->after(timeoutSeconds(), this, [this, className] {
            m_network->record("timeout " + className, m_unit);
            next();
        });
        const CustomEventRequest request{FakeAdNetwork::kSdkVersion};
        // The adapter may answer at once, and the answer may end this run's use.
        if (m_banner) {
            m_banner->setDelegate(this);
            m_banner->requestBanner(m_width, m_height, entry.parameter, entry.label, request);
        } else {
            m_interstitial->setDelegate(this);
            m_interstitial->requestInterstitial(entry.parameter, entry.label, request);
        }
        return;
    }
    if (m_abandoned) return;
    m_network->record("no answer left", m_unit);
    if (m_outcome.failed) m_outcome.failed("no fill from the mediation");
}

void FakeMediationRun::onReceived(KTNode* view) {
    m_network->clock()->cancel(this);
    // A repeated report ends here, so the owner hears of one ad per run.
    if (m_received) return;
    m_received = true;
    m_network->record("received", m_unit);
    if (m_outcome.received) m_outcome.received(view);
}

void FakeMediationRun::onFailed(const std::string& reason) {
    if (m_received) {
        // A received ad that cannot be shown.
        m_network->record("failed after receiving", m_unit);
        // No further entry is tried, because the owner has already been told of this ad.
        return;
    }
    m_network->record("adapter failed", m_unit);
    (void)reason;
    next();
}

void FakeMediationRun::onEvent(Event event, const char* name) {
    m_network->record(name, m_unit);
    if (m_outcome.event) m_outcome.event(event);
}

void FakeMediationRun::present(KTNode* root) {
    if (m_interstitial && m_received && !m_abandoned) m_interstitial->presentFromRoot(root);
}

// Reports from an earlier adapter, or after abandon(), fail isCurrent() and are dropped, here and
// in each method below.
void FakeMediationRun::customBannerReceived(CustomEventBanner* adapter, KTNode* view) {
    if (isCurrent(adapter)) onReceived(view);
}
void FakeMediationRun::customBannerFailed(CustomEventBanner* adapter, const std::string& reason) {
    if (isCurrent(adapter)) onFailed(reason);
}
void FakeMediationRun::customBannerWillPresent(CustomEventBanner* adapter) {
    if (isCurrent(adapter)) onEvent(Event::WillPresent, "will present");
}
void FakeMediationRun::customBannerWillDismiss(CustomEventBanner* adapter) {
    if (isCurrent(adapter)) onEvent(Event::WillDismiss, "will dismiss");
}
void FakeMediationRun::customBannerDidDismiss(CustomEventBanner* adapter) {
    if (isCurrent(adapter)) onEvent(Event::DidDismiss, "did dismiss");
}
void FakeMediationRun::customBannerWillLeaveApplication(CustomEventBanner* adapter) {
    if (isCurrent(adapter)) onEvent(Event::WillLeaveApplication, "will leave");
}
void FakeMediationRun::customBannerClicked(CustomEventBanner* adapter) {
    if (isCurrent(adapter)) onEvent(Event::Click, "click");
}
void FakeMediationRun::customInterstitialReceived(CustomEventInterstitial* adapter) {
    if (isCurrent(adapter)) onReceived(nullptr);
}
void FakeMediationRun::customInterstitialFailed(CustomEventInterstitial* adapter, const std::string& reason) {
    if (isCurrent(adapter)) onFailed(reason);
}
void FakeMediationRun::customInterstitialWillPresent(CustomEventInterstitial* adapter) {
    if (isCurrent(adapter)) onEvent(Event::WillPresent, "will present");
}
void FakeMediationRun::customInterstitialWillDismiss(CustomEventInterstitial* adapter) {
    if (isCurrent(adapter)) onEvent(Event::WillDismiss, "will dismiss");
}
void FakeMediationRun::customInterstitialDidDismiss(CustomEventInterstitial* adapter) {
    if (isCurrent(adapter)) onEvent(Event::DidDismiss, "did dismiss");
}
void FakeMediationRun::customInterstitialWillLeaveApplication(CustomEventInterstitial* adapter) {
    if (isCurrent(adapter)) onEvent(Event::WillLeaveApplication, "will leave");
}
