// The ad options screen opened from the settings: its grid, the family cells that switch and
// save the ad kind, the explanation popup, the fit of long labels and Back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extensions/KTScale9Sprite.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/AdOptions.h"
#include "game/settings/SettingsTest.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

namespace kite::test {
namespace {

class AdOptionsTest : public SettingsTest {
protected:
    // Positions and taps only: the half-size window will do.
    AdOptionsTest() { useHalfWindow(true); }

    AdOptions* openAdOptions() {
        MoreLayer* m = more() ? more() : openMore();
        if (!m) return nullptr;
        clickNode(m->getTile(MoreLayer::kAdOptions));
        seconds(0.4);
        return adOptions();
    }
    void leave(AdOptions* a) {
        clickNode(a->getCell(AdOptions::kBackTag));
        seconds(0.4);
    }
    UserData* data() { return Sharer::sharedSharer()->getUserData(); }
};

TEST_F(AdOptionsTest, AGridOfSevenCellsAndTheFamiliesSwitchAndSaveTheirKind) {
    SCREEN_OR_SKIP();
    data()->setAdKind(2, UserData::kAdBanner);
    AdOptions* a = openAdOptions();
    ASSERT_NE(a, nullptr);
    const float w = 640, h = 1136;
    const struct {
        int tag;
        float x, y;
        const char* text;
    } cells[] = {
        {AdOptions::kBackTag, w / 4, 3.5f * h / 4, "Back"},
        {0, w / 4, 2.5f * h / 4, "Classic: Popup"},
        {1, 3 * w / 4, 2.5f * h / 4, "Arcade: Popup"},
        {2, w / 4, 1.5f * h / 4, "Zen: Banner"},
        {3, 3 * w / 4, 1.5f * h / 4, "Rush: Popup"},
        {4, w / 4, 0.5f * h / 4, "Relay: Popup"},
        {5, 3 * w / 4, 0.5f * h / 4, "Arcade+: Popup"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.tag);
        KTMenuItemSprite* cell = a->getCell(c.tag);
        ASSERT_NE(cell, nullptr);
        const KTPoint centre = worldCentre(cell);
        EXPECT_NEAR(centre.x, c.x, 0.01);
        EXPECT_NEAR(centre.y, c.y, 0.01);
        EXPECT_NEAR(cell->getContentSize().width, w / 2, 0.01);
        EXPECT_NEAR(cell->getContentSize().height, h / 4, 0.01);
        EXPECT_EQ(text(a->getLabel(c.tag)), c.text);
        const bool left = c.x < w / 2;
        EXPECT_EQ(rgb(a->getLabel(c.tag)->getColor()), left ? "255,255,255" : "0,0,0");
        EXPECT_EQ(rgb(static_cast<KTSprite*>(cell->getNormalImage())->getColor()), left ? "0,0,0" : "255,255,255");
    }
    // The top right completes the checkerboard: white, not an empty black hole.
    const KTColor4B corner = pixelAt(KTPoint(3 * w / 4, 3.5f * h / 4 + 100));
    EXPECT_EQ(rgb(KTColor3B{corner.r, corner.g, corner.b}), "255,255,255");

    // Zen from Banner: Popup, then Banner again; each tap saved at once and reported.
    KTMenuItemSprite* zen = a->getCell(2);
    clickNode(zen);
    EXPECT_EQ(text(a->getLabel(2)), "Zen: Popup");
    EXPECT_EQ(lastEventLabel("setting"), "ad_2_1");
    EXPECT_EQ(reopenedStore()->getIntegerForKey("ad_zen", -1), 1);
    clickNode(zen);
    EXPECT_EQ(text(a->getLabel(2)), "Zen: Banner");
    EXPECT_EQ(lastEventLabel("setting"), "ad_2_0");
    EXPECT_EQ(eventCount("setting"), 2);
    EXPECT_EQ(data()->getAdKind(2), UserData::kAdBanner);
    EXPECT_EQ(reopenedStore()->getIntegerForKey("ad_zen", -1), 0);
    EXPECT_EQ(data()->getAdKind(0), UserData::kAdPopUp);  // the others untouched
}

TEST_F(AdOptionsTest, TheExplanationComesUntilNeverShowAgain) {
    SCREEN_OR_SKIP();
    store()->setBoolForKey(AdOptions::kShowAboutKey, true);
    // Tag -1 is no tag to look up by: the scene's popups are searched.
    auto popup = [&]() -> PopupLayer* {
        for (PopupLayer* p : popups()) {
            if (p->getTag() == AdOptions::kAboutPopupTag && p->isVisible()) return p;
        }
        return nullptr;
    };
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        AdOptions* a = openAdOptions();
        ASSERT_NE(a, nullptr);
        PopupLayer* p = popup();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getDelegate(), a);
        EXPECT_EQ(text(p->getTitleLabel()), "Ad Options");
        EXPECT_EQ(text(p->getMessageLabel()), ScreenKit::localized("About Ad iOS"));
        EXPECT_EQ(text(p->getButtonLabel(0)), "OK");
        EXPECT_EQ(text(p->getButtonLabel(1)), "Never Show Again");
        clickNode(button == 0 ? p->getFirstButton() : p->getSecondButton());
        seconds(0.3);
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(reopenedStore()->getBoolForKey(AdOptions::kShowAboutKey, true), button == 0);
        leave(a);
    }
    ASSERT_NE(openAdOptions(), nullptr);
    EXPECT_EQ(popup(), nullptr);
}

