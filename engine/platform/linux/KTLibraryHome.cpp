#include "platform/linux/KTLibraryHome.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/KTLog.h"

namespace kite {

namespace {
// The length of PulseAudio's cookie: a file of another length is made anew.
constexpr off_t kPulseCookieBytes = 256;

const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] != '\0' ? value : nullptr;
}
}  // namespace

bool keepLibraryFilesOutOfHome(bool homeRefused) {
    if (!homeRefused || std::getenv("PULSE_COOKIE")) return false;
    // A cookie there already is read, not made: a server of the home's user may want it.
    const char* home = nonEmptyVariable("HOME");
    if (home && access((std::string(home) + "/.config/pulse/cookie").c_str(), R_OK) == 0) return false;
    const int fd = memfd_create("sound server cookie", MFD_CLOEXEC);
    // By the game's process id, not "self": a program the game starts inherits the variable, and
    // the same descriptor number there is a file of its own, which the library would write a
    // cookie into.
    const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    struct stat info {};
    if (fd < 0 || ftruncate(fd, kPulseCookieBytes) != 0 || stat(path.c_str(), &info) != 0) {
        if (fd >= 0) close(fd);
        engineLog("platform: no cookie in memory for the sound server; its client library may make one in the home");
        return false;
    }
    setenv("PULSE_COOKIE", path.c_str(), 1);
    engineLog("platform: the sound server's cookie is kept in memory for this run: the home is not used");
    return true;
}

}  // namespace kite
