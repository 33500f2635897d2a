#include "game/screens/AboutLayer.h"

AboutLayer* AboutLayer::create() {
    auto* screen = new AboutLayer();
    if (!screen->initWithTitle("About")) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}
