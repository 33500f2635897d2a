// Links go to xdg-open through SDL, which starts it without a shell and does not wait for it.

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/KTLog.h"
#include "platform/KTDesktop.h"

namespace kite {

namespace {
// SDL reports success even when xdg-open cannot start (it does not wait for it): look first.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}
}  // namespace

bool platformOpenURL(const std::string& url) {
    if (!onPath("xdg-open")) {
        engineLog("desktop: no xdg-open on PATH; the link is not opened");
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        engineLog("desktop: the link could not be opened: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace kite
