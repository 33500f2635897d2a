// The profile screen (rows, Reset and its question) and the statistics of every mode and level.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "extensions/KTButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/ModeKeys.h"
#include "game/screens/PopupLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/settings/SettingsTest.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

// Drives the profile screen and its statistics tables through simulated clicks and waits, then
// compares label texts, stored counters and drawn pixels with seeded values. The fixture's helpers
// build on each other: the profile is opened from the settings screen, a detail from one of the
// profile's rows, and a row's texts are read only after the table has been scrolled to it.
// Counters must be seeded before a screen is opened if its rows are to be compared with them. Two
// derived fixtures change only the window size, and one of them reads a line of pixels back
// instead of texts.
class ProfileLayerTest : public SettingsTest {
protected:
    UserData* data() { return Sharer::sharedSharer()->getUserData(); }
    ProfileLayer* openProfile() {
        if (!openMore()) return nullptr;
        return openTile<ProfileLayer>(MoreLayer::kProfile);
    }
    // The kinds used here are 0 for best scores, 1 for games played and 2 for taps. The newest sub
    // screen is taken after the wait; if the click opened nothing, that is still the profile, so
    // the cast yields null and the caller's ASSERT stops the test.
    ProfileDetail* openDetail(ProfileLayer* profile, int kind) {
        clickNode(profile->getRow(kind));
        seconds(0.4);
        std::vector<SubScreen*> screens = subScreens();
        return screens.empty() ? nullptr : dynamic_cast<ProfileDetail*>(screens.back());
    }
    // The title and value texts of a statistics row, brought into view.
    std::pair<std::string, std::string> rowTexts(ProfileDetail* detail, unsigned row) {
        ScreenTable* table = detail->getTable();
        // Places the row's origin 400 units above the bottom of the view: a row at 1000 gives
        // -600, and 1000 - 600 = 400. The clamp below keeps rows near either end within the
        // table's scroll range.
        const float y = -table->offsetFromIndex(row).y + 400;
        table->setContentOffset(
            KTPoint(0, std::max(table->minContainerOffset().y, std::min(table->maxContainerOffset().y, y))), false);
        KTNode* cell = table->cellAtIndex(row);
        if (!cell) return {"<none>", "<none>"};
        KTNode* value = cell->getChildByTag(ProfileHandler::kValueTag);
        // A hidden value gets its own marker, because its label may still hold a text that the
        // player does not see.
        return {text(cell->getChildByTag(ProfileHandler::kTitleTag)), value->isVisible() ? text(value) : "<hidden>"};
    }
    // Waits for the popup to come up before looking for it. Null means that no question is
    // showing, which the large window's test expects for one of its clicks.
    PopupLayer* question() {
        seconds(0.3);
        return PopupLayer::getVisiblePopup(ProfileLayer::kResetTag);
    }
    // Gives each mode index its own numbers, so a row showing another mode's value is noticed:
    // index 3 gets 4 plays and 40 taps.
    void seedCounters() {
        for (int i = 0; i < ModeKeys::kModeIndexCount; ++i) {
            data()->setPlays(i, i + 1, false);
            data()->setTaps(i, 10 * (i + 1), false);
        }
        // The bests go straight into the store under their keys. Indexes 0, 15 and 5 are read back
        // in rows 1, 19 and 7, one for each format of a best score.
        store()->setFloatForKey(ModeKeys::bestKey(0).c_str(), 12.5f);
        store()->setFloatForKey(ModeKeys::bestKey(15).c_str(), 7.25f);
        store()->setIntegerForKey(ModeKeys::bestKey(5).c_str(), 321);
        // Same mode as the 321 above but a different number, so the two keys cannot be mistaken
        // for each other after a reset.
        store()->setIntegerForKey(ModeKeys::dailyBestKey(5).c_str(), 300);
    }
};

TEST_F(ProfileLayerTest, HeaderRowsAndModeIndexesOfTheStatistics) {
    std::vector<int> headers;
    std::vector<int> indexes;
    for (int row = 0; row < ProfileDetailRows::kCount; ++row) {
        if (ProfileDetailRows::isHeader(row)) {
            headers.push_back(row);
            EXPECT_EQ(ProfileDetailRows::modeIndex(row), -1);
        } else {
            indexes.push_back(ProfileDetailRows::modeIndex(row));
        }
    }
    // A row's mode index is its row number less the headers up to it: row 19 has four before it
    // (0, 6, 12, 18), so it is mode 15.
    EXPECT_EQ(headers, (std::vector<int>{0, 6, 12, 18, 24, 30, 43}));
    ASSERT_EQ(indexes.size(), 38u);
    for (int i = 0; i < 38; ++i) EXPECT_EQ(indexes[i], i);
    EXPECT_STREQ(ProfileDetailRows::titleKey(33), "The Dress");
    EXPECT_STREQ(ProfileDetailRows::titleKey(44), "Event");
}

