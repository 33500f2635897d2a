#pragma once
// ServiceFactoryDelegate: makes the platform services the service locator (Sharer) hands out.
// The core makes no service object itself; until a factory is installed the locator has none.

#include "game/core/InstalledHook.h"

namespace kite {
class KTObject;
}  // namespace kite

class AdSetting;
class FileGetter;
class Helper;
class HttpNetwork;
class ZAds;

// A service made for the locator: its own type for the callers and the object the locator
// keeps the one reference of (both null when nothing was made).
template <typename Service>
struct OwnedService {
    Service* service = nullptr;
    kite::KTObject* object = nullptr;
};

class ServiceFactoryDelegate : public InstalledHook<ServiceFactoryDelegate> {
public:
    virtual ~ServiceFactoryDelegate() = default;

    // Each asked for on the locator's first request of that service.
    virtual OwnedService<Helper> createHelper() { return {}; }
    virtual OwnedService<AdSetting> createAdSetting() { return {}; }
    virtual OwnedService<HttpNetwork> createHttpNetwork() { return {}; }
    virtual OwnedService<FileGetter> createFileGetter() { return {}; }
    virtual OwnedService<ZAds> createAds() { return {}; }
};
