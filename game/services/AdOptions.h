#pragma once
// AdOptions: the ad options screen opened from the settings screen. Without an ad network in
// this build it is the sub-screen frame alone: the title "Ad Options" and Back.

#include "game/screens/FrameScreen.h"

class AdOptions : public FrameScreen {
public:
    // Autoreleased; null when the frame cannot be built.
    static AdOptions* create();

private:
    AdOptions() = default;
};
