#pragma once
// The per-mode key tables of the saved state: every best, daily best, try count and counter
// of the 38 mode-and-level combinations is addressed by its ModeIndex through these names.
// modeIndex() is the one place that turns a mode and a level into that index.

#include <string>

namespace ModeKeys {

constexpr int kModeIndexCount = 38;
// The index of every mode and level outside the five basic modes and the arcade-plus variants.
constexpr int kOtherModeIndex = 37;

// mode x 5 + level for the basic modes 0-4 with levels 0-4, 25 + variant for the arcade-plus
// variants 0-11 (mode 5), and 37 for everything else: other modes (music, the home screen's
// entries, an unset scene tag of -1) and levels outside their mode's range, which would
// otherwise read another mode's values.
int modeIndex(int mode, int level);

// The best and daily-best suffix of a ModeIndex ("classic_15", ... "Cloud"); null outside 0-37.
const char* suffix(int modeIndex);
// The plays-counter key of a ModeIndex; null outside 0-37.
const char* playsKey(int modeIndex);
// "best_" + suffix; empty outside 0-37.
std::string bestKey(int modeIndex);
// "new_daily_best_" + suffix; empty outside 0-37.
std::string dailyBestKey(int modeIndex);
// "try_time_" + try suffix (the suffix, but "arcade_plus_Cloud" for 37); empty outside 0-37.
std::string tryKey(int modeIndex);
// "kTilesTap_%d"; empty outside 0-37.
std::string tapsKey(int modeIndex);
// Classic (0-4) keeps times and rush (15-19) speeds as floats; every other best is an int.
bool isFloatBest(int modeIndex);

// Display names of the analytics labels: mode ids 0-8 ("Classic" ... "Facebook"), empty
// otherwise; level names per ModeIndex, empty outside 0-37.
const char* modeName(int mode);
const char* levelName(int modeIndex);
// Mode name + "-" + level name of modeIndex(mode, level).
std::string modeLabel(int mode, int level);

}  // namespace ModeKeys
