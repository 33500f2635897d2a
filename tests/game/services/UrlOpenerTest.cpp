/*
 * Sends links through the helper and the store service to a recording desktop, then compares the
 * returned answer, the links that arrived and the lines of urls.log. One table of links drives
 * both the opening and the probing test, so a new entry needs both of its flags right. The
 * recorder's list and its accept switch live outside the fixture and are reset around each test.
 * The last test takes the recorder away to reach the real opener and puts it back before it checks
 * anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/services/Helper.h"
#include "game/services/LinuxServices.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTDesktop.h"
#include "support/KiteTestEnv.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
// The test environment's opener stands in for the desktop: it records what reaches it.
class UrlOpenerTest : public test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        // The tests compare the whole list, so a link left over from an earlier test would make
        // them fail.
        test::desktopLinks().clear();
        test::desktopTakesLinks() = true;
    }
    void TearDown() override {
        test::desktopTakesLinks() = true;
        GameDataTest::TearDown();
    }

    Helper* helper() { return Sharer::sharedSharer()->getHelper(); }
    // Counts line ends, so an empty log gives 0. One link in the table has a line break inside it;
    // a count equal to the table's size therefore also shows that the log keeps that link on a
    // single line.
    size_t logLines() {
        const std::string log = platformFile("urls.log");
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }
};

const std::string kLongUrl = "https://example.org/?" + std::string(10 * 1024, 'q');

struct UrlCase {
    std::string url;
    bool opened;   // handed to the desktop
    // Differs from opened where the scheme is fine but the rest is not: a raw space or a line
    // break still answers true here, while openUrl refuses the link.
    bool canOpen;  // without installed schemes
};

const std::vector<UrlCase>& urlCases() {
    // Built on the first call, from a running test, when kLongUrl is already constructed and can
    // be copied in.
    static const std::vector<UrlCase> cases = {
        {"https://example.org/b", true, true},
        {"HTTPS://example.org/c", true, true},
        {"mailto:feedback@example.org?subject=Feedback", true, true},
        {"https://example.org/?q=$(touch${IFS}pwned);ls&x='y'|id`id`", true, true},
        {kLongUrl, true, true},
        {"http://example.org/a", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"tonvale2://zorn", false, false},
        {"https://example.org/a b", false, true},  // a raw space: not a link to hand over
        {"mailto:a@example.org\nBcc: b@example.org", false, true},
        {" https://example.org/", false, false},
        {"-https://example.org/", false, false},
        {"", false, false},
    };
    return cases;
}

TEST_F(UrlOpenerTest, OnlyHttpsAndMailtoReachTheDesktopAsTheyAreAndEveryLinkIsRecorded) {
    std::vector<std::string> expected;
    for (const UrlCase& c : urlCases()) {
        EXPECT_EQ(helper()->openUrl(c.url), c.opened) << c.url;
        if (c.opened) expected.push_back(c.url);
    }
    EXPECT_TRUE(test::desktopLinks() == expected) << "the links handed over differ";  // too long to print
    // A shell that expanded the $(touch${IFS}pwned) link would create this file, either in the
    // test's root or in the working directory.
    EXPECT_FALSE(std::filesystem::exists(m_root + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // One line per link, the one not set too, saying whether it opened.
    EXPECT_EQ(logLines(), urlCases().size());
    const std::string log = platformFile("urls.log");
    EXPECT_NE(log.find(R"("open":"","opened":false)"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("open":"http://example.org/a","opened":false)"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("open":"https://example.org/b","opened":true)"), std::string::npos) << log;
}

TEST_F(UrlOpenerTest, CanOpenAnswersForOpenedLinksAndInstalledSchemes) {
    for (const UrlCase& c : urlCases()) EXPECT_EQ(helper()->canOpenUrl(c.url), c.canOpen) << c.url;
    // Set after the table has run, because the table expects tonvale2 to be refused. The capital
    // in Tonvale2 shows that case is ignored, and game:open that no slashes are needed.
    ServiceSettings::shared()->setList("installed_schemes", {"Tonvale2", "game"});
    EXPECT_TRUE(helper()->canOpenUrl("tonvale2://zorn"));
    EXPECT_TRUE(helper()->canOpenUrl("game:open"));
    EXPECT_FALSE(helper()->canOpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(helper()->canOpenUrl("tonvale3://zorn"));
    EXPECT_TRUE(test::desktopLinks().empty());  // probing opens nothing
}

TEST_F(UrlOpenerTest, StorePagesAreTheStoreAddressWithTheIdAndNeedBoth) {
    const struct {
        const char* what;
        const char* address;
        const char* id;
        bool opened;
    } cases[] = {
        {"both", "https://store.example/app/", "id.4-2_x", true},
        {"no address", "", "id42", false},
        {"no id", "https://store.example/app/", "", false},
        {"an id that is not one", "https://store.example/app/", "42/../../x", false},
        {"an address the desktop does not open", "http://store.example/app/", "id42", false},
    };
    StoreService* store = PlatformServices::shared()->store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::desktopLinks().clear();
        ServiceSettings::shared()->setText("store_page_url", c.address);
        EXPECT_EQ(store->openRatingPage(c.id), c.opened);
        EXPECT_EQ(store->openProductPage(c.id), c.opened);
        const std::vector<std::string> expected(c.opened ? 2 : 0, std::string(c.address) + c.id);
        EXPECT_EQ(test::desktopLinks(), expected);
    }
}

// The real desktop: without xdg-open nothing can open a link.
TEST_F(UrlOpenerTest, WithoutTheDesktopsOpenerNoLinkOpens) {
    std::filesystem::create_directories(path("empty"));
    // With an empty directory as the whole search path, xdg-open cannot be found even on a machine
    // that has it.
    setVariable("PATH", path("empty"));
    KTDesktop::setOpener(nullptr);
    const bool opened = helper()->openUrl("https://example.org/");
    // Later tests rely on the recorder, so it returns before the result is checked.
    test::recordDesktopLinks();
    EXPECT_FALSE(opened);
    EXPECT_NE(platformFile("urls.log").find(R"("open":"https://example.org/","opened":false)"), std::string::npos);
}

}  // namespace
