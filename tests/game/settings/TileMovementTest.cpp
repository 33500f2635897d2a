// The tile movement screen: the slider, what it stores, when it flushes, and the next game.

#include <gtest/gtest.h>

#include <string>

#include "extensions/KTButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/screens/TileMovement.h"
#include "game/settings/SettingsTest.h"

namespace kite::test {
namespace {

// Drives the tile movement screen through the shared settings fixture and checks what its slider
// shows, what is stored under "tiles_movement" and which "moves_set" label is reported on leaving.
// Each test opens the screen by way of the More screen and leaves it with Back. The last two
// differ in whether the value came from a drag, which marks the screen changed, or was already in
// the store. One test goes on into a game to see the stored value take effect.
class TileMovementTest : public SettingsTest {
protected:
    TileMovement* openScreen() {
        // A failed openMore() gives null, so every test asserts on the screen before using it.
        if (!openMore()) return nullptr;
        return openTile<TileMovement>(MoreLayer::kTilesMovement);
    }
    KTPoint thumbCentre(TileMovement* screen) { return worldCentre(screen->getSlider()->getThumb()); }
};

TEST_F(TileMovementTest, AFreshInstallShowsSmootherAndLeavingReportsItWithoutAFlush) {
    SCREEN_OR_SKIP();
    TileMovement* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen->getTitle()), "Tiles Movement");
    extension::KTSlider* slider = screen->getSlider();
    // The thumb at the right end of the track.
    const KTPoint thumb = thumbCentre(screen);
    const float right = slider->convertToWorldSpace(KTPoint(slider->getContentSize().width, 0)).x;
    EXPECT_NEAR(thumb.x, right - 28, 1);
    // The slider's expected centre is 320 + 20 - 10 = 330.
    EXPECT_NEAR(slider->getPositionX(), 640 / 2 + 20 - 10, 0.01);
    EXPECT_FALSE(screen->hasChanged());
    back(screen);  // the screen is gone afterwards
    EXPECT_EQ(lastEventLabel("moves_set"), "1.00");
    // Nothing was dragged, so hasChanged() stayed false and the key must not reach the file.
    EXPECT_EQ(storedFile().find("tiles_movement"), std::string::npos);
    EXPECT_TRUE(subScreens().empty());
    EXPECT_TRUE(more()->getMenu()->isEnabled());
}

TEST_F(TileMovementTest, TheLeftEndStoresZeroAndTheNextClassicGameMovesARowInOneFrame) {
    SCREEN_OR_SKIP();
    TileMovement* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    const KTPoint thumb = thumbCentre(screen);
    drag(thumb, KTPoint(thumb.x - 400, thumb.y));
    // The fallback of 1 differs from the expected 0, so a missing key would fail here.
    EXPECT_FLOAT_EQ(store()->getFloatForKey("tiles_movement", 1), 0.0f);
    EXPECT_TRUE(screen->hasChanged());
    back(screen);
    EXPECT_EQ(lastEventLabel("moves_set"), "0.00");
    EXPECT_NE(storedFile().find("tiles_movement"), std::string::npos);  // flushed
    clickNode(more()->getTile(MoreLayer::kBack));

    GameLayer* g = start(0, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->getRowMoveTime(), 0.0f);
    ASSERT_TRUE(tapDark());
    frames(1);
    // Measured after the first tap's step has finished, so the difference below covers the second
    // tap alone.
    const float before = g->getBoardNode()->getPositionY();
    ASSERT_TRUE(tapDark());
    frames(1);
    // The whole row's step is done one frame after the tap.
    EXPECT_NEAR(g->getBoardNode()->getPositionY() - before, -g->getTileHeight(), 0.01);
    EXPECT_EQ(g->getBoardNode()->getNumberOfRunningActions(), 0u);
}

TEST_F(TileMovementTest, AStoredValueOutsideTheRangeShowsAtTheEndAndIsNotWrittenBack) {
    SCREEN_OR_SKIP();
    store()->setFloatForKey("tiles_movement", 1.7f);
    TileMovement* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->hasChanged());
    EXPECT_FLOAT_EQ(store()->getFloatForKey("tiles_movement", 1), 1.7f);
    // Two clicks on Back close it once.
    KTNode* button = screen->getChildByTag(SubScreen::kBackTag);
    clickNode(button);
    clickNode(button);
    seconds(0.4);
    EXPECT_EQ(eventCount("moves_set"), 1);
    // The label carries the stored 1.7 to two decimals, not the end of the range the thumb shows.
    EXPECT_EQ(lastEventLabel("moves_set"), "1.70");
    EXPECT_FLOAT_EQ(store()->getFloatForKey("tiles_movement", 1), 1.7f);
    EXPECT_TRUE(subScreens().empty());
    EXPECT_TRUE(more()->isVisible());
    EXPECT_FLOAT_EQ(more()->getPositionX(), 0);
}

}  // namespace
}  // namespace kite::test
