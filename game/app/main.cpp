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
//   tonvale --help                            prints the usage (game/app/CommandLine.h)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"
#include "game/app/CommandLine.h"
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
#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTFileUtilsLinux.h"
#include "platform/linux/KTLogWriter.h"
#include "platform/linux/KTProcessStart.h"
#include "platform/linux/KTQuitSignals.h"
#include "platform/linux/KTStopClockLinux.h"

namespace {
constexpr int kWindowWidth = 405;
constexpr int kWindowHeight = 720;
}  // namespace

int main(int argc, char** argv) {
    kite::prepareProcessStart();  // before anything opens a file: closed standard streams, signals
    kite::KTFileUtilsLinux::noteProgramStart(argv[0]);  // finds the game's folder where /proc is missing
    kite::writeLogAtOnce();  // from here no line of the game's own waits on whoever reads the streams
    // The usage is a command's answer, written to the streams themselves: its status says whether
    // they took it.
    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, &error)) {
        std::fprintf(stderr, "%s: %s\n%s\n", argv[0], error.c_str(), commandLineUsageLine(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(commandLineUsage(argv[0]).c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // The threads that keep the player's time and saves start before any other, so a tight limit
    // on threads leaves its places to them; the later threads have ways of their own without one.
    kite::watchProcessStops();
    kite::KTUserDefault::startWriter();
    kite::writeLogWithoutWaiting();  // from here no line on stdout or stderr waits on whoever reads them
    kite::catchQuitSignals();        // SIGTERM, SIGINT and SIGHUP end the game however it is busy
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
        kite::sayOnStderr("Tonvale cannot start: %s", kite::loggableText(error).c_str());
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
