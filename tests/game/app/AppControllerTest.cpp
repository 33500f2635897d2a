#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/KTSoundEngine.h"
#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"
#include "game/core/SongSequencer.h"
#include "platform/KTFileUtils.h"
#include "platform/linux/KTSoundEngineLinux.h"
#include "platform/linux/KTSoundOutput.h"
#include "platform/linux/KTSDLWindow.h"
#include "scene/KTDirector.h"
#include "scene/KTKeypadDispatcher.h"
#include "scene/KTLayer.h"
#include "scene/KTScene.h"
#include "scene/KTTouch.h"
#include "renderer/KTGL.h"
#include "support/FileTestFolder.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {

class Handler : public KTObject {
public:
    void tapped(KTObject* sender) {
        ++taps;
        lastSender = sender;
    }
    int taps = 0;
    KTObject* lastSender = nullptr;
};

class BackLayer : public KTLayer {
public:
    KT_CREATE_FUNC(BackLayer)
    void onBackKey() override { ++backs; }
    int backs = 0;
};

// Takes every touch before anything else and keeps where each began, in design units.
class TouchCatcher : public KTLayer {
public:
    KT_CREATE_FUNC(TouchCatcher)
    bool init() override {
        if (!KTLayer::init()) return false;
        setTouchMode(kTouchesOneByOne);
        setTouchPriority(-100000);
        setTouchEnabled(true);
        return true;
    }
    bool onTouchBegan(KTTouch* touch, KTEvent*) override {
        began.push_back(touch->getLocation());
        return true;
    }
    std::vector<KTPoint> began;
};

// Pumps the events waiting and draws one more frame.
void nextFrame(AppController& controller) { controller.run(controller.shell().framesDrawn() + 1); }

void pushClick(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The whole game started headless: a click on the real window travels through the shell, the
// GL view and the director's touch dispatcher to a menu item's handler.
class AppControllerTest : public test::FileTestFolder {
protected:
    // The director's clock moves a sixtieth of a second each time it is read: the frames come at
    // a steady pace whatever the machine's load, so slow frames under the sanitizer or the work
    // of a test between frames never look like a stopped process (which drops the presses).
    static void steadyClock(KTTimeRecord* record) {
        s_micros += 16667;
        record->tv_sec = s_micros / 1000000;
        record->tv_usec = static_cast<int32_t>(s_micros % 1000000);
    }
    void SetUp() override {
        test::FileTestFolder::SetUp();
        setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);  // the start checks the home screen's pictures
        KTFileUtils::purgeFileUtils();
        KTDirector::setClock(&steadyClock);
    }
    void TearDown() override {
        KTDirector::setClock(nullptr);
        // The game's shutdown purges the director and the pool manager, the test's own pool
        // with it, so the object count from before the launch no longer applies.
        KTAutoreleasePoolManager::sharedManager()->push();
        m_liveAtStart = KTObject::liveObjectCount();
        test::FileTestFolder::TearDown();
    }
    static inline int64_t s_micros = 1000000000;
};

TEST_F(AppControllerTest, AClickInTheWindowReachesAMenuItemAndEscapeTheBackKey) {
    {
        AppDelegate app;
        AppController controller;
        std::string error;
        if (!controller.launch(405, 720, &error)) GTEST_SKIP() << error;
        controller.run(1);  // the home scene becomes the running scene
        KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
        ASSERT_NE(scene, nullptr);

        auto* handler = new Handler();
        KTNode* face = KTNode::create();
        face->setContentSize(KTSize(60, 60));
        auto* item = KTMenuItemSprite::create(face, nullptr, nullptr, handler, menu_selector(Handler::tapped));
        KTMenu* menu = KTMenu::createWithItems(item, nullptr);  // the item sits at the window's centre
        scene->addChild(menu);
        BackLayer* back = BackLayer::create();
        back->setKeypadEnabled(true);
        scene->addChild(back);

        int ww = 0, wh = 0;
        controller.shell().window()->getWindowSize(&ww, &wh);
        // A click beside the item does nothing; a click on it calls the handler once.
        pushClick(SDL_MOUSEBUTTONDOWN, 5, 5);
        pushClick(SDL_MOUSEBUTTONUP, 5, 5);
        pushClick(SDL_MOUSEBUTTONDOWN, ww / 2, wh / 2);
        pushClick(SDL_MOUSEBUTTONUP, ww / 2 + 2, wh / 2 + 2);
        SDL_Event escape{};
        escape.type = SDL_KEYDOWN;
        escape.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&escape);
        controller.run(2);
        EXPECT_EQ(handler->taps, 1);
        EXPECT_EQ(handler->lastSender, item);
        EXPECT_EQ(back->backs, 1);

        controller.shutdown();
        handler->release();
    }
}

