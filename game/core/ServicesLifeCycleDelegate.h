#pragma once
// ServicesLifeCycleDelegate: the platform services' part of the application's life cycle, as the
// service locator (Sharer) runs it: the late start-up's online part, background and foreground,
// and the locator's end. Every call does nothing until one is installed.

#include "game/core/InstalledHook.h"

namespace kite {
class KTObject;
}  // namespace kite

class ServicesLifeCycleDelegate : public InstalledHook<ServicesLifeCycleDelegate> {
public:
    virtual ~ServicesLifeCycleDelegate() = default;

    // The late start-up's online part: starts the analytics kit (with its periodic ticker when
    // `ticker` is null), requests the daily ad settings and signs in when the player data asks
    // for it. Returns a new ticker (autoreleased; the locator keeps a reference), else null.
    virtual kite::KTObject* startServices(kite::KTObject* /*ticker*/) { return nullptr; }
    // The application goes to the background, or comes back.
    virtual void enterBackground() {}
    virtual void enterForeground() {}
    // The locator has gone with its services.
    virtual void locatorPurged() {}
};
