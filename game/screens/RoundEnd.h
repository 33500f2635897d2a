#pragma once
// What the continue screen and the result screen share about a finished round: its analytics
// label, the texts of its result and best line, and the full-screen ad rule.

#include <string>

#include "game/core/GameResult.h"

namespace RoundEnd {

// "%s-%s" of the mode's and the level's analytics names; `modeName` replaces the mode's.
std::string analyticsLabel(const GameResult& result, const char* modeName = nullptr);
// The label of the result screen's analytics: "The Dress Mode" for the dress layout.
std::string resultLabel(const GameResult& result);

// The result as shown: classic a time (seconds), rush "%.3f/s", every other mode "%d".
std::string speedText(float speed);
std::string countText(int count);
// "BEST" (localized), two blanks and the value as a left-to-right isolate (U+2066 ... U+2069).
std::string bestText(const std::string& value);

// The localized mode title of a mode id 0-6 ("" for others) and the level title of a mode
// index ("" for the standard level of each basic mode and outside 0-37).
std::string modeTitle(int mode);
std::string levelTitle(int mode, int level);

// The full-screen ad rule of the round's end. Nothing when the round may still continue and
// the player has not asked for quick ads, or while ads are off. A family whose ads are banners
// hides the banner; it then stops unless `bannerFamilyToo`. Otherwise an interstitial is shown
// when one is due, else one is preloaded.
void showInterstitialIfDue(const GameResult& result, bool bannerFamilyToo);

}  // namespace RoundEnd
