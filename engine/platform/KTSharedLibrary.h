#pragma once
// Opening a shared library at run time and finding its functions, for the libraries the engine
// and its extensions load on first use (FFmpeg, the image codecs, FreeType/HarfBuzz/fontconfig,
// libcurl). Each caller keeps its own list of functions, its own once-only state and its own
// messages.

#include <string>

namespace kite {

// Loads `soname` for the life of the program: resolved at once (RTLD_NOW), its symbols kept out
// of the global scope (RTLD_LOCAL) and never unloaded (RTLD_NODELETE). The handle, or null with
// `reason` set to the dynamic loader's explanation (which names the library; empty if it gave
// none).
void* openSharedLibrary(const char* soname, std::string* reason);

// The address of `name` in `library`, or null when the library lacks it.
void* sharedLibrarySymbol(void* library, const char* name);

// Sets `function` to `name` in `library`, typed as the function it names; false, leaving it
// null, when the library lacks it.
template <typename Function>
[[nodiscard]] bool resolveSharedFunction(void* library, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(sharedLibrarySymbol(library, name));
    return function != nullptr;
}

}  // namespace kite
