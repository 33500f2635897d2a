// The about screen (rows, links, rating, the update row) and the credits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/KTButton.h"
#include "extensions/KTScrollViewExt.h"
#include "game/core/LocalizedString.h"
#include "game/screens/AboutLayer.h"
#include "game/services/Helper.h"
#include "game/services/ServiceSettings.h"
#include "game/settings/SettingsTest.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

class AboutLayerTest : public SettingsTest {
protected:
    void TearDown() override {
        // The credits text is set through a static call and would carry over into later tests.
        CreditsLayer::setTextForTesting("");
        SettingsTest::TearDown();
    }
    // Goes through the settings screen and gives null when that does not open, so callers assert
    // the result before using it.
    AboutLayer* openAbout() {
        if (!openMore()) return nullptr;
        return openTile<AboutLayer>(MoreLayer::kAbout);
    }
    static float top(KTButton* row) { return row->getPositionY(); }
};

TEST_F(AboutLayerTest, TheUpdateRowShowsForANewerVersionAndMovesTheLinksDown) {
    SCREEN_OR_SKIP();
    AboutLayer* about = openAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(text(about->getTitle()), "About");
    // The first group is Thanks and Rate, rows 0 and 1; the three links follow as rows 2 to 4.
    ASSERT_EQ(about->firstGroupSize(), 2);
    ASSERT_EQ(about->getRows().size(), 5u);
    const float linksTop = top(about->getRows()[2]);
    // Two rows of 88 units lie above the links: 1136 - 130 - 176 - 30 = 800. The update row later
    // pushes them down by one row, to 712.
    EXPECT_FLOAT_EQ(linksTop, 1136 - 130 - 2 * 88 - 30);
    back(about);

    // Stored while the about screen is closed, so that the next opening finds it. The settings
    // screen is still up, which is why its tile is tapped directly instead of calling openAbout
    // again.
    store()->setIntegerForKey("NEW_VERSION", 20);
    about = openTile<AboutLayer>(MoreLayer::kAbout);
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(about->firstGroupSize(), 3);
    KTButton* update = about->getRows()[2];
    // The row carries Rate's own tag, which is how a tap on either can lead to the same page; the
    // count of rating pages below runs on from 1 to 2.
    EXPECT_EQ(update->getTag(), AboutLayer::kRateTag);
    EXPECT_EQ(rgb(update->getColor()), "255,255,127");
    EXPECT_FLOAT_EQ(top(about->getRows()[3]), linksTop - 88);
    // The update row opens the rating page like Rate.
    clickNode(update);
    EXPECT_EQ(storePages("rating"), 1);
    clickNode(about->getRows()[1]);
    EXPECT_EQ(storePages("rating"), 2);
}

TEST_F(AboutLayerTest, LinksDependOnTheLanguageAndOpenTheConfiguredAddresses) {
    SCREEN_OR_SKIP();
    // Language 1 swaps links 1 and 2 for 3 and 4, while link 0, the e-mail, stays first for all
    // the languages tried here.
    EXPECT_EQ(AboutLayer::linksFor(1), (std::vector<int>{0, 3, 4}));
    for (int language : {0, 2, 5, 10, 13}) EXPECT_EQ(AboutLayer::linksFor(language), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(AboutLayer::link(1).handle, "@Tonvale_facebook");
    EXPECT_EQ(AboutLayer::link(4).handle, "@Tonvale_weibo");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // address begins with mailto:.
    EXPECT_EQ(AboutLayer::link(0).address.rfind("mailto:", 0), 0u);
    EXPECT_NE(AboutLayer::link(0).address.find("subject=Feedback"), std::string::npos);

    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        // Set before the screen opens, since the choice of link rows depends on it.
        Sharer::sharedSharer()->getLocalizedString()->setLanguage(language);
        AboutLayer* about = openAbout();
        ASSERT_NE(about, nullptr);
            // The list of opened links grows over both passes: the second one starts with the
            // first one's three links in it, so just the part after this count is compared.
            const size_t before = openedLinks().size();
        std::vector<std::string> expected;
        for (size_t j = 2; j < 5; ++j) {
            KTButton* row = about->getRows()[j];
            // A link row's tag is its link number, not its position: with language 1, row 3 has
            // tag 3 and row 4 has tag 4, otherwise they have 1 and 2.
            expected.push_back(AboutLayer::link(row->getTag()).address);
            clickNode(row);
        }
        EXPECT_EQ(about->getRows()[2]->getTag(), 0);
        EXPECT_EQ(about->getRows()[3]->getTag(), language == 1 ? 3 : 1);
        EXPECT_EQ(about->getRows()[4]->getTag(), language == 1 ? 4 : 2);
        const std::vector<std::string> links = openedLinks();
        ASSERT_EQ(links.size(), before + 3);
        EXPECT_EQ(std::vector<std::string>(links.begin() + before, links.end()), expected);
        back(about);
        // Leaves the settings as well, because openAbout opens them anew on the next pass.
        clickNode(more()->getTile(MoreLayer::kBack));
    }
}

