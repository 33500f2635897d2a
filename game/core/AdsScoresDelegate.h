#pragma once
// AdsScoresDelegate: what a round tells the ads and the leaderboard: banner and full-screen ads
// shown or hidden, the plays and play time that the ad rules count, a score to submit and an
// interstitial to load. Every call does nothing until one is installed.

#include <cstdint>

#include "game/core/InstalledHook.h"

class AdsScoresDelegate : public InstalledHook<AdsScoresDelegate> {
public:
    virtual ~AdsScoresDelegate() = default;

    virtual void showAd(bool /*show*/, bool /*fullScreen*/) {}
    // Reports a leaderboard score from the round `round` (0: none); false when the leaderboard
    // could not keep it now (LeaderboardService::reportScore).
    virtual bool submitScore(int /*index*/, int /*score*/, uint64_t /*round*/) { return true; }
    virtual void addPlays(int /*count*/) {}
    virtual void addPlayTime(float /*seconds*/) {}
    virtual void requestInterstitial(bool /*force*/) {}
};
