#pragma once
// The ad network's kit as the ad wrapper (AdsGoogle) uses it: banner views of a given size with
// a unit, a delegate and a load operation, and interstitials with a unit, a delegate, a load
// operation, a ready test, a has-been-used test and presentation over the game's view. Sizes
// and positions are in the root view's points (y down from the top edge). Outcomes arrive
// through the delegates, on the main thread, on a later frame than the call that started them.

#include <memory>
#include <string>

class AdBanner;
class AdInterstitial;

class AdBannerDelegate {
public:
    virtual void onBannerLoaded(AdBanner* banner) = 0;
    virtual void onBannerFailed(AdBanner* banner, const std::string& reason) = 0;

protected:
    ~AdBannerDelegate() = default;
};

class AdInterstitialDelegate {
public:
    virtual void onInterstitialLoaded(AdInterstitial* ad) = 0;
    virtual void onInterstitialFailed(AdInterstitial* ad, const std::string& reason) = 0;
    // About to appear over the game.
    virtual void onInterstitialWillPresent(AdInterstitial* ad) = 0;
    virtual void onInterstitialDidDismiss(AdInterstitial* ad) = 0;
    virtual void onInterstitialWillLeaveApplication(AdInterstitial* ad) = 0;

protected:
    ~AdInterstitialDelegate() = default;
};

class AdBanner {
public:
    virtual ~AdBanner() = default;
    virtual const std::string& unit() const = 0;
    // Loads a new ad into the view.
    virtual void load() = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual bool isHidden() const = 0;
    // The view's centre in the root view.
    virtual void setCenter(float x, float y) = 0;
};

class AdInterstitial {
public:
    // Destroying an interstitial ends its load and its presentation; its delegate hears nothing
    // more.
    virtual ~AdInterstitial() = default;
    virtual const std::string& unit() const = 0;
    virtual void load() = 0;
    virtual bool isReady() const = 0;
    virtual bool hasBeenUsed() const = 0;
    // Shows a ready interstitial over the game's view.
    virtual void present() = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // The root view's size in points.
    virtual float viewWidth() = 0;
    virtual float viewHeight() = 0;
    // A banner view with a frame of frameWidth x height (points) at (0, 0) for ads of
    // adWidth x height, not yet loaded.
    virtual std::unique_ptr<AdBanner> createBanner(const std::string& unit, float adWidth, float frameWidth,
                                                   float height, AdBannerDelegate* delegate) = 0;
    // An interstitial, not yet loaded.
    virtual std::unique_ptr<AdInterstitial> createInterstitial(const std::string& unit,
                                                               AdInterstitialDelegate* delegate) = 0;
};
