// Tonvale: the game's entry point on the desktop.
//
//   tonvale [--frames N]   runs until the window is closed, or for N frames.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/core/AppController.h"
#include "game/core/AppDelegate.h"

namespace {
constexpr int kWindowWidth = 405;
constexpr int kWindowHeight = 720;

bool parseFrames(int argc, char** argv, long* frames) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || value < 0) return false;
            *frames = value;
        } else {
            return false;
        }
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    long frames = -1;
    if (!parseFrames(argc, argv, &frames)) {
        std::fprintf(stderr, "usage: %s [--frames N]\n", argv[0]);
        return 2;
    }

    // Both live in main's scope so teardown runs in order before exit, not in static destructors.
    AppDelegate app;
    AppController controller;
    std::string error;
    if (!controller.launch(kWindowWidth, kWindowHeight, &error)) {
        std::fprintf(stderr, "Tonvale cannot start: %s\n", error.c_str());
        return 1;
    }
    controller.run(frames);
    controller.shutdown();
    return 0;
}
