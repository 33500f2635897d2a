/*
 * Connects the game to the registry's leaderboard service. m_manager stays null while the service
 * is unavailable, and the other calls test it first.
 */
#include "game/services/GCDelegate.h"

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/services/PlatformServices.h"

using namespace kite;

namespace {
// The boards' time scope "all time".
constexpr int kAllTime = 2;
}  // namespace

GCDelegate::GCDelegate() { initGameCenter(); }

void GCDelegate::initGameCenter() {
    LeaderboardService* service = PlatformServices::shared()->leaderboard();
    if (!service->isAvailable()) {
        engineLog("leaderboard: the service is not available");
        return;
    }
    // Kept before sign-in has answered, and a failed sign-in does not clear it, so scores and
    // board requests still go to the service.
    m_manager = service;
    m_manager->authenticate([](const std::string& error) {
        if (!error.empty()) engineLog("leaderboard: sign-in failed: %s", loggableText(error).c_str());
    });
}

bool GCDelegate::submitHighScore(int score, const std::string& leaderboardId, uint64_t round) {
    // Without a service this gives true without reporting anything, so true does not prove that a
    // score was sent.
    return !m_manager || m_manager->reportScore(score, leaderboardId, round);
}

void GCDelegate::showLeaderboardforCategory(const std::string& leaderboardId) {
    if (m_manager) m_manager->showBoards(leaderboardId, kAllTime);
}
