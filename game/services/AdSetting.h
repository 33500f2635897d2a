#pragma once
// The ad placement settings. This build has no ad server: the daily request is counted and
// logged, and the counters the interstitial rules read are kept in memory.

#include "base/KTObject.h"

class AdSetting : public kite::KTObject {
public:
    AdSetting() = default;

    // Sends the daily ad-settings request (counted; there is no server to answer).
    void requestSettings();
    // Adds to the plays since the last interstitial; the count never falls below 0.
    void addPlays(int count);
    // Adds to the play time that the interstitial frequency rule reads.
    void addPlayTime(float seconds);
    // The banner's new state, from the platform bridge.
    void checkBanner(bool shown);

    // State for inspection.
    int settingsRequests() const { return m_requests; }
    int plays() const { return m_plays; }
    float playTime() const { return m_playTime; }
    bool isBannerShown() const { return m_bannerShown; }

private:
    int m_requests = 0;
    int m_plays = 0;
    float m_playTime = 0.0f;
    bool m_bannerShown = false;
};
