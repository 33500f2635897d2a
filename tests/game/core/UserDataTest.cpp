/*
 * Drives the player's stored counters, best results and ad settings through the UserData that the
 * locator hands out, checking both what its getters return and which keys reach the store. Some
 * tests write a best straight to the store under its key and then read it back as formatted text.
 * Values read after restarted() come from what was saved, so a test must go on with the pointer
 * that call returns.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/KTArray.h"
#include "game/core/ModeKeys.h"
#include "game/core/TextObfuscation.h"
#include "game/core/UserData.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/Helper.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class UserDataTest : public test::GameDataTest {
protected:
    // Asks the locator on each call and keeps no pointer, so it still gives the current object
    // after restarted() has replaced the old one.
    UserData* data() { return Sharer::sharedSharer()->getUserData(); }
    // The locator and its UserData made again: what a new start reads.
    UserData* restarted() {
        // The order matters: the old locator goes first and data() comes last, so the UserData it
        // returns belongs to the reopened store.
        Sharer::purgeSharer();
        reopenedStore();
        return data();
    }
};

TEST_F(UserDataTest, AFreshStoreReadsAsDefaults) {
    UserData* d = data();
    EXPECT_TRUE(d->isLoaded());
    EXPECT_EQ(d->getTotalPlays(), 0);
    for (int family = 0; family < 6; ++family) EXPECT_EQ(d->getAdKind(family), UserData::kAdPopUp);
    EXPECT_TRUE(d->isAdEnabled());
    EXPECT_TRUE(d->isPopAdQuickly());
    EXPECT_TRUE(d->isAutoLogin());
    // The mode index decides the format: 0 and 4 read as seconds with three decimals, 15 as a rate
    // per second, 5 and 37 as whole numbers.
    EXPECT_EQ(d->getBestText(0), "0.000\"");
    EXPECT_EQ(d->getBestText(4), "0.000\"");
    EXPECT_EQ(d->getBestText(15), "0.000/s");
    EXPECT_EQ(d->getBestText(5), "0");
    EXPECT_EQ(d->getBestText(37), "0");
    EXPECT_EQ(d->getNotes(), 0);
    EXPECT_EQ(d->getNotices()->count(), 0u);
    EXPECT_EQ(d->getUnreadNoticeCount(), 0);
    EXPECT_TRUE(d->isNewVersionNoticeSeen());
    EXPECT_EQ(d->getNewVersion(), 19);
}

TEST_F(UserDataTest, CountersUseTheirKeysAndSurviveARestart) {
    UserData* d = data();
    d->addPlays(16, 2, false);
    d->addPlays(16, 1, true);
    d->addTaps(16, 40, true);
    EXPECT_EQ(d->getPlaysKey(16), "rush_played");
    // Both calls add to one key, 2 + 1 = 3.
    EXPECT_EQ(store()->getIntegerForKey("rush_played", 0), 3);
    EXPECT_EQ(store()->getIntegerForKey("kTilesTap_16", 0), 40);
    EXPECT_TRUE(onDisk("rush_played"));
    EXPECT_EQ(d->getPlaysText(16), "3");
    EXPECT_EQ(d->getTapsText(16), "40");

    // The best is written under the key from ModeKeys, which shares no fixed pattern with the
    // plays key: mode 16 uses "rush_played" for one and "best_rush_reverse" for the other.
    store()->setFloatForKey(ModeKeys::bestKey(16).c_str(), 7.25f);
    EXPECT_EQ(ModeKeys::bestKey(16), "best_rush_reverse");
    EXPECT_EQ(d->getBestText(16), "7.250/s");
    // The text is rounded to three decimals, not cut: 12.3456 gives 12.346.
    store()->setFloatForKey("best_classic", 12.3456f);
    EXPECT_EQ(d->getBestText(1), "12.346\"");

    UserData* again = restarted();
    EXPECT_EQ(again->getPlays(16), 3);
    EXPECT_EQ(again->getTaps(16), 40);
    EXPECT_EQ(again->getTotalPlays(), 3);
}

TEST_F(UserDataTest, IndexesOutsideTheTableChangeNothing) {
    UserData* d = data();
    const std::string before = diskText();
    // Valid modes run from 0 to 37, so -1 and 38 lie just past each end; the two extremes would
    // expose index arithmetic that overflows.
    for (int index : {-1, 38, INT_MIN, INT_MAX}) {
        d->addPlays(index, 1, true);
        d->addTaps(index, 1, true);
        d->setPlays(index, 5, true);
        d->setTaps(index, 5, true);
        EXPECT_EQ(d->getPlays(index), 0);
        EXPECT_EQ(d->getTaps(index), 0);
        EXPECT_EQ(d->getPlaysKey(index), "");
        EXPECT_EQ(d->getPlaysText(index), "");
        EXPECT_EQ(d->getBestText(index), "");
    }
    // Comparing the whole disk text also catches a write under an unexpected key.
    EXPECT_EQ(diskText(), before);
    EXPECT_EQ(d->getTotalPlays(), 0);
    // Ad families: the scene tag defaults to -1; other modes count as pop-up.
    EXPECT_EQ(d->getAdKind(-1), UserData::kAdPopUp);
    EXPECT_EQ(d->getAdKind(6), UserData::kAdPopUp);
    EXPECT_EQ(d->getAdKind(INT_MIN), UserData::kAdPopUp);
}

TEST_F(UserDataTest, CountersSaturate) {
    UserData* d = data();
    // INT_MAX - 1 plus 5 would overflow a signed int, so the sum stops at INT_MAX.
    d->setPlays(3, INT_MAX - 1, false);
    d->addPlays(3, 5, false);
    EXPECT_EQ(d->getPlays(3), INT_MAX);
    // The total over all modes is held at the same limit: INT_MAX from mode 3 plus 10 from mode 4
    // stays INT_MAX.
    d->setPlays(4, 10, false);
    EXPECT_EQ(d->getTotalPlays(), INT_MAX);
}

TEST_F(UserDataTest, ResetAllKeepsDailyBestsTriesAndNotes) {
    UserData* d = data();
    d->addPlays(5, 4, false);
    d->addTaps(5, 80, false);
    d->setNotes(33, false);
    store()->setIntegerForKey("best_arcade", 120);
    store()->setFloatForKey("best_classic_15", 9.5f);
    store()->setFloatForKey("best_rush", 4.0f);
    store()->setIntegerForKey("new_daily_best_arcade", 120);
    store()->setIntegerForKey("try_time_arcade", 3);

    d->resetAll();
    EXPECT_EQ(d->getPlays(5), 0);
    EXPECT_EQ(d->getTaps(5), 0);
    EXPECT_EQ(d->getBestText(5), "0");
    EXPECT_EQ(d->getBestText(0), "0.000\"");
    // The reset stores -1 here and does not remove the key; a missing key would have given the
    // default 0.
    EXPECT_FLOAT_EQ(store()->getFloatForKey("best_classic_15", 0), -1.0f);
    EXPECT_EQ(d->getBestText(15), "0.000/s");
    EXPECT_EQ(store()->getIntegerForKey("new_daily_best_arcade", 0), 120);
    EXPECT_EQ(store()->getIntegerForKey("try_time_arcade", 0), 3);
    EXPECT_EQ(d->getNotes(), 33);
    EXPECT_TRUE(onDisk("best_arcade"));
}

TEST_F(UserDataTest, AdKindsAndTheAdSwitch) {
    UserData* d = data();
    const std::string before = diskText();
    d->setAdKind(2, UserData::kAdPopUp);  // equal: nothing written
    d->setAdKind(2, -1);                  // negative: refused
    d->setAdKind(6, 0);                   // no such family
    EXPECT_EQ(diskText(), before);
    // The unusual default -7 comes back because the key is absent, which shows that the refused
    // and equal values were not stored in memory either.
    EXPECT_EQ(store()->getIntegerForKey("ad_zen", -7), -7);

    d->setAdKind(5, UserData::kAdBanner);
    EXPECT_EQ(d->getAdKind(5), UserData::kAdBanner);
    EXPECT_TRUE(onDisk("ad_arcade+"));

    InternalDelegate::sharedDelegate()->initAdsAdmob();
    Helper* helper = Sharer::sharedSharer()->getHelper();
    // A banner has to be up first, or the check after setAdEnabled(false) would prove nothing.
    helper->showAd(true, false);
    EXPECT_TRUE(helper->isBannerShown());
    d->setAdEnabled(false);
    EXPECT_FALSE(helper->isBannerShown());  // turning ads off hides the banner
    EXPECT_TRUE(onDisk("ENABLE_AD"));
    auto* ads = static_cast<FakeAdNetwork*>(PlatformServices::shared()->adNetwork());
    // Drops the calls recorded so far, so the empty list below speaks only for the showAd that
    // follows.
    ads->clearCalls();
    helper->showAd(true, true);
    EXPECT_TRUE(ads->calls().empty());  // ignored while ads are off

    UserData* again = restarted();
    EXPECT_FALSE(again->isAdEnabled());
    EXPECT_EQ(again->getAdKind(5), UserData::kAdBanner);
}

TEST_F(UserDataTest, TileColours) {
    // Samples red, green and blue from three different entries, so swapped channels or shifted
    // rows are likely to show.
    EXPECT_EQ(TileColors[1].r, 32);
    EXPECT_EQ(TileColors[3].g, 62);
    EXPECT_EQ(TileColors[4].b, 105);
}

}  // namespace
