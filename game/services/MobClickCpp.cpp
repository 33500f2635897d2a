#include "game/services/MobClickCpp.h"

#include "base/KTLog.h"

using namespace kite;

namespace {
struct AnalyticsState {
    bool started = false;
    bool background = false;
    bool ended = false;
    bool logEnabled = true;
    std::string appKey;
    std::string channel;
    std::deque<AnalyticsEvent> events;
};

AnalyticsState& state() {
    static AnalyticsState s;
    return s;
}

void keep(AnalyticsEvent event) {
    AnalyticsState& s = state();
    s.events.push_back(std::move(event));
    while (s.events.size() > MobClickCpp::kKeptEvents) s.events.pop_front();
}
}  // namespace

void MobClickCpp::startWithAppkey(const char* appKey, const char* channel) {
    AnalyticsState& s = state();
    s.started = true;
    s.ended = false;
    s.appKey = appKey ? appKey : "";
    s.channel = channel ? channel : "";
    engineLog("analytics: started (channel %s)", s.channel.c_str());
}

void MobClickCpp::setLogEnabled(bool enabled) { state().logEnabled = enabled; }

void MobClickCpp::applicationDidEnterBackground() {
    state().background = true;
    engineLog("analytics: background");
}

void MobClickCpp::applicationWillEnterForeground() {
    state().background = false;
    engineLog("analytics: foreground");
}

void MobClickCpp::end() {
    state().ended = true;
    engineLog("analytics: end");
}

void MobClickCpp::event(const char* eventId, const char* label) {
    AnalyticsEvent event;
    event.id = eventId ? eventId : "";
    event.label = label ? label : "";
    engineLog("analytics: event %s%s%s", event.id.c_str(), label ? " " : "", event.label.c_str());
    keep(std::move(event));
}

void MobClickCpp::event(const char* eventId, const std::map<std::string, std::string>& attributes, int counter) {
    AnalyticsEvent event;
    event.id = eventId ? eventId : "";
    event.attributes = attributes;
    event.counter = counter;
    std::string text;
    for (const auto& attribute : attributes) {
        text += (text.empty() ? "" : ", ") + attribute.first + "=" + attribute.second;
    }
    engineLog("analytics: event %s {%s}", event.id.c_str(), text.c_str());
    keep(std::move(event));
}

bool MobClickCpp::isStarted() { return state().started; }
bool MobClickCpp::isInBackground() { return state().background; }
bool MobClickCpp::hasEnded() { return state().ended; }
bool MobClickCpp::isLogEnabled() { return state().logEnabled; }
const std::string& MobClickCpp::appKey() { return state().appKey; }
const std::string& MobClickCpp::channel() { return state().channel; }
const std::deque<AnalyticsEvent>& MobClickCpp::recentEvents() { return state().events; }

void MobClickCpp::reset() { state() = AnalyticsState(); }

MobClickCppDelegate* MobClickCppDelegate::create() {
    auto* delegate = new MobClickCppDelegate();
    delegate->autorelease();
    return delegate;
}

void MobClickCppDelegate::tick(float) { ++m_ticks; }
