// SDL's sound drivers by the names a player gives them in SDL_AUDIODRIVER: every name and alias
// the installed SDL takes, in any case, stands for the driver SDL starts on it; names it does not
// take stand for none; a list is read as SDL reads it, and unset gives SDL's own order.

#include "platform/linux/KTSoundDrivers.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/audio/SoundTestSupport.h"
#include "support/FileTestFolder.h"

using namespace kite;

namespace {

class SoundDriversTest : public test::FileTestFolder {
protected:
    void SetUp() override {
        test::FileTestFolder::SetUp();
        // SDL's drivers, started here, meet no sound server or device of the machine's.
        setVariable("PULSE_SERVER", "unix:" + path("no-server"));
        setVariable("PIPEWIRE_REMOTE", path("no-pipewire"));
        setVariable("XDG_RUNTIME_DIR", path("run"));
        setVariable("ALSA_CONFIG_PATH", writeFile("alsa.conf", "pcm.!default { type null }\n"));
        setVariable("SDL_DISKAUDIOFILE", path("disk.raw"));
    }

    // What SDL makes of `drivers` (null: SDL_AUDIODRIVER unset): the driver it starts on; "?"
    // when it knows a name given but none started here (no server, no library); empty when it
    // takes none of the names (it says the driver is not available). In a child process, as
    // SDL's PulseAudio driver uses the PulseAudio client library.
    static std::string sdlStarts(const char* drivers) {
        return test::inChild([drivers]() -> std::string {
            if (SDL_AudioInit(drivers) == 0) {
                const char* current = SDL_GetCurrentAudioDriver();
                return current ? current : "";
            }
            return std::string(SDL_GetError()).find("not available") != std::string::npos ? "" : "?";
        });
    }

    static std::vector<std::string> sdlDrivers() {
        std::vector<std::string> drivers;
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) drivers.push_back(SDL_GetAudioDriver(i));
        return drivers;
    }
};

// Each name against the installed SDL: the driver the game takes it for is the one SDL starts on
// it (or, where that one cannot start here, SDL at least knows the name).
TEST_F(SoundDriversTest, EveryNameSDLTakesStandsForItsDriver) {
    struct Name {
        const char* name;
        const char* driver;  // empty: none
    };
    std::vector<Name> names = {
        {"pulseaudio", "pulseaudio"}, {"PulseAudio", "pulseaudio"}, {"PULSEAUDIO", "pulseaudio"},
        {"pulse", "pulseaudio"},      {"Pulse", "pulseaudio"},      {"PULSE", "pulseaudio"},
        {"alsa", "alsa"},             {"ALSA", "alsa"},             {"sndio", "sndio"},
        {"pipewire", "pipewire"},     {"PipeWire", "pipewire"},     {"dsp", "dsp"},
        {"disk", "disk"},             {"Disk", "disk"},             {"dummy", "dummy"},
        {"DUMMY", "dummy"},
        // Not names of a driver: a part, a space around it, names of none here.
        {"puls", ""},                 {"pulse ", ""},               {" alsa", ""},
        {"pulse_audio", ""},          {"oss", ""},                  {"none", ""},
        {"no-such-driver", ""},
    };
    const std::vector<std::string> drivers = sdlDrivers();
    // Every driver this SDL has, by its name as SDL gives it and in capitals.
    std::vector<std::string> own;
    for (const std::string& driver : drivers) {
        std::string capitals = driver;
        std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        own.push_back(driver);
        own.push_back(capitals);
    }
    for (size_t i = 0; i < own.size(); ++i) names.push_back({own[i].c_str(), drivers[i / 2].c_str()});

    for (const Name& name : names) {
        SCOPED_TRACE(std::string("'") + name.name + "'");
        // A driver this SDL was built without stands for none.
        const bool here = std::find(drivers.begin(), drivers.end(), name.driver) != drivers.end();
        const std::string expected = here ? name.driver : "";
        EXPECT_EQ(sdlSoundDriverNamed(name.name), expected);
        const std::string started = sdlStarts(name.name);
        if (expected.empty()) {
            EXPECT_EQ(started, "");
        } else {
            EXPECT_TRUE(started == expected || started == "?") << "SDL started " << started;
        }
    }
    EXPECT_EQ(sdlSoundDriverNamed(""), "");
}

// Lists as SDL reads them: split at commas, empty and unknown entries passed over, each driver
// once; SDL starts on one of them, or on none when the list has none.
TEST_F(SoundDriversTest, AListIsTakenInItsOrderAsSDLReadsIt) {
    struct List {
        const char* variable;
        std::vector<std::string> order;
    };
    const List lists[] = {
        {"pulse,alsa", {"pulseaudio", "alsa"}},
        {"ALSA,PULSE", {"alsa", "pulseaudio"}},
        {"nope,DUMMY", {"dummy"}},
        {",disk,,dummy,", {"disk", "dummy"}},
        {"pulse ,dummy", {"dummy"}},
        {"dummy,Dummy", {"dummy"}},
        {"pulse,pulseaudio,disk", {"pulseaudio", "disk"}},
        {",", {}},
        {"nope,none", {}},
    };
    const std::vector<std::string> drivers = sdlDrivers();
    for (const List& list : lists) {
        SCOPED_TRACE(list.variable);
        std::vector<std::string> expected;
        for (const std::string& driver : list.order) {
            if (std::find(drivers.begin(), drivers.end(), driver) != drivers.end()) expected.push_back(driver);
        }
        const std::vector<std::string> order = sdlSoundDriverOrder(list.variable);
        EXPECT_EQ(order, expected);
        const std::string started = sdlStarts(list.variable);
        if (order.empty()) {
            EXPECT_EQ(started, "");
        } else {
            EXPECT_NE(std::find(order.begin(), order.end(), started), order.end()) << "SDL started " << started;
        }
    }
}

// Unset or empty: SDL's own order, without the drivers SDL takes only when named (one writes a
// file in the working folder, the other plays into nothing); SDL starts on one of them.
TEST_F(SoundDriversTest, UnsetTheOrderIsSDLsOwn) {
    setVariable("SDL_AUDIODRIVER", "");  // as SDL takes it: unset
    std::vector<std::string> expected;
    for (const std::string& driver : sdlDrivers()) {
        if (driver != "disk" && driver != "dummy") expected.push_back(driver);
    }
    EXPECT_EQ(sdlSoundDriverOrder(nullptr), expected);
    EXPECT_EQ(sdlSoundDriverOrder(""), expected);
    const std::string started = sdlStarts(nullptr);
    EXPECT_NE(std::find(expected.begin(), expected.end(), started), expected.end()) << "SDL started " << started;
}

}  // namespace
