#include "game/services/AdSetting.h"

#include <climits>

#include "base/KTArray.h"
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

AdSetting::AdSetting() {
    const std::string saved = KTUserDefault::sharedUserDefault()->getStringForKey(kSettingsKey, "");
    if (!saved.empty()) parseSettings(KTJSONConverter::sharedConverter()->dictionaryFromJSON(saved));
}

AdSetting::~AdSetting() {
    if (KTDirector::hasSharedDirector()) KTDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(this);
}

bool AdSetting::requestSettings() {
    ++m_requests;
    return Sharer::sharedSharer()->getHttpNetwork()->requestAdSettings(
        this, http_caller_selector(AdSetting::onSettingsReply));
}

void AdSetting::onSettingsReply(const std::string&, KTDictionary* settings) {
    if (!settings || intFromObject(settings->objectForKey("error"), -1) != 0) return;
    // The text the server sent is stored as it came (the loader reads it as it read the reply);
    // printing the dictionary again, some milliseconds for a large reply, is left for settings
    // that come without their text.
    // (A text with a NUL byte would be stored cut short: it is printed again as well.)
    const std::string& received = HttpNetwork::handedSettingsText();
    const bool keep = !received.empty() && received.find('\0') == std::string::npos;
    const std::string json = keep ? received : KTJSONConverter::sharedConverter()->jsonFromDictionary(settings);
    // The reply is the server's to size; the settings store is not a place for megabytes.
    if (json.size() > kMaxStoredReply) {
        engineLog("ads: an ad-settings reply of %zu bytes is not stored (at most %zu)", json.size(), kMaxStoredReply);
        return;
    }
    KTUserDefault::sharedUserDefault()->setStringForKey(kSettingsKey, json);
    KTUserDefault::sharedUserDefault()->flush();
    parseSettings(settings);
}

void AdSetting::parseSettings(KTDictionary* settings) {
    KTArray* list = settings ? asArray(settings->objectForKey("list")) : nullptr;
    if (!list || list->count() < static_cast<unsigned>(kFamilies)) {
        for (AdSettingEntry& entry : m_entries) entry = AdSettingEntry();
        return;
    }
    for (int i = 0; i < kFamilies; ++i) {
        KTDictionary* element = asDictionary(list->objectAtIndex(i));
        if (!element) continue;
        AdSettingEntry& entry = m_entries[i];
        entry.plays = intFromObject(element->objectForKey("plays"), 3);
        if (entry.plays < 1 || entry.plays > 10) entry.plays = 3;
        const int time = intFromObject(element->objectForKey("time"), 90);
        entry.time = time < 30 || time > 250 ? 90.0f : static_cast<float>(time);
        entry.aao = boolFromObject(element->objectForKey("aao"), false);
    }
}

const AdSettingEntry& AdSetting::entry(int family) const {
    static const AdSettingEntry none;
    return family >= 0 && family < kFamilies ? m_entries[family] : none;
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
