// The cloudy and lightning variants: their covers over the board at fixed frame times, how
// they stop, pause, resume and continue, and the lightning speeds.

#include <gtest/gtest.h>

#include <cmath>

#include "actions/KTAction.h"
#include "base/KTNotificationCenter.h"
#include "game/core/GameArcade.h"
#include "game/core/GameCloudy.h"
#include "game/core/GameLightning.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/GameScore.h"
#include "renderer/KTGL.h"
#include "renderer/KTTexture2D.h"

using namespace kite;

namespace kite::test {
namespace {

constexpr float kPi = 3.14159265f;

class GameCloudTest : public GamePlayTest {
protected:
    GameArcade* arcade() { return dynamic_cast<GameArcade*>(game()); }

    // Plays n frames: the lowest open dark tile is clicked when it comes near the bottom, so
    // the game runs on; every other frame passes untouched.
    void play(int n) {
        for (int i = 0; i < n; ++i) {
            GameArcade* g = arcade();
            KTSprite* tile = g && !g->isOver() ? g->getTappableTile(0) : nullptr;
            if (tile && g->isStarted() && g->boardY(tile) < 2 * g->getTileHeight()) {
                clickTile(tile);
            } else {
                frames(1);
            }
        }
    }
    void playSeconds(double s) { play(static_cast<int>(std::lround(s * 60))); }

    // Fails the game by clicking a light tile of the open row.
    void wrongTap() {
        KTSprite* light = lightTileOfOpenRow();
        ASSERT_NE(light, nullptr);
        clickTile(light);
        ASSERT_TRUE(game()->isOver());
    }
    static void sendToBackground() {
        KTNotificationCenter::sharedNotificationCenter()->postNotification("KNotificationDidEnterBackground");
    }
};

class GameCloudShortScreenTest : public GameCloudTest {
protected:
    GameCloudShortScreenTest() {
        m_windowWidth = kWidth;
        m_windowHeight = 853;
    }
};

// Where the cloud is a time after its cycle restarts from y0: down to one tile height in
// 2.5 s, back to the top edge in 2.5 s.
float cloudY(float t, float y0, float tile, float top) {
    t = std::fmod(t, 5.0f);
    if (t < 2.5f) return y0 + (tile - y0) * t / 2.5f;
    return tile + (top - tile) * (t - 2.5f) / 2.5f;
}

TEST_F(GameCloudTest, TheCloudBandComesDownAndGoesBackWhileTheGameRuns) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameCloudy*>(start(kModeArcadePlus, 9));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSubMode(), 9);
    EXPECT_EQ(g->getArcadeKind(), 5);
    EXPECT_FLOAT_EQ(g->getStartSpeed(), 15);
    EXPECT_FLOAT_EQ(g->getMaxSpeed(), 25);
    EXPECT_FLOAT_EQ(g->getSpeedStep(), 0.005f);
    const float top = 1136, tile = g->getTileHeight();
    KTSprite* cloud = g->getCloud();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->getParent(), g);
    EXPECT_EQ(cloud->getUserObject(), g->getCloudAction());
    EXPECT_FLOAT_EQ(cloud->getPositionY(), top);
    EXPECT_FLOAT_EQ(cloud->getScaleY() * 256, tile);  // one tile high
    EXPECT_FLOAT_EQ(cloud->getTextureRect().size.width, 640);
    EXPECT_EQ(rgb(cloud->getColor()), "208,208,208");
    // The picture repeats across the width, smooth, and does not bleed over its top edge.
    GLint wrapS = 0, wrapT = 0, minFilter = 0;
    glBindTexture(GL_TEXTURE_2D, cloud->getTexture()->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(minFilter, GL_LINEAR);

    frames(120);  // before the first tap the band waits above the board
    EXPECT_FLOAT_EQ(cloud->getPositionY(), top);
    ASSERT_TRUE(tapDark());
    int elapsed = 1;
    for (float t : {1.25f, 2.5f, 3.75f, 5.0f, 6.25f}) {
        const int at = static_cast<int>(std::lround(t * 60));
        play(at - elapsed);
        elapsed = at;
        ASSERT_FALSE(g->isOver()) << t;
        EXPECT_NEAR(cloud->getPositionY(), cloudY(t, top, tile, top), 12) << t;
    }
    EXPECT_GT(g->getTaps(), 10);
}

