#pragma once
// The makers' own interstitial promotion. This build has no promotion server: requests are
// counted and logged.

#include "base/KTObject.h"

class ZAds : public kite::KTObject {
public:
    ZAds() = default;

    // Requests the own interstitial when its frequency setting says it is due.
    void requestInterstitial(bool force);

    int interstitialRequests() const { return m_requests; }

private:
    int m_requests = 0;
};
