/*
 * Tests the application class without a display. Its static helpers are checked against tables of
 * inputs and expected results, and the launch against a minimal application and a driver that only
 * records what it is told. The locale test changes the environment of the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/KTApplication.h"

using namespace kite;

namespace {
struct TestApp : KTApplication {
    bool launched = false;
    // The assignment is also the return value, so the launch is recorded and reported as
    // successful at once.
    bool onLaunchFinished() override { return launched = true; }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

struct RecordingDriver : KTDisplayDriver {
    int interval = 0;
    bool started = false;
    void setFrameInterval(int refreshes) override { interval = refreshes; }
    void startMainLoop() override { started = true; }
};
}  // namespace

TEST(KTApplicationTest, LanguageNumbersFromPreferredIdentifiers) {
    // The Chinese rows fix an exact match: zh-Hans gives 1, while zh-Hans-CN gives 2 like zh-Hant.
    struct Case {
        const char* identifier;
        int language;
    } cases[] = {
        {"zh-Hans", 1}, {"zh-Hant", 2}, {"zh-HK", 2}, {"zh-Hans-CN", 2}, {"en-GB", 0}, {"sv", 0},
        {"fr", 3},      {"pt_BR", 12},  {"cs", 21},   {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KTApplication::languageForIdentifier(c.identifier), c.language) << c.identifier;
    }
}

TEST(KTApplicationTest, LinuxLocaleBecomesAnIdentifier) {
    struct Case {
        const char* lang;
        const char* identifier;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-Hans"}, {"zh_TW.UTF-8", "zh-Hant"}, {"de_DE.UTF-8@euro", "de-DE"},
        {"C", "en"},                {"", "en"},
    };
    for (const Case& c : cases) {
        // These variables take precedence over LANG, so values from the developer's own session
        // would decide the result.
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(KTApplication::preferredLanguageIdentifier(), c.identifier) << c.lang;
    }
    // LANG is still set from the loop; LANGUAGE wins over it, and the first entry of its list
    // counts.
    setenv("LANGUAGE", "ja:en", 1);
    EXPECT_EQ(KTApplication::preferredLanguageIdentifier(), "ja");
    unsetenv("LANGUAGE");
}

TEST(KTApplicationTest, FrameIntervalIsRoundedAndNeverZero) {
    EXPECT_EQ(KTApplication::refreshesForInterval(1.0 / 60), 1);
    // Counted at 60 refreshes a second: 0.25 * 60 = 15.
    EXPECT_EQ(KTApplication::refreshesForInterval(0.25), 15);
    EXPECT_EQ(KTApplication::refreshesForInterval(1.0 / 120), 1);  // below one refresh: still every refresh
    EXPECT_EQ(KTApplication::refreshesForInterval(0.0), 1);
    EXPECT_EQ(KTApplication::refreshesForInterval(1.0 / 30), 2);
}

TEST(KTApplicationTest, RunStartsTheDriverAfterALaunch) {
    TestApp app;
    // Constructing the application is enough to make it the shared one.
    EXPECT_EQ(KTApplication::sharedApplication(), &app);
    RecordingDriver driver;
    app.setDisplayDriver(&driver);
    // The driver is set first, because the interval is expected to reach it at once, before run().
    app.setAnimationInterval(0.25);
    EXPECT_EQ(driver.interval, 15);
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(app.launched);
    EXPECT_TRUE(driver.started);
    EXPECT_EQ(app.getTargetPlatform(), kTargetPhone);
}

TEST(KTApplicationTest, DotsPerInchAreComputedOnce) {
    EXPECT_EQ(KTDevice::getDPI(), 163);
    EXPECT_EQ(KTDevice::getDPI(), 163);
}
