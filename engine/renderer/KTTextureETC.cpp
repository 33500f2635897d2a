#include "renderer/KTTextureETC.h"

#include "base/KTLog.h"
#include "renderer/KTTexture2D.h"

namespace kite {

bool KTTextureETC::initWithFile(const char* path) {
    engineLog("KTTextureETC: '%s' is an ETC texture, which this platform's GL cannot load", path ? path : "(none)");
    return false;
}

bool KTTexture2D::initWithETCFile(const char* path) {
    KTTextureETC* loader = new KTTextureETC();
    const bool ok = loader->initWithFile(path);
    // ETC never loads here, so there is no GL name to take over.
    loader->release();
    return ok;
}

}  // namespace kite
