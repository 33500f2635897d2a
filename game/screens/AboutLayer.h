#pragma once
// AboutLayer: the "About" screen of the settings; for now the sub-screen frame with its title and Back.

#include "game/screens/FrameScreen.h"

class AboutLayer : public FrameScreen {
public:
    static AboutLayer* create();

private:
    AboutLayer() = default;
};
