#include "game/app/AppDelegate.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "audio/SimpleAudioEngine.h"
#include "base/KTLog.h"
#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/core/HintedKeys.h"
#include "game/core/RoundRecord.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "extensions/ZHttpRequest.h"
#include "game/core/WallClock.h"
#include "game/services/MobClickCpp.h"
#include "game/ui/BackKey.h"
#include "game/screens/AwardLayer.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScreens.h"
#include "game/screens/HomeLayer.h"
#include "game/services/GameServices.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTGLView.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTDirector.h"

using namespace kite;

AppDelegate::AppDelegate() {
    // The layers below reach the services and the screens only through these two.
    GameServices::install();
    GameScreens::install();
    const auto now = static_cast<unsigned>(std::time(nullptr));
    std::srand(now);
    // Nanoseconds, so two launches in the same second still differ; the screens' stream gets
    // its own seed so that its draws never repeat the board's.
    const auto ticks = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    GameRandom::seed(static_cast<unsigned>(ticks ^ (ticks >> 32)));
    ScreenRandom::seed(static_cast<unsigned>((ticks * 0x9E3779B97F4A7C15ull) >> 32));
}

AppDelegate::~AppDelegate() {
    MobClickCpp::end();
    Sharer::purgeSharer();
    kite::extension::ZHttpRequest::shutdown(2.0);
}

bool AppDelegate::designSizeForFrame(float frameWidth, float frameHeight, float* designWidth, float* designHeight) {
    if (!(frameWidth > 0) || !(frameHeight > 0)) return false;
    *designWidth = 640.0f;
    *designHeight = 640.0f / frameWidth * frameHeight;
    return true;
}

int AppDelegate::modeIdForName(const char* name) {
    if (!name) return -1;
    const std::string text(name);
    if (text == "classic") return kModeClassic;
    if (text == "zen") return kModeZen;
    if (text == "relay") return kModeRelay;
    if (text == "arcade") return kModeArcade;
    if (text == "rush") return kModeRush;
    if (text == "music") return kModeMusic;
    if (text == "arcadeplus") return kModeArcadePlus;
    for (int mode : {kModeSnow, kModeSchema, kModeShiftNew, kModeBg, kModeDress}) {
        if (text == std::to_string(mode)) return mode;
    }
    return -1;
}

bool AppDelegate::onLaunchFinished() {
    KTDirector* director = KTDirector::sharedDirector();
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    KTSize frame = view->getFrameSize();
    float designWidth = 0, designHeight = 0;
    if (!designSizeForFrame(frame.width, frame.height, &designWidth, &designHeight)) {
        engineLog("start-up: the GL view has no size yet (%.0f x %.0f); cannot set the design resolution",
                  frame.width, frame.height);
        return false;
    }
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    // Programs built once are loaded as the driver's binaries from then on.
    const std::string caches = files->getCachesPath();
    if (!caches.empty()) KTShaderCache::setProgramBinaryFolder(caches + "programs");
    removeUnfinishedSaves();
    director->setOpenGLView(view);

    for (const char* path :
         {"res/sounds", "res/sounds/piano", "res/textures", "res/fonts", "res/localizations", "res/particles",
          "res/credits"}) {
        files->addSearchPath(path);
    }

    // The design has the window's aspect ratio, so it fills the window; a window resized later
    // shows it whole, scaled and centred between even bands.
    view->setDesignResolutionSize(designWidth, designHeight, kResolutionShowAll);

    markNewUser();
    resetDailyBests();
    // Values an earlier version stored under texts that carried line-break hints.
    HintedKeys::bringForward();

    Sharer::sharedSharer()->startUp();

    BackKeyRouter::install();
    director->runWithScene(HomeLayer::scene());
    return true;
}

void AppDelegate::removeUnfinishedSaves() {
    const std::string folder = KTFileUtils::sharedFileUtils()->getWritablePath();
    if (folder.empty()) return;
    KTAtomicFile::removeStaleTemporaries(folder, {GameOver::kScreenshotName, SongSequencer::kUserSongFileName});
}

void AppDelegate::onEnterBackground() {
    KTDirector* director = KTDirector::sharedDirector();
    director->pause();
    director->stopAnimation();
    Sharer::sharedSharer()->onEnterBackground();
    // On its way to the disk before the game goes quiet; the game's thread does not wait for it,
    // so a quit while minimised is taken as at any time, and the end waits for the save.
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    if (store->hasUnsavedChanges()) store->flush();
}

void AppDelegate::onEnterForeground() {
    KTDirector* director = KTDirector::sharedDirector();
    director->resume();
    director->startAnimation();
    Sharer::sharedSharer()->onEnterForeground();
    // The effects paused on the way to the background play on.
    kite::audio::SimpleAudioEngine::sharedEngine()->resumeAllEffects();
    resetDailyBests();
}

void AppDelegate::markNewUser() {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setBoolForKey("is_new_user", store->getIntegerForKey(AwardLayer::kDayKey, 0) == 0);
}

int AppDelegate::dayStamp(const std::tm& local) { return WallClock::dayStamp(local); }

void AppDelegate::resetDailyBests() {
    resetDailyBestsForDay(WallClock::today());
}

void AppDelegate::resetDailyBestsForDay(int stamp) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    RoundRecord::startDay(stamp);
    // A start on the same day as the last one has nothing new to write.
    if (store->hasUnsavedChanges()) store->flush();
}
