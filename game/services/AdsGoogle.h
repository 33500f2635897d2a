#pragma once
// The ad display wrapper as the platform bridge drives it: banner and interstitial units, the
// banner shown or hidden (every show loads a fresh banner), interstitials prepared ahead and
// shown on request. The glue creates it at launch; the platform services registry supplies it.

#include <string>

class AdsGoogle {
public:
    virtual ~AdsGoogle() = default;

    // Banner position: 0 its bottom edge at the middle of the view, 1 top, 2 bottom.
    virtual void configerBannerId(const std::string& bannerUnit, const std::string& fullUnit, int position,
                                  bool isIphone) = 0;
    virtual void showAd(bool show) = 0;
    virtual void prepareFullScreenAd() = 0;
    virtual void showFullScreenAd(bool show) = 0;
};
