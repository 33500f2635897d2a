// Tonvale: the game's entry point on the desktop.
//
//   tonvale [--frames N] [--scene scroll]
//   runs until the window is closed, or for N frames; "--scene scroll" opens the developer
//   screen of the scrolling widgets over the home screen.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/core/AppController.h"
#include "game/core/AppDelegate.h"
#include "game/screens/DevScrollScene.h"

namespace {
constexpr int kWindowWidth = 405;
constexpr int kWindowHeight = 720;

bool parseArguments(int argc, char** argv, long* frames, std::string* scene) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || value < 0) return false;
            *frames = value;
        } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "scroll") == 0) {
            *scene = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    long frames = -1;
    std::string scene;
    if (!parseArguments(argc, argv, &frames, &scene)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--scene scroll]\n", argv[0]);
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
    if (scene == "scroll") DevScrollLayer::openAtNextFrame();
    controller.run(frames);
    controller.shutdown();
    return 0;
}
