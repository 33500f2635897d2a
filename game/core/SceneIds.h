#pragma once
// The tags, z orders and touch priority that the game layer places, looks up or takes itself:
// the game layer, the continue offer on it and the result screen over it, a notice that nobody
// looks up again, and the board's touch priority. The screens' own tags, z orders and touch
// priorities add to these namespaces in game/ui/ScreenIds.h.

namespace ScreenTag {
constexpr int kGameLayer = 899;   // the game layer
constexpr int kResult = 835;      // the continue offer (on the game layer) or the result screen
constexpr int kNoticePopup = -1;  // a plain notice nobody looks up
}  // namespace ScreenTag

namespace ScreenZ {
constexpr int kGameLayer = 0;
constexpr int kResultScreen = 2;     // the result screen over the game
constexpr int kContinueScreen = 10;  // the continue offer, a child of the game layer
}  // namespace ScreenZ

namespace TouchPriority {
constexpr int kGame = 0;  // the game layer's board, after every screen over it
}  // namespace TouchPriority
