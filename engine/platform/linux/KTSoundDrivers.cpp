#include "platform/linux/KTSoundDrivers.h"

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kite {

namespace {

// What differs from a plain driver of SDL's: another name SDL takes for it, whether SDL leaves it
// out of its own order, how it meets a PulseAudio server. Tried on SDL 2.26: "pulse" is the only
// other name it takes; "disk" (which writes a file) and "dummy" are used only when named.
struct DriverFacts {
    const char* name;
    const char* alias;
    bool onlyWhenNamed;
    KTSoundDriverPulse pulse;
};

constexpr DriverFacts kDrivers[] = {
    {"pulseaudio", "pulse", false, KTSoundDriverPulse::Direct},
    {"alsa", nullptr, false, KTSoundDriverPulse::Through},
    {"disk", nullptr, true, KTSoundDriverPulse::None},
    {"dummy", nullptr, true, KTSoundDriverPulse::None},
};

const DriverFacts* factsOf(const std::string& driver) {
    for (const DriverFacts& facts : kDrivers) {
        if (driver == facts.name) return &facts;
    }
    return nullptr;
}

}  // namespace

std::string sdlSoundDriverNamed(const std::string& name) {
    if (name.empty()) return std::string();
    std::string wanted = name;
    for (const DriverFacts& facts : kDrivers) {
        if (facts.alias && SDL_strcasecmp(name.c_str(), facts.alias) == 0) wanted = facts.name;
    }
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* driver = SDL_GetAudioDriver(i);
        if (driver && SDL_strcasecmp(wanted.c_str(), driver) == 0) return driver;
    }
    return std::string();
}

std::vector<std::string> sdlSoundDriverOrder(const char* variable) {
    std::vector<std::string> order;
    if (!variable || !*variable) {
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
            const char* driver = SDL_GetAudioDriver(i);
            if (!driver) continue;
            const DriverFacts* facts = factsOf(driver);
            if (!facts || !facts->onlyWhenNamed) order.push_back(driver);
        }
        return order;
    }
    const std::string list(variable);
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string driver = sdlSoundDriverNamed(list.substr(begin, end - begin));
        if (!driver.empty() && std::find(order.begin(), order.end(), driver) == order.end()) order.push_back(driver);
        begin = end + 1;
    }
    return order;
}

bool pulseRefusesRuntimeFolder() {
    const char* server = std::getenv("PULSE_SERVER");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return !(server && *server) && !std::getenv("PULSE_RUNTIME_PATH") && runtime && *runtime &&
           ::stat(runtime, &info) == 0 && info.st_uid != getuid();
}

std::vector<std::string> sdlSoundDriverServerSockets(const std::string& driver) {
    if (driver == "sndio") {
        // sndio's library looks for its server there (unit 0, the running user's first), and then
        // opens the first card itself, writing a line on stderr when there is none.
        return {"/tmp/sndio-" + std::to_string(getuid()) + "/sock0", "/tmp/sndio/sock0"};
    }
    // Past a runtime folder it refuses, PulseAudio's client library looks for the system-wide
    // server (where no server is named to it in its settings or the display's).
    if (sdlSoundDriverPulse(driver) != KTSoundDriverPulse::None && pulseRefusesRuntimeFolder()) {
        return {"/var/run/pulse/native"};
    }
    return {};
}

KTSoundDriverPulse sdlSoundDriverPulse(const std::string& driver) {
    const DriverFacts* facts = factsOf(driver);
    return facts ? facts->pulse : KTSoundDriverPulse::None;
}

}  // namespace kite
