#include "game/screens/ProfileLayer.h"

ProfileLayer* ProfileLayer::create() {
    auto* screen = new ProfileLayer();
    if (!screen->initWithTitle("Profile")) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}
