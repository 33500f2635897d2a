/*
 * Plays an ad network with drawn placeholders: a grey strip for banners and a dark layer with a
 * close button for interstitials. The network itself answers for a unit without mediation entries,
 * after a delay; for other units a mediation run asks the adapters, and its callbacks lead to the
 * same delegate calls. Delays, time-outs and the deletion of discarded runs go through one clock,
 * which files work under its owner's address. Banners and interstitials use the network in their
 * destructors, so they must be destroyed before it.
 */
#include "game/services/FakeAdNetwork.h"

#include <algorithm>
#include <climits>

#include "base/KTLog.h"
#include "game/services/FakeAdMediation.h"
#include "game/services/FakeAdSdks.h"
#include "game/services/JsonLine.h"
#include "game/services/PlatformFolder.h"
#include "game/services/ServiceSettings.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
// Design units per point of the root view.
constexpr float kUnitsPerPoint = 2;
const KTColor4B kStripColour{128, 128, 128, 255};

KTScene* runningScene() {
    return KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getRunningScene() : nullptr;
}

// ---- banner ---------------------------------------------------------------------------------

class FakeBanner : public AdBanner {
public:
    // adWidth is the width asked of mediated adapters, width that of the frame and the grey strip;
    // on tablets AdsGoogle passes 728 and 768.
    FakeBanner(FakeAdNetwork* network, std::string unit, float adWidth, float width, float height,
               AdBannerDelegate* delegate)
        : m_network(network),
          m_unit(std::move(unit)),
          m_adWidth(adWidth),
          m_width(width),
          m_height(height),
          m_delegate(delegate) {}

    ~FakeBanner() override {
        // Queued load answers hold this pointer, so they must go before the object does.
        m_network->clock()->cancel(this);
        if (m_pending) m_network->discard(std::move(m_pending));
        if (m_shown) m_network->discard(std::move(m_shown));
        if (m_strip) {
            m_strip->removeFromParentWithCleanup(true);
            m_strip->release();
        }
    }

    const std::string& unit() const override { return m_unit; }

    void load() override {
        std::vector<MediationEntry> entries = FakeMediationRun::entriesFor(m_unit);
        if (entries.empty()) {
            m_network->loadLater(this, m_unit, [this](bool fails) {
                if (fails) {
                    m_delegate->onBannerFailed(this, "no fill for unit '" + m_unit + "'");
                } else {
                    showAd(nullptr);
                    m_delegate->onBannerLoaded(this);
                }
            });
            return;
        }
        // The shown ad stays until the new one has arrived.
        m_network->record("load", m_unit);
        if (m_pending) m_network->discard(std::move(m_pending));
        FakeMediationRun::Outcome outcome;
        outcome.received = [this](KTNode* view) {
            if (m_shown) m_network->discard(std::move(m_shown));
            // The run moves to m_shown before its view is placed, because the adapter that holds
            // the view lives in the run.
            m_shown = std::move(m_pending);
            m_network->record("loaded", m_unit);
            showAd(view);
            m_delegate->onBannerLoaded(this);
        };
        // m_shown is left alone, so an ad from an earlier load stays up when a reload fails.
        outcome.failed = [this](const std::string& reason) {
            if (m_pending) m_network->discard(std::move(m_pending));
            m_network->record("failed", m_unit);
            m_delegate->onBannerFailed(this, reason);
        };
        m_pending = std::make_unique<FakeMediationRun>(m_network, m_unit, std::move(entries), true, m_adWidth,
                                                       m_height, std::move(outcome));
        // m_pending must be set by now: an adapter may answer inside start(), and the received and
        // failed callbacks work on m_pending.
        m_pending->start();
    }

    void setHidden(bool hidden) override {
        // A new banner starts unhidden, so the first showAd(true) of AdsGoogle ends here without a
        // record line.
        if (hidden == m_hidden) return;
        m_hidden = hidden;
        m_network->record(hidden ? "hide" : "show", m_unit);
        place();
    }

    bool isHidden() const override { return m_hidden; }

