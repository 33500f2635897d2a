#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "game/core/AppController.h"
#include "game/core/AppDelegate.h"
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

}  // namespace
