#pragma once
// RoundRecord: what the end of a round writes to the settings store, in the order it must
// happen. The daily bests belong to the day of their stamp ("daily_best_date"): a day that has
// not started yet is started (its daily bests zeroed) before a result is judged, so a round
// that ends after midnight counts for the day it ends in. A result is judged against the best
// and that day's daily best; a finished round (one that will not be continued) also earns its
// taps, on the mode's taps counter and as notes. Everything a round's end earns goes to the
// store in one save, with what the round sends out of the game (the leaderboard score, the
// analytics "new_best"), and only once that save is on disk does it leave the game: on a later
// frame, once the writer has reported that save done, or at the next start when the game ended
// first; a save that failed sends nothing until a later save holds it.

#include "game/core/GameResult.h"

namespace RoundRecord {

// The key of the day stamp (WallClock::dayStamp) the stored daily bests belong to.
extern const char kDailyBestDateKey[];

// Starts the day `stamp` when the daily bests belong to another one: zeroes every daily best
// and stores the stamp. True when it changed the store. Saves nothing.
bool startDay(int stamp);

// What a judged result has to report outside the game once the store is saved.
struct Reports {
    int leaderboardIndex = -1;  // -1: no score to submit
    int leaderboardScore = 0;
    bool newBest = false;       // the analytics "new_best" (counted modes)
    int tries = 0;              // the tries before it, for "new_best"
};

// Judges the result against the stored best and today's daily best (today started first):
// stores what it beats, counts a try when it is no new best, and sets result.bestKind (0
// nothing new, 1 new best, 2 new daily best). Classic times (lower is better) also count
// against the time stored under the mode's title, as earlier versions kept it. A classic
// round without a time, and a speed of 0, are no result. Saves nothing.
Reports judge(GameResult& result);

// What a finished round earns: result.taps on the mode's taps counter and as notes. Saves
// nothing.
void credit(const GameResult& result);

// The one save of a round's end: the store with everything set above and the counters.
void save();

// Keeps what judge left to report in the store, for the save that holds the round
// (Sharer::keepScoreToSend, keepNewBestToSend); call it before save().
void keepReports(const GameResult& result, const Reports& reports);

// A round's end in one call: judge, credit when `finished`, keep the reports, save; the reports go
// once that save is on disk (Sharer::sendOnceSaved).
void record(GameResult& result, bool finished);

// A round that was offered a continue and ended without one: it earns what it earns (it was
// judged when it ended), in one save.
void finish(const GameResult& result);

}  // namespace RoundRecord
