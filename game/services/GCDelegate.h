#pragma once
// The leaderboard glue: signs the player in when created, reports scores to boards and shows the
// boards, through the registry's leaderboard service. Without that service (not available)
// every call does nothing. Main thread only.

#include <cstdint>
#include <string>

class LeaderboardService;

class GCDelegate {
public:
    GCDelegate();

    // When the service is available: takes it and signs the local player in (an error is logged).
    void initGameCenter();
    // The service's report (LeaderboardService::reportScore); true without a service.
    bool submitHighScore(int score, const std::string& leaderboardId, uint64_t round);
    // The boards' view, all-time scope; "" the default board.
    void showLeaderboardforCategory(const std::string& leaderboardId);

    bool hasService() const { return m_manager != nullptr; }

private:
    LeaderboardService* m_manager = nullptr;  // owned by the registry
};
