#pragma once
// Fixture of the play tests: the whole game started headless in a 640 x 1136 window (so one
// pixel is one design unit), driven frame by frame at exactly 1/60 s with a fake clock, taps
// sent as mouse clicks through the shell (pixel -> GL view -> touch dispatcher -> layer), and
// a sound engine that records what the game plays.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "game/GameDataTest.h"
#include "game/core/AppController.h"
#include "game/core/AppDelegate.h"
#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/screens/HomeLayer.h"
#include "platform/KTGLView.h"
#include "platform/linux/KTSDLWindow.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"

namespace kite::test {

inline std::string rgb(const KTColor3B& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class GamePlayTest : public GameDataTest {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 1136;
    static constexpr double kFrame = 1.0 / 60;

    void SetUp() override {
        GameDataTest::SetUp();
        // The game's own resources; the settings and files stay in the test folder.
        setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);
        KTFileUtils::purgeFileUtils();
        s_now = 1000.0;
        KTDirector::setClock(&fakeClock);
        m_app = new AppDelegate();
        m_controller = new AppController();
        std::string error;
        if (!m_controller->launch(kWidth, m_windowHeight, &error)) {
            m_skip = error;
            return;
        }
        // After the application object seeded it: the boards of a test are always the same.
        GameRandom::seed(20261214);
        frames(15);  // the home scene runs; the late start-up has loaded the songs
    }

    void TearDown() override {
        GameRandom::setSource(nullptr);
        if (m_controller) m_controller->shutdown();
        delete m_controller;
        delete m_app;
        KTDirector::setClock(nullptr);
        Sharer::purgeSharer();
        KTNotificationCenter::purgeNotificationCenter();
        KTTextureCache::purgeSharedTextureCache();
        // The game's shutdown purges the pool manager, the test's own pool with it.
        KTAutoreleasePoolManager::sharedManager()->push();
        m_liveAtStart = KTObject::liveObjectCount();
        GameDataTest::TearDown();
    }

    static void fakeClock(KTTimeRecord* record) {
        double whole = std::floor(s_now);
        record->tv_sec = static_cast<int64_t>(whole);
        record->tv_usec = static_cast<int32_t>(std::lround((s_now - whole) * 1e6));
    }

    // Runs n frames of exactly 1/60 s each.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            s_now += kFrame;
            m_controller->run(m_controller->shell().framesDrawn() + 1);
        }
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }

    KTScene* scene() { return KTDirector::sharedDirector()->getRunningScene(); }
    GameLayer* game() { return scene() ? dynamic_cast<GameLayer*>(scene()->getChildByTag(GameLayer::kGameLayerTag)) : nullptr; }
    KTNode* resultScreen() { return scene() ? scene()->getChildByTag(GameLayer::kResultTag) : nullptr; }

    // Starts a game the way the home screen does.
    GameLayer* start(int mode, int level) {
        auto* home = dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag));
        if (!home || !home->startGame(mode, level)) return nullptr;
        frames(1);
        return game();
    }

    // Starts the factory's layer of a mode and variant (level) the way the home screen does:
    // the running scene's tag is the mode id. Null when the factory has no class for it.
    GameLayer* startMode(int mode, int variant) { return start(mode, variant); }

    // The bot: taps the dark tile of the lowest open row (getTappableTile(0)) through a real
    // pixel click n times, with a frame between taps. A tile above the window's top edge, or
    // a row not yet on the board, is waited for (at most two seconds). Returns the taps made; stops early when the game is
    // over or has nothing to tap.
    int botTaps(int n) {
        const float top = KTDirector::sharedDirector()->getWinSize().height;
        int made = 0;
        for (; made < n; ++made) {
            GameLayer* g = game();
            if (!g || g->isOver() || g->isPaused()) break;
            KTSprite* tile = g->getTappableTile(0);
            // A scrolling board adds its next rows as it moves down.
            for (int wait = 0; wait < 120 && !tile && !g->isOver(); ++wait) {
                frames(1);
                tile = g->getTappableTile(0);
            }
            if (!tile || g->isOver()) break;
            KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
            for (int wait = 0; wait < 120 && p.y - g->getTileHeight() / 2 > top - 8; ++wait) {
                frames(1);
                if (g->isOver() || g->getTappableTile(0) != tile) break;
                p = tile->getParent()->convertToWorldSpace(tile->getPosition());
            }
            if (g->isOver() || g->getTappableTile(0) != tile) {
                --made;
                continue;
            }
            click(KTPoint(p.x, std::min(p.y, top - 8)));
            frames(1);
        }
        return made;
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

    // n frames of play: the lowest dark tile is clicked once it is well inside the screen.
    void play(GameLayer* g, int n) {
        for (int i = 0; i < n && !g->isOver(); ++i) {
            KTSprite* tile = g->getTappableTile(0);
            if (tile && tile->getParent()->convertToWorldSpace(tile->getPosition()).y < 0.5f * kHeight) {
                clickTile(tile);
            } else {
                frames(1);
            }
        }
    }

    // Pays for a continue on the offer the game shows, as the player does.
    void playOn() {
        auto* offer = dynamic_cast<GameScore*>(game()->getChildByTag(GameLayer::kResultTag));
        ASSERT_NE(offer, nullptr);
        Sharer::sharedSharer()->getUserData()->setNotes(100000, true);
        offer->onPlayOn(nullptr);
        // The offer fades out, then hands over: the game continues in the last frame run.
        for (int i = 0; i < 60 && game()->isOver(); ++i) frames(1);
        ASSERT_FALSE(game()->isOver());
    }

    // Declines the continue the game offers, as the player does, and returns the result screen
    // that follows (null, with a failure, when there is no offer or no result screen comes).
    GameOver* giveUp() {
        auto* offer = dynamic_cast<GameScore*>(game()->getChildByTag(GameLayer::kResultTag));
        EXPECT_NE(offer, nullptr);
        if (!offer) return nullptr;
        offer->onGiveUp(nullptr);
        GameOver* over = nullptr;
        for (int i = 0; i < 120 && !(over = dynamic_cast<GameOver*>(resultScreen())); ++i) frames(1);
        EXPECT_NE(over, nullptr);
        return over;
    }

    // A click at a point of the world (design units, y up) through the window.
    void click(const KTPoint& world) {
        KTEGLView* view = KTEGLView::sharedOpenGLView();
        const KTRect& vp = view->getViewPortRect();
        const float winHeight = KTDirector::sharedDirector()->getWinSize().height;
        int x = static_cast<int>(std::lround(world.x * view->getScaleX() + vp.origin.x));
        int y = static_cast<int>(std::lround((winHeight - world.y) * view->getScaleY() + vp.origin.y));
        push(SDL_MOUSEBUTTONDOWN, x, y);
        push(SDL_MOUSEBUTTONUP, x, y);
        frames(1);
    }
    void clickTile(KTSprite* tile, float dx = 0, float dy = 0) {
        KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
        click(KTPoint(p.x + dx, p.y + dy));
    }
    // Taps the dark tile of the lowest open row; false when there is none.
    bool tapDark() {
        KTSprite* tile = game()->getTappableTile(0);
        if (!tile) return false;
        clickTile(tile);
        return true;
    }
    // A light tile in the lowest open row.
    KTSprite* lightTileOfOpenRow() {
        const auto& board = game()->getBoard();
        const size_t columns = game()->boardColumns();
        for (size_t start = 0; start < board.size(); start += columns) {
            bool open = false;
            for (size_t i = start; i < start + columns && i < board.size(); ++i) open = open || board[i]->getTag() == 1;
            if (!open) continue;
            for (size_t i = start; i < start + columns && i < board.size(); ++i) {
                if (board[i]->getTag() == 0) return board[i];
            }
        }
        return nullptr;
    }

    int countPlayed(const std::string& name) const {
        int n = 0;
        for (const auto& p : m_sound->played) n += p == name;
        return n;
    }
    int notesPlayed() const {
        int n = 0;
        for (const auto& p : m_sound->played) n += p.rfind("sound", 0) == 0;
        return n;
    }

    static void push(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    static inline double s_now = 1000.0;
    AppDelegate* m_app = nullptr;
    AppController* m_controller = nullptr;
    std::string m_skip;
    int m_windowHeight = kHeight;  // a test may pick a shorter screen before SetUp
};

#define GAME_OR_SKIP() \
    if (!m_skip.empty()) GTEST_SKIP() << m_skip

}  // namespace kite::test
