/*
 * Resolves an image codec's functions from its shared library at run time, on first use.
 * loadImageCodec runs load under the codec's once flag, and load fills that codec's members of the
 * one function table all codecs share. The outcome, success or an error text, stays in the codec's
 * CodecLibrary entry for later calls.
 */
#include "platform/linux/KTImageCodecs.h"

#include <atomic>
#include <mutex>

#include "platform/KTSharedLibrary.h"

namespace kite {

namespace {

struct CodecLibrary {
    explicit CodecLibrary(const char* name) : soname(name) {}
    const char* soname;
    std::once_flag once;
    std::atomic<bool> loaded{false};
    std::string error;
};

// The sonames come from the libraries the build found (cmake/KiteDependencies.cmake).
CodecLibrary s_libraries[] = {CodecLibrary(KT_JPEG_SONAME), CodecLibrary(KT_TIFF_SONAME), CodecLibrary(KT_WEBP_SONAME)};
KTImageCodecs s_codecFunctions;

// The enum value is the index, so s_libraries must keep KTImageCodec's order: WebP is 2, the third
// entry.
CodecLibrary& libraryOf(KTImageCodec codec) { return s_libraries[static_cast<int>(codec)]; }

bool load(KTImageCodec codec) {
    CodecLibrary& library = libraryOf(codec);
    std::string reason;
    void* handle = openSharedLibrary(library.soname, &reason);
    if (!handle) {
        library.error =
            std::string("cannot load ") + library.soname + ": " + (reason.empty() ? "unknown reason" : reason);
        return false;
    }
// Stops at the first missing function; pointers resolved before it stay set.
#define KT_IMAGE_CODEC_RESOLVE(name)                                                          \
    if (!resolveSharedFunction(handle, #name, s_codecFunctions.name)) {                            \
        library.error = std::string(library.soname) + " lacks " + #name;                      \
        return false;                                                                         \
    }
    switch (codec) {
        case KTImageCodec::Jpeg: KT_JPEG_FUNCTIONS(KT_IMAGE_CODEC_RESOLVE) break;
        case KTImageCodec::Tiff: KT_TIFF_FUNCTIONS(KT_IMAGE_CODEC_RESOLVE) break;
        case KTImageCodec::WebP: KT_WEBP_FUNCTIONS(KT_IMAGE_CODEC_RESOLVE) break;
    }
#undef KT_IMAGE_CODEC_RESOLVE
    return true;
}

}  // namespace

const KTImageCodecs* loadImageCodec(KTImageCodec codec, std::string* error) {
    CodecLibrary& library = libraryOf(codec);
    // A load that returns false uses up the flag too, so it is not tried again.
    std::call_once(library.once, [&] { library.loaded.store(load(codec), std::memory_order_release); });
    if (library.loaded.load(std::memory_order_acquire)) return &s_codecFunctions;
    if (error) *error = library.error;
    return nullptr;
}

// Bypasses call_once, so the acquire here pairs with the release store: a thread that sees true
// also sees the resolved pointers.
bool isImageCodecLoaded(KTImageCodec codec) { return libraryOf(codec).loaded.load(std::memory_order_acquire); }

}  // namespace kite
