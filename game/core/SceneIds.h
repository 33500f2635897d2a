#pragma once
// The tags and z orders of the running scene's children that the game layer places or looks up
// itself: the game layer, the continue offer on it and the result screen over it, and a notice
// that nobody looks up again. The screens' own tags, z orders and touch priorities add to these
// namespaces in game/ui/ScreenIds.h.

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
