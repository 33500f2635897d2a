#include "game/screens/LanguageLayer.h"

LanguageLayer* LanguageLayer::create() {
    auto* screen = new LanguageLayer();
    if (!screen->initWithTitle("Language")) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}
