/*
 * Turns the arguments into the fields of a CommandLine and composes the usage texts. parse takes
 * the arguments in pairs, an option and then its value, and checks each value as it is met. Rules
 * that tie a level to a mode or a map to a scene wait until the loop has ended, so the options may
 * come in any order. Fields read before a mistake stay set, so they count only after parse has
 * returned true.
 */
#include "game/app/CommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/app/AppDelegate.h"
#include "game/core/GameLayer.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTFileUtils.h"

const char kCommandLineScenes[] =
    "scroll|particles|clipping|textfield|controls|layout|layout-scroll|armature|adoptions|overlays|tilemap";
// Used for messages only: AppDelegate::modeIdForName decides which names --mode accepts, so a
// change there needs the same change here and in the two usage texts.
const char kCommandLineModes[] = "classic|arcade|zen|rush|relay|music|arcadeplus|7|8|9|11|12";

namespace {
// 1073741824, which fits even a 32-bit long.
constexpr long kMostFrames = 1L << 30;
constexpr char kLevels[] = "a number from 0 to 4 (0 to 11 with --mode arcadeplus)";

// Accepts what strtol does, so leading spaces and a plus sign pass, while "", "abc" and "5x" fail.
// *value is written only on success, so a refused number leaves the field as it was.
bool parseNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    // end == text means that no digits were found. A number too big for long comes back as
    // LONG_MAX or LONG_MIN, which the narrow limits used here refuse without a look at errno.
    if (!end || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// "a|b|c" as "a, b, c".
std::string listed(const char* choices) {
    std::string text(choices);
    // The search may go on from the same place because the replacement holds no "|".
    for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at)) text.replace(at, 1, ", ");
    return text;
}

// Bars around both sides make only whole names match: "roll" is not found inside "|scroll|". A
// value with a bar of its own, such as "scroll|particles", would match across two names, hence the
// separate test for it.
bool isOneOf(const std::string& value, const char* choices) {
    const std::string all = std::string("|") + choices + "|";
    return !value.empty() && value.find('|') == std::string::npos && all.find("|" + value + "|") != std::string::npos;
}

// Must list the same long options as the chain in parse. "-h" is absent because only values that
// begin with "--" are asked about.
bool isOption(const std::string& text) {
    return text == "--help" || text == "--frames" || text == "--mode" || text == "--level" || text == "--scene" ||
           text == "--services" || text == "--map";
}

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }
}  // namespace

