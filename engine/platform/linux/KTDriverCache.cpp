#include "platform/linux/KTDriverCache.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <strings.h>

#include "base/KTLog.h"
#include "platform/linux/KTDriverVariable.h"

namespace kite {

namespace {
constexpr const char* kCacheFolderName = "mesa_shader_cache";

// The variables with which a user turns the driver's cache on or off: the current one and the
// name older drivers read.
constexpr const char* kDisableVariables[] = {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"};

// The variable the guard sets, while it is set.
KTDriverVariable g_disabled(kDisableVariables[0]);

const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] != '\0' ? value : nullptr;
}
}  // namespace

std::vector<std::string> driverShaderCacheFolders() {
    for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
        if (const char* base = nonEmptyVariable(name)) return {std::string(base) + "/" + kCacheFolderName};
    }
    // No folder named: under the home's .cache, which the driver may take from the account
    // rather than from HOME.
    std::vector<std::string> folders;
    if (const char* home = nonEmptyVariable("HOME")) folders.push_back(std::string(home) + "/.cache/" + kCacheFolderName);
    if (const passwd* entry = getpwuid(getuid())) {
        if (entry->pw_dir && entry->pw_dir[0] != '\0') {
            const std::string folder = std::string(entry->pw_dir) + "/.cache/" + kCacheFolderName;
            if (folders.empty() || folders.front() != folder) folders.push_back(folder);
        }
    }
    return folders;
}

bool freeBytesForFolder(const std::string& folder, unsigned long long* bytes) {
    std::string path = folder;
    for (;;) {
        struct statvfs info;
        if (statvfs(path.empty() ? "." : path.c_str(), &info) == 0) {
            *bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
            return true;
        }
        // Not made yet: the driver would make it on the file system of the nearest folder that is.
        if ((errno != ENOENT && errno != ENOTDIR) || path.empty() || path == "/") return false;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    }
}

KTDriverSwitch driverSwitch(const char* value) {
    if (!value) return KTDriverSwitch::kUndecided;
    for (const char* yes : {"1", "y", "yes", "t", "true"}) {
        if (strcasecmp(value, yes) == 0) return KTDriverSwitch::kYes;
    }
    for (const char* no : {"0", "n", "no", "f", "false"}) {
        if (strcasecmp(value, no) == 0) return KTDriverSwitch::kNo;
    }
    return KTDriverSwitch::kUndecided;
}

bool guardDriverShaderCache(KTFreeSpaceProbe freeBytes, bool cacheFolderRefused) {
    // The driver reads the older name only when the current one is not there at all.
    const char* name = kDisableVariables[0];
    if (!std::getenv(name) && std::getenv(kDisableVariables[1])) name = kDisableVariables[1];
    const char* value = std::getenv(name);
    const KTDriverSwitch disable = driverSwitch(value);
    if (disable == KTDriverSwitch::kYes) return false;  // off already, as the user chose
    // A cache asked for on a file system without room cannot be had: the other outcome is SIGBUS
    // in the first compile. A value that decides nothing leaves the driver's default, on.
    std::string wish;
    if (disable == KTDriverSwitch::kNo) {
        wish = std::string(" (") + name + "='" + value + "' asks for it)";
    } else if (value && value[0] != '\0') {
        wish = std::string(" (") + name + "='" + value + "' decides nothing for it)";
    }
    // Where the game keeps nothing (a home that is not the running user's, as under sudo -E; a
    // cache folder others may write in), the driver keeps nothing either, unless the user named
    // its folder or asked for the cache.
    if (cacheFolderRefused && disable != KTDriverSwitch::kNo && !nonEmptyVariable("MESA_SHADER_CACHE_DIR") &&
        !nonEmptyVariable("MESA_GLSL_CACHE_DIR")) {
        g_disabled.set("true");
        engineLog("platform: the GL driver's shader cache is off for this run: the game's cache folder is not used%s",
                  wish.c_str());
        return true;
    }
    for (const std::string& folder : driverShaderCacheFolders()) {
        unsigned long long room = 0;
        if (!freeBytes(folder, &room) || room >= kDriverShaderCacheMinFreeBytes) continue;
        g_disabled.set("true");
        engineLog("platform: the GL driver's shader cache '%s' has %llu KiB free, less than the %llu KiB it needs%s; "
                  "it is off for this run",
                  folder.c_str(), room / 1024, kDriverShaderCacheMinFreeBytes / 1024, wish.c_str());
        return true;
    }
    if (disable == KTDriverSwitch::kUndecided && !wish.empty()) {
        engineLog("platform: the GL driver's shader cache is on%s", wish.c_str());
    }
    return false;
}

void endDriverShaderCacheGuard() { g_disabled.restore(); }

}  // namespace kite
