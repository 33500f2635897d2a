// The theme screen: choosing colours on the swatch strip, the saved text, the "Max" hint, the
// preview, and the next game's dark tiles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/screens/ThemeLayer.h"
#include "game/settings/SettingsTest.h"
#include "scene/KTWheel.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

class ThemeLayerTest : public SettingsTest {
protected:
    ThemeLayer* openTheme() {
        if (!openMore()) return nullptr;
        return openTile<ThemeLayer>(MoreLayer::kTheme);
    }
    // Brings swatch i into view on the strip and clicks it.
    void clickSwatch(ThemeLayer* theme, unsigned i) {
        ScreenTable* strip = theme->getStrip();
        const float y = -strip->offsetFromIndex(i).y + 270;
        strip->setContentOffset(
            KTPoint(0, std::max(strip->minContainerOffset().y, std::min(strip->maxContainerOffset().y, y))), false);
        frames(1);
        KTNode* cell = strip->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << i;
        click(cell->convertToWorldSpace(KTPoint(45, 45)));
    }
    static std::string packed(int i) {
        const KTColor3B c = GamePalette[i];
        return std::to_string(c.r * 65536 + c.g * 256 + c.b) + ",";
    }
};

TEST_F(ThemeLayerTest, TheChoiceIsSavedInOrderAndShownOnTheChips) {
    SCREEN_OR_SKIP();
    const struct {
        std::vector<unsigned> clicks;
        std::string saved;
        std::vector<int> chips;
    } cases[] = {
        {{}, "", {}},
        {{0}, "2105376,", {0}},
        {{3, 0, 20}, packed(3) + packed(0) + packed(20), {3, 0, 20}},
        {{3, 0, 20, 0}, packed(3) + packed(20), {3, 20}},
        {{34}, packed(11), {11}},  // the same colour as swatch 11 reads back as 11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        store()->setStringForKey("SelectedColors", "");
        ThemeLayer* theme = openTheme();
        ASSERT_NE(theme, nullptr);
        for (unsigned i : c.clicks) clickSwatch(theme, i);
        if (c.clicks.size() == 4) {
            // Swatch 20's colour moved to chip 1.
            EXPECT_EQ(rgb(theme->getChip(1)->getColor()), rgb(GamePalette[20]));
        }
        back(theme);
        EXPECT_EQ(store()->getStringForKey("SelectedColors", "?"), c.saved);
        // Flushed on closing.
        EXPECT_NE(storedFile().find("SelectedColors"), std::string::npos);
        // A new screen reads the choice back.
        ThemeLayer* again = openTile<ThemeLayer>(MoreLayer::kTheme);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getSelection(), c.chips);
        for (int k = 0; k < ThemeLayer::kMaxColours; ++k) {
            const bool shown = k < static_cast<int>(c.chips.size());
            EXPECT_EQ(again->getChip(k)->isVisible(), shown) << k;
            if (shown) {
                EXPECT_EQ(rgb(again->getChip(k)->getColor()), rgb(GamePalette[c.chips[k]])) << k;
            }
        }
        // With no colour chosen every dark preview tile is the tiles' dark grey.
        if (c.chips.empty()) {
            for (KTSprite* tile : again->getPreviewTiles()) {
                if (tile->getTag() == ThemeLayer::kDarkTag) {
                    EXPECT_EQ(rgb(tile->getColor()), "32,32,32");
                }
            }
        }
        back(again);
        clickNode(more()->getTile(MoreLayer::kBack));
    }
}

TEST_F(ThemeLayerTest, SavedTextsAreReadWithARangeCheck) {
    SCREEN_OR_SKIP();
    EXPECT_EQ(ThemeLayer::parseSelection(""), std::vector<int>{});
    EXPECT_EQ(ThemeLayer::parseSelection("2105376"), std::vector<int>{0});
    EXPECT_EQ(ThemeLayer::parseSelection("abc,-5,99999999999999999999,16777216,1,2105376,2105376,"),
              std::vector<int>{0});
    EXPECT_EQ(ThemeLayer::parseSelection(packed(34) + packed(11) + packed(35)), (std::vector<int>{11, 35}));
}

TEST_F(ThemeLayerTest, AnEleventhColourShowsMaxInTheInverseColourFadingOut) {
    SCREEN_OR_SKIP();
    ThemeLayer* theme = openTheme();
    ASSERT_NE(theme, nullptr);
    for (unsigned i = 0; i < 10; ++i) clickSwatch(theme, i);
    ASSERT_EQ(theme->getSelection().size(), 10u);
    clickSwatch(theme, 12);
    EXPECT_EQ(theme->getSelection().size(), 10u);
    KTLabelTTF* max = theme->getMaxLabel();
    EXPECT_TRUE(max->isVisible());
    EXPECT_EQ(text(max), "Max");
    const KTColor3B c = GamePalette[12];
    EXPECT_EQ(rgb(max->getColor()), std::to_string(255 - c.r) + "," + std::to_string(255 - c.g) + "," +
                                        std::to_string(255 - c.b));
    const KTPoint swatch = theme->getStrip()->cellAtIndex(12)->convertToWorldSpace(KTPoint(45, 45));
    EXPECT_NEAR(max->getPositionX(), swatch.x, 0.01);
    EXPECT_NEAR(max->getPositionY(), swatch.y, 0.01);
    seconds(0.75);
    EXPECT_NEAR(max->getOpacity(), 128, 8);
    seconds(0.8);
    EXPECT_EQ(max->getOpacity(), 0);
    // A chosen one still goes.
    clickSwatch(theme, 4);
    EXPECT_EQ(theme->getSelection().size(), 9u);
}