bool CommandLine::parse(int argc, const char* const* argv, std::string* error) {
    std::string levelText;  // --level's value as given, empty without it
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Ends the reading at once, so later arguments and the checks after the loop are skipped;
        // a mistake before it still wins: "--bogus --help" fails, "--help --bogus" does not.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        // What each option takes, for the message when its value is missing.
        static const std::string scenes = "a scene: one of " + listed(kCommandLineScenes);
        static const std::string modes = "a mode: one of " + listed(kCommandLineModes);
        // Doubles as the test for a known option: an empty text means that the chain has no entry
        // for it.
        const std::string needs = arg == "--frames"   ? "a number of frames, 0 or more"
                                  : arg == "--mode"   ? modes
                                  : arg == "--level"  ? "a level: " + std::string(kLevels)
                                  : arg == "--scene"  ? scenes
                                  : arg == "--services" || arg == "--map" ? "a file"
                                                      : "";
        if (needs.empty()) {
            *error = "unknown option " + quoted(arg.c_str()) + " (--help lists the options)";
            return false;
        }
        // Null when the option is the last argument. A value with a single dash, such as -5, is
        // not taken for an option and reaches the range check, whose message quotes it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // The next option where a value should be is a value left out; a file's name may start
        // with "--" too ("--map --level2.tmx"), and is taken unless it is an option's and no
        // file of that name is there.
        bool optionNext = value && std::strncmp(value, "--", 2) == 0 && value[2] != '\0';
        if (optionNext && (arg == "--services" || arg == "--map")) {
            struct stat info;
            // In "--map --frames 10" the file name counts as left out unless a file called
            // "--frames" exists. lstat looks at the name itself, so a link whose target is gone
            // still counts as there.
            optionNext = isOption(value) && lstat(value, &info) != 0;
        }
        if (!value || optionNext) {
            *error = arg + " needs " + needs;
            return false;
        }
        // Steps over the value; the loop's own increment then reaches the next option.
        ++i;
        // One of each: a second value would silently replace the first, and a mode and a scene
        // would each want the window.
        if (std::find(given.begin(), given.end(), arg) != given.end()) {
            *error = arg + " is given twice: each option is taken once";
            return false;
        }
        given.push_back(arg);
        // Looks for the partner among the options already read, so the clash is found at whichever
        // of the two comes second.
        const char* other = arg == "--mode" ? "--scene" : arg == "--scene" ? "--mode" : nullptr;
        if (other && std::find(given.begin(), given.end(), other) != given.end()) {
            *error = "--mode and --scene do not go together: give one of them";
            return false;
        }
        if (arg == "--frames") {
            if (!parseNumber(value, 0, kMostFrames, &frames)) {
                *error = "bad frame count " + quoted(value) + ": --frames takes a whole number from 0 to " +
                         std::to_string(kMostFrames);
                return false;
            }
        } else if (arg == "--mode") {
            mode = AppDelegate::modeIdForName(value);
            if (mode < 0) {
                *error = "unknown mode " + quoted(value) + ": --mode takes one of " + listed(kCommandLineModes);
                return false;
            }
        } else if (arg == "--scene") {
            if (!isOneOf(value, kCommandLineScenes)) {
                *error = "unknown scene " + quoted(value) + ": --scene takes one of " + listed(kCommandLineScenes);
                return false;
            }
            scene = value;
        } else if (arg == "--services") {
            // Checked without blocking (a named pipe given here must not hold the start), under
            // the size the settings are read up to.
            std::string problem;
            // Only tests that the file can be read; the path alone is kept. The text in problem
            // has to read on after "it ".
            if (!kite::KTFileUtils::readRegularFile(value, ServiceSettings::kMaxFileBytes, nullptr, &problem)) {
                *error = "cannot read the services file " + quoted(value) + ": it " + problem;
                return false;
            }
            servicesFile = value;
        } else if (arg == "--map") {
            // A path from the working folder, not a resource name.
            char* resolved = realpath(value, nullptr);
            // realpath gives null for a path that does not exist; the text is then kept as typed,
            // and parse reports no mistake. The buffer it allocates is freed here, and freeing
            // null does nothing.
            map = resolved ? resolved : value;
            std::free(resolved);
        } else if (arg == "--level") {
            levelText = value;
            // The widest range of any mode, since --mode may still follow: "--level 7 --mode
            // arcadeplus" is valid.
            if (!parseNumber(value, 0, 11, &level)) {
                *error = "bad level " + quoted(value) + ": --level takes " + kLevels;
                return false;
            }
        }
    }
    // level is 0 both by default and for "--level 0", so levelText tells whether the option was
    // given. The comma sets the message first and then returns false.
    if (!levelText.empty() && mode < 0) return *error = "--level needs --mode", false;
    if (!map.empty() && scene != "tilemap") return *error = "--map needs --scene tilemap", false;
    // "--level 7 --mode zen" passes the check in the loop and is refused here. Without --level,
    // level is 0 and passes.
    if (mode != kModeArcadePlus && level > 4) {
        *error = "bad level " + quoted(levelText.c_str()) + ": --level takes " + kLevels;
        return false;
    }
    return true;
}

// The scenes come from the shared list, but the modes are written out because arcadeplus takes
// another range of levels.
std::string commandLineUsageLine(const char* program) {
    return std::string("usage: ") + program +
           " [--mode classic|arcade|zen|rush|relay|music|7|8|9|11|12 [--level 0-4] | --mode arcadeplus [--level 0-11]"
           " | --scene " + kCommandLineScenes + " [--map FILE]] [--services FILE] [--frames N] [--help]";
}

std::string commandLineUsage(const char* program) {
    return commandLineUsageLine(program) +
           "\n"
           "\n"
           "Without options the home screen opens: pick a mode and a level. Each option is given\n"
           "once, and --mode and --scene not together.\n"
           "\n"
           "  --mode classic|arcade|zen|rush|relay|music [--level 0-4]\n"
           "                       start that game at once\n"
           "  --mode arcadeplus [--level 0-11]\n"
           "                       start that arcade-plus variant: 0 bomb, 1 lightning, 2 dress,\n"
           "                       3 double, 4 bilayer, 5 mist, 6 unstable, 7 rotate, 8 shake,\n"
           "                       9 cloudy, 10 shift, 11 change\n"
           "  --mode 7|8|9|11|12 [--level 0-4]\n"
           "                       the modes no screen offers: 7 snow, 8 schema, 9 sliding\n"
           "                       pictures, 11 dark tiles only, 12 dress\n"
           "  --scene NAME         open a developer screen in place of the home screen: scroll,\n"
           "                       particles, clipping, textfield, controls, layout, layout-scroll,\n"
           "                       armature, adoptions (the ad options screen), overlays, tilemap\n"
           "  --map FILE           with --scene tilemap: show this TMX file instead of the demo map\n"
           "  --services FILE      read the service settings from FILE (a JSON object of at most\n"
           "                       1 MiB) instead of services.json in the data folder\n"
           "  --frames N           stop after N frames\n"
           "  --help, -h           print this and exit\n";
}
