#pragma once
// FrameScreen: a sub-screen that is only the frame: its title and the back button, which
// slides it out again.

#include "game/screens/SubScreen.h"

class FrameScreen : public SubScreen {
public:
    // Autoreleased; null when the frame cannot be built.
    static FrameScreen* create(const char* titleKey);

protected:
    FrameScreen() = default;
    bool initWithTitle(const char* titleKey);
    // Ignored during the slide-in; the button is disabled so that a second tap does nothing.
    void onBack(kite::KTObject* sender);
};