// A window resized by a window manager that ignores the fixed size (or by none): the design
// is fitted whole, centred between even black bands, and a click lands on the design point
// drawn under the pointer; a click in a band is no touch.
TEST_F(AppControllerTest, AResizedWindowShowsTheWholeDesignAndClicksLandOnWhatIsDrawnThere) {
    {
        AppDelegate app;
        AppController controller;
        std::string error;
        if (!controller.launch(405, 720, &error)) GTEST_SKIP() << error;
        controller.run(1);  // the home scene runs
        KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
        ASSERT_NE(scene, nullptr);
        const KTSize design = KTDirector::sharedDirector()->getWinSize();
        // The whole design in one colour over the home screen, and a catcher of every touch.
        scene->addChildAtZ(
            KTLayerColor::createWithColorAndSize(KTColor4B{255, 0, 0, 255}, design.width, design.height), 1000000);
        TouchCatcher* catcher = TouchCatcher::create();
        scene->addChild(catcher);
        SDL_Window* window = controller.shell().window()->sdlWindow();
        // The headless surface keeps its first size: pixels are read where it has them.
        int surfaceW = 0, surfaceH = 0;
        controller.shell().window()->getDrawableSize(&surfaceW, &surfaceH);

        const struct {
            int width, height;
        } sizes[] = {{200, 300}, {405, 1000}, {3000, 3000}};
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
            const float scale = std::min(w / design.width, h / design.height);
            const float left = (w - design.width * scale) / 2, bottom = (h - design.height * scale) / 2;
            // A design point near the top left corner, the window pixel it is drawn at (y down),
            // and a window pixel in a band beside or above it.
            const KTPoint target(30, design.height - 50);
            const int clickX = static_cast<int>(std::lround(left + target.x * scale));
            const int clickY = static_cast<int>(std::lround(h - bottom - target.y * scale));
            const bool sideBands = left >= 2;
            const int bandX = sideBands ? static_cast<int>(left / 2) : clickX;
            const int bandY = sideBands ? clickY : static_cast<int>(bottom / 2);

            SDL_SetWindowSize(window, size.width, size.height);
            catcher->began.clear();
            pushClick(SDL_MOUSEBUTTONDOWN, bandX, bandY);
            pushClick(SDL_MOUSEBUTTONUP, bandX, bandY);
            pushClick(SDL_MOUSEBUTTONDOWN, clickX, clickY);
            pushClick(SDL_MOUSEBUTTONUP, clickX, clickY);
            nextFrame(controller);

            ASSERT_EQ(catcher->began.size(), 1u) << "the click in the band is no touch; the one on the design is";
            // Within a pixel and a half, and the unit the 3D projection's eye distance is off.
            EXPECT_NEAR(catcher->began[0].x, target.x, 1.0f + 1.5f / scale);
            EXPECT_NEAR(catcher->began[0].y, target.y, 1.0f + 1.5f / scale);

            GLint viewport[4] = {};
            KT_GL(GetIntegerv(GL_VIEWPORT, viewport));
            EXPECT_NEAR(viewport[0], left, 1);
            EXPECT_NEAR(viewport[1], bottom, 1);
            EXPECT_NEAR(viewport[2], design.width * scale, 1);
            EXPECT_NEAR(viewport[3], design.height * scale, 1);
            EXPECT_LE(std::abs((size.width - viewport[0] - viewport[2]) - viewport[0]), 1) << "uneven side bands";
            EXPECT_LE(std::abs((size.height - viewport[1] - viewport[3]) - viewport[1]), 1) << "uneven bands";

            // Red on the design, black in the bands, at points a little away from the edges.
            for (float fx : {0.04f, 0.5f, 0.96f}) {
                for (float fy : {0.04f, 0.5f, 0.96f}) {
                    const int x = static_cast<int>(fx * w), y = static_cast<int>(fy * h);
                    if (x >= surfaceW || y >= surfaceH) continue;
                    const bool onDesign = x > viewport[0] + 2 && x < viewport[0] + viewport[2] - 2 &&
                                          y > viewport[1] + 2 && y < viewport[1] + viewport[3] - 2;
                    const bool inBand = x < viewport[0] - 2 || x > viewport[0] + viewport[2] + 2 ||
                                        y < viewport[1] - 2 || y > viewport[1] + viewport[3] + 2;
                    if (!onDesign && !inBand) continue;
                    uint8_t pixel[4] = {};
                    KT_GL(ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel));
                    EXPECT_EQ(pixel[0], onDesign ? 255 : 0) << "at " << x << "," << y;
                    EXPECT_EQ(pixel[1], 0) << "at " << x << "," << y;
                }
            }
        }
        controller.shutdown();
    }
}

