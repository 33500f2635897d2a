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
    std::multiset<std::string> openLevels;
    int breaches = 0;
};

AnalyticsState& state() {
    static AnalyticsState s;
    return s;
}

void breach(const char* what, const std::string& detail) {
    state().breaches += 1;
    engineLog("analytics: BREACH: %s: \"%s\"", what, detail.c_str());
}

void checkId(const char* kind, const char* id) {
    if (!id || !*id) breach(kind, "empty id");
}

void checkAttributes(const std::string& id, const std::map<std::string, std::string>& attributes) {
    if (attributes.size() > MobClickCpp::kMaxAttributes) breach("more than 10 attributes", id);
    for (const auto& [key, value] : attributes) {
        if (key.size() > MobClickCpp::kMaxKeyLength) breach("attribute key too long", key);
        if (key == "id" || key == "ts" || key == "du") breach("reserved attribute key", key);
        if (value.size() > MobClickCpp::kMaxValueLength) breach("attribute value too long", key);
    }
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
    checkId("event", eventId);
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
    checkId("event", eventId);
    checkAttributes(event.id, attributes);
    std::string text;
    for (const auto& attribute : attributes) {
        text += (text.empty() ? "" : ", ") + attribute.first + "=" + attribute.second;
    }
    engineLog("analytics: event %s {%s}", event.id.c_str(), text.c_str());
    keep(std::move(event));
}

void MobClickCpp::startLevel(const char* level) {
    checkId("startLevel", level);
    const std::string name = level ? level : "";
    state().openLevels.insert(name);
    engineLog("analytics: level %s started", name.c_str());
}

void MobClickCpp::finishLevel(const char* level) {
    checkId("finishLevel", level);
    const std::string name = level ? level : "";
    auto& open = state().openLevels;
    auto it = open.find(name);
    if (it == open.end()) {
        breach("level finished before it was started", name);
    } else {
        open.erase(it);
    }
    engineLog("analytics: level %s finished", name.c_str());
}

void MobClickCpp::beginLogPageView(const char* page) {
    checkId("beginLogPageView", page);
    engineLog("analytics: page %s shown", page ? page : "");
}

void MobClickCpp::endLogPageView(const char* page) {
    checkId("endLogPageView", page);
    engineLog("analytics: page %s left", page ? page : "");
}

int MobClickCpp::breachCount() { return state().breaches; }
const std::multiset<std::string>& MobClickCpp::openLevels() { return state().openLevels; }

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
