/*
 * Checks when the promotion is offered, which image it uses, how wide that image is drawn and what
 * is recorded once it appears. The first three tests hand their inputs straight to static
 * functions of NewAdLayer, so they need neither the stored data nor the clock. The last one goes
 * the whole way: the calls read the switch, counters, language and installed schemes, then record
 * events and counts. That test is one sequence, and its later steps rely on the shows counted by
 * the earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/ZHttpLib.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/services/MobClickCpp.h"
#include "game/screens/NewAdLayer.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {

// Wall time in seconds. It fits a 32-bit int, even with the three days added later, which matters
// because the show time is stored as an integer.
constexpr long long kNow = 1800000000;

class PromotionTest : public test::GameDataTest {
protected:
    // The base fixture is set up first, so the manual clock set here is the one the test body
    // sees. The wall time then stands still until setWall moves it, and saved times can be
    // compared exactly.
    void SetUp() override {
        GameDataTest::SetUp();
        ServiceClock::useManual(static_cast<double>(kNow), 100.0);
    }
    // Ids in the order they were recorded. Comparing the whole list also catches an extra event or
    // a wrong order.
    std::vector<std::string> eventIds() {
        std::vector<std::string> ids;
        for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) ids.push_back(e.id);
        return ids;
    }
};

// The three decisions from (installed, switch text, clicks, shows, last show, now).
TEST_F(PromotionTest, DecisionsFollowTheSwitchTheClicksAndTheShowLimits) {
    // The popup asks for more than the promotion: a row can be promoted without a popup being due,
    // as with three shows, but no row has a popup without the promotion.
    struct Row {
        const char* name;
        PromotionFacts facts;
        bool promoted, popup;
    };
    const long long t = kNow;
    // The switch counts as on only if its first field, up to a '|', is exactly "1"; nothing is
    // trimmed. Three clicks end both decisions, three shows end only the popup. The wait must be
    // longer than 86400 s, so exactly one day is still too soon, and a last show in the future
    // gives a negative wait that is not due either.
    const std::vector<Row> rows = {
        {"fresh, switch on", {false, "1", 0, 0, 0, t}, true, true},
        {"switch with more fields", {false, "1|0|0", 0, 0, 0, t}, true, true},
        {"switch 0", {false, "0", 0, 0, 0, t}, false, false},
        {"switch 0|1", {false, "0|1", 0, 0, 0, t}, false, false},
        {"switch empty", {false, "", 0, 0, 0, t}, false, false},
        {"switch with a leading space", {false, " 1", 0, 0, 0, t}, false, false},
        {"installed", {true, "1", 0, 0, 0, t}, false, false},
        {"clicks 2", {false, "1", 2, 0, 0, t}, true, true},
        {"clicks 3", {false, "1", 3, 0, 0, t}, false, false},
        {"shows 2", {false, "1", 0, 2, 0, t}, true, true},
        {"shows 3", {false, "1", 0, 3, 0, t}, true, false},
        {"shown 86400 s ago", {false, "1", 0, 1, t - 86400, t}, true, false},
        {"shown 86401 s ago", {false, "1", 0, 1, t - 86401, t}, true, true},
        {"shown in the future (clock set back)", {false, "1", 0, 1, t + 5000, t}, true, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NewAdLayer::isPromoted(row.facts), row.promoted) << row.name;
        EXPECT_EQ(NewAdLayer::isPopupDue(row.facts), row.popup) << row.name;
    }
}

TEST_F(PromotionTest, ImageNamesFollowTheLanguageTable) {
    // Indexes 4, 11, 21 and -1 fall back to "en", so an index without an image of its own still
    // gives a usable file name.
    const std::vector<std::pair<int, const char*>> suffixes = {
        {0, "en"}, {1, "cn"}, {2, "tw"}, {3, "fr"}, {4, "en"}, {6, "es"}, {8, "ru"},
        {9, "ko"}, {10, "jp"}, {11, "en"}, {12, "pt"}, {13, "ar"}, {21, "en"}, {-1, "en"}};
    for (const auto& [index, suffix] : suffixes) {
        EXPECT_EQ(NewAdLayer::imageName(NewAdLayer::kHomeImage, index), std::string("kx2_home_") + suffix + ".png")
            << index;
    }
    EXPECT_EQ(NewAdLayer::imageName(NewAdLayer::kPopupImage, 10), "kx2_ad_jp.png");
    EXPECT_EQ(NewAdLayer::imageName(NewAdLayer::kResultImage, 4), "kx2_result_en.png");
    // The image kind has no fallback, unlike the language: a kind outside the known ones gives an
    // empty name.
    EXPECT_EQ(NewAdLayer::imageName(3, 1), "");
    EXPECT_EQ(NewAdLayer::imageName(-1, 1), "");
}

// The popup and the own promotion size their image by one rule (window 640 x 1136).
TEST_F(PromotionTest, ImagesAreFittedIntoTheWindow) {
    // The limits are 40 less than the window: 600 wide and 1096 high. The width is the least of
    // 1.75 w, 600 and w * 1096 / h. For 300x400 that is the least of 525, 600 and 822, so 525; for
    // 400x800 it is the least of 700, 600 and 548, so 548.
    const KTSize window(640, 1136);
    struct Row {
        float w, h, width;
    };
    const std::vector<Row> rows = {
        {700, 300, 600},                    // wider than the margin: the margin
        {600, 900, 600},                    // exactly the margin
        {300, 400, 525},                    // small: 1.75 times
        {400, 600, 600},                    // 1.75 w too wide, 1.75 h fits: the margin
        {400, 800, 400 * 1096.0f / 800},    // tall: the height limits it
        {500, 2000, 500 * 1096.0f / 2000},  // very tall
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(NewAdLayer::fittedWidth(KTSize(row.w, row.h), window), row.width) << row.w << "x" << row.h;
    }
}

// The game's calls read the store, the switch and the platform; only a promotion shown sends
// its event, and only a popup shown is counted.
TEST_F(PromotionTest, EventsAndCountsOnlyWhenShown) {
    KTUserDefault* s = store();
    // Switch "0": nothing anywhere, no events.
    s->setStringForKey(extension::ZHttpFileLib::kSwitchKey, "0");
    // Asking for an image name is what records the show, so these calls have side effects and
    // their order below sets the order of the events.
    EXPECT_EQ(NewAdLayer::homeIconImage(), "");
    EXPECT_EQ(NewAdLayer::resultImage(), "");
    EXPECT_FALSE(NewAdLayer::shouldShowPopup());
    EXPECT_TRUE(eventIds().empty());
    EXPECT_EQ(s->getIntegerForKey(NewAdLayer::kShowsKey, 0), 0);

    s->setStringForKey(extension::ZHttpFileLib::kSwitchKey, "1");
    Sharer::sharedSharer()->getLocalizedString()->setLanguage(10);
    // The expected names are built from the language read back, so the test checks that both sides
    // use the same index.
    const int language = Sharer::sharedSharer()->getLocalizedString()->getLanguage();
    EXPECT_EQ(NewAdLayer::homeIconImage(), NewAdLayer::imageName(NewAdLayer::kHomeImage, language));
    EXPECT_EQ(NewAdLayer::resultImage(), NewAdLayer::imageName(NewAdLayer::kResultImage, language));
    EXPECT_TRUE(NewAdLayer::shouldShowPopup());
    EXPECT_EQ(eventIds(), (std::vector<std::string>{"AD_home_show_ios", "AD_result_show_ios", "AD_pop_show_ios"}));
    EXPECT_EQ(s->getIntegerForKey(NewAdLayer::kShowsKey, 0), 1);
    EXPECT_EQ(s->getIntegerForKey(NewAdLayer::kShowTimeKey, 0), static_cast<int>(kNow));
    // The count must have reached the file, not just memory, or a restart would allow more popups.
    EXPECT_TRUE(onDisk(NewAdLayer::kShowsKey));

    // A day later is too soon; a day and a second later it comes again, up to three times.
    ServiceClock::setWall(static_cast<double>(kNow + 86400));
    EXPECT_FALSE(NewAdLayer::shouldShowPopup());
    ServiceClock::setWall(static_cast<double>(kNow + 86401));
    EXPECT_TRUE(NewAdLayer::shouldShowPopup());
    // Each wait runs from the previous show, not the first. This one is 86403 s after the second
    // show; the next try comes 86405 s after the third, so only the limit of three shows can
    // refuse it.
    ServiceClock::setWall(static_cast<double>(kNow + 2 * 86402));
    EXPECT_TRUE(NewAdLayer::shouldShowPopup());
    ServiceClock::setWall(static_cast<double>(kNow + 3 * 86403));
    EXPECT_FALSE(NewAdLayer::shouldShowPopup());
    EXPECT_EQ(s->getIntegerForKey(NewAdLayer::kShowsKey, 0), 3);

    // The sequel installed: nothing, and no event.
    MobClickCpp::reset();
    ServiceSettings::shared()->setList("installed_schemes", {"tonvale2"});
    EXPECT_EQ(NewAdLayer::homeIconImage(), "");
    EXPECT_EQ(NewAdLayer::resultImage(), "");
    EXPECT_TRUE(eventIds().empty());
}

}  // namespace
