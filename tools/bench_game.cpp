// Game frame benchmark: the whole game started on a hidden 640 x 1136 window, a game of each
// playable mode driven at exactly 1/60 s per frame with a tap on the dark tile every 8 frames
// (through the shell's touch entry, as a click arrives). Taps stop before a game could end,
// so every measured frame is a running game.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_game &&
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./build-bench/tools/bench_game [frames]
// Default 600 frames per mode. For each mode it prints the board size, the main thread's CPU
// time per frame (the whole frame: scheduler, actions, touch, drawing calls and the buffer
// swap), the wall time per frame and the GL draw calls per frame. A row measures the theme
// screen's rising preview (opened from the settings as a player does, two colours chosen) the
// same way, for comparison with a game frame. Before it, the result screen's Share, the first of
// the process and a later one: what the main thread pays (the tap, the captured frame and the
// one after it, the longest frame until the worker has written the JPEG; the frame is read back
// in one of those two) and the worker's time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"
#include "game/core/GameLayer.h"
#include "game/screens/GameOver.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/MoreLayer.h"
#include "game/screens/ThemeLayer.h"
#include "platform/KTUserDefault.h"
#include "platform/KTGLView.h"
#include "renderer/KTFrameCapture.h"
#include "renderer/KTGL.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"

using namespace kite;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
double g_now = 1000.0;

void fakeClock(KTTimeRecord* record) {
    double whole = std::floor(g_now);
    record->tv_sec = static_cast<int64_t>(whole);
    record->tv_usec = static_cast<int32_t>(std::lround((g_now - whole) * 1e6));
}

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void frame(AppController& controller) {
    g_now += 1.0 / 60;
    controller.run(controller.shell().framesDrawn() + 1);
}

GameLayer* runningGame() {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    return scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kGameLayerTag)) : nullptr;
}

void tapDark(AppController& controller, GameLayer* game) {
    KTSprite* tile = game->getTappableTile(0);
    if (!tile) return;
    KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    const float height = KTDirector::sharedDirector()->getWinSize().height;
    intptr_t id = 1;
    float x = p.x * view->getScaleX() + view->getViewPortRect().origin.x;
    float y = (height - p.y) * view->getScaleY() + view->getViewPortRect().origin.y;
    controller.onTouchesBegin(1, &id, &x, &y);
    controller.onTouchesEnd(1, &id, &x, &y);
}

