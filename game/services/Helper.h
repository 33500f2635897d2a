#pragma once
// The platform bridge: the one place where the game's own code reaches the platform's services.
// Banner and full-screen ads go to the ad wrapper, scores to the leaderboard, pictures to the
// share sheets, the messaging app and the photo album, links and store pages to the system,
// and the push channel to the push service, always through the application glue
// (InternalDelegate). Made once, by GameServices on the service locator's first request (the
// locator owns it); main thread only.

#include <cstdint>
#include <string>

#include "base/KTObject.h"

// Its notices (a link that cannot be opened) go through ScreensDelegate::showNotice, with no
// delegate.
class Helper : public kite::KTObject {
public:
    // A banner show within this many seconds of the last accepted one is ignored.
    static constexpr double kBannerRepeatSeconds = 10.0;
    // Seconds between the banner's reloads while it is shown.
    static constexpr int kBannerReloadSeconds = 30;
    // Share types of shareTo.
    enum ShareType { kShareTwitter = 1, kShareWechat = 2, kShareSave = 6 };

    // Configures the ads (banner at the bottom) and registers the messaging app id.
    Helper();
    ~Helper() override;

    // The leaderboard id of a mode index (0-37); null outside.
    static const char* leaderboardId(int index);
    // Steady seconds of the last accepted banner show; 0 after a hide.
    static double lastBannerShowTime();
    // Forgets the last banner show (a new process).
    static void resetBannerTime();

    // Passes the units of the device kind (phone or tablet) and the position (0 middle,
    // 1 top, 2 bottom) to the ad wrapper.
    void configureAds(int position);
    // Shows or hides the banner, or asks for a full-screen ad. Shows are refused while ads are
    // off; a banner show within 10 s (steady time) of the last accepted one does nothing.
    void showAd(bool show, bool fullScreen);
    // preload: the wrapper prepares a full-screen ad; else the banner is hidden in the wrapper
    // alone. Nothing while ads are off.
    void prepareFullScreenAd(bool preload);
    // (4, true, 1) from the wrapper when an interstitial is about to appear: the ad settings'
    // play counters start again. Other values do nothing.
    void onInterstitialShown(int source, bool fullScreen, int event);
    virtual bool isBannerShown() { return m_bannerShown; }

    void initGameCenter();
    // index 0-37 (others ignored) reports score to that mode's board, from the round `round` (0:
    // none; GCDelegate::submitHighScore). False when the board could not keep it now.
    bool submitScore(int index, int score, uint64_t round = 0);
    void showLeaderboard();

    // The player's links: the rating page, the makers' page and openLink's link. One that is
    // not set or that the system cannot open shows the popup "This link is not available.".
    void rateGame();
    void openMakerPage();
    void openLink(const std::string& url);
    static constexpr int kLinkPopupTag = 7303;

    void openStorePage(const std::string& appId);
    // Whether the system took the link.
    bool openUrl(const std::string& url);
    bool canOpenUrl(const std::string& url);

    // The system's activity sheet from system version 6, else the game's own share panel.
    void share(const std::string& text, const std::string& imagePath);
    // 1 Twitter, 2 the messaging app's Moments, 6 save to the photo album. True, except for 6:
    // whether a save was started.
    bool shareTo(int type, const std::string& text, const std::string& imagePath);

    void registerWechatApp(const std::string& appId);
    void setPushChannel(const std::string& channel);
    // A push payload as JSON text; nothing is done with it.
    void onPushMessage(const std::string& json);
    // The one-time change of the sound setting never happens.
    bool needsSoundMigration() const { return false; }

private:
    void onImageSaved(kite::KTObject* text);

    bool m_bannerShown = false;
};
