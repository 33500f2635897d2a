#pragma once
// ProfileLayer: the "Profile" screen of the settings; for now the sub-screen frame with its title and Back.

#include "game/screens/FrameScreen.h"

class ProfileLayer : public FrameScreen {
public:
    static ProfileLayer* create();

private:
    ProfileLayer() = default;
};
