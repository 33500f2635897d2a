/*
 * Hands out autoreleased null objects, all of which compare equal to one another.
 */
#include "game/core/KTNull.h"

using namespace kite;

KTNull* KTNull::create() {
    auto* null = new KTNull();
    null->autorelease();
    return null;
}

bool KTNull::isEqual(const KTObject* other) const { return dynamic_cast<const KTNull*>(other) != nullptr; }