    void setCenter(float x, float y) override {
        m_x = x;
        m_y = y;
        place();
    }

private:
    // A loaded ad: the network's own grey strip (view null) or a mediated network's view.
    void showAd(KTNode* view) {
        m_loaded = true;
        m_view = view;
        place();
    }

    // The strip or the mediated view over the running scene, shown while a loaded banner is not
    // hidden, centred in the banner's frame.
    void place() {
        KTScene* scene = runningScene();
        // The centre, the hidden state and the loaded state are already stored, so a later call
        // can still place the banner once a scene runs.
        if (!scene && !m_strip) return;  // no window (yet)
        if (!m_strip) {
            m_strip = KTLayerColor::createWithColorAndSize(kStripColour, m_width * kUnitsPerPoint, m_height * kUnitsPerPoint);
            if (!m_strip) return;
            // Held by the banner itself, because a change of scene removes the strip from its
            // parent and it must survive that.
            m_strip->retain();
        }
        const float height = m_network->viewHeight();
        // Points count down from the top, design units up from the bottom. In a 568-point view a
        // centre at y 543 gives (568 - 543) * 2 = 50 units; a 50-point strip is 100 units high, so
        // its lower edge lands at 0.
        const KTPoint centre(m_x * kUnitsPerPoint, (height - m_y) * kUnitsPerPoint);
        auto put = [&](KTNode* node, int tag, bool visible) {
            // After a scene change the node does not yet belong to the running scene, and the next
            // place() moves it over. Its level is one below that of the full-screen layer, which
            // therefore covers it.
            if (scene && node->getParent() != scene) {
                node->removeFromParentWithCleanup(true);
                scene->addChildAtZWithTag(node, ScreenZ::kPopup - 1, tag);
            }
            const KTSize size = node->getContentSize();
            node->setPosition(KTPoint(centre.x - size.width / 2, centre.y - size.height / 2));
            node->setVisible(visible);
        };
        put(m_strip, kTag, m_loaded && !m_hidden && !m_view);
        if (m_view) put(m_view, kMediatedTag, m_loaded && !m_hidden);
    }

public:
    static constexpr int kTag = 7400;
    static constexpr int kMediatedTag = 7402;

private:
    FakeAdNetwork* m_network;
    std::string m_unit;
    float m_adWidth, m_width, m_height;
    AdBannerDelegate* m_delegate;
    KTLayerColor* m_strip = nullptr;  // retained
    KTNode* m_view = nullptr;         // the mediated ad's view, held by its adapter in m_shown
    std::unique_ptr<FakeMediationRun> m_pending, m_shown;
    float m_x = 0, m_y = 0;
    bool m_hidden = false;
    bool m_loaded = false;
};

// ---- interstitial ---------------------------------------------------------------------------

class FakeInterstitial : public AdInterstitial {
public:
    FakeInterstitial(FakeAdNetwork* network, std::string unit, AdInterstitialDelegate* delegate)
        : m_network(network), m_unit(std::move(unit)), m_delegate(delegate) {}

    ~FakeInterstitial() override {
        m_network->clock()->cancel(this);
        if (m_run) m_network->discard(std::move(m_run));
        if (m_layer) {
            // Gone with its ad, without a word to the delegate.
            m_layer->forgetClosed();
            m_layer->close();
            m_layer->release();
        }
        m_network->record("drop", m_unit);
    }

    const std::string& unit() const override { return m_unit; }