// Every label shows at its design size unless that is wider than its cell less 25 units at each
// side; then it is shrunk to exactly that.
TEST_F(AdOptionsTest, LongTranslationsAreFittedToKeep25UnitsEachSide) {
    SCREEN_OR_SKIP();
    const float room = 640 / 2 - 50;
    int shrunk = 0;
    for (int language : {0, 13, 19, 20}) {  // en, ar, vi, ...: some labels run long
        SCOPED_TRACE(language);
        Sharer::sharedSharer()->getLocalizedString()->setLanguage(language);
        AdOptions* a = AdOptions::create();
        ASSERT_NE(a, nullptr);
        for (int tag = AdOptions::kBackTag; tag < AdOptions::kFamilyCount; ++tag) {
            KTLabelTTF* label = a->getLabel(tag);
            if (!label) continue;
            const float natural = label->getContentSize().width / ScreenKit::displayScale();
            const float shown = label->getContentSize().width * label->getScale();
            if (natural > room) {
                // Shrunk to the room, or wrapped where that would be too small to read.
                if (label->getDimensions().width == 0) {
                    EXPECT_NEAR(shown, room, 0.01) << text(label);
                } else {
                    EXPECT_LE(shown, room + 0.01) << text(label);
                }
                EXPECT_GE(label->getScale(), ScreenKit::readableScale(label) - 1e-4) << text(label);
                ++shrunk;
            } else {
                EXPECT_NEAR(label->getScale(), 1 / ScreenKit::displayScale(), 1e-4) << text(label);
            }
        }
    }
    EXPECT_GT(shrunk, 0);
}

TEST_F(AdOptionsTest, TextWithoutSpacesWrapsAtItsOwnBreaksAboveTheReadableSize) {
    SCREEN_OR_SKIP();
    // Chinese and Thai lines break between characters and words, not at spaces: a text of
    // theirs that wraps has no word as wide as itself to keep whole, so it keeps the size
    // that two lines give instead of falling to the smallest readable one.
    for (const char* text : {"点击黑色方块并且不要点击白色方块", "แตะบล็อกสีดำและอย่าแตะบล็อกขาว"}) {
        SCOPED_TRACE(text);
        KTLabelTTF* label = ScreenKit::label(text, 40, KTColor3B{0, 0, 0});
        ASSERT_NE(label, nullptr);
        // A room too narrow for one line at the smallest readable size, while two lines hold
        // it well above that size.
        const float room = 0.8f * ScreenKit::readableScale(label) * label->getContentSize().width;
        const float scale = ScreenKit::fitLabelWrapping(label, room, 0);
        EXPECT_GT(label->getLines().size(), 1u);
        EXPECT_GT(scale, ScreenKit::readableScale(label) * 1.2f);
        EXPECT_LE(label->getContentSize().width * scale, room + 0.01);
    }
}

TEST_F(AdOptionsTest, BackDisablesTheMenuAndReturnsToTheSettings) {
    SCREEN_OR_SKIP();
    AdOptions* a = openAdOptions();
    ASSERT_NE(a, nullptr);
    MoreLayer* m = more();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(a->getOpener(), m);
    const int kind = data()->getAdKind(3);
    clickNode(a->getCell(AdOptions::kBackTag));
    EXPECT_FALSE(a->getMenu()->isEnabled());
    clickNode(a->getCell(3));  // during the slide: nothing
    EXPECT_EQ(data()->getAdKind(3), kind);
    seconds(0.4);
    EXPECT_EQ(adOptions(), nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(m->getMenu()->isEnabled());
    EXPECT_NEAR(m->getPositionY(), 0, 0.01);
}

}  // namespace
}  // namespace kite::test
