#pragma once
// Every z order and touch priority that orders screens, overlays, popups and the ad views against
// each other in the running scene and the touch dispatcher, and the tags that more than one class
// uses, in one place. A tag only its own class looks up, and a z order among a class's own
// children, stay constants of that class. Those the game layer uses itself (the game layer, the
// continue offer and the result screen, a plain notice, the board's touch priority) are the
// core's, in game/core/SceneIds.h; this header adds the rest to the same namespaces.

#include <climits>

#include "game/core/SceneIds.h"

namespace ScreenTag {
// Children of the running scene.
constexpr int kHome = 98;        // the home screen
// The post-game panel. When the running scene holds a child with this tag, leaving a game
// shows it (made visible, touch on, `showAbTestTable`) instead of building a new home screen.
// No screen of the game builds one; the hooks stay for a panel that may come.
constexpr int kPostGamePanel = 99;
constexpr int kMore = 555;  // the settings screen, next to the screen it was opened from

// Inside the screens.
constexpr int kCaption = 108;         // a caption on its tile or row
constexpr int kLevelList = 116;       // a level list on its home tile
constexpr int kBadge = 100;           // a red badge dot on a caption
constexpr int kListBackground = 98;   // a level list's own background, and each row's
constexpr int kPromotionMenu = 1357;  // the menu of the cross-promotion icon on the home screen
constexpr int kNotesLabel = 88;       // the notes label of the post-game panel
constexpr int kResultButtons = 111;   // the result screen's row of Share, Exit and Again
constexpr int kResultPromotion = 1234;  // the menu of the result screen's promotion image
constexpr int kPlayOnContent = 0;     // the content node of the continue screen's Play On button

// Popups (PopupLayer::show), one tag per question so that none is asked twice.
constexpr int kSocialPopup = 102;  // the home screen's "Like us" question
constexpr int kRatePopup = 114;    // the result screen's first rating question
}  // namespace ScreenTag

namespace ScreenZ {
constexpr int kHome = 3;
constexpr int kSharePanel = 2;
constexpr int kMore = 100;
constexpr int kOwnPromotion = 999;      // the own promotion's full-screen ad (ZAdsInterstitialLayer)
constexpr int kSequelPromotion = 9999;  // the sequel promotion's popup (NewAdLayer)
constexpr int kPopup = INT_MAX - 1;  // above everything: popups, the award layer, full-screen ads
constexpr int kFlash = INT_MAX;      // the camera flash of a shared screenshot, over the popups too
constexpr int kLoading = INT_MAX;    // the loading overlay, over the popups too
}  // namespace ScreenZ

namespace TouchPriority {
constexpr int kPopup = INT_MIN + 1;  // before every other delegate
constexpr int kResultPromotion = INT_MIN + 1;  // the result screen's promotion image
constexpr int kContinueButtons = INT_MIN + 2;  // End Game and Play On, before their own screen
constexpr int kContinueScreen = INT_MIN + 3;   // the continue offer: modal, claims every touch
// The promotions' full-screen views (the sequel's popup, the own promotion's ad), then the
// loading overlay: before the menus under them.
constexpr int kPromotion = -130;
constexpr int kLoading = -129;
constexpr int kMenu = -128;          // menus, buttons and lists
constexpr int kSharePanel = kMenu;   // the share panel, modal, with its own menu inside
constexpr int kTileGuide = -125;     // the tutorial veil: after the boost offers' buttons, before the board
constexpr int kScreen = 0;           // a screen's own touches (a layer's default): after its menus
}  // namespace TouchPriority
