#pragma once
// SharerDelegate: what the game's core asks of the platform services above it. The core makes
// no service object and calls no platform kit itself: the service locator (Sharer) makes its
// services through the installed delegate, and the game layer and the locator send their ads,
// scores and analytics through it. The app installs the services layer's delegate at start
// (GameServices::install); until then every call does nothing and the locator has no services.
//
// Main thread only. The installed delegate is not owned and must outlive its use.

#include <map>
#include <string>

namespace kite {
class KTObject;
}  // namespace kite

class AdSetting;
class FileGetter;
class Helper;
class HttpNetwork;
class ZAds;

// A service made for the locator: its own type for the callers and the object the locator
// keeps the one reference of (both null when nothing was made).
template <typename Service>
struct OwnedService {
    Service* service = nullptr;
    kite::KTObject* object = nullptr;
};

class SharerDelegate {
public:
    virtual ~SharerDelegate() = default;

    // The installed delegate, or one whose calls do nothing.
    static SharerDelegate* shared();
    // Installs `delegate` (null: the one that does nothing); not retained.
    static void install(SharerDelegate* delegate);

    // The locator's services, each asked for on the locator's first request.
    virtual OwnedService<Helper> createHelper() { return {}; }
    virtual OwnedService<AdSetting> createAdSetting() { return {}; }
    virtual OwnedService<HttpNetwork> createHttpNetwork() { return {}; }
    virtual OwnedService<FileGetter> createFileGetter() { return {}; }
    virtual OwnedService<ZAds> createAds() { return {}; }

    // The late start-up's online part: starts the analytics kit (with its periodic ticker when
    // `ticker` is null), requests the daily ad settings and signs in when the player data asks
    // for it. Returns a new ticker (autoreleased; the locator keeps a reference), else null.
    virtual kite::KTObject* startServices(kite::KTObject* /*ticker*/) { return nullptr; }
    // The application goes to the background, or comes back.
    virtual void enterBackground() {}
    virtual void enterForeground() {}
    // The locator has gone with its services.
    virtual void locatorPurged() {}

    // Analytics.
    virtual void event(const char* /*eventId*/, const char* /*label*/ = nullptr) {}
    virtual void event(const char* /*eventId*/, const std::map<std::string, std::string>& /*attributes*/, int /*counter*/) {}
    virtual void startLevel(const char* /*level*/) {}
    virtual void finishLevel(const char* /*level*/) {}
    virtual void beginLogPageView(const char* /*page*/) {}
    virtual void endLogPageView(const char* /*page*/) {}

    // Ads and the leaderboard, through the locator's services.
    virtual void showAd(bool /*show*/, bool /*fullScreen*/) {}
    virtual void submitScore(int /*index*/, int /*score*/) {}
    virtual void addPlays(int /*count*/) {}
    virtual void addPlayTime(float /*seconds*/) {}
    virtual void requestInterstitial(bool /*force*/) {}
};
