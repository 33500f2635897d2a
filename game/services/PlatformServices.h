#pragma once
// Every platform service the game reaches, each behind a small interface, in one registry.
// The first use fills the registry with the Linux stand-ins (LinuxServices.h), which write only
// under the platform folder; tests put their own implementations in its place. The platform
// glue (InternalDelegate, GCDelegate, WechatActivity) and the bridge (Helper) reach the
// platform only through it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/services/AdNetwork.h"

namespace kite {
class KTImage;
}

// The leaderboard service: sign-in of the local player, score reports, the boards' view.
class LeaderboardService {
public:
    virtual ~LeaderboardService() = default;
    virtual bool isAvailable() = 0;
    // Signs the local player in; done receives "" or the error's text (perhaps later).
    virtual void authenticate(std::function<void(const std::string& error)> done) = 0;
    // Reports a score to a board. `round` (0: none) names the round the score comes from: a board
    // that has a score of that round already does not take it again, so a report repeated after
    // the game was killed is harmless. False when the service could not keep the score now (a
    // write failed): the caller reports it again later. A score the service turns away (the
    // player not signed in) counts as reported.
    virtual bool reportScore(long long score, const std::string& board, uint64_t round) = 0;
    // Shows the boards (board "": the default one) in a time scope (2: all time).
    virtual void showBoards(const std::string& board, int timeScope) = 0;
};

// A message for the messaging app (a chat or its Moments timeline).
struct MessagingRequest {
    bool response = false;  // a reply to the app's own request for content
    bool textOnly = false;  // the request's text flag
    std::string text;
    std::string title;
    int scene = 0;  // 0 a chat, 1 Moments
    // The picture: an image to encode as JPEG, else the bytes of a picture file.
    kite::KTImage* image = nullptr;
    std::string imageBytes;
};

// The messaging app's kit.
class MessagingService {
public:
    virtual ~MessagingService() = default;
    virtual bool isApiSupported() = 0;
    virtual bool isInstalled() = 0;
    virtual bool registerApp(const std::string& appId) = 0;
    virtual bool send(const MessagingRequest& request) = 0;
};

// The push-message service.
class PushService {
public:
    virtual ~PushService() = default;
    virtual void start(const std::string& appKey) = 0;
    // Notification types: 1 badge, 2 sound, 4 alert.
    virtual void registerForNotifications(int types) = 0;
    virtual void setLogEnabled(bool enabled) = 0;
    virtual void setChannel(const std::string& channel) = 0;
    virtual void registerDeviceToken(const std::string& token) = 0;
};

// The store's pages: the rating page and the product page of an app.
class StoreService {
public:
    virtual ~StoreService() = default;
    // Each answers whether the page was handed to the system.
    virtual bool openRatingPage(const std::string& appId) = 0;
    virtual bool openProductPage(const std::string& appId) = 0;
    // Store ids are [A-Za-z0-9._-]{1,64}: nothing else reaches a store page.
    static bool isValidStoreId(const std::string& appId);
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the link was handed to the system to open.
    virtual bool open(const std::string& url) = 0;
    // Whether the system has something that opens the URL (another app's scheme: installed).
    virtual bool canOpen(const std::string& url) = 0;
};

// One-button alerts of the system.
class AlertService {
public:
    virtual ~AlertService() = default;
    virtual void show(const std::string& title, const std::string& message, const std::string& button) = 0;
};

// The photo album.
class PhotoAlbum {
public:
    virtual ~PhotoAlbum() = default;
    // Starts saving the image; done receives whether it was saved, on a later frame.
    virtual void save(kite::KTImage* image, std::function<void(bool saved)> done) = 0;
};

// What a share sheet hands to its activities.
struct ShareItems {
    std::string text;
    std::string url;
    kite::KTImage* image = nullptr;  // not retained: lives as long as the sheet's call
};

// An extra entry of the activity sheet.
class ShareActivity {
public:
    virtual ~ShareActivity() = default;
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    virtual std::string activityImage() const = 0;
    virtual bool canPerform(const ShareItems& items) = 0;
    virtual void prepare(const ShareItems& items) = 0;
    virtual void perform() = 0;
};

// The system's share sheets.
class ShareSheets {
public:
    virtual ~ShareSheets() = default;
    // The activity sheet for the text and the picture file, with extra entries and without the
    // excluded system activities.
    virtual void presentActivitySheet(const std::string& text, const std::string& imagePath,
                                      const std::vector<ShareActivity*>& activities,
                                      const std::vector<std::string>& excludedTypes) = 0;
    // The compose sheet of a social service ("twitter"), and whether it is available.
    virtual bool isComposeAvailable(const std::string& serviceType) = 0;
    virtual void presentCompose(const std::string& serviceType, const std::string& text,
                                const std::string& imagePath) = 0;
};

// The platform's own settings store (not the game's): whole numbers by key.
class PlatformDefaults {
public:
    virtual ~PlatformDefaults() = default;
    // False when the key is absent or its value is not a whole number.
    virtual bool integer(const std::string& key, long long* value) = 0;
    // Stored at once.
    virtual void setInteger(const std::string& key, long long value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// What the system says about itself.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // The system version as a decimal text ("5.0").
    virtual std::string systemVersion() = 0;
    virtual bool isTablet() = 0;
};

class PlatformServices {
public:
    // The registry, filled with the Linux stand-ins on the first call.
    static PlatformServices* shared();
    // Drops every service; the next shared() call starts again with the stand-ins.
    static void purge();

    AdNetwork* adNetwork() { return m_adNetwork.get(); }
    LeaderboardService* leaderboard() { return m_leaderboard.get(); }
    MessagingService* messaging() { return m_messaging.get(); }
    PushService* push() { return m_push.get(); }
    StoreService* store() { return m_store.get(); }
    UrlOpener* urls() { return m_urls.get(); }
    AlertService* alerts() { return m_alerts.get(); }
    PhotoAlbum* album() { return m_album.get(); }
    ShareSheets* sheets() { return m_sheets.get(); }
    SystemInfo* system() { return m_system.get(); }
    PlatformDefaults* defaults() { return m_defaults.get(); }

    // Each replaces one service (the old one is deleted; null is refused).
    void setAdNetwork(std::unique_ptr<AdNetwork> service);
    void setLeaderboard(std::unique_ptr<LeaderboardService> service);
    void setMessaging(std::unique_ptr<MessagingService> service);
    void setPush(std::unique_ptr<PushService> service);
    void setStore(std::unique_ptr<StoreService> service);
    void setUrls(std::unique_ptr<UrlOpener> service);
    void setAlerts(std::unique_ptr<AlertService> service);
    void setAlbum(std::unique_ptr<PhotoAlbum> service);
    void setSheets(std::unique_ptr<ShareSheets> service);
    void setSystem(std::unique_ptr<SystemInfo> service);
    void setDefaults(std::unique_ptr<PlatformDefaults> service);

private:
    PlatformServices();

    std::unique_ptr<AdNetwork> m_adNetwork;
    std::unique_ptr<LeaderboardService> m_leaderboard;
    std::unique_ptr<MessagingService> m_messaging;
    std::unique_ptr<PushService> m_push;
    std::unique_ptr<StoreService> m_store;
    std::unique_ptr<UrlOpener> m_urls;
    std::unique_ptr<AlertService> m_alerts;
    std::unique_ptr<PhotoAlbum> m_album;
    std::unique_ptr<ShareSheets> m_sheets;
    std::unique_ptr<SystemInfo> m_system;
    std::unique_ptr<PlatformDefaults> m_defaults;
};
