#include "game/core/RoundRecord.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/AdsScoresDelegate.h"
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

// Rush: a higher speed is better; 0 is no result.
void judgeSpeed(GameResult& result, int index, Reports* reports) {
    const float v = static_cast<float>(result.score) / 1000.0f;
    const std::string bestKey = ModeKeys::bestKey(index), dailyKey = ModeKeys::dailyBestKey(index);
    const float best = std::fmax(0.0f, store()->getFloatForKey(bestKey.c_str(), 0.0f));
    if (v > 0 && (best < v || best <= 0)) {
        reports->leaderboardIndex = index;
        reports->leaderboardScore = static_cast<int>(std::lround(v * 1000));
        store()->setFloatForKey(bestKey.c_str(), v);
        store()->setFloatForKey(dailyKey.c_str(), v);
        result.bestKind = 1;
        return;
    }
    Sharer::sharedSharer()->addTryCount(result);
    const float daily = store()->getFloatForKey(dailyKey.c_str(), 0.0f);
    if ((daily == 0 && v != 0) || daily < v) {
        store()->setFloatForKey(dailyKey.c_str(), v);
        result.bestKind = 2;
    }
}

// Every other mode counts tiles: more is better.
void judgeCount(GameResult& result, int index, Reports* reports) {
    const int v = result.score;
    const std::string bestKey = ModeKeys::bestKey(index), dailyKey = ModeKeys::dailyBestKey(index);
    const int best = std::max(0, store()->getIntegerForKey(bestKey.c_str(), 0));
    if (v > 0 && best < v) {
        reports->leaderboardIndex = index;
        reports->leaderboardScore = v;
        reports->newBest = true;
        reports->tries = Sharer::sharedSharer()->takeTryCount(result);
        store()->setIntegerForKey(bestKey.c_str(), v);
        store()->setIntegerForKey(dailyKey.c_str(), v);
        result.bestKind = 1;
        return;
    }
    Sharer::sharedSharer()->addTryCount(result);
    const int daily = store()->getIntegerForKey(dailyKey.c_str(), 0);
    if ((daily == 0 && v != 0) || daily < v) {
        store()->setIntegerForKey(dailyKey.c_str(), v);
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
        judgeSpeed(result, index, &reports);
    } else {
        judgeCount(result, index, &reports);
    }
    return reports;
}

void credit(const GameResult& result) {
    if (result.taps <= 0) return;
    Sharer::sharedSharer()->getUserData()->addRoundEarnings(ModeKeys::modeIndex(result.mode, result.subMode),
                                                            result.taps);
}

void save() { Sharer::sharedSharer()->getUserData()->save(true); }

void report(const GameResult& result, const Reports& reports) {
    if (reports.leaderboardIndex >= 0) {
        AdsScoresDelegate::shared()->submitScore(reports.leaderboardIndex, reports.leaderboardScore);
    }
    if (reports.newBest) Sharer::sharedSharer()->reportNewBest(result, reports.tries);
}

void record(GameResult& result, bool finished) {
    const Reports reports = judge(result);
    if (finished) credit(result);
    save();
    report(result, reports);
}

void finish(const GameResult& result) {
    credit(result);
    save();
}

}  // namespace RoundRecord