TEST_F(ProfileLayerTest, StatisticsShowEveryModeWithTheGroupTotals) {
    SCREEN_OR_SKIP();
    seedCounters();
    ProfileLayer* profile = openProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(text(profile->getTitle()), "Profile");

    ProfileDetail* plays = openDetail(profile, 1);
    ASSERT_NE(plays, nullptr);
    EXPECT_EQ(text(plays->getTitle()), "Games Played");
    // The detail takes the profile's place rather than lying over it; closing the detail has to
    // show the profile again.
    EXPECT_FALSE(profile->isVisible());
    // 38 modes and 7 headers.
    ASSERT_EQ(plays->getTable()->getHandler()->getCellCount(plays->getTable()), 45u);
    EXPECT_EQ(rowTexts(plays, 0), std::make_pair(std::string("Classic"), std::string("15")));      // 1 + ... + 5
    EXPECT_EQ(rowTexts(plays, 30), std::make_pair(std::string("Arcade+"), std::string("378")));    // 26 + ... + 37
    // This group has a single mode, index 37, so its total equals that mode's 38 plays.
    EXPECT_EQ(rowTexts(plays, 43), std::make_pair(std::string("Event"), std::string("38")));
    EXPECT_EQ(rowTexts(plays, 2), std::make_pair(std::string("50"), std::string("2")));
    // Headers: no white ground, a smaller title lower down, grey except "Event".
    rowTexts(plays, 43);
    KTNode* header = plays->getTable()->cellAtIndex(43);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->getChildByTag(ProfileHandler::kBackgroundTag)->isVisible());
    auto* eventTitle = static_cast<KTLabelTTF*>(header->getChildByTag(ProfileHandler::kTitleTag));
    EXPECT_EQ(rgb(eventTitle->getColor()), "0,0,0");
    EXPECT_FLOAT_EQ(eventTitle->getPositionY(), 0.35f * 88);
    rowTexts(plays, 30);
    auto* arcadeTitle = static_cast<KTLabelTTF*>(plays->getTable()->cellAtIndex(30)->getChildByTag(ProfileHandler::kTitleTag));
    EXPECT_EQ(rgb(arcadeTitle->getColor()), "128,128,128");
    EXPECT_FLOAT_EQ(arcadeTitle->getScaleX(), 0.9f);

    // Scrolled to the end and back, every row shows the same texts.
    std::vector<std::pair<std::string, std::string>> first;
    // The texts noted on the way down are compared on the way up, when cells are filled in the
    // opposite order. A cell that kept a value or a hidden label from its previous row would
    // differ here.
    for (unsigned r = 0; r < 45; ++r) first.push_back(rowTexts(plays, r));
    for (int r = 44; r >= 0; --r) EXPECT_EQ(rowTexts(plays, static_cast<unsigned>(r)), first[r]) << r;
    back(plays);
    EXPECT_TRUE(profile->isVisible());
    EXPECT_FLOAT_EQ(profile->getPositionX(), 0);

    ProfileDetail* taps = openDetail(profile, 2);
    ASSERT_NE(taps, nullptr);
    // 10 + 20 + 30 + 40 + 50, the first group's five modes.
    EXPECT_EQ(rowTexts(taps, 0).second, "150");
    EXPECT_EQ(rowTexts(taps, 44).second, "380");
    back(taps);
    ProfileDetail* bests = openDetail(profile, 0);
    ASSERT_NE(bests, nullptr);
    // Best scores are not added up, so every header hides its value.
    for (unsigned r : {0u, 6u, 12u, 18u, 24u, 30u, 43u}) EXPECT_EQ(rowTexts(bests, r).second, "<hidden>") << r;
    // The format depends on the mode: seconds with three decimals and a seconds sign, a rate per
    // second, or a plain whole number.
    EXPECT_EQ(rowTexts(bests, 1).second, "12.500\"");
    EXPECT_EQ(rowTexts(bests, 19).second, "7.250/s");
    EXPECT_EQ(rowTexts(bests, 7).second, "321");
}

