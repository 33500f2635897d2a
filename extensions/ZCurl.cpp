#include "ZCurl.h"

#include <dlfcn.h>

#include <mutex>

namespace kite::extension {

namespace {

// libcurl's soname has stayed at 4 through all of its 7.x and 8.x releases.
constexpr const char* kSoname = "libcurl.so.4";

ZCurl s_functions;
std::string s_error;
bool s_loaded = false;
std::once_flag s_once;

bool load() {
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        s_error = std::string("cannot load libcurl: ") + (reason ? reason : kSoname);
        return false;
    }
#define KT_CURL_RESOLVE(name)                                                                     \
    s_functions.name = reinterpret_cast<decltype(&::curl_##name)>(dlsym(handle, "curl_" #name));  \
    if (!s_functions.name) {                                                                      \
        s_error = std::string("libcurl lacks curl_") + #name;                                    \
        return false;                                                                             \
    }
    KT_CURL_FUNCTIONS(KT_CURL_RESOLVE)
#undef KT_CURL_RESOLVE
    return true;
}

}  // namespace

const ZCurl* loadCurl(std::string* error) {
    std::call_once(s_once, [] { s_loaded = load(); });
    if (s_loaded) return &s_functions;
    if (error) *error = s_error;
    return nullptr;
}

}  // namespace kite::extension
