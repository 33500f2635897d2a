#include "game/app/AppController.h"

#include <cstdio>

#include "base/KTAutoreleasePool.h"
#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/core/Sharer.h"
#include "game/screens/HomeLayer.h"
#include "game/services/InternalDelegate.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTApplication.h"
#include "platform/KTFileUtils.h"
#include "platform/KTGLView.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTDescriptors.h"
#include "platform/linux/KTDriverCache.h"
#include "platform/linux/KTDriverThreads.h"
#include "platform/linux/KTFileUtilsLinux.h"
#include "platform/linux/KTHeapPages.h"
#include "platform/linux/KTLibraryHome.h"
#include "platform/linux/KTQuitSignals.h"
#include "platform/linux/KTStopClockLinux.h"
#include "scene/KTDirector.h"
#include "scene/KTIMEDispatcher.h"
#include "scene/KTKeypadDispatcher.h"

using namespace kite;

AppController::~AppController() { shutdown(); }

bool AppController::claimDataFolder(KTFolderLock* lock) {
    std::string folder;
    std::string problem;
    // Earlier versions of the game lock tonvale.lock there: one of them is kept out too.
    switch (KTFileUtilsLinux::claimWritableFolder(lock, "tonvale.lock", &folder, &problem)) {
        case KTFolderLock::Outcome::kTaken: return true;
        case KTFolderLock::Outcome::kHeldElsewhere:
            kite::sayOnStderr("Tonvale is already running with the data folder %s; this copy ends.",
                              loggableText(folder).c_str());
            engineLog("start-up: another copy of the game is running with the data folder '%s'; this copy ends",
                      folder.c_str());
            return false;
        case KTFolderLock::Outcome::kUnavailable:
            engineLog("start-up: %s; playing on without keeping other copies of the game out", problem.c_str());
            return true;
    }
    return true;
}

bool AppController::launch(int windowWidth, int windowHeight, std::string* error) {
    // Without its resources the window would stay black: the start says what is missing instead.
    if (!KTFileUtilsLinux::checkResourceRoot(HomeLayer::requiredResources(), error)) return false;
    // Before the GL driver allocates: the start-up's fresh heap is then touched 2 MiB at a time
    // instead of page by page.
    useHugePagesForHeap();
    // Before the GL context opens: a driver cache on a full disk would crash the first compile.
    // ...and in a home or cache folder the game does not use (run as root with the player's home).
    const bool homeRefused = KTFileUtils::sharedFileUtils()->getCachesPath().empty();
    guardDriverShaderCache(freeBytesForFolder, homeRefused);
    // ...and so do the other libraries the game loads, the sound's first among them.
    keepLibraryFilesOutOfHome(homeRefused);
    // Likewise: a driver that cannot start all its threads would wait for them forever.
    guardDriverThreads();
    // The home screen's pictures and font load on this thread when it is built: decoding them on
    // a thread of their own while the window opens measured slower on one, two and eight cores.
    const bool opened = m_shell.open("Tonvale", windowWidth, windowHeight, error);
    endDriverShaderCacheGuard();
    endDriverThreadsGuard();
    if (!opened) return false;
    m_shell.setListener(this);
    // The director tells a stop from a slow frame by what the system saw of it (main starts the
    // stop clock before any other thread; here for any other start).
    watchProcessStops();
    KTDirector::setStopClock(&readProcessStops);

    KTEGLView* view = KTEGLView::createForWindow(m_shell.window());
    if (!view) {
        if (error) *error = "cannot create the GL view";
        return false;
    }
    // Everything the game holds for the run is open now: a round and its save must still find
    // their descriptors, or the player would play a round that cannot be kept.
    const std::string shortage = descriptorShortage(kDescriptorsForARound, "a round and its save");
    if (!shortage.empty()) {
        if (error) *error = shortage;
        return false;
    }

    InternalDelegate::sharedDelegate()->initAdsAdmob();
    InternalDelegate::initPushMessage(nullptr);

    KTApplication* app = KTApplication::sharedApplication();
    if (!app) {
        if (error) *error = "no application object";
        return false;
    }
    app->setDisplayDriver(&m_shell);
    app->run();
    m_launched = true;
    if (!m_shell.isMainLoopStarted()) {
        if (error) *error = "the game could not finish its launch (see the log above)";
        return false;
    }
    return true;
}

