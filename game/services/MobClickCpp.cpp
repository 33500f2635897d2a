/*
 * Keeps the analytics state of the whole process in one static struct and turns the recording
 * calls into JSON lines. A call that takes an id or attributes checks them before its line is
 * written, because writeLine puts the breaches counted since the previous line onto the one it
 * writes. Events go into the in-memory queue last, after their line. The accessors at the end read
 * the same struct, and reset puts it back to its defaults.
 */
#include "game/services/MobClickCpp.h"

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/services/JsonLine.h"
#include "game/services/PlatformFolder.h"
#include "game/services/ServiceClock.h"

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
    int breachesWritten = 0;  // breaches already marked on a line of the file
};

// Built on the first call, so it is ready whatever the order of static initialisation. Nothing
// locks its fields: calls must not overlap on several threads.
AnalyticsState& state() {
    static AnalyticsState s;
    return s;
}

// Only counts and logs: the caller goes on and records its call all the same, and writeLine later
// marks the count on that call's line.
void breach(const char* what, const std::string& detail) {
    state().breaches += 1;
    engineLog("analytics: BREACH: %s: \"%s\"", what, loggableText(detail).c_str());
}

// Null and "" count alike as an empty id.
void checkId(const char* kind, const char* id) {
    if (!id || !*id) breach(kind, "empty id");
}

// Each broken limit counts by itself: 11 attributes, one of them keyed "id", make two breaches.
// Sizes are in bytes, so a key of 128 bytes passes and one of 129 does not.
void checkAttributes(const std::string& id, const std::map<std::string, std::string>& attributes) {
    if (attributes.size() > MobClickCpp::kMaxAttributes) breach("more than 10 attributes", id);
    for (const auto& [key, value] : attributes) {
        if (key.size() > MobClickCpp::kMaxKeyLength) breach("attribute key too long", key);
        if (key == "id" || key == "ts" || key == "du") breach("reserved attribute key", key);
        if (value.size() > MobClickCpp::kMaxValueLength) breach("attribute value too long", key);
    }
}

// One line of "analytics.jsonl" per call of the kit; a call that broke the kit's limits says
// how many times.
void writeLine(JsonLine& line) {
    AnalyticsState& s = state();
    // The difference belongs to this call alone. With 3 breaches counted and 1 already written,
    // the line says 2; the next line without a breach has no such field.
    if (s.breaches > s.breachesWritten) line.number("breaches", s.breaches - s.breachesWritten);
    s.breachesWritten = s.breaches;
    line.number("t", static_cast<long long>(ServiceClock::wallSeconds()));
    (void)PlatformFolder::appendLine("analytics.jsonl", line.str());
}

// The 65th event pushes out the oldest, so the queue runs from oldest to newest.
void keep(AnalyticsEvent event) {
    AnalyticsState& s = state();
    s.events.push_back(std::move(event));
    while (s.events.size() > MobClickCpp::kKeptEvents) s.events.pop_front();
}
}  // namespace

void MobClickCpp::startWithAppkey(const char* appKey, const char* channel) {
    AnalyticsState& s = state();
    s.started = true;
    // A start after end() clears the ended mark; the background mark stays as it was.
    s.ended = false;
    s.appKey = appKey ? appKey : "";
    s.channel = channel ? channel : "";
    engineLog("analytics: started (channel %s)", loggableText(s.channel).c_str());
    JsonLine line;
    // The line tells only whether a key was given, never the key itself.
    line.text("call", "start").flag("key_set", !s.appKey.empty()).text("channel", s.channel);
    writeLine(line);
}

void MobClickCpp::setLogEnabled(bool enabled) {
    state().logEnabled = enabled;
    JsonLine line;
    line.text("call", "log").flag("enabled", enabled);
    writeLine(line);
}

void MobClickCpp::applicationDidEnterBackground() {
    state().background = true;
    engineLog("analytics: background");
    JsonLine line;
    line.text("call", "background");
    writeLine(line);
}

void MobClickCpp::applicationWillEnterForeground() {
    state().background = false;
    engineLog("analytics: foreground");
    JsonLine line;
    line.text("call", "foreground");
    writeLine(line);
}

void MobClickCpp::end() {
    // The started mark stays set, so isStarted() is still true after the end.
    state().ended = true;
    engineLog("analytics: end");
    JsonLine line;
    line.text("call", "end");
    writeLine(line);
}

