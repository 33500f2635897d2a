#pragma once
// Fixture of the screen and play tests: the whole game started headless in a 640 x 1136 window
// (so one pixel is one design unit; a test may pick another window size before SetUp), driven
// frame by frame at exactly 1/60 s with a fake frame clock, clicks sent as mouse events through
// the shell (pixel -> GL view -> touch dispatcher -> delegate), the screens' random source
// scripted on demand, the calendar clock set to a fixed day, and a sound engine that records
// what the game plays.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTAutoreleasePool.h"
#include "game/GameDataTest.h"
#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"
#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/core/Sharer.h"
#include "game/core/WallClock.h"
#include "game/screens/PopupLayer.h"
#include "game/services/AdsGoogle.h"
#include "game/services/CloudConfig.h"
#include "game/services/InternalDelegate.h"
#include "game/ui/BackKey.h"
#include "platform/KTGLView.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTFrameCapture.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrixStack.h"
#include "platform/linux/KTSDLWindow.h"
#include "scene/KTDirector.h"
#include "scene/KTLayer.h"
#include "scene/KTScene.h"
#include "support/GLTestContext.h"
#include "text/KTLabelTTF.h"

namespace kite::test {

inline std::string rgb(const KTColor3B& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Claims every touch that reaches it at its priority: shows whether a touch got past a layer
// served before it.
class TouchCounter : public KTLayer {
public:
    static TouchCounter* create(int priority) {
        auto* counter = new TouchCounter();
        if (!counter->init()) {
            counter->release();
            return nullptr;
        }
        counter->autorelease();
        counter->setTouchMode(kTouchesOneByOne);
        counter->setTouchPriority(priority);
        counter->setTouchEnabled(true);
        return counter;
    }
    bool onTouchBegan(KTTouch*, KTEvent*) override {
        ++began;
        return true;
    }
    int began = 0;
};

// A screen that takes Escape and counts it: shows whether the key got past a view over it.
class BackKeyCounter : public KTLayer, public BackKeyTarget {
public:
    static BackKeyCounter* create() {
        auto* counter = new BackKeyCounter();
        if (!counter->init()) {
            counter->release();
            return nullptr;
        }
        counter->autorelease();
        return counter;
    }
    void goBack() override { ++backs; }
    int backs = 0;
};

class ScreenTest : public GameDataTest {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 1136;
    static constexpr double kFrame = 1.0 / 60;
    // 2026-12-14 12:00 UTC: the day every test plays on unless it moves the clock.
    static constexpr std::time_t kToday = 1797249600;

    void SetUp() override {
        GameDataTest::SetUp();
        // The game's own resources; the settings and files stay in the test folder.
        setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);
        KTFileUtils::purgeFileUtils();
        s_now = 1000.0;
        KTDirector::setClock(&fakeClock);
        WallClock::set(kToday);
        CloudConfig::resetForTesting();
        // The board size a test's last game left for the next layer built goes back to the
        // default, so that a layer made without the factory gets 4 x 4 whatever ran before.
        GameBoardSize::rows = GameBoardSize::columns = 4;
        m_app = new AppDelegate();
        m_controller = new AppController();
        std::string error;
        if (!m_controller->launch(m_windowWidth, m_windowHeight, &error)) {
            m_skip = error;
            return;
        }
        // Stops are the test's: the director sees those standStill makes, no others.
        s_stops = KTStops{};
        KTDirector::setStopClock(&fakeStops);
        // After the application object seeded them: the boards and picks of a test are always the same.
        GameRandom::seed(20261214);
        ScreenRandom::seed(20261214);
        // Full-screen ads always come from the first account's unit (a test of the split sets its own).
        if (AdsGoogle* ads = InternalDelegate::sharedDelegate()->adsGoogle()) ads->setRandomSource([] { return 99; });
        // Today's award is taken, so no award card covers the screens under test.
        if (!m_awardDue) KTUserDefault::sharedUserDefault()->setIntegerForKey("date_of_award", WallClock::today());
        beforeFirstFrame();
        frames(15);  // the home scene runs; the late start-up has loaded the songs
    }

    void TearDown() override {
        GameRandom::setSource(nullptr);
        ScreenRandom::setSource(nullptr);
        if (m_controller) m_controller->shutdown();
        delete m_controller;
        delete m_app;
        KTDirector::setClock(nullptr);
        WallClock::useSystemClock();
        Sharer::purgeSharer();
        KTNotificationCenter::purgeNotificationCenter();
        KTTextureCache::purgeSharedTextureCache();
        // The game's shutdown purges the pool manager, the test's own pool with it.
        KTAutoreleasePoolManager::sharedManager()->push();
        m_liveAtStart = KTObject::liveObjectCount();
        GameDataTest::TearDown();
    }

    // The game is launched and no frame is drawn yet: no scene runs.
    virtual void beforeFirstFrame() {}

    static void fakeClock(KTTimeRecord* record) {
        double whole = std::floor(s_now);
        record->tv_sec = static_cast<int64_t>(whole);
        record->tv_usec = static_cast<int32_t>(std::lround((s_now - whole) * 1e6));
    }

    static KTStops fakeStops() { return s_stops; }
    // The process stands still this long (stopped and continued): the clock runs on, and the stop
    // clock saw it.
    static void standStill(double seconds) {
        s_now += seconds;
        ++s_stops.count;
        s_stops.seconds += seconds;
    }

    // One frame of the given time with a stop in it: stopped after part of the frame's time, the
    // rest after the stop.
    void frameWithStop(double seconds, double stop) {
        s_now += 0.4 * seconds;
        standStill(stop);
        frameAfter(0.6 * seconds);
    }

    // Runs n frames of exactly 1/60 s each. Their picture is not rasterized in the window unless
    // the game captures it (a frame capture waits): the tests that read pixels draw the scene
    // themselves (pixelAt), and the rasterizer's fill is most of a frame's time.
    void frames(int n) {
        for (int i = 0; i < n; ++i) frameAfter(kFrame);
    }
    // One frame that comes the given time after the one before (a slow frame, or the first after
    // a stop): what was pushed before it is handled in it.
    void frameAfter(double seconds) {
        s_now += seconds;
        std::optional<WindowDrawSkip> skip;
        if (KTFrameCapture::pendingCount() == 0) skip.emplace();
        m_controller->run(m_controller->shell().framesDrawn() + 1);
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
    // Waits for the settings writer, then runs the frames on which what waited for its save (a
    // round's leaderboard score, its new_best) leaves the game.
    void afterSaves() {
        KTUserDefault::sharedUserDefault()->waitForWrites();
        frames(2);
    }

    // Runs frames until the predicate holds (at most n); false when it never did.
    template <typename F>
    bool runUntil(int n, F done) {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    KTScene* scene() { return KTDirector::sharedDirector()->getRunningScene(); }

    // The screens' draws return these values in turn (then the last one again).
    void scriptScreenRandom(std::vector<unsigned> values) {
        auto at = std::make_shared<size_t>(0);
        ScreenRandom::setSource([values, at] {
            const unsigned v = values.empty() ? 0 : values[std::min(*at, values.size() - 1)];
            ++*at;
            return v;
        });
    }

    // A world point (design units, y up) as a window pixel.
    static void toPixel(const KTPoint& world, int* x, int* y) {
        KTEGLView* view = KTEGLView::sharedOpenGLView();
        const KTRect& vp = view->getViewPortRect();
        const float winHeight = KTDirector::sharedDirector()->getWinSize().height;
        *x = static_cast<int>(std::lround(world.x * view->getScaleX() + vp.origin.x));
        *y = static_cast<int>(std::lround((winHeight - world.y) * view->getScaleY() + vp.origin.y));
    }

    // A press and release at a point of the world, then one frame.
    void click(const KTPoint& world) {
        int x = 0, y = 0;
        toPixel(world, &x, &y);
        push(SDL_MOUSEBUTTONDOWN, x, y);
        push(SDL_MOUSEBUTTONUP, x, y);
        frames(1);
    }
    // A press at one point, a drag to another and the release there, a frame after each.
    void drag(const KTPoint& from, const KTPoint& to) {
        int x = 0, y = 0;
        toPixel(from, &x, &y);
        push(SDL_MOUSEBUTTONDOWN, x, y);
        frames(1);
        toPixel(to, &x, &y);
        push(SDL_MOUSEMOTION, x, y);
        frames(1);
        push(SDL_MOUSEBUTTONUP, x, y);
        frames(1);
    }
    // The mouse wheel turned by (notchesX, notchesY) (x to the right, y away from the player) with
    // the pointer at a point of the world, then one frame.
    void wheel(const KTPoint& world, float notchesX, float notchesY) {
        int x = 0, y = 0;
        toPixel(world, &x, &y);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = static_cast<Sint32>(notchesX);
        e.wheel.y = static_cast<Sint32>(notchesY);
        e.wheel.preciseX = notchesX;
        e.wheel.preciseY = notchesY;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
        frames(1);
    }
    // The centre of a node's content box in world coordinates.
    static KTPoint worldCentre(KTNode* node) {
        const KTSize size = node->getContentSize();
        return node->convertToWorldSpace(KTPoint(size.width / 2, size.height / 2));
    }
    // A click on the centre of a node's content box.
    void clickNode(KTNode* node) { click(worldCentre(node)); }
    // Escape pressed in the window, then one frame.
    void pressEscape() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_ESCAPE;
        e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&e);
        frames(1);
    }

    // The shown popups of the running scene, in z order.
    std::vector<PopupLayer*> popups() {
        std::vector<PopupLayer*> found;
        KTArray* children = scene() ? scene()->getChildren() : nullptr;
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* p = dynamic_cast<PopupLayer*>(children->objectAtIndex(i))) found.push_back(p);
        }
        return found;
    }
    static std::string text(KTNode* label) {
        auto* ttf = dynamic_cast<KTLabelTTF*>(label);
        return ttf ? ttf->getString() : "";
    }

    // The colour the running scene draws at a world point: the scene is drawn once more into
    // the back buffer (without a swap, so the read is well defined) and that pixel read back.
    KTColor4B pixelAt(const KTPoint& world) {
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
        kite::pushMatrix();
        scene()->visit();
        kite::popMatrix();
        int x = 0, y = 0;
        toPixel(world, &x, &y);
        uint8_t rgba[4] = {};
        const int height = static_cast<int>(KTEGLView::sharedOpenGLView()->getFrameSize().height);
        KT_GL(ReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba));
        return KTColor4B{rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    static void push(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }

    static inline double s_now = 1000.0;
    static inline KTStops s_stops;
    AppDelegate* m_app = nullptr;
    AppController* m_controller = nullptr;
    std::string m_skip;
    bool m_awardDue = false;       // true: the first home screen gives today's award
    int m_windowWidth = kWidth;    // a test may pick another window before SetUp
    int m_windowHeight = kHeight;
};

#define SCREEN_OR_SKIP() \
    if (!m_skip.empty()) GTEST_SKIP() << m_skip

}  // namespace kite::test
