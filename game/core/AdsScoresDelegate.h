#pragma once
// AdsScoresDelegate: what a round tells the ads and the leaderboard: banner and full-screen ads
// shown or hidden, the plays and play time that the ad rules count, a score to submit and an
// interstitial to load. Every call does nothing until one is installed.

#include "game/core/InstalledHook.h"

class AdsScoresDelegate : public InstalledHook<AdsScoresDelegate> {
public:
    virtual ~AdsScoresDelegate() = default;

    virtual void showAd(bool /*show*/, bool /*fullScreen*/) {}
    virtual void submitScore(int /*index*/, int /*score*/) {}
    virtual void addPlays(int /*count*/) {}
    virtual void addPlayTime(float /*seconds*/) {}
    virtual void requestInterstitial(bool /*force*/) {}
};
