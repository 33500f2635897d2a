#pragma once
// The Linux stand-in of the ad network's kit: placeholder ads that load on the scheduler's time
// and show in the window. A load ends after "ad_load_seconds" (default 0: on the next frame)
// and fails for the units listed in "ad_failing_units" (and for an empty unit: no ads until the
// service settings name units). A unit with mediation entries ("ad_mediation",
// FakeAdMediation.h) is served by the adapters they name instead, driven through the scripted
// kits of their networks (FakeAdSdks.h). A banner is a grey strip of its size at
// its place over the running scene; a presented interstitial is a dimmed full-window layer with
// a close button, and closing it is the ad's dismissal. Every call and outcome becomes a line of
// "ads.log" in the platform folder. The root view is the window's design size in points (half
// the design units). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "game/services/AdNetwork.h"
#include "game/ui/BackKey.h"
#include "scene/KTLayer.h"

namespace kite {
class KTLayerColor;
}

class FakeAdNetwork;

// The network's clock: runs queued work when its time has come, on the director's scheduler.
class FakeAdClock : public kite::KTObject {
public:
    // Runs work after seconds of scheduler time (0: on the next frame), unless cancelled.
    void after(double seconds, const void* owner, std::function<void()> work);
    // Drops the queued work of owner.
    void cancel(const void* owner);
    void update(float dt);
    double now() const { return m_now; }

private:
    struct Work {
        double due;
        const void* owner;
        std::function<void()> run;
    };
    void start();
    double m_now = 0;
    bool m_started = false;
    std::vector<Work> m_queue;
};

// The full-window placeholder of a presented interstitial: dimmed, swallowing every touch, with
// a close button in the top-right corner. It finishes closing on the frame after the tap.
class FakeAdLayer : public kite::KTLayerColor, public BackKeyTarget {
public:
    // The texts are shown in the middle (title first); closed runs once the layer has gone.
    static FakeAdLayer* create(const std::vector<std::string>& texts, std::function<void()> closed);
    // Adds the layer above everything to parent, else to the running scene (false without one).
    bool show(kite::KTNode* parent = nullptr);
    // Closes it now, as the close button does.
    void close();
    // Escape: the close button.
    void goBack() override { close(); }
    // The layer's owner goes: closing reports to nobody.
    void forgetClosed() { m_closed = nullptr; }
    kite::KTNode* getCloseButton() const { return m_close; }

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;

    static constexpr int kTag = 7401;

private:
    FakeAdLayer() = default;
    bool initWithTexts(const std::vector<std::string>& texts);
    void finishClose(float dt);
    bool onClose(kite::KTTouch* touch) const;

    kite::KTLayerColor* m_close = nullptr;  // a child
    std::function<void()> m_closed;
    bool m_pressed = false;
    bool m_closing = false;
};

class FakeMediationRun;

class FakeAdNetwork : public AdNetwork {
public:
    // The version text the network passes to mediation adapters.
    static constexpr const char* kSdkVersion = "placeholder-1.0";
    // The newest network that still exists (the scripted kits record and load through it).
    static FakeAdNetwork* active();

    FakeAdNetwork();
    ~FakeAdNetwork() override;

    float viewWidth() override;
    float viewHeight() override;
    std::unique_ptr<AdBanner> createBanner(const std::string& unit, float adWidth, float frameWidth, float height,
                                           AdBannerDelegate* delegate) override;
    std::unique_ptr<AdInterstitial> createInterstitial(const std::string& unit,
                                                       AdInterstitialDelegate* delegate) override;

    // One line per call or outcome: "createBanner unit", "load unit", "loaded unit",
    // "failed unit", "hide unit", "show unit", "present unit", "dismiss unit", "drop unit".
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // For the fake's own ads: the record, the clock, the load time and outcome of a unit.
    void record(const std::string& call, const std::string& unit);
    FakeAdClock* clock() const { return m_clock; }
    double loadSeconds() const;
    bool unitFails(const std::string& unit) const;
    // Records the load of an ad of `owner` and ends it after the load time: `done(failed)`
    // once the outcome is recorded (cancelled with the owner's other work).
    void loadLater(const void* owner, const std::string& unit, std::function<void(bool failed)> done);
    // A mediation run whose owner goes: it reports nothing more and is deleted on the next frame
    // (its adapter may still be inside a call).
    void discard(std::unique_ptr<FakeMediationRun> run);

private:
    FakeAdClock* m_clock;  // retained
    std::vector<std::string> m_calls;
    std::vector<std::unique_ptr<FakeMediationRun>> m_discarded;
};
