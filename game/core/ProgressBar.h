#pragma once
// ProgressBar: the thin bar along the top of a game screen. Its colour runs from red through
// yellow to green as it fills, and a dark shadow just below it is exactly as long as its
// visible part. The game layer animates it through its "percentage" key.

#include "extensions/KTProgressBar.h"

namespace kite {
class KTSprite;
class KTTexture2D;
}  // namespace kite

class ProgressBar : public kite::KTProgressBar {
public:
    // Autoreleased bar of `rect` (points) of the texture, with its shadow; null when the
    // sprite cannot be initialised.
    static ProgressBar* create(kite::KTTexture2D* texture, const kite::KTRect& rect);

    // Crops bar and shadow, then colours the bar from the stored (clamped) percentage:
    // 0 red, 0.5 yellow, 1 green.
    void setPercentage(float percentage) override;

    kite::KTSprite* getShadowSprite() const { return shadowSprite; }

private:
    kite::KTSprite* shadowSprite = nullptr;  // a child
};
