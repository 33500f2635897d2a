#pragma once
// The character map of the director's statistics labels, drawn in code: twelve cells of
// 12 x 32 pixels in one row holding '.', '/' and the digits '0' to '9' (character codes 46
// to 57), white on transparent, drawn as seven-segment figures.

namespace kite {

class KTImage;

inline constexpr int kStatsDigitWidth = 12;
inline constexpr int kStatsDigitHeight = 32;
inline constexpr int kStatsDigitCount = 12;
inline constexpr char kStatsFirstCharacter = '.';

// A new image (the caller releases it), or null when it cannot be made.
KTImage* createStatsDigitsImage();

}  // namespace kite
