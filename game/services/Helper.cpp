#include "game/services/Helper.h"

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/ValueUtils.h"
#include "game/services/AdSetting.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"

using namespace kite;

Helper::Helper() = default;

void Helper::showAd(bool show, bool fullScreen) {
    if (show && !KTUserDefault::sharedUserDefault()->getBoolForKey("ENABLE_AD", true)) return;
    if (fullScreen) {
        if (show) {
            ++m_fullScreenRequests;
            engineLog("ads: full-screen ad requested (no ad network in this build)");
            // Counted as shown: the pacing starts again.
            Sharer::sharedSharer()->getAdSetting()->resetCounters();
        }
        return;
    }
    if (show) {
        auto now = std::chrono::steady_clock::now();
        if (m_hasShowRequest &&
            std::chrono::duration<double>(now - m_lastShowRequest).count() < kBannerRepeatSeconds) {
            return;
        }
        m_hasShowRequest = true;
        m_lastShowRequest = now;
    }
    if (show != m_bannerShown) {
        m_bannerShown = show;
        Sharer::sharedSharer()->getAdSetting()->checkBanner(show);
        engineLog("ads: banner %s", show ? "shown" : "hidden");
    }
}

std::string Helper::leaderboardFilePath() {
    return KTFileUtils::sharedFileUtils()->getWritablePath() + "leaderboards.plist";
}

void Helper::submitScore(int index, int value) {
    const char* board = ModeKeys::suffix(index);
    if (!board) return;
    const std::string path = leaderboardFilePath();
    KTDictionary* boards = nullptr;
    if (KTFileUtils::sharedFileUtils()->isFileExist(path)) boards = KTDictionary::createWithContentsOfFile(path.c_str());
    if (!boards) boards = KTDictionary::create();
    boards->setObject(KTString::create(std::to_string(value)), std::string(board));
    if (!boards->writeToFile(path.c_str())) {
        engineLog("leaderboard: cannot write '%s'; score %d of '%s' not kept", path.c_str(), value, board);
        return;
    }
    engineLog("leaderboard: '%s' <- %d", board, value);
}

int Helper::submittedScore(int index, int defaultValue) {
    const char* board = ModeKeys::suffix(index);
    const std::string path = leaderboardFilePath();
    if (!board || !KTFileUtils::sharedFileUtils()->isFileExist(path)) return defaultValue;
    KTDictionary* boards = KTDictionary::createWithContentsOfFile(path.c_str());
    return boards ? intFromObject(boards->objectForKey(std::string(board)), defaultValue) : defaultValue;
}

void Helper::initGameCenter() {
    if (m_signedIn) return;
    m_signedIn = true;
    engineLog("leaderboard: signed in (local leaderboard file)");
}

void Helper::openUrl(const std::string& url) {
    m_openedUrls.push_back(url);
    engineLog("platform: open %s (no browser hand-over in this build)", url.c_str());
}

void Helper::share(const std::string& text, const std::string& imagePath) {
    m_shared.push_back(SharedItem{text, imagePath});
    engineLog("platform: share '%s' with '%s' (no share sheet in this build)", text.c_str(), imagePath.c_str());
}

void Helper::rateGame() {
    ++m_ratingRequests;
    engineLog("platform: rating page (no store in this build)");
}

void Helper::prepareFullScreenAd(bool preload) {
    if (!preload || !KTUserDefault::sharedUserDefault()->getBoolForKey("ENABLE_AD", true)) return;
    ++m_preloads;
}

void Helper::showLeaderboard() {
    ++m_leaderboardViews;
    engineLog("platform: leaderboard view (no leaderboard service in this build)");
}

void Helper::openMakerPage() {
    ++m_makerPageOpens;
    openUrl(ServiceSettings::shared()->text("maker_page_url"));
}
