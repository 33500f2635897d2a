/*
 * Builds the texts shown or reported for a finished round and decides about its full-screen ad.
 * The label and level functions first turn a mode and level into one mode index through ModeKeys
 * and look the names up by it. No state is kept here; the ad rule reads UserData and AdSetting at
 * each call and acts through Helper.
 */
#include "game/screens/RoundEnd.h"

#include <cstdio>

#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenKit.h"
#include "game/services/AdSetting.h"
#include "game/services/Helper.h"
#include "platform/KTUserDefault.h"

namespace RoundEnd {

namespace {
// Indexed by mode id; the bound of 6 in modeTitle must follow the length of this list.
const char* const kModeTitles[] = {"Classic Mode", "Arcade Mode", "Zen Mode",    "Rush Mode",
                                   "Relay Mode",   "Arcade+ Mode", "Cloud Mode"};
// The standard level of each basic mode shows no level title.
bool isStandardLevel(int modeIndex) {
    // In the profile's table these are Classic 50, Arcade Normal, Zen 30", Rush Normal and Relay
    // 10". Indexes from 25 on always keep their level title.
    return modeIndex == 1 || modeIndex == 5 || modeIndex == 11 || modeIndex == 15 || modeIndex == 21;
}
}  // namespace

std::string analyticsLabel(const GameResult& result, const char* modeName) {
    const int index = ModeKeys::modeIndex(result.mode, result.subMode);
    return std::string(modeName ? modeName : ModeKeys::modeName(result.mode)) + "-" + ModeKeys::levelName(index);
}

std::string resultLabel(const GameResult& result) {
    return result.dressMode ? std::string("The Dress Mode") : analyticsLabel(result);
}

std::string speedText(float speed) {
    // Room for the longest finite float: a sign, 39 digits, ".000", "/s" and the end mark take 47
    // bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%.3f/s", static_cast<double>(speed));
    return text;
}

std::string countText(int count) { return std::to_string(count); }

std::string bestText(const std::string& value) {
    // The value is a number with its unit (12.345", 1.234/s): a left-to-right isolate keeps the
    // unit beside the digits when the word before it runs right to left.
    return ScreenKit::localized("BEST") + "  \u2066" + value + "\u2069";
}

std::string modeTitle(int mode) { return mode >= 0 && mode <= 6 ? ScreenKit::localized(kModeTitles[mode]) : ""; }

std::string levelTitle(int mode, int level) {
    const int index = ModeKeys::modeIndex(mode, level);
    if (isStandardLevel(index)) return "";
    const char* key = ModeKeys::levelName(index);
    return key[0] ? ScreenKit::localized(key) : "";
}

void showInterstitialIfDue(const GameResult& result, bool bannerFamilyToo) {
    Sharer* sharer = Sharer::sharedSharer();
    UserData* data = sharer->getUserData();
    if (result.canContinue && !data->isPopAdQuickly()) return;
    if (!data->isAdEnabled()) return;
    Helper* helper = sharer->getHelper();
    // The pop-up family goes straight to the due test; other families get there only with
    // bannerFamilyToo, after their showAd call.
    if (data->getAdKind(result.mode) != UserData::kAdPopUp) {
        helper->showAd(false, false);
        if (!bannerFamilyToo) return;
    }
    if (sharer->getAdSetting()->isInterstitialDue(result.mode)) {
        helper->showAd(true, true);
    } else {
        helper->prepareFullScreenAd(true);
    }
}

}  // namespace RoundEnd
