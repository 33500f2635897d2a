#pragma once
// GameServices: the platform services' side of what the game core asks of them
// (SharerDelegate): it makes the service locator's services, starts and stops the analytics
// kit with the application, and carries the game's ads, scores and analytics events to the
// platform bridge, the ad settings, the own promotion and the analytics kit. Stateless; main
// thread only.

#include "game/core/SharerDelegate.h"

class GameServices : public SharerDelegate {
public:
    // Installs the one GameServices as the SharerDelegate (the app does at start).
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
    void submitScore(int index, int score) override;
    void addPlays(int count) override;
    void addPlayTime(float seconds) override;
    void requestInterstitial(bool force) override;
};
