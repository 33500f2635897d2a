/*
 * Opens the four FFmpeg libraries and fills one table of function pointers from them, all inside a
 * single call_once. A failure also completes that call, so it is not retried: later calls return
 * null with the stored error text.
 */
#include "platform/linux/KTFFmpeg.h"

#include <atomic>
#include <mutex>

#include "platform/KTSharedLibrary.h"

namespace kite {

namespace {

// With major 59, avutil gives "libavutil.so.59".
#define KT_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)

struct Library {
    const char* soname;
    void* handle = nullptr;
};

// In load order: each one's dependencies among them come first.
Library s_avutil{KT_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)};
Library s_swresample{KT_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR)};
Library s_avcodec{KT_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)};
Library s_avformat{KT_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};

KTFFmpeg s_functions;
std::string s_error;
std::atomic<bool> s_loaded{false};
std::once_flag s_once;

bool load() {
    for (Library* library : {&s_avutil, &s_swresample, &s_avcodec, &s_avformat}) {
        std::string reason;
        library->handle = openSharedLibrary(library->soname, &reason);
        if (!library->handle) {
            s_error = "cannot load FFmpeg: " + (reason.empty() ? std::string(library->soname) : reason);
            return false;
        }
    }
// For (avutil, av_dict_set) this looks up "av_dict_set" in s_avutil.handle and fills
// s_functions.av_dict_set. A missing name leaves the table partly filled, but s_loaded stays
// false, so loadFFmpeg does not hand it out.
#define KT_FFMPEG_RESOLVE(library, name)                                                          \
    if (!resolveSharedFunction(s_##library.handle, #name, s_functions.name)) {                    \
        s_error = std::string("FFmpeg lacks ") + #name + " in " + s_##library.soname;             \
        return false;                                                                             \
    }
    KT_FFMPEG_FUNCTIONS(KT_FFMPEG_RESOLVE)
#undef KT_FFMPEG_RESOLVE
    return true;
}

}  // namespace

const KTFFmpeg* loadFFmpeg(std::string* error) {
    std::call_once(s_once, [] { s_loaded.store(load(), std::memory_order_release); });
    if (s_loaded.load(std::memory_order_acquire)) return &s_functions;
    if (error) *error = s_error;
    return nullptr;
}

// Skips call_once, so the acquire load is what makes the filled table visible to a thread that
// sees true.
bool isFFmpegLoaded() { return s_loaded.load(std::memory_order_acquire); }

}  // namespace kite
