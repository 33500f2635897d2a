/*
 * Builds a screen out of SubScreen's frame alone: create passes the title key to buildFrame with
 * onBack as handler, and onBack leaves through leaveBy.
 */
#include "game/screens/FrameScreen.h"


using namespace kite;

FrameScreen* FrameScreen::create(const char* titleKey) {
    auto* screen = new FrameScreen();
    if (!screen->initWithTitle(titleKey)) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool FrameScreen::initWithTitle(const char* titleKey) {
    return KTLayer::init() && buildFrame(titleKey, menu_selector(FrameScreen::onBack));
}

void FrameScreen::onBack(KTObject* sender) { leaveBy(sender); }
