#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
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
    void TearDown() override {
        // The game's shutdown purges the director and the pool manager, the test's own pool
        // with it, so the object count from before the launch no longer applies.
        KTAutoreleasePoolManager::sharedManager()->push();
        m_liveAtStart = KTObject::liveObjectCount();
        test::FileTestFolder::TearDown();
    }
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

// Start-up: the first frame is drawn before any sound sample is decoded on the main thread
// (the note samples decode on the sound engine's loader thread), and a tap in the first
// frames, before the samples were even asked for, still sounds its note.
TEST_F(AppControllerTest, TheFirstFrameComesBeforeAnySoundIsDecodedAndAnEarlyTapSounds) {
    setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);  // the game's own textures and note samples
    KTFileUtils::purgeFileUtils();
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
