#pragma once
// The ad placement settings: when a full-screen ad (interstitial) is due, and the banner's
// reload timer. It counts the plays and the seconds of play since the last interstitial, keeps
// the per-family settings the game server sends once a day (the last good reply is stored as
// JSON text under "constAdDatakey"), and reloads the banner every interval while the bridge has
// it shown. The counters live in memory only. Main thread only.

#include <string>

#include "base/KTObject.h"

namespace kite {
class KTDictionary;
}

// The settings of one mode family.
struct AdSettingEntry {
    int plays = 3;       // 1..10
    float time = 90.0f;  // seconds, 30..250
    bool aao = false;    // both thresholds required
};

class AdSetting : public kite::KTObject {
public:
    static constexpr const char* kSettingsKey = "constAdDatakey";
    // Mode families: 0 Classic, 1 Arcade, 2 Zen, 3 Rush, 4 Relay, 5 Arcade+.
    static constexpr int kFamilies = 6;
    // A reply larger than this (as JSON text) is not stored.
    static constexpr size_t kMaxStoredReply = 64 * 1024;

    // Counters at 0, entries at their defaults, then the stored reply (if any) parsed.
    AdSetting();
    ~AdSetting() override;

    // Sends the daily ad-settings request when it is due (counted).
    bool requestSettings();
    // The game server's reply (null after an error): with "error" 0 it is stored, flushed and
    // parsed; anything else changes nothing.
    void onSettingsReply(const std::string& tag, kite::KTDictionary* settings);
    // Reads the families' entries from a reply: null, or a "list" that is not an array of at
    // least 6 members, sets every entry to its defaults; a member that is not an object keeps
    // its entry; out-of-range values fall back to 3 plays or 90 seconds.
    void parseSettings(kite::KTDictionary* settings);
    const AdSettingEntry& entry(int family) const;

    // Adds to the plays since the last interstitial; the count never falls below 0.
    void addPlays(int count);
    int getPlays() const { return m_plays; }
    // Adds to the play time since the last interstitial.
    void addPlayTime(float seconds);
    float getPlayTime() const { return m_playTime; }
    // Plays and play time start again (an interstitial is about to appear).
    void resetCounters();

    // on: onBannerTimer every interval seconds, the first after interval seconds; off: every
    // timer of this object stops. The bridge calls it when the banner is shown or hidden.
    void setBannerTimer(bool on, int interval);
    // Reloads the banner through the bridge while the bridge has it shown.
    void onBannerTimer(float dt);

    // The thresholds of a mode family (0 Classic ... 5 Arcade+): an interstitial is due after 3
    // plays or 90 s of play since the last one; both are needed only when needsBothThresholds.
    // Fixed, whatever the server sends.
    int getPlaysThreshold(int family) const;
    float getTimeThreshold(int family) const;
    bool needsBothThresholds(int family) const;
    // The rule above on the present counters.
    bool isInterstitialDue(int family) const;

    // State for inspection.
    int settingsRequests() const { return m_requests; }
    bool isBannerTimerOn() const { return m_bannerTimerOn; }

private:
    AdSettingEntry m_entries[kFamilies];
    int m_requests = 0;
    int m_plays = 0;
    float m_playTime = 0.0f;
    bool m_bannerTimerOn = false;
};