struct Case {
    const char* name;
    int mode, level, taps;
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: %s [frames]\n", argv[0]);
        return 2;
    }
    setenv("KITE_RES_DIR", KITE_BENCH_RES_DIR, 0);
    KTDirector::setClock(&fakeClock);
    AppDelegate app;
    AppController controller;
    std::string error;
    if (!controller.launch(kWidth, kHeight, &error)) {
        std::fprintf(stderr, "bench_game: %s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < 20; ++i) frame(controller);

    // Taps stop short of classic's finish (50 tiles) and relay's laps keep the clock going.
    const Case cases[] = {
        {"classic 50 (4 x 4)", kModeClassic, 1, 45},
        {"zen 30\" 5 x 5", kModeZen, 3, 1000},
        {"relay 10\" 6 x 6", kModeRelay, 4, 1000},
    };
    std::printf("%-20s %8s %14s %15s %18s %6s\n", "game", "board", "cpu ms/frame", "wall ms/frame", "draw calls/frame",
                "taps");
    for (const Case& c : cases) {
        auto* home = dynamic_cast<HomeLayer*>(KTDirector::sharedDirector()->getRunningScene()->getChildByTag(HomeLayer::kTag));
        if (!home || !home->startGame(c.mode, c.level)) {
            std::fprintf(stderr, "bench_game: cannot start %s\n", c.name);
            return 1;
        }
        frame(controller);
        GameLayer* game = runningGame();
        tapDark(controller, game);  // the first tap starts the clock and hides "Start"
        frame(controller);
        const unsigned long callsBefore = drawCallCount;
        const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
        int taps = 1;
        for (int i = 0; i < frames; ++i) {
            if (i % 8 == 0 && taps < c.taps && !game->isOver()) {
                tapDark(controller, game);
                ++taps;
            }
            frame(controller);
        }
        const double cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
        char board[16];
        std::snprintf(board, sizeof board, "%u x %u", game->boardColumns(), game->boardRows());
        std::printf("%-20s %8s %14.3f %15.3f %18.2f %6d%s\n", c.name, board, cpu * 1000 / frames, wall * 1000 / frames,
                    static_cast<double>(drawCallCount - callsBefore) / frames, game->getTaps(),
                    game->isOver() ? " (ended)" : "");
        game->backToHome();
        for (int i = 0; i < 30; ++i) frame(controller);
    }
    // The first Share of a result screen over a round (printed after the table).
    std::string shareLines;
    auto* shareHome =
        dynamic_cast<HomeLayer*>(KTDirector::sharedDirector()->getRunningScene()->getChildByTag(HomeLayer::kTag));
    if (shareHome && shareHome->startGame(kModeZen, 0)) {
        // A new game clears a leftover result screen in its first frames.
        for (int i = 0; i < 10; ++i) frame(controller);
        GameResult result;
        result.mode = kModeZen;
        result.score = 42;
        result.failedTileColour = KTColor3B{252, 62, 57};
        GameOver* screen = GameOver::createWithResult(result);
        KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
        if (screen && scene) {
            scene->addChildAtZWithTag(screen, ScreenZ::kResultScreen, GameLayer::kResultTag);
            for (int i = 0; i < 60; ++i) frame(controller);
            // The first capture of the process and a later screen's: the frame the player sees is
            // read back (before it is presented, or on this headless window at the start of the
            // next frame) and a worker writes the JPEG, so the main thread pays the tap, the
            // read-back and the frame that hands the file on.
            for (const char* which : {"first Share", "a later screen's Share"}) {
                GameOver* shown = dynamic_cast<GameOver*>(scene->getChildByTag(GameLayer::kResultTag));
                if (!shown) break;
                std::vector<double> ordinary;
                for (int i = 0; i < 30; ++i) {
                    const double f0 = seconds(CLOCK_MONOTONIC);
                    frame(controller);
                    ordinary.push_back(seconds(CLOCK_MONOTONIC) - f0);
                }
                std::sort(ordinary.begin(), ordinary.end());
                const double tap0 = seconds(CLOCK_MONOTONIC);
                const bool requested = shown->captureScreenshot();
                const double tap = seconds(CLOCK_MONOTONIC) - tap0;
                double capturedFrame = 0, nextFrame = 0, longest = 0;
                int framesUntilSaved = 0;
                while (requested && shown->isScreenshotPending() && framesUntilSaved < 6000) {
                    const double f0 = seconds(CLOCK_MONOTONIC);
                    frame(controller);
                    const double took = seconds(CLOCK_MONOTONIC) - f0;
                    if (framesUntilSaved == 0) capturedFrame = took;
                    if (framesUntilSaved == 1) nextFrame = took;
                    ++framesUntilSaved;
                    longest = std::max(longest, took);
                }
                const KTFrameCapture::Times t = KTFrameCapture::lastTimes();
                const bool saved = requested && !shown->isScreenshotPending() && !shown->getScreenshotPath().empty();
                char line[320];
                std::snprintf(line, sizeof line,
                              "%s at %d x %d: main thread: tap %.2f ms, captured frame %.2f ms, the next %.2f ms "
                              "(read-back %.2f ms), "
                              "longest frame until saved %.2f ms (an ordinary frame %.2f ms); JPEG on a worker "
                              "%.2f ms, saved after %d frames%s\n",
                              which, kWidth, kHeight, tap * 1000, capturedFrame * 1000, nextFrame * 1000, t.readBack * 1000,
                              longest * 1000, ordinary[ordinary.size() / 2] * 1000, t.write * 1000, framesUntilSaved,
                              saved ? "" : " (not saved)");
                shareLines += line;
                GameOver* next = GameOver::createWithResult(result);
                if (!next) break;
                scene->removeChildByTagWithCleanup(GameLayer::kResultTag, true);
                scene->addChildAtZWithTag(next, ScreenZ::kResultScreen, GameLayer::kResultTag);
                for (int i = 0; i < 100; ++i) frame(controller);
            }
        }
        // Back home for the theme screen.
        if (GameLayer* game = runningGame()) game->backToHome();
        for (int i = 0; i < 120; ++i) frame(controller);
    }

    // The theme preview: four columns of rising tiles, the swatch strip and the chips.
    KTUserDefault::sharedUserDefault()->setStringForKey("SelectedColors", "2105376,16737792,");
    auto* home = dynamic_cast<HomeLayer*>(KTDirector::sharedDirector()->getRunningScene()->getChildByTag(HomeLayer::kTag));
    MoreLayer* more = MoreLayer::create();
    ThemeLayer* theme = ThemeLayer::create();
    if (!home || !more || !theme) {
        std::fprintf(stderr, "bench_game: cannot open the theme screen\n");
        return 1;
    }
    more->showFrom(home);
    for (int i = 0; i < 30; ++i) frame(controller);
    theme->showFrom(more);
    for (int i = 0; i < 30; ++i) frame(controller);
    const unsigned long callsBefore = drawCallCount;
    const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
    for (int i = 0; i < frames; ++i) frame(controller);
    const double cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
    std::printf("%-20s %8s %14.3f %15.3f %18.2f %6s\n", "theme preview", "4 x 6", cpu * 1000 / frames,
                wall * 1000 / frames, static_cast<double>(drawCallCount - callsBefore) / frames, "-");
    if (!shareLines.empty()) std::printf("\n%s", shareLines.c_str());

    controller.shutdown();
    KTDirector::setClock(nullptr);
    return 0;
}