// Rate and the link rows open their link, or say that it is not available.
TEST_F(AboutLayerTest, RateAndTheLinkRowsSayWhenTheLinkIsNotAvailable) {
    SCREEN_OR_SKIP();
    AboutLayer* about = openAbout();
    ASSERT_NE(about, nullptr);
    const struct {
        const char* what;
        size_t row;  // 1 Rate, 2 E-mail, 3 Facebook
        const char* storePage;
        bool desktopTakes;
        // Compared as a beginning, so mailto: is enough for the e-mail. For Rate the whole address
        // is given: the configured page with tonvale added as the id.
        const char* opened;  // null: the popup instead
    } cases[] = {
        {"Rate", 1, "https://store.example/app/", true, "https://store.example/app/tonvale"},
        {"Rate without a store page", 1, "", true, nullptr},
        {"Rate refused by the desktop", 1, "https://store.example/app/", false, nullptr},
        {"E-mail", 2, "", true, "mailto:"},
        {"E-mail refused by the desktop", 2, "", false, nullptr},
        {"Facebook refused by the desktop", 3, "", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceSettings::shared()->setText("store_page_url", c.storePage);
        // Each case expects exactly one link, so those of the case before must go.
        desktopLinks().clear();
        clickWithDesktop(about->getRows()[c.row], c.desktopTakes);
        PopupLayer* popup = PopupLayer::getVisiblePopup(Helper::kLinkPopupTag);
        if (c.opened) {
            EXPECT_EQ(popup, nullptr);
            // Stops the test here when nothing arrived, as the next line reads the first element.
            ASSERT_EQ(desktopLinks().size(), 1u);
            EXPECT_EQ(desktopLinks()[0].rfind(c.opened, 0), 0u) << desktopLinks()[0];
        } else {
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(text(popup->getMessageLabel()), "This link is not available.");
            EXPECT_EQ(text(popup->getButtonLabel(0)), "OK");
            // The popup must be gone before the next case: the E-mail case follows a refused Rate
            // and expects to find none.
            EXPECT_TRUE(closePopup(Helper::kLinkPopupTag));
        }
    }
}

TEST_F(AboutLayerTest, ThanksDisablesEveryButtonUntilTheCreditsClose) {
    SCREEN_OR_SKIP();
    AboutLayer* about = openAbout();
    ASSERT_NE(about, nullptr);
    clickNode(about->getRows()[0]);
    // Gives the credits time to slide in before the screens are looked at.
    seconds(0.4);
    std::vector<SubScreen*> screens = subScreens();
    // The about screen stays in the scene under the credits, so the list holds both, the newest
    // last.
    ASSERT_EQ(screens.size(), 2u);
    auto* credits = dynamic_cast<CreditsLayer*>(screens[1]);
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(text(credits->getTitle()), "Thanks");
    // The rows are still there under the credits; disabled, they cannot react to a tap meant for
    // the screen above.
    for (KTButton* row : about->getRows()) EXPECT_FALSE(row->isEnabled());
    // Being disabled does not dim the tapped row, which keeps its full white.
    EXPECT_EQ(rgb(about->getRows()[0]->getColor()), "255,255,255");
    back(credits);
    ASSERT_EQ(subScreens().size(), 1u);
    EXPECT_TRUE(about->isVisible());
    for (KTButton* row : about->getRows()) EXPECT_TRUE(row->isEnabled());
    // A real tap shows that the rows work again, beyond what their enabled flag says.
    clickNode(about->getRows()[1]);
    EXPECT_EQ(storePages("rating"), 1);
    back(about);
    EXPECT_TRUE(subScreens().empty());
}

TEST_F(AboutLayerTest, AShortListIsCentredAndALongOneStartsAtItsFirstLine) {
    SCREEN_OR_SKIP();
    AboutLayer* about = openAbout();
    ASSERT_NE(about, nullptr);

    // Two names are far shorter than the view. The content is then stretched to the view's height
    // and the label put at half of it; the text must be set before the credits open.
    CreditsLayer::setTextForTesting("Ada\nGrace");
    clickNode(about->getRows()[0]);
    seconds(0.4);
    auto* credits = dynamic_cast<CreditsLayer*>(subScreens().back());
    ASSERT_NE(credits, nullptr);
    extension::KTScrollViewExt* names = credits->getNames();
    EXPECT_EQ(text(credits->getNamesLabel()), "\n\nAda\nGrace");
    EXPECT_FLOAT_EQ(names->getContentSize().height, names->getViewSize().height);
    EXPECT_FLOAT_EQ(credits->getNamesLabel()->getPositionY(), names->getViewSize().height / 2);
    // The list ends 10 units below the title bar.
    EXPECT_NEAR(names->getPositionY() + names->getViewSize().height, 1136 - 100 - 10, 0.01);
    back(credits);

    std::string many;
    // Sixty lines, Name 0 to Name 59, are enough to make the label taller than the view.
    for (int i = 0; i < 60; ++i) many += "Name " + std::to_string(i) + "\n";
    CreditsLayer::setTextForTesting(many);
    clickNode(about->getRows()[0]);
    seconds(0.4);
    // The first credits screen was closed, so the screen, its view and its label are all fetched
    // again; the old pointers must not be used.
    credits = dynamic_cast<CreditsLayer*>(subScreens().back());
    ASSERT_NE(credits, nullptr);
    names = credits->getNames();
    KTLabelTTF* label = credits->getNamesLabel();
    // The content size is measured before scaling, so it is multiplied by the scale to compare it
    // with the view.
    const float height = label->getContentSize().height * label->getScaleY();
    EXPECT_GT(height, names->getViewSize().height);
    EXPECT_FLOAT_EQ(names->getContentSize().height, height);
    // The label's top at the view's top: the first line shows.
    const float labelTop = label->convertToWorldSpace(KTPoint(0, label->getContentSize().height)).y;
    EXPECT_NEAR(labelTop, names->getPositionY() + names->getViewSize().height, 0.5);
    // And it scrolls.
    const KTPoint middle(320, names->getPositionY() + names->getViewSize().height / 2);
    int x = 0, y = 0;
    toPixel(middle, &x, &y);
    push(SDL_MOUSEBUTTONDOWN, x, y);
    frames(1);
    for (int step = 1; step <= 10; ++step) {
        // Drags upwards from the middle of the view in ten steps of 20 units, 200 in all, with a
        // frame after each so that the moves are handled one by one.
        toPixel(middle + KTPoint(0, 20.0f * step), &x, &y);
        push(SDL_MOUSEMOTION, x, y);
        frames(1);
    }
    push(SDL_MOUSEBUTTONUP, x, y);
    seconds(1);
    // After a second to settle, the text must have risen with the drag. More than 50 of the 200
    // units is enough, so the check does not depend on the exact distance scrolled.
    EXPECT_GT(label->convertToWorldSpace(KTPoint(0, label->getContentSize().height)).y, labelTop + 50);
}

}  // namespace
}  // namespace kite::test
