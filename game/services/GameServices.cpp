/*
 * Plugs the online services into the game core through four delegate interfaces, all served by one
 * object. The core asks it to create services, start them, and pass on analytics, ad and score
 * calls. Most of those calls go straight to MobClickCpp or to a service looked up through Sharer
 * at the time of the call, so this object keeps no service pointers of its own.
 */
#include "game/services/GameServices.h"

#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/services/AdSetting.h"
#include "game/services/CloudConfig.h"
#include "game/services/FileGetter.h"
#include "game/services/Helper.h"
#include "game/services/HttpNetwork.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ServiceSettings.h"
#include "game/services/ZAds.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

using namespace kite;

namespace {
// A new service with the one reference the locator keeps.
template <typename Service>
OwnedService<Service> made() {
    auto* service = new Service();
    return {service, service};
}
}  // namespace

void GameServices::install() {
    // A function-local static is built on the first call and lives until the program exits, so the
    // addresses handed out below stay valid; installing again passes the same object.
    static GameServices services;
    ServiceFactoryDelegate::install(&services);
    ServicesLifeCycleDelegate::install(&services);
    AnalyticsDelegate::install(&services);
    AdsScoresDelegate::install(&services);
}

OwnedService<Helper> GameServices::createHelper() { return made<Helper>(); }
OwnedService<AdSetting> GameServices::createAdSetting() { return made<AdSetting>(); }
OwnedService<HttpNetwork> GameServices::createHttpNetwork() { return made<HttpNetwork>(); }
OwnedService<FileGetter> GameServices::createFileGetter() { return made<FileGetter>(); }
OwnedService<ZAds> GameServices::createAds() { return made<ZAds>(); }

// Pass the ticker from an earlier start to avoid scheduling a second one. Analytics and the
// settings request run again either way, and the result is the new ticker, or null when one was
// passed in.
KTObject* GameServices::startServices(KTObject* ticker) {
    MobClickCppDelegate* started = nullptr;
    if (!ticker) {
        started = MobClickCppDelegate::create();
        KTDirector::sharedDirector()->getScheduler()->scheduleSelector(
            schedule_selector(MobClickCppDelegate::tick), started, Sharer::kAnalyticsTickInterval, false);
    }
    MobClickCpp::startWithAppkey(ServiceSettings::shared()->text("analytics_app_key").c_str(), "App_Store");
    MobClickCpp::setLogEnabled(false);

    Sharer* sharer = Sharer::sharedSharer();
    sharer->getAdSetting()->requestSettings();
    UserData* userData = sharer->getUserData();
    // The leaderboard sign-in is left out at start for a player without automatic login.
    if (userData->isAutoLogin()) sharer->getHelper()->initGameCenter();
    return started;
}

void GameServices::enterBackground() { MobClickCpp::applicationDidEnterBackground(); }
void GameServices::enterForeground() { MobClickCpp::applicationWillEnterForeground(); }

// The switch's singleton goes with the other online services.
void GameServices::locatorPurged() { CloudConfig::purgeSharedConfig(); }

void GameServices::event(const char* eventId, const char* label) { MobClickCpp::event(eventId, label); }
void GameServices::event(const char* eventId, const std::map<std::string, std::string>& attributes, int counter) {
    MobClickCpp::event(eventId, attributes, counter);
}
void GameServices::startLevel(const char* level) { MobClickCpp::startLevel(level); }
void GameServices::finishLevel(const char* level) { MobClickCpp::finishLevel(level); }
void GameServices::beginLogPageView(const char* page) { MobClickCpp::beginLogPageView(page); }
void GameServices::endLogPageView(const char* page) { MobClickCpp::endLogPageView(page); }

void GameServices::showAd(bool show, bool fullScreen) { Sharer::sharedSharer()->getHelper()->showAd(show, fullScreen); }
// The helper's answer is passed back unchanged, so the caller sees its result for this index and
// round.
bool GameServices::submitScore(int index, int score, uint64_t round) {
    return Sharer::sharedSharer()->getHelper()->submitScore(index, score, round);
}
void GameServices::addPlays(int count) { Sharer::sharedSharer()->getAdSetting()->addPlays(count); }
void GameServices::addPlayTime(float seconds) { Sharer::sharedSharer()->getAdSetting()->addPlayTime(seconds); }
void GameServices::requestInterstitial(bool force) { Sharer::sharedSharer()->getAds()->requestInterstitial(force); }
