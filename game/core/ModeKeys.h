#pragma once
// The per-mode key table of the saved state: every best, daily best and counter of the 38
// mode-and-level combinations is addressed by its ModeIndex through these names.

#include <string>

namespace ModeKeys {

constexpr int kModeIndexCount = 38;

// The best and daily-best suffix of a ModeIndex ("classic_15", ... "Cloud"); null outside 0-37.
const char* suffix(int modeIndex);
// The plays-counter key of a ModeIndex; null outside 0-37.
const char* playsKey(int modeIndex);
// "new_daily_best_" + suffix.
std::string dailyBestKey(int modeIndex);
// Classic (0-4) keeps times and rush (15-19) speeds as floats; every other best is an int.
bool isFloatBest(int modeIndex);

}  // namespace ModeKeys
