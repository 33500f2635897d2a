/*
 * Thin wrappers over dlopen and dlsym; dlerror clears its message once read, so a failed open
 * fetches it a single time.
 */
#include "platform/KTSharedLibrary.h"

#include <dlfcn.h>

namespace kite {

void* openSharedLibrary(const char* soname, std::string* reason) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* text = dlerror();
        if (reason) *reason = text ? text : "";
    }
    return handle;
}

void* sharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace kite
