// Tonvale: the game's entry point on the desktop.
//
//   tonvale                                   the home screen: pick a mode and a level
//   tonvale --mode classic|arcade|zen|rush|relay|music [--level 0-4]
//                                             starts that game at once
//   tonvale --mode arcadeplus [--level 0-11]  starts that arcade-plus variant (the level):
//                                             0 bomb, 1 lightning, 2 dress, 3 double,
//                                             4 bilayer, 5 mist, 6 unstable, 7 rotate,
//                                             8 shake, 9 cloudy, 10 shift, 11 change
//   tonvale --mode 7|8|9|11|12 [--level 0-4]  the modes no screen offers: 7 snow, 8 schema,
//                                             9 sliding pictures, 11 dark tiles only, 12 dress
//   tonvale --scene scroll                    the developer screen of the scrolling widgets
//                                             in place of the home screen
//   tonvale --scene particles                 the developer screen of the particle emitters
//   tonvale --scene tilemap [--map FILE]      the developer screen of tile maps: the demo map,
//                                             or the TMX file given, dragged with the mouse
//   tonvale --scene clipping|textfield|controls  the developer screens of the shapes and clipping,
//                                             the text fields, and the control buttons and rows
//   tonvale --scene armature                  the developer screen of skeletal figures (click: next
//                                             movement; Menu key: collision polygons)
//   tonvale --scene adoptions                 the settings screen with the ad options screen open
//   tonvale --scene overlays                  the developer screen of the overlays: award card,
//                                             share panel, tutorial overlay, loading overlays
//   tonvale --frames N                        stops after N frames (with any of the above)
//   tonvale --services FILE                   reads the service settings from FILE instead of
//                                             "services.json" in the writable directory

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"
#include "game/core/GameLayer.h"
#include "game/dev/DevArmatureScene.h"
#include "game/dev/DevParticlesScene.h"
#include "game/dev/DevScrollScene.h"
#include "game/dev/DevTileMapScene.h"
#include "game/dev/DevLayoutScene.h"
#include "game/dev/DevLayoutScrollScene.h"
#include "game/dev/DevOverlaysScene.h"
#include "game/dev/DevWidgetScenes.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/AdOptions.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTFileUtils.h"
#include "platform/linux/KTProcessStart.h"

namespace {
constexpr int kWindowWidth = 405;
constexpr int kWindowHeight = 720;

bool parseNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (!end || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

struct Options {
    long frames = -1;
    int mode = -1;
    long level = 0;
    std::string scene;
    std::string servicesFile;
    std::string map;
};

bool parseOptions(int argc, char** argv, Options* options, std::string* error) {
    bool levelGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--frames") == 0 && value) {
            if (!parseNumber(value, 0, 1L << 30, &options->frames)) return *error = "bad frame count", false;
        } else if (std::strcmp(arg, "--mode") == 0 && value) {
            options->mode = AppDelegate::modeIdForName(value);
            if (options->mode < 0) return *error = std::string("unknown mode \"") + value + "\"", false;
        } else if (std::strcmp(arg, "--scene") == 0 && value &&
                   (std::strcmp(value, "scroll") == 0 || std::strcmp(value, "particles") == 0 ||
                    std::strcmp(value, "tilemap") == 0 || std::strcmp(value, "clipping") == 0 ||
                    std::strcmp(value, "textfield") == 0 || std::strcmp(value, "controls") == 0 ||
                    std::strcmp(value, "layout") == 0 || std::strcmp(value, "layout-scroll") == 0 ||
                    std::strcmp(value, "armature") == 0 || std::strcmp(value, "adoptions") == 0 ||
                    std::strcmp(value, "overlays") == 0)) {
            options->scene = value;
        } else if (std::strcmp(arg, "--services") == 0 && value) {
            // Checked without blocking: a named pipe given here must not hold the start.
            std::string problem;
            if (!kite::KTFileUtils::readRegularFile(value, kite::KTFileUtils::kMaxFileDataSize, nullptr, &problem)) {
                return *error = std::string("cannot read the services file \"") + value + "\": it " + problem, false;
            }
            options->servicesFile = value;
        } else if (std::strcmp(arg, "--map") == 0 && value) {
            // A path from the working folder, not a resource name.
            char* resolved = realpath(value, nullptr);
            options->map = resolved ? resolved : value;
            std::free(resolved);
        } else if (std::strcmp(arg, "--level") == 0 && value) {
            if (!parseNumber(value, 0, 11, &options->level)) return *error = "the level is a number from 0 to 11", false;
            levelGiven = true;
        } else {
            *error = std::string("unknown option \"") + arg + "\"";
            return false;
        }
        ++i;
    }
    if (levelGiven && options->mode < 0) return *error = "--level needs --mode", false;
    if (!options->map.empty() && options->scene != "tilemap") return *error = "--map needs --scene tilemap", false;
    if (options->mode != kModeArcadePlus && options->level > 4) return *error = "the level is a number from 0 to 4", false;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    kite::prepareProcessStart();  // before anything opens a file: closed standard streams, file-size limit
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s: %s\nusage: %s [--mode classic|arcade|zen|rush|relay|music|7|8|9|11|12 [--level 0-4] | --mode arcadeplus [--level 0-11]] [--scene scroll|particles|clipping|textfield|controls|layout|layout-scroll|armature|adoptions|overlays|tilemap [--map FILE]] [--services FILE] [--frames N]\n", argv[0],
                     error.c_str(), argv[0]);
        return 2;
    }
    // First of all: a second copy on the same data folder ends here, having written nothing.
    kite::KTFolderLock dataFolderLock;
    if (!AppController::claimDataFolder(&dataFolderLock)) return 0;
    dataFolderLock.holdUntilExit();  // what runs at exit may still write there
    if (!options.servicesFile.empty()) ServiceSettings::useFile(options.servicesFile);
    if (options.mode >= 0) HomeLayer::setAutoStart(options.mode, static_cast<int>(options.level));

    // Both live in main's scope so teardown runs in order before exit, not in static destructors.
    AppDelegate app;
    AppController controller;
    if (!controller.launch(kWindowWidth, kWindowHeight, &error)) {
        std::fprintf(stderr, "Tonvale cannot start: %s\n", error.c_str());
        return 1;
    }
    if (options.scene == "scroll") DevScrollLayer::openAtNextFrame();
    if (options.scene == "particles") DevParticlesLayer::openAtNextFrame();
    if (options.scene == "tilemap") DevTileMapLayer::openAtNextFrame(options.map);
    if (options.scene == "clipping") DevClippingLayer::openAtNextFrame();
    if (options.scene == "textfield") DevTextFieldLayer::openAtNextFrame();
    if (options.scene == "controls") DevControlsLayer::openAtNextFrame();
    if (options.scene == "layout") DevLayoutLayer::openAtNextFrame();
    if (options.scene == "layout-scroll") DevLayoutScrollLayer::openAtNextFrame();
    if (options.scene == "armature") DevArmatureLayer::openAtNextFrame();
    if (options.scene == "adoptions") AdOptions::openFromSettingsAtNextFrame();
    if (options.scene == "overlays") DevOverlaysLayer::openAtNextFrame();
    controller.run(options.frames);
    controller.shutdown();
    return 0;
}
