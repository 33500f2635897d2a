// The game's command line: what each option takes, and one line naming the option or value at
// fault and what is allowed for every mistake; --help prints the usage on stdout and ends well.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/app/CommandLine.h"
#include "game/core/GameLayer.h"
#include "game/services/ServiceSettings.h"
#include "support/FileTestFolder.h"

using namespace kite;

namespace {

// Checks the game's command line at two levels: argument lists go straight into
// CommandLine::parse, whose fields and error text are compared with what is expected, and then the
// built program is run through the shell for its exit status, stdout and stderr. The fixture's
// folder supplies the files the options name, and its parse helper folds the outcome into one
// string. Each list is parsed into a CommandLine of its own, so nothing taken from one list
// carries over to the next.
class CommandLineTest : public test::FileTestFolder {
protected:
    // The arguments after the program's name; the error is "" when they were taken.
    std::string parse(std::vector<std::string> args, CommandLine* line) {
        // The first entry stands for the program's name, so the options start at index 1 as they
        // do in main. The other pointers borrow from args, which was passed by value and outlives
        // the call.
        std::vector<const char*> argv{"tonvale"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        std::string error;
        // A refusal without a message must not look like success, which is "", so it comes back as
        // a text that no test expects.
        if (!line->parse(static_cast<int>(argv.size()), argv.data(), &error)) return error.empty() ? "<no message>" : error;
        return "";
    }
};

TEST_F(CommandLineTest, OptionsAndTheirValuesAreTaken) {
    // The file has to exist: parse itself refuses a services file that is missing, is a folder or
    // is too big.
    const std::string services = writeFile("services.json", "{}");
    CommandLine line;
    // Level 11 passes only because the mode is arcadeplus, whose levels run from 0 to 11; with zen
    // even 7 is refused.
    ASSERT_EQ(parse({"--mode", "arcadeplus", "--level", "11", "--frames", "30", "--services", services}, &line), "");
    EXPECT_EQ(line.mode, kModeArcadePlus);
    EXPECT_EQ(line.level, 11);
    EXPECT_EQ(line.frames, 30);
    EXPECT_EQ(line.servicesFile, services);
    EXPECT_FALSE(line.help);

    CommandLine tiles;
    // The map named here holds only "{}": parse takes the path without asking for a map's
    // contents.
    ASSERT_EQ(parse({"--scene", "tilemap", "--map", services}, &tiles), "");
    EXPECT_EQ(tiles.scene, "tilemap");
    EXPECT_EQ(tiles.map, services);
    // A file whose name starts with "--", even an option's, named from the working folder.
    writeFile("--level2.tmx", "<map/>");
    // With this file in the working folder, "--frames" is a valid value for an option that takes a
    // file. Without it the same word counts as the next option, and the answer is "--services
    // needs a file", as the table of mistakes expects.
    writeFile("--frames", "{}");
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so the three errors are kept in strings and
    // the folder is put back before any of them is checked.
    std::filesystem::current_path(path(""));
    CommandLine dashed;
    const std::string dashedError = parse({"--scene", "tilemap", "--map", "--level2.tmx"}, &dashed);
    CommandLine dashedServices;
    // The first "--frames" is the file's name and the second is the option with its value 5, so
    // this does not count as an option given twice.
    const std::string dashedServicesError = parse({"--services", "--frames", "--frames", "5"}, &dashedServices);
    CommandLine asOption;
    const std::string missingError = parse({"--scene", "tilemap", "--map", "--frames"}, &asOption);
    std::filesystem::current_path(before);
    EXPECT_EQ(dashedError, "");
    EXPECT_EQ(dashed.map, std::filesystem::canonical(path("--level2.tmx")).string());
    EXPECT_EQ(dashedServicesError, "");
    // The services file stays as it was typed, whereas the map above comes back as a full
    // canonical path.
    EXPECT_EQ(dashedServices.servicesFile, "--frames");
    EXPECT_EQ(dashedServices.frames, 5);
    EXPECT_EQ(missingError, "");
    EXPECT_EQ(asOption.map, std::filesystem::canonical(path("--frames")).string());

    for (const char* scene : {"scroll", "layout-scroll", "overlays", "adoptions"}) {
        CommandLine other;
        EXPECT_EQ(parse({"--scene", scene}, &other), "") << scene;
        EXPECT_EQ(other.scene, scene);
    }

    // Help wherever it comes, unless a mistake came first; nothing after it is read.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--frames", "3", "--help"}, {"--help", "--scene", "bogus"}}) {
        CommandLine help;
        EXPECT_EQ(parse(args, &help), "") << args[0];
        EXPECT_TRUE(help.help) << args[0];
    }
    CommandLine late;
    // Position 0 means the message starts with this text; a text that is not found gives npos and
    // fails as well.
    EXPECT_EQ(parse({"--scene", "bogus", "--help"}, &late).find("unknown scene \"bogus\""), 0u);
}

TEST_F(CommandLineTest, EachMistakeNamesTheValueAndWhatIsAllowed) {
    const std::string services = writeFile("services.json", "{}");
    // One byte over the limit, 1048576 + 1 = 1048577 spaces. The expected message spells out both
    // numbers, so a change of kMaxFileBytes has to be made there too.
    const std::string big = writeFile("big.json", std::string(ServiceSettings::kMaxFileBytes + 1, ' '));
    std::filesystem::create_directories(path("folder"));
    // Errors are compared whole, so a new scene or mode, or a changed range, has to be entered in
    // every row that lists it. Where a row holds several arguments, the expected text also fixes
    // which mistake is reported: "--frames" given twice wins over a later "--help".
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--scene", "bogus"},
         "unknown scene \"bogus\": --scene takes one of scroll, particles, clipping, textfield, controls, layout, "
         "layout-scroll, armature, adoptions, overlays, tilemap"},
        {{"--scene"},
         "--scene needs a scene: one of scroll, particles, clipping, textfield, controls, layout, layout-scroll, "
         "armature, adoptions, overlays, tilemap"},
        {{"--frames"}, "--frames needs a number of frames, 0 or more"},
        {{"--frames", "--mode", "zen"}, "--frames needs a number of frames, 0 or more"},
        {{"--frames", "ten"}, "bad frame count \"ten\": --frames takes a whole number from 0 to 1073741824"},
        {{"--frames", "-1"}, "bad frame count \"-1\": --frames takes a whole number from 0 to 1073741824"},
        {{"--mode", "bogus"},
         "unknown mode \"bogus\": --mode takes one of classic, arcade, zen, rush, relay, music, arcadeplus, 7, 8, 9, "
         "11, 12"},
        {{"--mode"},
         "--mode needs a mode: one of classic, arcade, zen, rush, relay, music, arcadeplus, 7, 8, 9, 11, 12"},
        {{"--mode", "zen", "--level", "x"},
         "bad level \"x\": --level takes a number from 0 to 4 (0 to 11 with --mode arcadeplus)"},
        // One wording, whether the number is out of every range or only out of the mode's.
        {{"--mode", "zen", "--level", "7"},
         "bad level \"7\": --level takes a number from 0 to 4 (0 to 11 with --mode arcadeplus)"},
        {{"--level", "07", "--mode", "classic"},
         "bad level \"07\": --level takes a number from 0 to 4 (0 to 11 with --mode arcadeplus)"},
        {{"--mode", "arcadeplus", "--level", "12"},
         "bad level \"12\": --level takes a number from 0 to 4 (0 to 11 with --mode arcadeplus)"},
        {{"--level", "2"}, "--level needs --mode"},
        {{"--map", "a.tmx"}, "--map needs --scene tilemap"},
        {{"--services"}, "--services needs a file"},
        {{"--services", "--frames", "5"}, "--services needs a file"},
        {{"--scene", "tilemap", "--map", "--mode", "zen"}, "--map needs a file"},
        {{"--services", path("none.json")},
         "cannot read the services file \"" + path("none.json") + "\": it does not exist"},
        {{"--services", path("folder")}, "cannot read the services file \"" + path("folder") + "\": it is a folder"},
        {{"--services", big}, "cannot read the services file \"" + big + "\": it has 1048577 bytes, more than the limit of 1048576"},
        // One of each option, and a mode or a scene, not both.
        {{"--frames", "5", "--frames", "6"}, "--frames is given twice: each option is taken once"},
        {{"--mode", "classic", "--mode", "zen", "--level", "1"}, "--mode is given twice: each option is taken once"},
        {{"--mode", "zen", "--level", "1", "--level", "1"}, "--level is given twice: each option is taken once"},
        {{"--scene", "scroll", "--scene", "scroll"}, "--scene is given twice: each option is taken once"},
        {{"--scene", "tilemap", "--map", "a.tmx", "--map", "b.tmx"}, "--map is given twice: each option is taken once"},
        {{"--services", services, "--services", services}, "--services is given twice: each option is taken once"},
        {{"--mode", "classic", "--scene", "scroll"}, "--mode and --scene do not go together: give one of them"},
        {{"--scene", "layout", "--frames", "3", "--mode", "zen"}, "--mode and --scene do not go together: give one of them"},
        {{"--frames", "2", "--frames", "3", "--help"}, "--frames is given twice: each option is taken once"},
        {{"--bogus"}, "unknown option \"--bogus\" (--help lists the options)"},
        {{"help"}, "unknown option \"help\" (--help lists the options)"},
    };
    for (const auto& c : cases) {
        CommandLine line;
        std::string error = parse(c.args, &line);
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

// The program itself: --help prints the usage on stdout and ends with status 0 before anything
// starts; a bad value ends with status 2 and the line naming it on stderr.
TEST_F(CommandLineTest, TheGameProgramPrintsItsUsageOrTheMistake) {
    // SDL reads these variables and the started program inherits them, so a run that got past its
    // command line would need neither a display nor a sound device.
    setVariable("SDL_VIDEODRIVER", "offscreen");
    setVariable("SDL_AUDIODRIVER", "dummy");
    auto run = [&](const std::string& args, std::string* out, std::string* err) {
        // Only the paths are quoted; args goes in bare so that the shell splits it into words.
        // Each run overwrites both output files, so they hold the last run only.
        const std::string command = std::string("'") + KITE_TONVALE + "' " + args + " >'" + path("out") + "' 2>'" +
                                    path("err") + "'";
        const int status = std::system(command.c_str());
        *out = test::readFile(path("out"));
        *err = test::readFile(path("err"));
        // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512, and WEXITSTATUS turns it back into 2. Anything but a normal exit becomes -1, which
        // no check accepts.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out, err;
    EXPECT_EQ(run("--help", &out, &err), 0);
    EXPECT_EQ(out.find("usage: "), 0u) << out;
    // The line break and two spaces before the name require each option to open a line of its own
    // in the list; a mention in the middle of a line does not count. --level is looked for
    // separately, in its bracketed form with its range.
    for (const char* option : {"--mode", "--scene", "--map", "--services", "--frames", "--help"}) {
        EXPECT_NE(out.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(out.find("[--level 0-11]"), std::string::npos);
    EXPECT_EQ(err, "");
    // A copy that claims its data folder leaves this folder behind, so its absence shows that the
    // program ended before that step.
    EXPECT_FALSE(std::filesystem::exists(path("data/tonvale"))) << "nothing starts";

    EXPECT_EQ(run("--scene bogus", &out, &err), 2);
    EXPECT_EQ(out, "");
    // The leading ": " leaves room for whatever the program prints before the message, so the text
    // is searched for anywhere in stderr. The usage follows on a line of its own, and stdout stays
    // empty.
    EXPECT_NE(err.find(": unknown scene \"bogus\": --scene takes one of scroll,"), std::string::npos) << err;
    EXPECT_NE(err.find("\nusage: "), std::string::npos) << err;

    // A mode and a scene together start neither.
    EXPECT_EQ(run("--mode classic --scene scroll --frames 5", &out, &err), 2);
    EXPECT_NE(err.find(": --mode and --scene do not go together"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path("data/tonvale"))) << "nothing starts";
}

}  // namespace