void AppController::run(long maxFrames) { m_shell.runLoop(maxFrames); }

void AppController::shutdown() {
    if (!m_launched) return;
    m_launched = false;
    // On disk first (written only when anything changed): the teardown below closes the store only
    // when a director exists. A round that ended in the last frames then sends what its save
    // holds; a later save notes it sent (the leaderboard takes a round once, so an end cut short
    // before that only sends it again at the next start).
    KTUserDefault::sharedUserDefault()->flushAndWait();
    if (Sharer::hasSharedSharer()) Sharer::sharedSharer()->sendWhatIsSaved();
    // Ended by a quit signal, what is left is letting go of the window and the engine, which may
    // wait on a display that does not answer: the backstop bounds it (KTQuitSignals.h).
    noteQuitSaved();
    if (KTDirector::hasSharedDirector()) {
        // The director purges itself and the engine's singletons on its next tick.
        KTDirector* director = KTDirector::sharedDirector();
        director->end();
        director->mainLoop();
    }
    KTDirector::setStopClock(nullptr);
    InternalDelegate::purgeInternalDelegate();
    PlatformServices::purge();
    ServiceSettings::purge();
    KTAutoreleasePoolManager::purgeSharedManager();
    if (KTApplication* app = KTApplication::sharedApplication()) app->setDisplayDriver(nullptr);
}

void AppController::onTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    // Presses read first after a stop (the process was stopped and continued, the machine slept)
    // were made on a picture that did not run, and the game's time leaves the stop out: they act on
    // nothing, and their moves and release find no live touch in the view. Presses made during a
    // frame that was merely slow count.
    if (KTDirector::sharedDirector()->isStandingStill()) return;
    if (KTEGLView* view = KTEGLView::sharedOpenGLView()) view->handleTouchesBegin(count, ids, xs, ys);
}

void AppController::onTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    if (KTEGLView* view = KTEGLView::sharedOpenGLView()) view->handleTouchesMove(count, ids, xs, ys);
}

void AppController::onTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    if (KTEGLView* view = KTEGLView::sharedOpenGLView()) view->handleTouchesEnd(count, ids, xs, ys);
}

void AppController::onTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    if (KTEGLView* view = KTEGLView::sharedOpenGLView()) view->handleTouchesCancel(count, ids, xs, ys);
}

void AppController::onInputRead() {
    if (KTDirector::hasSharedDirector()) KTDirector::sharedDirector()->noteInputRead();
}

void AppController::onWheel(float x, float y, float dx, float dy) {
    if (KTEGLView* view = KTEGLView::sharedOpenGLView()) view->handleWheel(x, y, dx, dy);
}

void AppController::onResignActive() { KTDirector::sharedDirector()->pause(); }

void AppController::onBecomeActive() { KTDirector::sharedDirector()->resume(); }

void AppController::onEnterBackground() {
    if (KTApplication* app = KTApplication::sharedApplication()) app->onEnterBackground();
}

void AppController::onEnterForeground() {
    if (KTApplication* app = KTApplication::sharedApplication()) app->onEnterForeground();
}

void AppController::onMemoryWarning() { KTDirector::sharedDirector()->purgeCachedData(); }

void AppController::onResize(int drawableWidth, int drawableHeight) {
    // The design keeps its size and is fitted to the new one.
    if (KTEGLView* view = KTEGLView::sharedOpenGLView()) {
        view->resizeFrame(static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    }
    KTDirector::sharedDirector()->redrawNextFrame();
}

void AppController::onExpose() { KTDirector::sharedDirector()->redrawNextFrame(); }

void AppController::onBackKey() {
    KTDirector::sharedDirector()->getKeypadDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
}

void AppController::onMenuKey() {
    KTDirector::sharedDirector()->getKeypadDispatcher()->dispatchKeypadMSG(kTypeMenuClicked);
}

void AppController::onInsertText(const char* text, int length) {
    KTIMEDispatcher::sharedDispatcher()->dispatchInsertText(text, length);
}

void AppController::onDeleteBackward() { KTIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward(); }

void AppController::onFrame() { KTDirector::sharedDirector()->mainLoop(); }
