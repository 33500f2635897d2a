#pragma once
// Small helpers shared by every engine folder: debug assertions and release helpers.

#include <cstdio>
#include <cstdlib>

#include "base/KTLog.h"

// Debug-only check: reports what failed and where on stderr, then aborts. Compiled out of release builds.
#ifdef KITE_DEBUG
#define KT_ASSERT(cond, msg)                                                                    \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "Kite: assertion failed: %s (%s) at %s:%d\n", msg, #cond, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)
#else
#define KT_ASSERT(cond, msg) ((void)0)
#endif

#define KT_SAFE_RELEASE(p)     \
    do {                       \
        if (p) (p)->release(); \
    } while (0)
#define KT_SAFE_RELEASE_NULL(p) \
    do {                        \
        if (p) {                \
            (p)->release();     \
            (p) = nullptr;      \
        }                       \
    } while (0)
#define KT_SAFE_RETAIN(p)     \
    do {                      \
        if (p) (p)->retain(); \
    } while (0)
#define KT_SAFE_DELETE(p) \
    do {                  \
        delete (p);       \
        (p) = nullptr;    \
    } while (0)

// Standard two-phase creator: new, init, autorelease; null when init fails.
#define KT_CREATE_FUNC(Type)            \
    static Type* create() {             \
        Type* obj = new Type();         \
        if (obj->init()) {              \
            obj->autorelease();         \
            return obj;                 \
        }                               \
        delete obj;                     \
        return nullptr;                 \
    }