    void load() override {
        std::vector<MediationEntry> entries = FakeMediationRun::entriesFor(m_unit);
        if (entries.empty()) {
            m_network->loadLater(this, m_unit, [this](bool fails) { loaded(!fails, "no fill for unit '" + m_unit + "'"); });
            return;
        }
        m_network->record("load", m_unit);
        if (m_run) m_network->discard(std::move(m_run));
        FakeMediationRun::Outcome outcome;
        outcome.received = [this](KTNode*) {
            m_network->record("loaded", m_unit);
            loaded(true, "");
        };
        outcome.failed = [this](const std::string& reason) {
            m_network->record("failed", m_unit);
            loaded(false, reason);
        };
        outcome.event = [this](FakeMediationRun::Event event) {
            // WillDismiss and Click go no further than the run's own record.
            if (event == FakeMediationRun::Event::WillPresent) m_delegate->onInterstitialWillPresent(this);
            if (event == FakeMediationRun::Event::DidDismiss) {
                m_network->record("dismiss", m_unit);
                m_delegate->onInterstitialDidDismiss(this);
            }
            if (event == FakeMediationRun::Event::WillLeaveApplication) m_delegate->onInterstitialWillLeaveApplication(this);
        };
        m_run = std::make_unique<FakeMediationRun>(m_network, m_unit, std::move(entries), false, 0, 0, std::move(outcome));
        m_run->start();
    }

    // m_ready stays true after the ad was shown, so m_used must be tested too.
    bool isReady() const override { return m_ready && !m_used; }
    bool hasBeenUsed() const override { return m_used; }

    void present() override {
        if (!m_ready || m_used) return;
        // Set before the delegate is told, so a second present() from inside that call returns at
        // once.
        m_used = true;
        m_network->record("present", m_unit);
        if (m_run) {
            // The mediated network shows it and reports its appearance.
            m_run->present(runningScene());
            return;
        }
        m_delegate->onInterstitialWillPresent(this);
        if (!runningScene()) return;  // no window: nothing to see or close
        m_layer = FakeAdLayer::create({"Ad", m_unit}, [this] {
            m_network->record("dismiss", m_unit);
            if (m_layer) {
                // Gives back the retain made below; clearing the pointer then keeps the destructor
                // from closing the layer a second time.
                m_layer->release();
                m_layer = nullptr;
            }
            // Last, because the delegate may delete this interstitial in response.
            m_delegate->onInterstitialDidDismiss(this);
        });
        if (m_layer) {
            m_layer->retain();
            m_layer->show();
        }
    }

private:
    void loaded(bool ok, const std::string& reason) {
        if (!ok) {
            m_delegate->onInterstitialFailed(this, reason);
            return;
        }
        // Set before the delegate hears of it: AdsGoogle answers by calling presentFull(), which
        // checks isReady() and would otherwise leave the ad unshown.
        m_ready = true;
        m_delegate->onInterstitialLoaded(this);
    }

    FakeAdNetwork* m_network;
    std::string m_unit;
    AdInterstitialDelegate* m_delegate;
    FakeAdLayer* m_layer = nullptr;  // retained while shown
    std::unique_ptr<FakeMediationRun> m_run;
    bool m_ready = false;
    bool m_used = false;
};
}  // namespace

// ---- clock ----------------------------------------------------------------------------------

void FakeAdClock::start() {
    // Without a director m_started stays false, so each later after() tries again; work queued
    // until then waits.
    if (m_started || !KTDirector::hasSharedDirector()) return;
    KTDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, 0, false);
    m_started = true;
}

void FakeAdClock::after(double seconds, const void* owner, std::function<void()> work) {
    start();
    // Nothing runs inside this call, even with a delay of 0. Work queued at 0 from inside running
    // work is due at once and runs in the same update(), so work that queued itself again at 0
    // each time would keep that loop from ending.
    m_queue.push_back(Work{m_now + std::max(0.0, seconds), owner, std::move(work)});
}

void FakeAdClock::cancel(const void* owner) {
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [owner](const Work& w) { return w.owner == owner; }),
                  m_queue.end());
}

void FakeAdClock::update(float dt) {
    m_now += dt;
    // Work may queue or cancel work: take the due entries out first, one at a time.
    for (;;) {
        // Picks in the order queued, not by due time: if A, due at 0.5 s, was queued before B, due
        // at 0.2 s, a single one-second step runs A first. The small tolerance absorbs rounding in
        // the summed frame times.
        auto due = std::find_if(m_queue.begin(), m_queue.end(), [this](const Work& w) { return w.due <= m_now + 1e-9; });
        if (due == m_queue.end()) break;
        std::function<void()> run = std::move(due->run);
        m_queue.erase(due);
        run();
    }
}

