#include "platform/linux/KTLibraryHome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/KTLog.h"

namespace kite {

namespace {
// The length of PulseAudio's cookie: the library reads this much, and makes anew a file that
// holds less.
constexpr off_t kPulseCookieBytes = 256;
constexpr char kZeroCookie[] = "/dev/zero";

const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] != '\0' ? value : nullptr;
}

// A file the library reads a whole cookie from, and so leaves as it is.
bool wholeCookieAt(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kPulseCookieBytes &&
           access(path.c_str(), R_OK) == 0;
}

// The home's cookies, where the library looks and in its order.
bool homeHasWholeCookie() {
    const char* home = nonEmptyVariable("HOME");
    const char* config = nonEmptyVariable("XDG_CONFIG_HOME");
    if (config && wholeCookieAt(std::string(config) + "/pulse/cookie")) return true;
    if (!home) return false;
    if (!config && wholeCookieAt(std::string(home) + "/.config/pulse/cookie")) return true;
    return wholeCookieAt(std::string(home) + "/.pulse-cookie");
}

// The library opens the cookie for reading and writing, and reads it whole: /dev/zero must be
// the device that gives zeros (not a file that a missing device node would leave in its place).
bool zeroCookieReads() {
    const int fd = open(kZeroCookie, O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char bytes[kPulseCookieBytes] = {1};
    const bool zeros = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                       read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && bytes[0] == 0;
    close(fd);
    return zeros;
}
}  // namespace

bool keepLibraryFilesOutOfHome(bool homeRefused) {
    if (!homeRefused || std::getenv("PULSE_COOKIE") || homeHasWholeCookie()) return false;
    if (!zeroCookieReads()) {
        engineLog("platform: %s cannot be read; the sound server's client library may make its cookie in the home",
                  kZeroCookie);
        return false;
    }
    setenv("PULSE_COOKIE", kZeroCookie, 1);
    engineLog("platform: the sound server's cookie is read from %s (programs the game starts too): the home is not used",
              kZeroCookie);
    return true;
}

}  // namespace kite