TEST_F(ProfileLayerTest, ResetAfterOkErasesTheStatisticsButNotTheNotesOrDailyBests) {
    SCREEN_OR_SKIP();
    seedCounters();
    // Set to a number of its own before the reset, so that finding it afterwards shows the notes
    // were left alone.
    data()->setNotes(777, true);
    ProfileLayer* profile = openProfile();
    ASSERT_NE(profile, nullptr);
    clickNode(profile->getReset());
    PopupLayer* popup = question();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(text(popup->getTitleLabel()), "Are you sure to erase all saved data?");
    EXPECT_EQ(text(popup->getButtonLabel(1)), "Cancel");
    clickNode(popup->getFirstButton());
    seconds(0.7);
    // OK closes the profile along with the question, which is why it is opened afresh below to
    // look at the erased bests.
    EXPECT_TRUE(subScreens().empty());
    EXPECT_EQ(data()->getPlays(3), 0);
    EXPECT_EQ(data()->getTaps(36), 0);
    EXPECT_EQ(data()->getNotes(), 777);
    // The fallback is 0, so 300 can only come from the stored key.
    EXPECT_EQ(store()->getIntegerForKey(ModeKeys::dailyBestKey(5).c_str(), 0), 300);

    profile = openTile<ProfileLayer>(MoreLayer::kProfile);
    ASSERT_NE(profile, nullptr);
    ProfileDetail* bests = openDetail(profile, 0);
    ASSERT_NE(bests, nullptr);
    // An erased best is shown as zero in its mode's own format, not as an empty text.
    EXPECT_EQ(rowTexts(bests, 1).second, "0.000\"");
    EXPECT_EQ(rowTexts(bests, 19).second, "0.000/s");
    EXPECT_EQ(rowTexts(bests, 7).second, "0");
}

TEST_F(ProfileLayerTest, CancelKeepsEverythingAndTwoBackClicksCloseOnce) {
    SCREEN_OR_SKIP();
    seedCounters();
    ProfileLayer* profile = openProfile();
    ASSERT_NE(profile, nullptr);
    clickNode(profile->getReset());
    PopupLayer* popup = question();
    ASSERT_NE(popup, nullptr);
    clickNode(popup->getSecondButton());
    seconds(0.5);
    EXPECT_EQ(data()->getPlays(3), 4);
    // Stops the test here if the list is empty, since its first element is read next.
    ASSERT_EQ(subScreens().size(), 1u);
    EXPECT_EQ(subScreens()[0], profile);

    KTNode* button = profile->getChildByTag(SubScreen::kBackTag);
    clickNode(button);
    // The second click follows with no wait between, while the first one's closing may still be
    // running. It must not close anything further or leave the settings menu disabled.
    clickNode(button);
    seconds(0.4);
    EXPECT_TRUE(subScreens().empty());
    EXPECT_TRUE(more()->isVisible());
    EXPECT_FLOAT_EQ(more()->getPositionX(), 0);
    EXPECT_TRUE(more()->getMenu()->isEnabled());
}

TEST_F(ProfileLayerTest, AScreenGoneWhileItsQuestionIsUpHearsNothing) {
    SCREEN_OR_SKIP();
    seedCounters();
    ProfileLayer* profile = openProfile();
    ASSERT_NE(profile, nullptr);
    clickNode(profile->getReset());
    PopupLayer* popup = question();
    ASSERT_NE(popup, nullptr);
    // Holds the popup for the clicks and checks after its screen is gone; the release at the end
    // balances it.
    popup->retain();
    profile->removeFromParentWithCleanup(true);
    frames(2);  // the screen is destroyed with the frame's pool
    // The popup does not keep its delegate alive, so the screen must clear the pointer as it goes;
    // otherwise the click on OK below would call a destroyed object.
    EXPECT_EQ(popup->getDelegate(), nullptr);
    clickNode(popup->getFirstButton());
    seconds(0.5);
    EXPECT_EQ(data()->getPlays(3), 4);
    popup->release();
}

// In a large window (the view at nearly twice the design's scale) Reset answers on the whole of
// its label and a little around it, as in a small one, and not far beside it.
class LargeProfileTest : public ProfileLayerTest {
protected:
    // The size is set in the constructor because gtest runs that before SetUp. 1215 pixels over a
    // design 640 units wide gives a scale of about 1.9.
    LargeProfileTest() {
        m_windowWidth = 1215;
        m_windowHeight = 2160;
    }
};

