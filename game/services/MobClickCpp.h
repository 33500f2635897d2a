#pragma once
// The analytics kit of this build: every call is written to the engine log and as one JSON line
// to "analytics.jsonl" in the platform folder, and the most recent events are kept in memory,
// where tests read them. Nothing leaves the machine.

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "base/KTObject.h"

struct AnalyticsEvent {
    std::string id;
    std::string label;                              // empty for an event with attributes
    std::map<std::string, std::string> attributes;  // empty for an event with a label
    int counter = 0;
};

class MobClickCpp {
public:
    // Events kept for inspection; older ones are dropped.
    static constexpr size_t kKeptEvents = 64;

    static void startWithAppkey(const char* appKey, const char* channel);
    // The kit's own console output; the engine log lines of this build are written regardless.
    static void setLogEnabled(bool enabled);
    static void applicationDidEnterBackground();
    static void applicationWillEnterForeground();
    // The program ends.
    static void end();

    static void event(const char* eventId, const char* label = nullptr);
    static void event(const char* eventId, const std::map<std::string, std::string>& attributes, int counter);

    // A level (a round, named "mode-level") starts and finishes; a page is shown and left.
    static void startLevel(const char* level);
    static void finishLevel(const char* level);
    static void beginLogPageView(const char* page);
    static void endLogPageView(const char* page);

    // The kit's limits: event ids are not empty, attribute maps hold at most kMaxAttributes
    // pairs, keys are at most kMaxKeyLength characters and not "id", "ts" or "du", values at
    // most kMaxValueLength characters, and a level is finished only after it was started.
    // Every call that breaks one is still recorded, and counted and logged as a breach.
    static constexpr size_t kMaxAttributes = 10;
    static constexpr size_t kMaxKeyLength = 128;
    static constexpr size_t kMaxValueLength = 256;
    static int breachCount();
    // The levels started and not yet finished.
    static const std::multiset<std::string>& openLevels();

    // State for inspection.
    static bool isStarted();
    static bool isInBackground();
    static bool hasEnded();
    static bool isLogEnabled();
    static const std::string& appKey();
    static const std::string& channel();
    static const std::deque<AnalyticsEvent>& recentEvents();
    // Forgets the kept events and every state above.
    static void reset();
};

// The kit's periodic work, scheduled every 5 s at the late start-up (GameServices::startServices).
class MobClickCppDelegate : public kite::KTObject {
public:
    static MobClickCppDelegate* create();
    void tick(float dt);
    long tickCount() const { return m_ticks; }

private:
    MobClickCppDelegate() = default;
    long m_ticks = 0;
};
