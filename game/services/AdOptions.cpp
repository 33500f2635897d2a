/*
 * Builds the titled screen, autoreleased; a failed init releases it at once.
 */
#include "game/services/AdOptions.h"

AdOptions* AdOptions::create() {
    auto* screen = new AdOptions();
    if (!screen->initWithTitle("Ad Options")) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}
