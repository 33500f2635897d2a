#pragma once
// LanguageLayer: the "Language" screen of the settings; for now the sub-screen frame with its title and Back.

#include "game/screens/FrameScreen.h"

class LanguageLayer : public FrameScreen {
public:
    static LanguageLayer* create();

private:
    LanguageLayer() = default;
};
