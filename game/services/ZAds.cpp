#include "game/services/ZAds.h"

#include "base/KTLog.h"

using namespace kite;

void ZAds::requestInterstitial(bool force) {
    ++m_requests;
    engineLog("ads: own interstitial requested%s (no promotion server in this build)", force ? " (forced)" : "");
}
