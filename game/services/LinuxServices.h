#pragma once
// The Linux stand-ins of the platform services. Nothing leaves the machine and nothing is
// written outside the platform folder (PlatformFolder.h): the leaderboard, the messaging app,
// the share sheets, the photo album, alerts, links and push registration leave files and log
// lines there that say what the game asked for; links go on to the desktop. Their behaviour
// comes from the service settings (ServiceSettings.h); with none, they act as a phone on system
// 5.0 without the messaging app, without social accounts and with the leaderboard signed in.

#include <string>
#include <vector>

#include "game/services/PlatformServices.h"

namespace kite {
class KTDictionary;
}

// Fills the registry's empty places with the stand-ins below.
void installLinuxServices(PlatformServices* services);

// "defaults.json": the platform's settings store, one JSON object of whole numbers. A damaged
// file is kept aside (KTSettingsFile.h) before a new one is written; one that is there but
// cannot be read is left alone: its numbers read as absent and nothing is saved.
class LocalDefaults : public PlatformDefaults {
public:
    bool integer(const std::string& key, long long* value) override;
    void setInteger(const std::string& key, long long value) override;
    void remove(const std::string& key) override;
};

// "leaderboard.tsv": one line per reported score (wall seconds, board, score, and the round's
// number in 16 hex digits when the report names one; a round the table's recent lines hold on the
// board is not taken again). Available and
// signed in at once unless the setting "leaderboard_unavailable" is true; the boards' view
// logs each board's best five (least time first on the classic boards, else highest first)
// and shows a popup with each board's mode and level and its best. Before the table reaches
// its rotation size it moves to "leaderboard.tsv.1" (replacing the part before) and starts
// again with a marked first line and each board's best five, so no rotation loses what the
// view shows.
class LocalLeaderboard : public LeaderboardService {
public:
    static constexpr int kShownBest = 5;
    // The tag of the boards' popup, and the most boards it lists.
    static constexpr int kBoardsTag = 7302;
    static constexpr int kListedBoards = 15;

    bool isAvailable() override;
    void authenticate(std::function<void(const std::string& error)> done) override;
    bool reportScore(long long score, const std::string& board, uint64_t round) override;
    void showBoards(const std::string& board, int timeScope) override;

    bool isSignedIn() const { return m_signedIn; }
    // How often the boards' view was shown.
    int viewsShown() const { return m_views; }
    // The board's kept scores in the order they were reported: all of them until the first
    // rotation, then the bests carried through rotations followed by those reported since.
    static std::vector<long long> scoresOf(const std::string& board);
    // The size at which the table rotates, at most (and by default) PlatformFolder::kRotateBytes.
    static void setRotationBytes(long bytes);
    // Whether lower scores are better on the board (times).
    static bool isLowerBetter(const std::string& board);

private:
    bool m_signedIn = false;
    int m_views = 0;
};

// The messaging app: installed when the setting "wechat_installed" is true. Every message sent
// becomes "messaging/<n>.json" (scene, text flag, title, text, response) and "<n>.jpg".
class LocalMessaging : public MessagingService {
public:
    bool isApiSupported() override { return true; }
    bool isInstalled() override;
    bool registerApp(const std::string& appId) override;
    bool send(const MessagingRequest& request) override;

    const std::string& registeredId() const { return m_appId; }

private:
    std::string m_appId;
};

// "push.log": the start (key, notification types), the channel and, through deliver(), the
// payloads received. The device token is never written or logged.
class LocalPush : public PushService {
public:
    void start(const std::string& appKey) override;
    void registerForNotifications(int types) override;
    void setLogEnabled(bool enabled) override { m_logEnabled = enabled; }
    void setChannel(const std::string& channel) override;
    void registerDeviceToken(const std::string& token) override;

    // A push message arrives: recorded, then handed to the glue as the platform would.
    void deliver(kite::KTDictionary* payload);
    bool hasDeviceToken() const { return m_hasToken; }

private:
    bool m_logEnabled = true;
    bool m_hasToken = false;
};

// Store pages recorded in "urls.log"; store ids must match [A-Za-z0-9._-]{1,64}.
// Store pages recorded in "urls.log" and opened as the link of the setting "store_page_url"
// followed by the store id; none without both.
class LocalStore : public StoreService {
public:
    bool openRatingPage(const std::string& appId) override;
    bool openProductPage(const std::string& appId) override;

private:
    bool openPage(const char* page, const std::string& appId);
};

// Links recorded in "urls.log". https and mailto links go to the desktop (KTDesktop), which
// opens them in the browser or the mail client; every other link, and one with spaces or
// control characters, is refused with a log line. canOpen is true for https, mailto and the
// schemes of the setting "installed_schemes".
class LocalUrlOpener : public UrlOpener {
public:
    bool open(const std::string& url) override;
    bool canOpen(const std::string& url) override;

    // The URL's scheme in lower case; "" when it has none.
    static std::string schemeOf(const std::string& url);
};

// Alerts recorded in "alerts.log" and shown as a one-button popup over the running scene.
class LocalAlerts : public AlertService {
public:
    // The tag of the popups it shows.
    static constexpr int kAlertTag = 7301;
    void show(const std::string& title, const std::string& message, const std::string& button) override;
};

// "album/IMG_<n>.jpg"; the save's result arrives on a later frame.
class LocalAlbum : public PhotoAlbum {
public:
    void save(kite::KTImage* image, std::function<void(bool saved)> done) override;
};

// Each sheet shown becomes "shared/<n>.txt" (what the sheet was and chose, then the text) and
// "<n>.jpg" (the picture). The activity sheet "chooses" the activity named by the setting
// "share_activity" (none when empty) and performs it when it is one of the extra entries; the
// compose sheets of the services listed in "compose_services" are available.
class LocalShareSheets : public ShareSheets {
public:
    void presentActivitySheet(const std::string& text, const std::string& imagePath,
                              const std::vector<ShareActivity*>& activities,
                              const std::vector<std::string>& excludedTypes) override;
    bool isComposeAvailable(const std::string& serviceType) override;
    void presentCompose(const std::string& serviceType, const std::string& text,
                        const std::string& imagePath) override;
};

// The setting "system_version" (5.0 when empty) and "device_kind" ("tablet", else a phone).
class LocalSystemInfo : public SystemInfo {
public:
    std::string systemVersion() override;
    bool isTablet() override;
};
