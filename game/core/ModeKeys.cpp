#include "game/core/ModeKeys.h"

namespace ModeKeys {

namespace {
struct Entry {
    const char* suffix;
    const char* playsKey;
};

// Stored data depends on these exact names, including the plays keys that do not follow the
// suffixes (indexes 15, 16, 17, 29, 31 and 32).
const Entry kEntries[kModeIndexCount] = {
    {"classic_15", "classic_played_15"},
    {"classic", "classic_played"},
    {"classic_plus", "classic_played_plus"},
    {"classic_5x5", "classic_played_5x5"},
    {"classic_6x6", "classic_played_6x6"},
    {"arcade", "arcade_played"},
    {"arcade_faster", "arcade_played_faster"},
    {"arcade_reverse", "arcade_played_reverse"},
    {"arcade_plus_5x5", "arcade_plus_played_5x5"},
    {"arcade_plus_6x6", "arcade_plus_played_6x6"},
    {"zen_15", "zen_played_15"},
    {"zen", "zen_played"},
    {"zen_plus", "zen_played_plus"},
    {"zen_5x5", "zen_played_5x5"},
    {"zen_6x6", "zen_played_6x6"},
    {"rush", "rush_played_slower"},
    {"rush_reverse", "rush_played"},
    {"rush_plus", "rush_played_reverse"},
    {"rush_5x5", "rush_played_5x5"},
    {"rush_6x6", "rush_played_6x6"},
    {"relay_8", "relay_played_8"},
    {"relay", "relay_played"},
    {"relay_12", "relay_played_12"},
    {"relay_5x5", "relay_played_5x5"},
    {"relay_6x6", "relay_played_6x6"},
    {"arcade_plus_Bomb", "arcade_plus_played_bomb"},
    {"arcade_plus_lightning", "arcade_plus_played_lightning"},
    {"arcade_plus_dress", "arcade_plus_played_dress"},
    {"arcade_plus_double", "arcade_plus_played_double"},
    {"arcade_plus_bilayer", "arcade_plus_played_frozen"},
    {"arcade_plus_undetermined", "arcade_plus_played_undetermined"},
    {"arcade_plus_unstable", "arcade_plus_played_Pro"},
    {"arcade_plus_rotatory", "arcade_plus_played_unstable"},
    {"arcade_plus_shaky", "arcade_plus_played_shaky"},
    {"arcade_plus_cloudy", "arcade_plus_played_cloudy"},
    {"arcade_plus_shift", "arcade_plus_played_shift"},
    {"arcade_plus_change", "arcade_plus_played_change"},
    {"Cloud", "arcade_plus_played_Cloud"},
};
}  // namespace

const char* suffix(int modeIndex) {
    return modeIndex >= 0 && modeIndex < kModeIndexCount ? kEntries[modeIndex].suffix : nullptr;
}

const char* playsKey(int modeIndex) {
    return modeIndex >= 0 && modeIndex < kModeIndexCount ? kEntries[modeIndex].playsKey : nullptr;
}

std::string dailyBestKey(int modeIndex) {
    const char* s = suffix(modeIndex);
    return s ? std::string("new_daily_best_") + s : std::string();
}

bool isFloatBest(int modeIndex) { return (modeIndex >= 0 && modeIndex <= 4) || (modeIndex >= 15 && modeIndex <= 19); }

}  // namespace ModeKeys
