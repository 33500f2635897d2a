#include "game/services/AdSetting.h"

#include <climits>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/Sharer.h"
#include "game/core/ValueUtils.h"
#include "game/services/Helper.h"
#include "game/services/HttpNetwork.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

using namespace kite;

bool AdSetting::requestSettings() {
    ++m_requests;
    return Sharer::sharedSharer()->getHttpNetwork()->requestAdSettings(
        this, http_caller_selector(AdSetting::onSettingsReply));
}

void AdSetting::onSettingsReply(const std::string&, KTDictionary* settings) {
    if (!settings || intFromObject(settings->objectForKey("error"), -1) != 0) return;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setStringForKey(kSettingsKey, KTJSONConverter::sharedConverter()->jsonFromDictionary(settings));
    store->flush();
}

void AdSetting::addPlays(int count) {
    long long plays = static_cast<long long>(m_plays) + count;
    m_plays = plays < 0 ? 0 : (plays > INT_MAX ? INT_MAX : static_cast<int>(plays));
}

void AdSetting::addPlayTime(float seconds) {
    if (seconds > 0) m_playTime += seconds;
}

void AdSetting::resetCounters() {
    m_plays = 0;
    m_playTime = 0.0f;
}

void AdSetting::setBannerTimer(bool on, int interval) {
    m_bannerTimerOn = on;
    // Without a director there is no main loop to run the timer (nor one to start for it).
    if (!KTDirector::hasSharedDirector()) return;
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    if (on) {
        const float seconds = static_cast<float>(interval);
        scheduler->scheduleSelectorRepeat(schedule_selector(AdSetting::onBannerTimer), this, seconds,
                                          kScheduleRepeatForever, seconds, false);
    } else {
        scheduler->unscheduleAllForTarget(this);
    }
}

void AdSetting::onBannerTimer(float) {
    Helper* helper = Sharer::sharedSharer()->getHelper();
    if (helper->isBannerShown()) helper->showAd(true, false);
}

int AdSetting::getPlaysThreshold(int) const { return 3; }

float AdSetting::getTimeThreshold(int) const { return 90.0f; }

bool AdSetting::needsBothThresholds(int) const { return false; }

bool AdSetting::isInterstitialDue(int family) const {
    const bool plays = m_plays >= getPlaysThreshold(family);
    const bool time = m_playTime >= getTimeThreshold(family);
    return needsBothThresholds(family) ? plays && time : plays || time;
}