// ---- placeholder layer ----------------------------------------------------------------------

FakeAdLayer* FakeAdLayer::create(const std::vector<std::string>& texts, std::function<void()> closed) {
    auto* layer = new FakeAdLayer();
    if (layer->initWithTexts(texts)) {
        layer->m_closed = std::move(closed);
        layer->autorelease();
        return layer;
    }
    // The closed callback is dropped uncalled when the layer cannot be set up.
    layer->release();
    return nullptr;
}

bool FakeAdLayer::initWithTexts(const std::vector<std::string>& texts) {
    if (!KTLayerColor::initWithColor(KTColor4B{0, 0, 0, 200})) return false;
    const KTSize size = getContentSize();
    float y = size.height * 0.6f;
    for (const std::string& text : texts) {
        // Only the first text meets y at its starting value and gets size 64; the others get 32.
        // With two texts the second stands 70 units lower.
        if (KTLabelTTF* label = ScreenKit::label(text, y == size.height * 0.6f ? 64 : 32, KTColor3B{255, 255, 255})) {
            ScreenKit::fitLabel(label, size.width - 80);
            label->setPosition(KTPoint(size.width / 2, y));
            addChild(label);
        }
        y -= 70;
    }
    m_close = KTLayerColor::createWithColorAndSize(KTColor4B{255, 255, 255, 255}, 80, 80);
    if (!m_close) return false;
    // The 80-unit button starts 100 units in from the right and top edges, which leaves a margin
    // of 20.
    m_close->setPosition(KTPoint(size.width - 100, size.height - 100));
    addChild(m_close);
    if (KTLabelTTF* x = ScreenKit::label("X", 48, KTColor3B{0, 0, 0})) {
        x->setPosition(KTPoint(40, 40));
        m_close->addChild(x);
    }
    setTouchMode(kTouchesOneByOne);
    setTouchPriority(TouchPriority::kPopup);
    setTouchEnabled(true);
    return true;
}

bool FakeAdLayer::show(KTNode* parent) {
    if (!parent) parent = runningScene();
    if (!parent) return false;
    parent->addChildAtZWithTag(this, ScreenZ::kPopup, kTag);
    return true;
}

bool FakeAdLayer::onClose(KTTouch* touch) const {
    const KTPoint point = m_close->convertTouchToNodeSpace(touch);
    const KTSize size = m_close->getContentSize();
    return point.x >= 0 && point.y >= 0 && point.x <= size.width && point.y <= size.height;
}

bool FakeAdLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    // Claimed always: nothing under the ad gets a touch while it is up.
    m_pressed = !m_closing && onClose(touch);
    return true;
}

void FakeAdLayer::onTouchEnded(KTTouch* touch, KTEvent*) {
    // A touch must both start and end on the button, so sliding off before lifting keeps the ad
    // open.
    if (m_pressed && onClose(touch)) close();
    m_pressed = false;
}

void FakeAdLayer::close() {
    if (m_closing) return;
    m_closing = true;
    setTouchEnabled(false);
    if (getParent() && KTDirector::hasSharedDirector()) {
        // Not inside the touch handler: the dispatcher still holds this layer.
        scheduleOnce(schedule_selector(FakeAdLayer::finishClose), 0);
    } else {
        // With no parent or no director the layer is not left waiting for a scheduler step, and
        // the callback runs before close() returns.
        finishClose(0);
    }
}

void FakeAdLayer::finishClose(float) {
    // Removal from the parent and the release in the owner's callback can drop the other
    // references while this method still runs; this one keeps the layer until the end.
    retain();
    removeFromParentWithCleanup(true);
    // Moved to a local, so the callback runs once at most and does not depend on the layer's
    // member while it runs.
    std::function<void()> closed = std::move(m_closed);
    m_closed = nullptr;
    if (closed) closed();
    release();
}

// ---- network --------------------------------------------------------------------------------

