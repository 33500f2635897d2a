#include "game/core/RoundRecord.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/GameLayer.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/core/WallClock.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace RoundRecord {

const char kDailyBestDateKey[] = "daily_best_date";

namespace {
KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }

// Classic: lower is better; the best is the lower of the best key and the title's key.
void judgeTime(GameResult& result, int index, Reports* reports) {
    // As the result screen shows it and as bests have always been kept.
    const float v = static_cast<float>(result.score) * 0.001f;
    if (v == 0) return;  // a failed round has no time
    const std::string bestKey = ModeKeys::bestKey(index), dailyKey = ModeKeys::dailyBestKey(index);
    const std::string title = Sharer::sharedSharer()->getLocalizedString()->getString("Classic Mode");
    const float e = store()->getFloatForKey(bestKey.c_str(), FLT_MAX);
    const float g = title.empty() ? FLT_MAX : store()->getFloatForKey(title.c_str(), FLT_MAX);
    const float best = std::fmin(e, g);
    if (v < best || best <= 0) {
        reports->leaderboardIndex = index;
        reports->leaderboardScore = static_cast<int>(v * 1000 + 0.5f);
        store()->setFloatForKey(bestKey.c_str(), v);
        store()->setFloatForKey(dailyKey.c_str(), v);
        result.bestKind = 1;
        return;
    }
    Sharer::sharedSharer()->addTryCount(result);
    const float daily = store()->getFloatForKey(dailyKey.c_str(), 0.0f);
    if (daily == 0 || v < daily) {
        store()->setFloatForKey(dailyKey.c_str(), v);
        result.bestKind = 2;
    }
}

// Speeds are kept as numbers with a fraction, counts as whole numbers.
float keptValue(const std::string& key, float) { return store()->getFloatForKey(key.c_str(), 0.0f); }
int keptValue(const std::string& key, int) { return store()->getIntegerForKey(key.c_str(), 0); }
void keepValue(const std::string& key, float v) { store()->setFloatForKey(key.c_str(), v); }
void keepValue(const std::string& key, int v) { store()->setIntegerForKey(key.c_str(), v); }

// Rush's speed and the counting modes' tiles: higher is better; 0 is no result. A new best
// goes to the leaderboard as leaderboardScore; `announced` ones also as a new best with the
// tries it took.
template <typename T>
void judgeHigher(GameResult& result, int index, Reports* reports, T v, int leaderboardScore, bool announced) {
    const std::string bestKey = ModeKeys::bestKey(index), dailyKey = ModeKeys::dailyBestKey(index);
    const T best = std::max(T(0), keptValue(bestKey, T()));
    if (v > 0 && best < v) {
        reports->leaderboardIndex = index;
        reports->leaderboardScore = leaderboardScore;
        if (announced) {
            reports->newBest = true;
            reports->tries = Sharer::sharedSharer()->takeTryCount(result);
        }
        keepValue(bestKey, v);
        keepValue(dailyKey, v);
        result.bestKind = 1;
        return;
    }
    Sharer::sharedSharer()->addTryCount(result);
    const T daily = keptValue(dailyKey, T());
    if ((daily == 0 && v != 0) || daily < v) {
        keepValue(dailyKey, v);
        result.bestKind = 2;
    }
}
}  // namespace

bool startDay(int stamp) {
    if (store()->getIntegerForKey(kDailyBestDateKey, 0) == stamp) return false;
    store()->setIntegerForKey(kDailyBestDateKey, stamp);
    for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
        const std::string key = ModeKeys::dailyBestKey(index);
        if (ModeKeys::isFloatBest(index)) {
            store()->setFloatForKey(key.c_str(), 0.0f);
        } else {
            store()->setIntegerForKey(key.c_str(), 0);
        }
    }
    return true;
}

Reports judge(GameResult& result) {
    Reports reports;
    result.bestKind = 0;
    startDay(WallClock::today());
    const int index = ModeKeys::modeIndex(result.mode, result.subMode);
    if (result.mode == kModeClassic) {
        judgeTime(result, index, &reports);
    } else if (result.mode == kModeRush) {
        const float speed = static_cast<float>(result.score) / 1000.0f;
        judgeHigher(result, index, &reports, speed, static_cast<int>(std::lround(speed * 1000)), false);
    } else {
        judgeHigher(result, index, &reports, result.score, result.score, true);
    }
    return reports;
}

void credit(const GameResult& result) {
    if (result.taps <= 0) return;
    Sharer::sharedSharer()->getUserData()->addRoundEarnings(ModeKeys::modeIndex(result.mode, result.subMode),
                                                            result.taps);
}

void save() { Sharer::sharedSharer()->getUserData()->save(true); }

void keepReports(const GameResult& result, const Reports& reports) {
    if (reports.leaderboardIndex >= 0) {
        Sharer::sharedSharer()->keepScoreToSend(reports.leaderboardIndex, reports.leaderboardScore);
    }
    if (reports.newBest) Sharer::sharedSharer()->keepNewBestToSend(result, reports.tries);
}

void record(GameResult& result, bool finished) {
    const Reports reports = judge(result);
    if (finished) credit(result);
    keepReports(result, reports);
    save();
    // Only once that save is on disk, on a later frame: a process ended in between, or a save
    // that failed, leaves no score outside the game that the game itself does not keep; a process
    // ended after it sends it at its next start.
    if (reports.leaderboardIndex >= 0 || reports.newBest) Sharer::sharedSharer()->sendOnceSaved(store()->lastFlush());
}

void finish(const GameResult& result) {
    credit(result);
    save();
}

}  // namespace RoundRecord
