/*
 * Opens libcurl at run time and fills one shared function table on the first loadCurl call, whose
 * outcome, failure included, answers every later call.
 */
#include "ZCurl.h"

#include <mutex>

#include "platform/KTSharedLibrary.h"

namespace kite::extension {

namespace {

// libcurl's soname has stayed at 4 through all of its 7.x and 8.x releases.
constexpr const char* kSoname = "libcurl.so.4";

ZCurl s_functions;
std::string s_error;
bool s_loaded = false;
std::once_flag s_once;

bool load() {
    std::string reason;
    void* handle = openSharedLibrary(kSoname, &reason);
    if (!handle) {
        s_error = "cannot load libcurl: " + (reason.empty() ? std::string(kSoname) : reason);
        return false;
    }
// For easy_init this looks up "curl_easy_init" and fills s_functions.easy_init.
#define KT_CURL_RESOLVE(name)                                                                     \
    if (!resolveSharedFunction(handle, "curl_" #name, s_functions.name)) {                        \
        s_error = std::string("libcurl lacks curl_") + #name;                                    \
        return false;                                                                             \
    }
    // A missing function returns early; s_loaded stays false, so the half-filled table is never
    // handed out.
    KT_CURL_FUNCTIONS(KT_CURL_RESOLVE)
#undef KT_CURL_RESOLVE
    return true;
}

}  // namespace

const ZCurl* loadCurl(std::string* error) {
    // Threads arriving mid-load wait here, so the statics need no lock afterwards.
    std::call_once(s_once, [] { s_loaded = load(); });
    if (s_loaded) return &s_functions;
    if (error) *error = s_error;
    return nullptr;
}

}  // namespace kite::extension
