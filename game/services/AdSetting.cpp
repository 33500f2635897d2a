#include "game/services/AdSetting.h"

#include <climits>

#include "base/KTLog.h"

using namespace kite;

void AdSetting::requestSettings() {
    ++m_requests;
    engineLog("ads: daily ad settings requested (no ad server in this build)");
}

void AdSetting::addPlays(int count) {
    long long plays = static_cast<long long>(m_plays) + count;
    m_plays = plays < 0 ? 0 : (plays > INT_MAX ? INT_MAX : static_cast<int>(plays));
}

void AdSetting::addPlayTime(float seconds) {
    if (seconds > 0) m_playTime += seconds;
}

void AdSetting::checkBanner(bool shown) { m_bannerShown = shown; }