// The strip is a list turned a quarter: the wheel over it scrolls it along the strip (towards
// the player: the later swatches from the right), the wheel over the preview above it does not.
TEST_F(ThemeLayerTest, TheWheelScrollsTheStripWhereItIsDrawn) {
    SCREEN_OR_SKIP();
    ThemeLayer* theme = openTheme();
    ASSERT_NE(theme, nullptr);
    ScreenTable* strip = theme->getStrip();
    const float left = strip->getContainer()->convertToWorldSpace(KTPoint(0, 0)).x;
    const float start = strip->getContentOffset().y;
    wheel(KTPoint(50, 300), 0, -1);  // the preview's left column, inside the strip's unturned box
    EXPECT_FLOAT_EQ(strip->getContentOffset().y, start);
    wheel(KTPoint(theme->getContentSize().width / 2, 60), 0, -1);
    EXPECT_LT(strip->getContentOffset().y, start);
    EXPECT_FLOAT_EQ(strip->getContainer()->convertToWorldSpace(KTPoint(0, 0)).x, left - kWheelPointsPerNotch);
}

TEST_F(ThemeLayerTest, ThePreviewRisesFreezesOnATapAndStaysInRangeOnTheLargestDraw) {
    SCREEN_OR_SKIP();
    store()->setStringForKey("SelectedColors", packed(5) + packed(7));
    ThemeLayer* theme = openTheme();
    ASSERT_NE(theme, nullptr);
    EXPECT_TRUE(theme->isPreviewRunning());
    KTSprite* tile = theme->getPreviewTiles()[0];
    float y = tile->getPositionY();
    frames(1);
    EXPECT_FLOAT_EQ(tile->getPositionY(), y + 10);
    click(KTPoint(320, 600));
    EXPECT_FALSE(theme->isPreviewRunning());
    y = tile->getPositionY();
    frames(5);
    EXPECT_FLOAT_EQ(tile->getPositionY(), y);
    click(KTPoint(320, 600));
    EXPECT_TRUE(theme->isPreviewRunning());
    y = tile->getPositionY();
    frames(3);
    EXPECT_FLOAT_EQ(tile->getPositionY(), y + 30);
    // At five frames a second it keeps its pace: twelve steps a frame.
    frameAfter(0.2);
    EXPECT_FLOAT_EQ(tile->getPositionY(), y + 150);

    // The largest draw the source gives still names a column and a chosen colour.
    scriptScreenRandom({ScreenRandom::kMax});
    seconds(3);
    const std::vector<KTSprite*>& tiles = theme->getPreviewTiles();
    ASSERT_EQ(tiles.size(), 24u);
    for (size_t row = 0; row < 6; ++row) {
        int dark = 0;
        for (size_t c = 0; c < 4; ++c) {
            KTSprite* t = tiles[row * 4 + c];
            if (t->getTag() != ThemeLayer::kDarkTag) continue;
            ++dark;
            const std::string colour = rgb(t->getColor());
            EXPECT_TRUE(colour == rgb(GamePalette[5]) || colour == rgb(GamePalette[7])) << colour;
        }
        EXPECT_EQ(dark, 1) << row;
    }
    // Rows stay in order from the bottom up.
    for (size_t i = 4; i < tiles.size(); ++i) EXPECT_GT(tiles[i]->getPositionY(), tiles[i - 4]->getPositionY());
}

TEST_F(ThemeLayerTest, TheNextGamesDarkTilesTakeTheChosenColours) {
    SCREEN_OR_SKIP();
    ThemeLayer* theme = openTheme();
    ASSERT_NE(theme, nullptr);
    clickSwatch(theme, 21);
    back(theme);
    clickNode(more()->getTile(MoreLayer::kBack));
    GameLayer* g = start(0, 1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getThemeColours().size(), 1u);
    seconds(1.5);  // the home screen has flown out
    KTSprite* dark = g->getTappableTile(0);
    ASSERT_NE(dark, nullptr);
    const KTPoint at = dark->getParent()->convertToWorldSpace(dark->getPosition());
    // A corner of the tile, clear of the start label.
    const KTColor4B pixel = pixelAt(at + KTPoint(-60, -100));
    const KTColor3B want = GamePalette[21];
    EXPECT_NEAR(pixel.r, want.r, 2);
    EXPECT_NEAR(pixel.g, want.g, 2);
    EXPECT_NEAR(pixel.b, want.b, 2);
}

}  // namespace
}  // namespace kite::test