void MobClickCpp::event(const char* eventId, const char* label) {
    checkId("event", eventId);
    AnalyticsEvent event;
    event.id = eventId ? eventId : "";
    event.label = label ? label : "";
    engineLog("analytics: event %s%s%s", loggableText(event.id).c_str(), label ? " " : "",
              loggableText(event.label).c_str());
    JsonLine line;
    line.text("call", "event").text("id", event.id);
    // A null label leaves the field out, while an empty one is written as an empty field.
    if (label) line.text("label", event.label);
    writeLine(line);
    // Moved from here, so the log and the line must have used the event before.
    keep(std::move(event));
}

void MobClickCpp::event(const char* eventId, const std::map<std::string, std::string>& attributes, int counter) {
    AnalyticsEvent event;
    event.id = eventId ? eventId : "";
    event.attributes = attributes;
    event.counter = counter;
    checkId("event", eventId);
    checkAttributes(event.id, attributes);
    // Joined in the map's key order, as in "a=1, b=2".
    std::string text;
    for (const auto& attribute : attributes) {
        text += (text.empty() ? "" : ", ") + attribute.first + "=" + attribute.second;
    }
    engineLog("analytics: event %s {%s}", loggableText(event.id).c_str(), loggableText(text).c_str());
    JsonLine line;
    line.text("call", "event").text("id", event.id).map("attributes", attributes).number("counter", counter);
    writeLine(line);
    keep(std::move(event));
}

void MobClickCpp::startLevel(const char* level) {
    checkId("startLevel", level);
    const std::string name = level ? level : "";
    // A multiset, so a level started twice is open twice and needs two finishes.
    state().openLevels.insert(name);
    engineLog("analytics: level %s started", loggableText(name).c_str());
    JsonLine line;
    line.text("call", "startLevel").text("level", name);
    writeLine(line);
}

void MobClickCpp::finishLevel(const char* level) {
    checkId("finishLevel", level);
    const std::string name = level ? level : "";
    auto& open = state().openLevels;
    auto it = open.find(name);
    if (it == open.end()) {
        // A null level that was never started makes two breaches on one line: the empty id and
        // this one.
        breach("level finished before it was started", name);
    } else {
        // Erases one entry by its iterator; erasing by name would close every open start of that
        // level.
        open.erase(it);
    }
    engineLog("analytics: level %s finished", loggableText(name).c_str());
    JsonLine line;
    line.text("call", "finishLevel").text("level", name);
    writeLine(line);
}

void MobClickCpp::beginLogPageView(const char* page) {
    checkId("beginLogPageView", page);
    engineLog("analytics: page %s shown", page ? page : "");
    JsonLine line;
    line.text("call", "beginLogPageView").text("page", page ? page : "");
    writeLine(line);
}

void MobClickCpp::endLogPageView(const char* page) {
    checkId("endLogPageView", page);
    engineLog("analytics: page %s left", page ? page : "");
    JsonLine line;
    line.text("call", "endLogPageView").text("page", page ? page : "");
    writeLine(line);
}

int MobClickCpp::breachCount() { return state().breaches; }
// A reference to the live set: later calls and reset() change what the caller sees.
const std::multiset<std::string>& MobClickCpp::openLevels() { return state().openLevels; }

bool MobClickCpp::isStarted() { return state().started; }
bool MobClickCpp::isInBackground() { return state().background; }
bool MobClickCpp::hasEnded() { return state().ended; }
bool MobClickCpp::isLogEnabled() { return state().logEnabled; }
const std::string& MobClickCpp::appKey() { return state().appKey; }
const std::string& MobClickCpp::channel() { return state().channel; }
const std::deque<AnalyticsEvent>& MobClickCpp::recentEvents() { return state().events; }

// Both breach counters return to zero together, so the next line does not report old breaches.
void MobClickCpp::reset() { state() = AnalyticsState(); }

MobClickCppDelegate* MobClickCppDelegate::create() {
    auto* delegate = new MobClickCppDelegate();
    delegate->autorelease();
    return delegate;
}

// The elapsed time is ignored; only the number of calls is kept.
void MobClickCppDelegate::tick(float) { ++m_ticks; }
