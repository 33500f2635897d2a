#pragma once
// The placeholder network's mediation: a request of a unit with mediation entries (the service
// setting "ad_mediation", a list of {"unit", "class", "parameter", "label"} objects) goes to the
// adapters the entries name, in order, each created by class name (MediationRegistry). A failed
// answer, an unknown class or no answer within "ad_mediation_timeout" seconds (default 10) moves
// on to the next entry; after the last one the request has failed. Every step is a line of the
// network's record ("mediate", "unknown class", "timeout", "received", "no answer left").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/services/AdMediation.h"

class FakeAdNetwork;

struct MediationEntry {
    std::string className;
    std::string parameter;
    std::string label;
};

class FakeMediationRun final : public CustomEventBannerDelegate, public CustomEventInterstitialDelegate {
public:
    enum class Event { WillPresent, WillDismiss, DidDismiss, WillLeaveApplication, Click };
    struct Outcome {
        std::function<void(kite::KTNode* view)> received;  // the view for banners, else null
        std::function<void(const std::string& reason)> failed;
        std::function<void(Event event)> event;
    };

    static constexpr double kDefaultTimeout = 10;

    // The unit's entries from the settings (empty: the unit is not mediated).
    static std::vector<MediationEntry> entriesFor(const std::string& unit);
    // The time-out of one entry, in seconds of scheduler time.
    static double timeoutSeconds();

    // A banner request (width x height points) when banner is true, else an interstitial one.
    FakeMediationRun(FakeAdNetwork* network, std::string unit, std::vector<MediationEntry> entries, bool banner,
                     float width, float height, Outcome outcome);
    ~FakeMediationRun();
    FakeMediationRun(const FakeMediationRun&) = delete;
    FakeMediationRun& operator=(const FakeMediationRun&) = delete;

    void start();
    // Shows the received interstitial over root.
    void present(kite::KTNode* root);
    // Nothing more is reported: the owner goes (the run itself goes a frame later).
    void abandon();

    // The adapter asked last (null before the first or after the last entry).
    CustomEventBanner* bannerAdapter() const { return m_banner.get(); }
    CustomEventInterstitial* interstitialAdapter() const { return m_interstitial.get(); }
    bool hasReceived() const { return m_received; }

    // CustomEventBannerDelegate
    void customBannerReceived(CustomEventBanner* adapter, kite::KTNode* view) override;
    void customBannerFailed(CustomEventBanner* adapter, const std::string& reason) override;
    void customBannerWillPresent(CustomEventBanner* adapter) override;
    void customBannerWillDismiss(CustomEventBanner* adapter) override;
    void customBannerDidDismiss(CustomEventBanner* adapter) override;
    void customBannerWillLeaveApplication(CustomEventBanner* adapter) override;
    void customBannerClicked(CustomEventBanner* adapter) override;
    // CustomEventInterstitialDelegate
    void customInterstitialReceived(CustomEventInterstitial* adapter) override;
    void customInterstitialFailed(CustomEventInterstitial* adapter, const std::string& reason) override;
    void customInterstitialWillPresent(CustomEventInterstitial* adapter) override;
    void customInterstitialWillDismiss(CustomEventInterstitial* adapter) override;
    void customInterstitialDidDismiss(CustomEventInterstitial* adapter) override;
    void customInterstitialWillLeaveApplication(CustomEventInterstitial* adapter) override;

private:
    void next();
    // Moves the current adapter aside; it hears nothing more and goes with the run.
    void retireAdapter();
    void onReceived(kite::KTNode* view);
    void onFailed(const std::string& reason);
    void onEvent(Event event, const char* name);
    bool isCurrent(const void* adapter) const;

    FakeAdNetwork* m_network;
    std::string m_unit;
    std::vector<MediationEntry> m_entries;
    bool m_isBanner;
    float m_width, m_height;
    Outcome m_outcome;
    size_t m_next = 0;
    bool m_received = false;
    bool m_abandoned = false;
    std::unique_ptr<CustomEventBanner> m_banner;
    std::unique_ptr<CustomEventInterstitial> m_interstitial;
    std::vector<std::unique_ptr<CustomEventBanner>> m_retiredBanners;
    std::vector<std::unique_ptr<CustomEventInterstitial>> m_retiredInterstitials;
};
