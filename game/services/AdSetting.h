#pragma once
// The ad placement settings. The daily request goes to the game server when one is set; a
// successful reply is kept as JSON text under "constAdDatakey". The counters the interstitial
// rules read are kept in memory. The banner timer reloads the banner every interval while the
// bridge has it shown.

#include <string>

#include "base/KTObject.h"

namespace kite {
class KTDictionary;
}

class AdSetting : public kite::KTObject {
public:
    AdSetting() = default;

    static constexpr const char* kSettingsKey = "constAdDatakey";

    // Sends the daily ad-settings request when it is due (counted).
    bool requestSettings();
    // The game server's reply (null after an error): stored and flushed when its "error" is 0.
    void onSettingsReply(const std::string& tag, kite::KTDictionary* settings);
    // Adds to the plays since the last interstitial; the count never falls below 0.
    void addPlays(int count);
    // Adds to the play time that the interstitial frequency rule reads.
    void addPlayTime(float seconds);
    // Plays and play time start again (an interstitial is about to appear).
    void resetCounters();
    // on: onBannerTimer every interval seconds, the first after interval seconds; off: every
    // timer of this object stops. The bridge calls it when the banner is shown or hidden.
    void setBannerTimer(bool on, int interval);
    // Reloads the banner through the bridge while the bridge has it shown.
    void onBannerTimer(float dt);

    // The thresholds of a mode family (0 Classic ... 5 Arcade+): an interstitial is due after 3
    // plays or 90 s of play since the last one; both are needed only when needsBothThresholds.
    int getPlaysThreshold(int family) const;
    float getTimeThreshold(int family) const;
    bool needsBothThresholds(int family) const;
    // The rule above on the present counters.
    bool isInterstitialDue(int family) const;

    // State for inspection.
    int settingsRequests() const { return m_requests; }
    int plays() const { return m_plays; }
    float playTime() const { return m_playTime; }
    bool isBannerTimerOn() const { return m_bannerTimerOn; }

private:
    int m_requests = 0;
    int m_plays = 0;
    float m_playTime = 0.0f;
    bool m_bannerTimerOn = false;
};
