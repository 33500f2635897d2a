#pragma once
// GameServices: the platform services' side of the hooks through which the game core asks for
// them: it makes the service locator's services (ServiceFactoryDelegate), starts and stops the
// analytics kit with the application (ServicesLifeCycleDelegate), and carries the game's
// analytics events (AnalyticsDelegate) and its ads and scores (AdsScoresDelegate) to the
// analytics kit, the platform bridge, the ad settings and the own promotion. Stateless; main
// thread only.

#include "game/core/AdsScoresDelegate.h"
#include "game/core/AnalyticsDelegate.h"
#include "game/core/ServiceFactoryDelegate.h"
#include "game/core/ServicesLifeCycleDelegate.h"

class GameServices : public ServiceFactoryDelegate,
                     public ServicesLifeCycleDelegate,
                     public AnalyticsDelegate,
                     public AdsScoresDelegate {
public:
    // Installs the one GameServices as each of the four hooks (the app does at start, and so
    // do the test fixtures that use the services).
    static void install();

    OwnedService<Helper> createHelper() override;
    OwnedService<AdSetting> createAdSetting() override;
    OwnedService<HttpNetwork> createHttpNetwork() override;
    OwnedService<FileGetter> createFileGetter() override;
    OwnedService<ZAds> createAds() override;

    kite::KTObject* startServices(kite::KTObject* ticker) override;
    void enterBackground() override;
    void enterForeground() override;
    void locatorPurged() override;

    void event(const char* eventId, const char* label = nullptr) override;
    void event(const char* eventId, const std::map<std::string, std::string>& attributes, int counter) override;
    void startLevel(const char* level) override;
    void finishLevel(const char* level) override;
    void beginLogPageView(const char* page) override;
    void endLogPageView(const char* page) override;

    void showAd(bool show, bool fullScreen) override;
    bool submitScore(int index, int score, uint64_t round) override;
    void addPlays(int count) override;
    void addPlayTime(float seconds) override;
    void requestInterstitial(bool force) override;
};