// Without the keyboard focus the game is paused and its picture stands still: the first press
// in the window brings it back and acts on nothing; the next one is a touch.
TEST_F(AppControllerTest, APressWhilePausedForLostFocusResumesTheGameAndIsNotATouch) {
    {
        AppDelegate app;
        AppController controller;
        std::string error;
        if (!controller.launch(405, 720, &error)) GTEST_SKIP() << error;
        controller.run(1);  // the home scene runs
        KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
        ASSERT_NE(scene, nullptr);
        TouchCatcher* catcher = TouchCatcher::create();
        scene->addChild(catcher);

        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&focus);
        nextFrame(controller);
        EXPECT_TRUE(KTDirector::sharedDirector()->isPaused());

        pushClick(SDL_MOUSEBUTTONDOWN, 200, 300);
        pushClick(SDL_MOUSEBUTTONUP, 200, 300);
        nextFrame(controller);
        EXPECT_FALSE(KTDirector::sharedDirector()->isPaused());
        EXPECT_TRUE(catcher->began.empty());

        pushClick(SDL_MOUSEBUTTONDOWN, 200, 300);
        pushClick(SDL_MOUSEBUTTONUP, 200, 300);
        nextFrame(controller);
        EXPECT_EQ(catcher->began.size(), 1u);
        controller.shutdown();
    }
}

// Start-up: the first frame is drawn before any sound sample is decoded on the main thread
// (the note samples decode on the sound engine's loader thread), and a tap in the first
// frames, before the samples were even asked for, still sounds its note.
TEST_F(AppControllerTest, TheFirstFrameComesBeforeAnySoundIsDecodedAndAnEarlyTapSounds) {
    std::atomic<long> framesDrawn{0};
    std::mutex lock;
    std::vector<std::pair<std::thread::id, long>> decodes;  // thread, frames drawn before
    auto* engine = new KTSoundEngineLinux(std::make_unique<KTSoundRecorder>(44100, 2, 256));
    auto* recorder = static_cast<KTSoundRecorder*>(engine->output());
    engine->setDecodeFunction([&](const std::string& file, int rate, KTSoundPCM* out, std::string* error) {
        {
            std::lock_guard<std::mutex> guard(lock);
            decodes.emplace_back(std::this_thread::get_id(), framesDrawn.load());
        }
        return decodeSoundFile(file, rate, out, error);
    });
    audio::KTSoundEngine::setSharedEngine(engine);
    {
        AppDelegate app;
        AppController controller;
        std::string error;
        if (!controller.launch(405, 720, &error)) {
            audio::KTSoundEngine::purgeSharedEngine();
            GTEST_SKIP() << error;
        }
        controller.run(1);
        framesDrawn = 1;
        {
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_TRUE(decodes.empty()) << decodes.size() << " decoded before the first frame";
        }

        // The home screen's click sound in the second frame: a random note, decoded for it.
        SongSequencer::playTapSound(false);
        std::vector<int16_t> heard = recorder->render(2048);
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](int16_t v) { return v != 0; }));

        // The late start-up asks for the 42 notes; the loader decodes them.
        controller.run(30);
        framesDrawn = 30;
        engine->waitForPreloads();
        KTFileUtils* files = KTFileUtils::sharedFileUtils();
        EXPECT_TRUE(engine->isEffectLoaded(files->fullPathForFilename("soundA.m4a")));
        EXPECT_TRUE(engine->isEffectLoaded(files->fullPathForFilename("sound^.m4a")))
            << files->fullPathForFilename("sound^.m4a") << ", " << decodes.size() << " decoded";
        {
            std::lock_guard<std::mutex> guard(lock);
            int onMain = 0;
            for (const auto& [thread, frames] : decodes) {
                EXPECT_GE(frames, 1);
                if (thread == std::this_thread::get_id()) ++onMain;
            }
            EXPECT_EQ(onMain, 1);  // the click's note only
            EXPECT_GE(decodes.size(), 42u);
        }
        controller.shutdown();
    }
    audio::KTSoundEngine::purgeSharedEngine();
}

}  // namespace
