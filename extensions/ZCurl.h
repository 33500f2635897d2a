#pragma once
// libcurl's functions for ZHttpRequest, loaded with the first request instead of when the
// program starts: libcurl brings some twenty-five more shared libraries (TLS, Kerberos, LDAP,
// SSH, IDN) whose loading, relocation and start-up code would otherwise run before main, for
// nothing the first frame needs. The library is loaded once and never unloaded.

#include <curl/curl.h>

#include <string>

namespace kite::extension {

// The names are libcurl's own (`easy_init` is curl_easy_init). curl_easy_setopt and
// curl_easy_getinfo take their value through "...": ZHttpRequest passes it through typed
// wrappers that admit only what libcurl reads there.
#define KT_CURL_FUNCTIONS(X) \
    X(global_init)           \
    X(global_cleanup)        \
    X(easy_init)             \
    X(easy_cleanup)          \
    X(easy_reset)            \
    X(easy_setopt)           \
    X(easy_getinfo)          \
    X(easy_perform)          \
    X(easy_strerror)         \
    X(easy_escape)           \
    X(free)                  \
    X(slist_append)          \
    X(slist_free_all)

struct ZCurl {
#define KT_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    KT_CURL_FUNCTIONS(KT_CURL_MEMBER)
#undef KT_CURL_MEMBER
};

// The functions, loading the library on the first call (thread-safe). Null when the library or
// a function is missing; `error` then says which (every call gives the same answer).
const ZCurl* loadCurl(std::string* error);

}  // namespace kite::extension
