#include "platform/linux/KTDriverCache.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace kite;

namespace {

// Sets and unsets variables for one test and puts every one back afterwards.
class Environment {
public:
    ~Environment() {
        for (const auto& [name, old] : m_saved) {
            if (old.first) {
                setenv(name.c_str(), old.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value) {
        if (m_saved.find(name) == m_saved.end()) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = {old != nullptr, old ? old : ""};
        }
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // None of the variables that name the driver's cache or turn it off.
    void clearDriverVariables() {
        for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME",
                                 "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
            set(name, nullptr);
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

std::string accountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// What the probe was asked and what it answers.
std::vector<std::string> g_asked;
unsigned long long g_room = 0;
bool fakeRoom(const std::string& folder, unsigned long long* bytes) {
    g_asked.push_back(folder);
    *bytes = g_room;
    return true;
}
bool noAnswer(const std::string& folder, unsigned long long*) {
    g_asked.push_back(folder);
    return false;
}

}  // namespace

TEST(DriverShaderCache, TheFolderIsTheOneTheDriverWouldUse) {
    Environment env;
    env.clearDriverVariables();
    env.set("HOME", "/home/player");
    const std::string account = accountHome() + "/.cache/mesa_shader_cache";
    const struct {
        const char* shaderDir;
        const char* glslDir;
        const char* xdgCache;
        std::vector<std::string> folders;
    } cases[] = {
        {"/games/cache", "/old", "/xdg", {"/games/cache/mesa_shader_cache"}},
        {nullptr, "/old", "/xdg", {"/old/mesa_shader_cache"}},
        {nullptr, nullptr, "/xdg", {"/xdg/mesa_shader_cache"}},
        {nullptr, nullptr, "relative", {"relative/mesa_shader_cache"}},
        // Empty counts as not set.
        {"", "", "", {"/home/player/.cache/mesa_shader_cache", account}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders.front());
        env.set("MESA_SHADER_CACHE_DIR", c.shaderDir);
        env.set("MESA_GLSL_CACHE_DIR", c.glslDir);
        env.set("XDG_CACHE_HOME", c.xdgCache);
        EXPECT_EQ(driverShaderCacheFolders(), c.folders);
    }
    // HOME the account's own: asked once.
    env.set("HOME", accountHome().c_str());
    EXPECT_EQ(driverShaderCacheFolders(), std::vector<std::string>{account});
}

// The words the driver takes as yes or no, letter case aside; anything else decides nothing.
TEST(DriverShaderCache, AYesOrNoIsReadAsTheDriverReadsIt) {
    const struct {
        const char* value;
        KTDriverSwitch read;
    } cases[] = {
        {"1", KTDriverSwitch::kYes},        {"y", KTDriverSwitch::kYes},         {"yes", KTDriverSwitch::kYes},
        {"t", KTDriverSwitch::kYes},        {"true", KTDriverSwitch::kYes},      {"TRUE", KTDriverSwitch::kYes},
        {"Yes", KTDriverSwitch::kYes},      {"0", KTDriverSwitch::kNo},          {"n", KTDriverSwitch::kNo},
        {"no", KTDriverSwitch::kNo},        {"f", KTDriverSwitch::kNo},          {"false", KTDriverSwitch::kNo},
        {"NO", KTDriverSwitch::kNo},        {"False", KTDriverSwitch::kNo},      {nullptr, KTDriverSwitch::kUndecided},
        {"", KTDriverSwitch::kUndecided},   {" ", KTDriverSwitch::kUndecided},   {"maybe", KTDriverSwitch::kUndecided},
        {"on", KTDriverSwitch::kUndecided}, {"off", KTDriverSwitch::kUndecided}, {"2", KTDriverSwitch::kUndecided},
        {" true", KTDriverSwitch::kUndecided}, {"no ", KTDriverSwitch::kUndecided},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : "unset");
        EXPECT_EQ(driverSwitch(c.value), c.read);
    }
}

TEST(DriverShaderCache, TooLittleRoomTurnsTheCacheOffUnlessTheUserTurnedItOff) {
    Environment env;
    env.clearDriverVariables();
    env.set("XDG_CACHE_HOME", "/xdg");
    const struct {
        const char* what;
        const char* userDisable;
        const char* userOldDisable;
        unsigned long long room;
        bool answers;
        bool turnedOff;
        const char* line;  // part of the one log line, null: none
    } cases[] = {
        {"full", nullptr, nullptr, 0, true, true, "KiB free"},
        {"just short", nullptr, nullptr, kDriverShaderCacheMinFreeBytes - 1, true, true, "KiB free"},
        {"enough", nullptr, nullptr, kDriverShaderCacheMinFreeBytes, true, false, nullptr},
        {"no answer", nullptr, nullptr, 0, false, false, nullptr},
        // A cache the user asked for cannot be had without room: off all the same.
        {"the user turned it on", "false", nullptr, 0, true, true, "(MESA_SHADER_CACHE_DISABLE='false' asks for it)"},
        {"the user turned it on, any case", "No", nullptr, 0, true, true, "(MESA_SHADER_CACHE_DISABLE='No' asks for it)"},
        {"the user turned it on, older name", nullptr, "0", 0, true, true, "(MESA_GLSL_CACHE_DISABLE='0' asks for it)"},
        {"the user turned it on, enough", "FALSE", nullptr, kDriverShaderCacheMinFreeBytes, true, false, nullptr},
        {"the user turned it off", "Y", nullptr, 0, true, false, nullptr},
        // Empty chooses nothing: the driver reads it as "on".
        {"empty", "", nullptr, 0, true, true, "KiB free"},
        {"empty, older name", nullptr, "", 0, true, true, "KiB free"},
        {"both empty, enough", "", "", kDriverShaderCacheMinFreeBytes, true, false, nullptr},
        // Words the driver does not read as yes or no choose nothing either.
        {"undecided", "maybe", nullptr, 0, true, true, "MESA_SHADER_CACHE_DISABLE='maybe' decides nothing"},
        {"blank", " ", nullptr, 0, true, true, "MESA_SHADER_CACHE_DISABLE=' ' decides nothing"},
        {"undecided, enough", "off", nullptr, kDriverShaderCacheMinFreeBytes, true, false,
         "cache is on (MESA_SHADER_CACHE_DISABLE='off' decides nothing"},
        {"undecided, older name", nullptr, "maybe", 0, true, true, "MESA_GLSL_CACHE_DISABLE='maybe'"},
        // The older name is read only when the current one is not there at all.
        {"empty, the older name is not read", "", "true", 0, true, true, "KiB free"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.set("MESA_SHADER_CACHE_DISABLE", c.userDisable);
        env.set("MESA_GLSL_CACHE_DISABLE", c.userOldDisable);
        g_asked.clear();
        g_room = c.room;
        testing::internal::CaptureStdout();
        EXPECT_EQ(guardDriverShaderCache(c.answers ? fakeRoom : noAnswer), c.turnedOff);
        const std::string log = testing::internal::GetCapturedStdout();
        const char* disable = std::getenv("MESA_SHADER_CACHE_DISABLE");
        if (c.turnedOff) {
            EXPECT_STREQ(disable, "true");
            EXPECT_NE(log.find("shader cache '/xdg/mesa_shader_cache' has " + std::to_string(c.room / 1024) +
                               " KiB free"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(disable ? std::string(disable) : "unset", c.userDisable ? c.userDisable : "unset");
        }
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        const char* read = c.userDisable ? c.userDisable : c.userOldDisable;
        const bool userTurnedOff = driverSwitch(read) == KTDriverSwitch::kYes;
        EXPECT_EQ(g_asked, userTurnedOff ? std::vector<std::string>{} : std::vector<std::string>{"/xdg/mesa_shader_cache"});
        // Once the context is open the environment is as the user left it.
        endDriverShaderCacheGuard();
        disable = std::getenv("MESA_SHADER_CACHE_DISABLE");
        EXPECT_EQ(disable ? std::string(disable) : "unset", c.userDisable ? c.userDisable : "unset");
    }
}

// Where the game keeps no caches (a home not the running user's: run as root with the player's
// HOME), the driver keeps none in that home either; a folder the user named for it, or a cache
// the user asked for, is theirs.
TEST(DriverShaderCache, ACacheFolderTheGameRefusesTurnsTheCacheOff) {
    Environment env;
    env.clearDriverVariables();
    env.set("HOME", "/home/player");
    g_room = kDriverShaderCacheMinFreeBytes;
    for (const char* named : {static_cast<const char*>(nullptr), "/var/cache/mine"}) {
        SCOPED_TRACE(named ? "a folder named" : "the home's");
        env.set("MESA_SHADER_CACHE_DIR", named);
        testing::internal::CaptureStdout();
        EXPECT_EQ(guardDriverShaderCache(fakeRoom, true), named == nullptr);
        const std::string log = testing::internal::GetCapturedStdout();
        const char* disable = std::getenv("MESA_SHADER_CACHE_DISABLE");
        EXPECT_EQ(disable ? std::string(disable) : "unset", named ? "unset" : "true") << log;
        endDriverShaderCacheGuard();
        EXPECT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
    }
    EXPECT_FALSE(guardDriverShaderCache(fakeRoom, false));
    endDriverShaderCacheGuard();
    // Asked for by the user: theirs to have.
    env.set("MESA_SHADER_CACHE_DISABLE", "false");
    EXPECT_FALSE(guardDriverShaderCache(fakeRoom, true));
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "false");
    endDriverShaderCacheGuard();
}

TEST(DriverShaderCache, TheRoomOfAFolderNotMadeYetIsThatOfItsNearestAncestor) {
    char folder[] = "/tmp/kite-driver-cache-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::ofstream(std::string(folder) + "/file") << "x";
    unsigned long long there = 0, below = 0, underFile = 0;
    ASSERT_TRUE(freeBytesForFolder(folder, &there));
    ASSERT_TRUE(freeBytesForFolder(std::string(folder) + "/a/b/mesa_shader_cache/", &below));
    ASSERT_TRUE(freeBytesForFolder(std::string(folder) + "/file/mesa_shader_cache", &underFile));
    // One file system: the same room, give or take what others write meanwhile.
    const auto near = [&](unsigned long long value) { return value + (64ull << 20) > there && value < there + (64ull << 20); };
    EXPECT_TRUE(near(below)) << there << " " << below;
    EXPECT_TRUE(near(underFile)) << there << " " << underFile;
    std::filesystem::remove_all(folder);
}

// The real thing where the test may mount: a 1 MiB file system filled up holds the cache folder.
TEST(DriverShaderCache, AFullFileSystemTurnsTheCacheOff) {
    char folder[] = "/tmp/kite-driver-full-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 77: cannot mount here. 0: turned off. 1: left on.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder, "tmpfs", 0, "size=1m") != 0) {
            _exit(77);
        }
        {
            std::ofstream fill(std::string(folder) + "/fill", std::ios::binary);
            const std::string block(64 * 1024, 'x');
            for (int i = 0; i < 64 && fill; ++i) fill << block;
        }
        unsetenv("MESA_SHADER_CACHE_DIR");
        unsetenv("MESA_GLSL_CACHE_DIR");
        unsetenv("MESA_GLSL_CACHE_DISABLE");
        setenv("XDG_CACHE_HOME", folder, 1);
        // Not set, and set to ask for the cache: off either way.
        for (const char* asked : {static_cast<const char*>(nullptr), "false"}) {
            asked ? setenv("MESA_SHADER_CACHE_DISABLE", asked, 1) : unsetenv("MESA_SHADER_CACHE_DISABLE");
            const bool off = guardDriverShaderCache();
            const char* disable = std::getenv("MESA_SHADER_CACHE_DISABLE");
            if (!off || !disable || std::string(disable) != "true") _exit(1);
            endDriverShaderCacheGuard();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to mount a file system here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