namespace {
FakeAdNetwork* g_active = nullptr;
}

FakeAdNetwork* FakeAdNetwork::active() { return g_active; }

// The newest network becomes the active one; destroying an older one leaves g_active alone.
FakeAdNetwork::FakeAdNetwork() : m_clock(new FakeAdClock()) { g_active = this; }

FakeAdNetwork::~FakeAdNetwork() {
    // First, while the clock still exists: a run cancels its work on the clock as it is destroyed.
    m_discarded.clear();
    if (g_active == this) {
        // The networks' kits go with the network that runs them.
        FakeMobileCore::reset();
        FakeInmobi::reset();
        g_active = nullptr;
    }
    // The scheduler calls the clock as its target, so the clock is unregistered before its
    // reference is given up.
    if (KTDirector::hasSharedDirector()) KTDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(m_clock);
    m_clock->release();
}

void FakeAdNetwork::discard(std::unique_ptr<FakeMediationRun> run) {
    if (!run) return;
    run->abandon();
    m_discarded.push_back(std::move(run));
    // Deletion waits for the clock because discard() can be called from one of the run's own
    // callbacks, with the run still on the stack. If several runs are discarded together, the
    // first work empties the list and the others find nothing. While there is no director to drive
    // the clock, the runs stay until the network is destroyed.
    m_clock->after(0, &m_discarded, [this] {
        // Deleting a run may queue or cancel other work of the clock: take the list out first.
        std::vector<std::unique_ptr<FakeMediationRun>> gone = std::move(m_discarded);
        m_discarded.clear();
    });
}

float FakeAdNetwork::viewWidth() {
    return KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getWinSize().width / kUnitsPerPoint : 320;
}

float FakeAdNetwork::viewHeight() {
    return KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getWinSize().height / kUnitsPerPoint : 568;
}

std::unique_ptr<AdBanner> FakeAdNetwork::createBanner(const std::string& unit, float adWidth, float frameWidth,
                                                      float height, AdBannerDelegate* delegate) {
    record("createBanner", unit);
    return std::make_unique<FakeBanner>(this, unit, adWidth, frameWidth, height, delegate);
}

std::unique_ptr<AdInterstitial> FakeAdNetwork::createInterstitial(const std::string& unit,
                                                                  AdInterstitialDelegate* delegate) {
    record("createInterstitial", unit);
    return std::make_unique<FakeInterstitial>(this, unit, delegate);
}

void FakeAdNetwork::record(const std::string& call, const std::string& unit) {
    m_calls.push_back(call + " " + unit);
    JsonLine line;
    // The time is the clock's running total of frame times, not the time of day.
    line.text("call", call).text("unit", unit).number("t", m_clock->now());
    (void)PlatformFolder::appendLine("ads.log", line.str());
    engineLog("ads: %s %s", call.c_str(), unit.c_str());
}

void FakeAdNetwork::loadLater(const void* owner, const std::string& unit, std::function<void(bool failed)> done) {
    record("load", unit);
    // Decided when the load is asked for, so a change of the settings during the delay does not
    // alter the answer.
    const bool fails = unitFails(unit);
    // Even with a delay of 0 the answer comes after load() has returned, whereas that of a
    // mediated unit may come inside it.
    clock()->after(loadSeconds(), owner, [this, unit, fails, done = std::move(done)] {
        record(fails ? "failed" : "loaded", unit);
        done(fails);
    });
}

double FakeAdNetwork::loadSeconds() const {
    const double seconds = ServiceSettings::shared()->number("ad_load_seconds", 0);
    // A value of 0 or less, or of 3600 or more, means no delay.
    return seconds > 0 && seconds < 3600 ? seconds : 0;
}

bool FakeAdNetwork::unitFails(const std::string& unit) const {
    if (unit.empty()) return true;  // a request without a unit gets nothing, as with a real network
    const std::vector<std::string> failing = ServiceSettings::shared()->list("ad_failing_units");
    return std::find(failing.begin(), failing.end(), unit) != failing.end();
}