TEST_F(GameCloudTest, TheCloudStopsAtTheEndAndStartsDownAgainOnPauseContinueAndAgain) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameCloudy*>(start(kModeArcadePlus, 9));
    ASSERT_NE(g, nullptr);
    const float top = 1136, tile = g->getTileHeight();
    KTSprite* cloud = g->getCloud();
    ASSERT_TRUE(tapDark());
    playSeconds(1);

    // Paused on the way down: it stays; the tap that resumes sends it down again from there.
    sendToBackground();
    ASSERT_TRUE(g->isPaused());
    const float y0 = cloud->getPositionY();
    EXPECT_NEAR(y0, cloudY(1, top, tile, top), 12);
    frames(60);
    EXPECT_FLOAT_EQ(cloud->getPositionY(), y0);
    ASSERT_TRUE(tapDark());
    EXPECT_FALSE(g->isPaused());
    playSeconds(1.25);
    EXPECT_NEAR(cloud->getPositionY(), cloudY(1.25f, y0, tile, top), 12);

    // A wrong tap ends the game: the band stays where it is.
    wrongTap();
    EXPECT_EQ(g->lastResult().mode, kModeArcadePlus);
    EXPECT_EQ(g->lastResult().subMode, 9);
    const float y1 = cloud->getPositionY();
    frames(30);
    EXPECT_FLOAT_EQ(cloud->getPositionY(), y1);
    // "Play On" sends it down again at once, before the first tap.
    playOn();
    frames(2);
    EXPECT_LT(cloud->getPositionY(), y1);
    EXPECT_FALSE(g->isStarted());

    // A new game puts it back above the board, still.
    g->startGame();
    EXPECT_FLOAT_EQ(cloud->getPositionY(), top);
    frames(30);
    EXPECT_FLOAT_EQ(cloud->getPositionY(), top);
}

// Opacity of the cover a time after its cycle restarts: 3 s clear, 1.5 s sine-out fade in.
float coverOpacity(float t) {
    if (t < 3) return 0;
    if (t < 4.5f) return 255 * std::sin((t - 3) / 1.5f * kPi / 2);
    return 255;
}

TEST_F(GameCloudTest, OneLightningCycleLastsFiveSecondsAndBlinksFourTimes) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameLightning*>(start(kModeArcadePlus, 1));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSubMode(), 1);
    KTSprite* cover = g->getCover();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getParent(), g->getBoardNode()->getParent());
    EXPECT_GT(cover->getZOrder(), g->getBoardNode()->getZOrder());
    EXPECT_EQ(cover->getPosition().x, 320);
    EXPECT_EQ(cover->getPosition().y, 568);
    EXPECT_FLOAT_EQ(cover->getContentSize().height, 1136);
    EXPECT_EQ(rgb(cover->getColor()), "0,0,0");
    EXPECT_FALSE(cover->isVisible());

    frames(240);  // nothing happens before the first tap
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(cover->getOpacity(), 0);
    ASSERT_TRUE(tapDark());
    EXPECT_TRUE(cover->isVisible());
    int elapsed = 1;
    auto playTo = [&](float t) {
        const int at = static_cast<int>(std::lround(t * 60));
        play(at - elapsed);
        elapsed = at;
        ASSERT_FALSE(g->isOver()) << t;
    };
    for (float t : {1.0f, 2.9f, 3.5f, 3.75f, 4.0f, 4.45f}) {
        playTo(t);
        EXPECT_NEAR(cover->getOpacity(), coverOpacity(t), 12) << t;
        EXPECT_TRUE(cover->isVisible()) << t;
    }
    // The blink: hidden and shown again four times in 0.45 s, at full darkness.
    playTo(4.5f);
    int hides = 0;
    bool shown = cover->isVisible();
    while (elapsed < 298) {
        play(1);
        ++elapsed;
        if (shown && !cover->isVisible()) ++hides;
        shown = cover->isVisible();
        if (elapsed < 297) {
            EXPECT_EQ(cover->getOpacity(), 255) << elapsed;
        }
    }
    EXPECT_EQ(hides, 4);
    // The cycle is over after 5 s: clear again, and dark again 3.75 s later.
    playTo(5.05f);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->getOpacity(), 0);
    playTo(7.9f);
    EXPECT_EQ(cover->getOpacity(), 0);
    playTo(8.75f);
    EXPECT_NEAR(cover->getOpacity(), coverOpacity(3.75f), 12);
}

