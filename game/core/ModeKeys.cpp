/*
 * Maps a mode and level to one index, and that index to settings keys and display names. modeIndex
 * does the first step; the key builders, levelName and isFloatBest take its result, while modeName
 * takes the bare mode. The tables are read by position, so the order of their rows is part of the
 * stored format. An index out of range gives null from suffix and playsKey and an empty string
 * from the functions that return text.
 */
#include "game/core/ModeKeys.h"

namespace ModeKeys {

namespace {
// suffix is joined to a prefix to form several keys, while playsKey is a complete key used as it
// stands. One cannot be derived from the other: "classic_15" goes with "classic_played_15", but
// "rush" with "rush_played_slower".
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
const char* const kModeNames[] = {"Classic", "Arcade", "Zen", "Rush", "Relay", "Arcade+", "Shuffle", "More", "Facebook"};

// Row for row in the order of kEntries. The wording need not match the stored suffix: index 30
// shows "Mist" and is stored under "arcade_plus_undetermined".
const char* const kLevelNames[kModeIndexCount] = {
    "25", "50", "Plus", "5 x 5", "6 x 6",                   // classic
    "Normal", "Faster", "Reverse", "5 x 5", "6 x 6",        // arcade
    "15\"", "30\"", "Plus", "5 x 5", "6 x 6",               // zen
    "Normal", "Reverse", "Plus", "5 x 5", "6 x 6",          // rush
    "8\"", "10\"", "12\"", "5 x 5", "6 x 6",                // relay
    "Bomb", "Lightning", "The Dress", "Double", "Bilayer", "Mist",
    "Unstable", "Rotatory", "Shaky", "Cloudy", "Shift", "Change",  // arcade-plus variants
    "cloud",                                                // every other mode
};

bool inRange(int modeIndex) { return modeIndex >= 0 && modeIndex < kModeIndexCount; }

std::string prefixed(const char* prefix, int modeIndex) {
    return inRange(modeIndex) ? std::string(prefix) + kEntries[modeIndex].suffix : std::string();
}
}  // namespace

int modeIndex(int mode, int level) {
    // Five levels to a mode: mode 3, level 2 gives 17, the "rush_plus" row. The level is checked
    // too, since mode 2 with level 5 would otherwise give 15 and share the keys of "rush".
    if (mode >= 0 && mode <= 4 && level >= 0 && level <= 4) return mode * 5 + level;
    if (mode == 5 && level >= 0 && level <= 11) return 25 + level;
    return kOtherModeIndex;
}

const char* suffix(int modeIndex) { return inRange(modeIndex) ? kEntries[modeIndex].suffix : nullptr; }

const char* playsKey(int modeIndex) { return inRange(modeIndex) ? kEntries[modeIndex].playsKey : nullptr; }

std::string bestKey(int modeIndex) { return prefixed("best_", modeIndex); }

std::string dailyBestKey(int modeIndex) { return prefixed("new_daily_best_", modeIndex); }

std::string tryKey(int modeIndex) {
    // This key has "arcade_plus_" before "Cloud", which the table's suffix "Cloud" lacks, so it is
    // spelled out here.
    if (modeIndex == kOtherModeIndex) return "try_time_arcade_plus_Cloud";
    return prefixed("try_time_", modeIndex);
}

std::string tapsKey(int modeIndex) {
    // The number itself is in the key, as in "kTilesTap_17", so moving a table row would leave its
    // tap count with another mode.
    return inRange(modeIndex) ? "kTilesTap_" + std::to_string(modeIndex) : std::string();
}

// The rows of modes 0 and 3 (3 * 5 = 15 to 19). HintedKeys likewise reads the bests of Classic and
// Rush as floats and those of the other modes as integers.
bool isFloatBest(int modeIndex) { return (modeIndex >= 0 && modeIndex <= 4) || (modeIndex >= 15 && modeIndex <= 19); }

const char* modeName(int mode) {
    return mode >= 0 && mode < static_cast<int>(sizeof kModeNames / sizeof kModeNames[0]) ? kModeNames[mode] : "";
}

const char* levelName(int modeIndex) { return inRange(modeIndex) ? kLevelNames[modeIndex] : ""; }

// Mode 2, level 1 is index 11 and gives Zen-30". A mode without a name leaves its part empty, so
// the label then begins with the dash.
std::string modeLabel(int mode, int level) {
    return std::string(modeName(mode)) + "-" + levelName(modeIndex(mode, level));
}

}  // namespace ModeKeys