TEST_F(LargeProfileTest, ResetAnswersOnItsWholeLabel) {
    SCREEN_OR_SKIP();
    ProfileLayer* profile = openProfile();
    ASSERT_NE(profile, nullptr);
    KTNode* reset = profile->getReset();
    const KTSize size = reset->getContentSize();
    // Both ends are taken at half the label's height, so the clicks below are off the label
    // sideways only.
    const KTPoint left = reset->convertToWorldSpace(KTPoint(0, size.height / 2));
    const KTPoint right = reset->convertToWorldSpace(KTPoint(size.width, size.height / 2));
    ASSERT_GT(right.x - left.x, 40);
    // The label's ends are further from its middle than the circle of 60 window pixels reached.
    const struct {
        const char* where;
        KTPoint at;
        bool answers;
    } cases[] = {
        {"beside its last letter", right + KTPoint(20, 0), true},
        {"far beside its first letter", left - KTPoint(60, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        click(c.at);
        PopupLayer* popup = question();
        EXPECT_EQ(popup != nullptr, c.answers);
        if (!popup) continue;
        // Cancel takes the question away, so the next case starts without one and cannot find this
        // one's popup.
        clickNode(popup->getSecondButton());
        seconds(0.5);
    }
}

// The statistics table is clipped to its own box: at the window sizes of phones and desktops,
// and in a window resized from the first one (the design kept, fitted whole between bands), its
// rightmost and leftmost pixel columns show its rows, not the grey page behind it.
struct StatisticsWindow {
    int width, height;            // the window
    int firstWidth, firstHeight;  // the window the game started in, whose aspect the design has
};
// gtest finds this by argument lookup and uses it to print the parameter of a failing case,
// instead of the struct's raw bytes.
inline void PrintTo(const StatisticsWindow& w, std::ostream* out) {
    *out << w.width << " x " << w.height << " from " << w.firstWidth << " x " << w.firstHeight;
}

class StatisticsEdgeTest : public ProfileLayerTest, public ::testing::WithParamInterface<StatisticsWindow> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam can already be used
    // here.
    StatisticsEdgeTest() {
        m_windowWidth = GetParam().width;
        m_windowHeight = GetParam().height;
    }
};

TEST_P(StatisticsEdgeTest, TheTablesEdgeColumnsShowItsRows) {
    SCREEN_OR_SKIP();
    const StatisticsWindow& window = GetParam();
    // For 800 x 600 from 405 x 720 the design is 640 x 1137.8 units. Height limits the scale to
    // 600 / 1137.8, about 0.527, so the picture is only 337.5 pixels wide and its sides fall
    // between whole pixels. This must precede opening the profile, whose layout follows the design
    // size.
    if (window.firstWidth != window.width || window.firstHeight != window.height) {
        // As after a resize: the design of the first window, fitted whole.
        KTEGLView::sharedOpenGLView()->setDesignResolutionSize(
            640, 640.0f / static_cast<float>(window.firstWidth) * static_cast<float>(window.firstHeight),
            kResolutionShowAll);
    }
    ProfileLayer* profile = openProfile();
    ASSERT_NE(profile, nullptr);
    ProfileDetail* plays = openDetail(profile, 1);
    ASSERT_NE(plays, nullptr);
    // A row with a white ground as the screen opens; the scroll indicator beside the edge is
    // left out of the picture.
    KTNode* cell = plays->getTable()->cellAtIndex(2);
    plays->getTable()->getVerticalIndicator()->setVisible(false);
    ASSERT_NE(cell, nullptr);
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    const float s = view->getScaleX();
    const KTRect& vp = view->getViewPortRect();
    const float centre = cell->convertToWorldSpace(KTPoint(0, cell->getContentSize().height / 2)).y;
    // The scene drawn into the back buffer and one pixel row of it read back.
    KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    kite::pushMatrix();
    scene()->visit();
    kite::popMatrix();
    // From design units to window pixels: scaled, then moved by the viewport's origin. OpenGL
    // counts rows from the bottom, as the world's y does, so nothing is flipped.
    const int y = static_cast<int>(std::floor(centre * s + vp.origin.y));
    std::vector<uint8_t> row(static_cast<size_t>(m_windowWidth) * 4);
    KT_GL(ReadPixels(0, y, m_windowWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data()));
    auto colour = [&](int x) {
        return std::to_string(row[x * 4]) + "," + std::to_string(row[x * 4 + 1]) + "," + std::to_string(row[x * 4 + 2]);
    };
    const int left = static_cast<int>(std::lround(vp.origin.x));
    // The viewport's right side is the first column outside it, hence the 1 taken off: a viewport
    // from 0 to 405 ends with column 404.
    const int right = static_cast<int>(std::lround(vp.origin.x + vp.size.width)) - 1;
    // The columns three pixels in are a control: if they are white and the outermost is not, the
    // clipping is at fault and not the choice of row.
    EXPECT_EQ(colour(left + 3), "255,255,255");
    EXPECT_EQ(colour(left), "255,255,255") << "the leftmost column at scale " << s;
    EXPECT_EQ(colour(right - 3), "255,255,255");
    EXPECT_EQ(colour(right), "255,255,255") << "the rightmost column at scale " << s;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, StatisticsEdgeTest,
                         ::testing::Values(StatisticsWindow{405, 720, 405, 720}, StatisticsWindow{300, 533, 300, 533},
                                           StatisticsWindow{800, 600, 405, 720}),
                         [](const ::testing::TestParamInfo<StatisticsWindow>& info) {
                             const StatisticsWindow& w = info.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // spaced form that PrintTo writes cannot serve; this gives names such
                             // as 800x600_from_405x720.
                             return std::to_string(w.width) + "x" + std::to_string(w.height) + "_from_" +
                                    std::to_string(w.firstWidth) + "x" + std::to_string(w.firstHeight);
                         });

}  // namespace
}  // namespace kite::test