TEST_F(GameCloudTest, PausingInTheDarkClearsTheBoardAndTheCycleWaitsAgain) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameLightning*>(start(kModeArcadePlus, 1));
    ASSERT_NE(g, nullptr);
    KTSprite* cover = g->getCover();
    ASSERT_TRUE(tapDark());
    playSeconds(4);
    ASSERT_GT(cover->getOpacity(), 150);
    sendToBackground();
    ASSERT_TRUE(g->isPaused());
    EXPECT_FALSE(cover->isVisible());
    frames(120);
    EXPECT_FALSE(cover->isVisible());
    ASSERT_TRUE(tapDark());  // resumes
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->getOpacity(), 0);
    playSeconds(2.9);
    EXPECT_EQ(cover->getOpacity(), 0);
    playSeconds(0.85);
    EXPECT_NEAR(cover->getOpacity(), coverOpacity(3.75f), 12);
}

// The end hides the cover; "Play On" starts its cycle at once; the first tap after it starts
// the cycle anew from a clear board, even when the cover had come down meanwhile.
TEST_F(GameCloudTest, LightningEndsContinuesAndRestartsClear) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameLightning*>(start(kModeArcadePlus, 1));
    ASSERT_NE(g, nullptr);
    KTSprite* cover = g->getCover();
    ASSERT_TRUE(tapDark());
    playSeconds(3.75);
    wrongTap();
    EXPECT_EQ(g->lastResult().mode, kModeArcadePlus);
    EXPECT_EQ(g->lastResult().subMode, 1);
    EXPECT_FALSE(cover->isVisible());
    const int opacity = cover->getOpacity();
    frames(60);
    EXPECT_EQ(cover->getOpacity(), opacity);

    playOn();
    EXPECT_TRUE(cover->isVisible());
    EXPECT_FALSE(g->isStarted());
    frames(224);  // 3.75 s after the continue, still no tap
    EXPECT_NEAR(cover->getOpacity(), coverOpacity(3.75f), 12);
    ASSERT_TRUE(tapDark());
    EXPECT_TRUE(g->isStarted());
    EXPECT_EQ(cover->getOpacity(), 0);
    playSeconds(2.9);
    EXPECT_EQ(cover->getOpacity(), 0);

    g->startGame();
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(cover->getOpacity(), 0);
    frames(240);
    EXPECT_EQ(cover->getOpacity(), 0);
}

// On a 640 x 853 window the tiles are 213.25 high: the lightning speeds are scaled once, and
// its top speed stays below the plain arcade's.
TEST_F(GameCloudShortScreenTest, LightningSpeedsScaleOnceWithTheTileHeight) {
    GAME_OR_SKIP();
    auto* g = dynamic_cast<GameLightning*>(start(kModeArcadePlus, 1));
    ASSERT_NE(g, nullptr);
    ASSERT_NEAR(g->getTileHeight(), 213.25f, 0.01f);
    const float k = 213.25f / 284;
    EXPECT_NEAR(g->getStartSpeed(), 15 * k, 0.001f);
    EXPECT_NEAR(g->getMaxSpeed(), 20 * k, 0.001f);
    EXPECT_NEAR(g->getSpeedStep(), 0.005f * k, 0.000001f);
    ASSERT_TRUE(tapDark());
    EXPECT_NEAR(g->getCurrentSpeed(), 15 * k, 0.001f);
    // The cap, reached from just below it.
    g->setCurrentSpeed(20 * k - 0.001f);
    g->scrollStep(1.0f / 60);
    EXPECT_NEAR(g->getCurrentSpeed(), 20 * k, 0.001f);
    auto* plain = dynamic_cast<GameArcade*>(start(kModeArcade, 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_NEAR(plain->getMaxSpeed(), 25 * k, 0.001f);
    // The cloud band is one tile high on this screen too.
    auto* cloudy = dynamic_cast<GameCloudy*>(start(kModeArcadePlus, 9));
    ASSERT_NE(cloudy, nullptr);
    EXPECT_NEAR(cloudy->getCloud()->getScaleY() * 256, 213.25f, 0.01f);
    EXPECT_FLOAT_EQ(cloudy->getCloud()->getPositionY(), 853);
}

}  // namespace
}  // namespace kite::test
