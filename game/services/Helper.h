#pragma once
// The platform bridge: ads, leaderboards and the leaderboard sign-in. This build has no ad
// network and no leaderboard service: the banner and full-screen requests are kept as state
// and logged, and submitted scores go to a local leaderboard file "leaderboards.plist" in the
// writable directory (board name -> the last value submitted).

#include <chrono>
#include <string>
#include <vector>

#include "base/KTObject.h"

class Helper : public kite::KTObject {
public:
    // A show request within this many seconds of the previous one is ignored.
    static constexpr double kBannerRepeatSeconds = 10.0;

    Helper();

    // A show request is ignored while the setting "ENABLE_AD" is off. Full screen: asks for a
    // full-screen ad. Otherwise switches the banner; a change of state is passed to the ad
    // settings' banner check.
    void showAd(bool show, bool fullScreen);
    // Writes value as the score of the leaderboard of ModeIndex index (0-37; others ignored).
    void submitScore(int index, int value);
    // Signs the player in to the leaderboards.
    void initGameCenter();

    // The local leaderboard file, and the value stored there for a ModeIndex (defaultValue
    // when there is none).
    static std::string leaderboardFilePath();
    static int submittedScore(int index, int defaultValue);

    // Opens a web address in the browser. This build records and logs it only.
    void openUrl(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return m_openedUrls; }
    // The leaderboard view and the makers' store page (the setting "maker_page_url"); this
    // build records and logs them only.
    void showLeaderboard();
    void openMakerPage();
    int leaderboardViews() const { return m_leaderboardViews; }
    int makerPageOpens() const { return m_makerPageOpens; }

    // Shares a text and a picture (an empty path: the text alone). This build records and logs.
    void share(const std::string& text, const std::string& imagePath);
    struct SharedItem {
        std::string text, imagePath;
    };
    const std::vector<SharedItem>& sharedItems() const { return m_shared; }
    // Opens the game's rating page. This build counts and logs.
    void rateGame();
    int ratingRequests() const { return m_ratingRequests; }
    // preload: a full-screen ad is prepared. This build counts the preloads.
    void prepareFullScreenAd(bool preload);
    int fullScreenPreloads() const { return m_preloads; }

    // State for inspection.
    bool isBannerShown() const { return m_bannerShown; }
    int fullScreenAdRequests() const { return m_fullScreenRequests; }
    bool isSignedIn() const { return m_signedIn; }

private:
    bool m_bannerShown = false;
    bool m_hasShowRequest = false;
    std::chrono::steady_clock::time_point m_lastShowRequest;
    int m_fullScreenRequests = 0;
    bool m_signedIn = false;
    std::vector<std::string> m_openedUrls;
    std::vector<SharedItem> m_shared;
    int m_ratingRequests = 0;
    int m_preloads = 0;
    int m_leaderboardViews = 0;
    int m_makerPageOpens = 0;
};
