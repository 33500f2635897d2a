#pragma once
// Every tag, z order and touch priority the screens and the game layer agree on, in one place.

#include <climits>

namespace ScreenTag {
// Children of the running scene.
constexpr int kGameLayer = 899;  // the game layer
constexpr int kResult = 835;     // the continue offer (on the game layer) or the result screen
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

// Popups (PopupLayer::show), one tag per question so that none is asked twice.
constexpr int kSocialPopup = 102;  // the home screen's "Like us" question
constexpr int kNoticePopup = -1;   // a plain notice nobody looks up
}  // namespace ScreenTag

namespace ScreenZ {
constexpr int kGameLayer = 0;
constexpr int kResultScreen = 2;  // the result screen over the game (the continue offer is z 10 in the game)
constexpr int kHome = 3;
constexpr int kMore = 100;
constexpr int kPopup = INT_MAX - 1;  // above everything
}  // namespace ScreenZ

namespace TouchPriority {
constexpr int kPopup = INT_MIN + 1;  // before every other delegate
constexpr int kMenu = -128;          // menus, buttons and lists
constexpr int kGame = 0;             // the game layer's board
}  // namespace TouchPriority
