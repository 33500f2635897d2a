#pragma once
// The game's command line: what `tonvale` is asked to do at start (see commandLineUsage), read
// from the arguments before anything starts. A mistake is told in one line that names the
// option or value at fault and what is allowed.

#include <string>

struct CommandLine {
    bool help = false;        // --help or -h: the usage is printed and nothing starts
    long frames = -1;         // --frames N: stop after N frames (-1: run until closed)
    int mode = -1;            // --mode: the mode id to start at once (-1: the home screen)
    long level = 0;           // --level
    std::string scene;        // --scene: a developer screen's name
    std::string servicesFile; // --services FILE
    std::string map;          // --map FILE, as a path from the working folder

    // Reads argv[1..argc-1]. False with *error set (one line, no program name) at the first
    // mistake: an unknown option, an option without its value, a value not allowed, an option
    // given twice, or options that do not go together (--mode and --scene, --level without
    // --mode, --map without --scene tilemap). --help ends the reading with true.
    bool parse(int argc, const char* const* argv, std::string* error);
};

// The developer screens `--scene` opens, separated by "|".
extern const char kCommandLineScenes[];
// The mode names `--mode` takes, separated by "|".
extern const char kCommandLineModes[];

// The usage line, "usage: PROGRAM [options...]".
std::string commandLineUsageLine(const char* program);
// The full usage --help prints: the usage line and a line or two for each option.
std::string commandLineUsage(const char* program);
